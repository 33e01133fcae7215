/*
 * Turns RTF source into a run of tokens, each either visible text or structure, and finds and
 * replaces "<<...>>" markers on that run instead of on the raw bytes. Finding records byte offsets
 * into the string as it was scanned, so the offsets hold only while the bytes before and inside a
 * marker stay unchanged. Replacing reads the span again with the same tokenizer, checks that it
 * still spells the marker, and moves the structure behind the new text. The replacement goes in as
 * it is given, so plain text has to pass through the escaping function first.
 */
#include "platform/rtf.h"

#include <cctype>
#include <cstdint>

namespace zor::platform {

namespace {

// One piece of the RTF text: visible characters, or structure (a control
// word or symbol, a brace) that shows nothing; `breaks` for paragraph and
// line ends.
struct Token {
    std::size_t begin, end;
    std::string visible;  // the character(s) shown; empty for structure
    bool breaks = false;
};

// Needs i < s.size(). Every return ends at least one byte after i, so callers that step from end
// to end terminate and their tokens cover the text without gaps.
Token next(std::string_view s, std::size_t i) {
    char c = s[i];
    if (c == '{' || c == '}') return {i, i + 1, "", false};
    if (c == '\r' || c == '\n') return {i, i + 1, "", false};  // raw line ends are not text in RTF
    if (c != '\\') return {i, i + 1, std::string(1, c), false};
    if (i + 1 >= s.size()) return {i, i + 1, "", false};
    char d = s[i + 1];
    if (d == '\\' || d == '{' || d == '}') return {i, i + 2, std::string(1, d), false};
    // "\'e9" is four bytes and counts as one visible "?", so a marker holding such a character has
    // "?" in its text. The clamp keeps an escape cut off by the end of the text inside it.
    if (d == '\'') return {i, std::min(i + 4, s.size()), "?", false};  // a character by its code page number
    if (!std::isalpha(static_cast<unsigned char>(d))) return {i, i + 2, "", d == '\n' || d == '\r'};
    std::size_t j = i + 1;
    while (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
    // The whole run of letters is the word, so "\pard" is not taken for "\par" and does not count
    // as a break.
    std::string_view word = s.substr(i + 1, j - i - 1);
    if (j < s.size() && (s[j] == '-' || std::isdigit(static_cast<unsigned char>(s[j])))) {
        ++j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    }
    // One space after a control word is its delimiter and belongs to the token: "\fs24 A" gives a
    // six-byte structure token and then "A". A second space would be visible text.
    if (j < s.size() && s[j] == ' ') ++j;
    bool breaks = word == "par" || word == "line" || word == "sect" || word == "page" || word == "cell" || word == "row";
    return {i, j, "", breaks};
}

}  // namespace

std::vector<RtfMarker> findRtfMarkers(std::string_view rtf) {
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < rtf.size();) {
        tokens.push_back(next(rtf, i));
        i = tokens.back().end;
    }
    std::vector<RtfMarker> out;
    // Writing the bound as t + 1 < size avoids the wrap of size - 1 when there are no tokens.
    for (std::size_t t = 0; t + 1 < tokens.size(); ++t) {
        if (tokens[t].visible != "<") continue;
        // "<<": two visible "<" with only structure between them.
        std::size_t u = t + 1;
        while (u < tokens.size() && tokens[u].visible.empty() && !tokens[u].breaks) ++u;
        if (u >= tokens.size() || tokens[u].visible != "<") continue;
        std::string text = "<<";
        bool closed = false;
        std::size_t v = u + 1;
        int gts = 0;
        for (; v < tokens.size(); ++v) {
            if (tokens[v].breaks) break;
            if (tokens[v].visible.empty()) continue;
            text += tokens[v].visible;
            // Only visible tokens reach this count, so structure between the two ">" does not
            // separate them. In "<<a>b>>" the count runs 1, 0, 1, 2, and the single ">" stays part
            // of the text.
            gts = tokens[v].visible == ">" ? gts + 1 : 0;
            if (gts == 2) {
                closed = true;
                break;
            }
        }
        // Without a closing pair the scan goes on at the next token, so a marker that begins after
        // the break is still found.
        if (!closed) continue;
        out.push_back({text, tokens[t].begin, tokens[v].end});
        // The loop's ++t then moves past the closing ">", so markers never overlap. Replacing them
        // from the end relies on that.
        t = v;
    }
    return out;
}

bool replaceRtfMarker(std::string& rtf, const RtfMarker& marker, std::string_view replacement) {
    if (marker.end > rtf.size() || marker.begin >= marker.end) return false;
    // This view points into rtf and is valid only until the replace below, which is why the pieces
    // are gathered in strings of their own.
    std::string_view span = std::string_view(rtf).substr(marker.begin, marker.end - marker.begin);
    std::string visible, structure;
    bool wordWithoutDelimiter = false;
    for (std::size_t i = 0; i < span.size();) {
        Token tk = next(span, i);
        if (tk.visible.empty()) {
            std::string_view piece = span.substr(tk.begin, tk.end - tk.begin);
            structure += piece;
            // Set anew for each structure piece, so the last one decides. "<<A\b0>>" keeps "\b0"
            // with no space after it, and a following "5" would otherwise read as "\b05".
            wordWithoutDelimiter = piece.size() > 1 && piece[0] == '\\' &&
                                   std::isalpha(static_cast<unsigned char>(piece[1])) && piece.back() != ' ';
        } else {
            visible += tk.visible;
        }
        i = tk.end;
    }
    if (visible != marker.text) return false;
    // A control word kept from inside the marker needs its delimiter before
    // the text that follows the marker.
    if (wordWithoutDelimiter) structure += ' ';
    // With "X" for "<<{\b NA}ME>>" the result is "X{\b }": the group stays balanced although its
    // text is gone.
    rtf.replace(marker.begin, marker.end - marker.begin, std::string(replacement) + structure);
    return true;
}

int replaceRtfMarkers(std::string& rtf, const std::function<std::optional<std::string>(const RtfMarker&)>& valueOf) {
    std::vector<RtfMarker> markers = findRtfMarkers(rtf);
    int n = 0;
    // Going backwards, a replacement of another length shifts only bytes behind it, so the offsets
    // of the markers still to come stay right. valueOf is therefore also called in reverse reading
    // order.
    for (auto it = markers.rbegin(); it != markers.rend(); ++it) {
        std::optional<std::string> v = valueOf(*it);
        if (v && replaceRtfMarker(rtf, *it, *v)) ++n;
    }
    return n;
}

std::string rtfEscape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\\par ";
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // A UTF-8 sequence as one \uN? (N the signed 16-bit value; beyond
            // the basic plane as its surrogate pair).
            int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            std::uint32_t cp = len == 1 ? c : (c & (0xFF >> (len + 1)));
            for (int k = 1; k < len && i + 1 < text.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
            auto unit = [&](std::uint32_t u) { out += "\\u" + std::to_string(static_cast<std::int16_t>(u)) + "?"; };
            if (cp >= 0x10000) {
                cp -= 0x10000;
                unit(0xD800 + (cp >> 10));
                unit(0xDC00 + (cp & 0x3FF));
            } else {
                unit(cp);
            }
        }
    }
    return out;
}

}  // namespace zor::platform
