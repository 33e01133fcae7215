#include "correspondence/docx_document.h"

#include "correspondence/merge_services.h"

namespace zor {

namespace {

// How many times `span` stands in `text` before `end` (not overlapping).
int occurrencesBefore(const std::string& text, const std::string& span, std::size_t end) {
    int n = 0;
    for (std::size_t at = text.find(span); at != std::string::npos && at < end; at = text.find(span, at + span.size()))
        ++n;
    return n;
}

}  // namespace

int DocxMergeDocument::storyCount() const { return static_cast<int>(doc_.stories().size()); }

StoryKind DocxMergeDocument::storyKind(int story) const {
    const std::string& part = doc_.stories().at(static_cast<std::size_t>(story));
    if (part.find("header") != std::string::npos) return StoryKind::Header;
    if (part.find("footer") != std::string::npos) return StoryKind::Footer;
    if (part.find("footnotes") != std::string::npos) return StoryKind::Footnote;
    if (part.find("endnotes") != std::string::npos) return StoryKind::Endnote;
    if (part == "word/document.xml") return StoryKind::MainText;
    return StoryKind::Other;
}

std::string DocxMergeDocument::storyText(int story) const { return doc_.storyText(static_cast<std::size_t>(story)); }

void DocxMergeDocument::replaceText(int story, std::size_t start, std::size_t length, const std::string& text) {
    const std::size_t s = static_cast<std::size_t>(story);
    const std::string all = doc_.storyText(s);
    if (start + length > all.size()) return;
    // The k-th marker of that text in the story, counted as the layer finds them.
    const std::string span = all.substr(start, length);
    int k = occurrencesBefore(all, span, start);
    for (const platform::DocxMarker& m : doc_.findMarkers(s)) {
        if (m.text != span) continue;
        if (k-- == 0) {
            doc_.replaceMarker(s, m, text);
            return;
        }
    }
}

void DocxMergeDocument::updateFields() { doc_.requestFieldUpdate(); }

Status mergeDocxFile(Context& cx, MergeContext& mc, const std::string& path) {
    Result<platform::DocxDocument> doc = platform::DocxDocument::open(path);
    if (!doc) return doc.status();
    DocxMergeDocument merged(doc.value());
    resolvewordmergefields(cx, mc, merged);
    return doc->save(path);
}

}  // namespace zor
