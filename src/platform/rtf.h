// Merge markers in a rich-text (RTF) document. A marker is "<<" to the next
// ">>" in the document's visible text, also where formatting the word
// processor put inside it splits it (control words and groups within the
// marker); a paragraph or line end inside ends the search. Replacing a
// marker puts the text in place of its visible characters and keeps the
// control words and braces that stood among them, after the text, so the
// document's groups stay balanced and the text takes the formatting in
// force where the marker began.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zor::platform {

struct RtfMarker {
    std::string text;       // the marker's visible text ("<<NAME>>")
    std::size_t begin = 0;  // byte offsets of its span in the RTF text
    std::size_t end = 0;
};

// The markers of an RTF text in reading order.
std::vector<RtfMarker> findRtfMarkers(std::string_view rtf);

// Replaces one marker (as found in `rtf`) by `replacement`, which is RTF
// already (see rtfEscape); false when the span no longer holds the marker.
bool replaceRtfMarker(std::string& rtf, const RtfMarker& marker, std::string_view replacement);

// Replaces every marker for which `valueOf` answers a text, last to first;
// answers how many.
int replaceRtfMarkers(std::string& rtf, const std::function<std::optional<std::string>(const RtfMarker&)>& valueOf);

// Plain text as RTF: "\", "{" and "}" escaped, line ends (CR LF, LF, CR) as
// "\par ", characters beyond ASCII as "\uN?" (UTF-8 input).
std::string rtfEscape(std::string_view text);

}  // namespace zor::platform
