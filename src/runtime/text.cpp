/*
 * Handles text as plain bytes: case changes touch only ASCII letters, and widths count bytes.
 * Cutting is layered: utf8CharLength recognises one character, cutPoint uses it to place the cut,
 * and cutToWidth, padr and padl cut there. No state is kept between calls.
 */
#include "runtime/text.h"

#include <cctype>

namespace zor {

namespace {
// Works by range instead of toupper, so the locale has no say and bytes from 0x80 up pass
// unchanged, keeping UTF-8 characters whole.
char up(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char low(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool isTrimChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }
}  // namespace

std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = up(c);
    return r;
}

std::string lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = low(c);
    return r;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (up(a[i]) != up(b[i])) return false;
    return true;
}

// The result points into s and must not outlive the text behind it; trim makes a copy.
std::string_view trimView(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isTrimChar(s[b])) ++b;
    while (e > b && isTrimChar(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool blank(std::string_view s) { return trimView(s).empty(); }

std::string trim(std::string_view s) { return std::string(trimView(s)); }

std::string rtrim(std::string_view s) {
    std::size_t e = s.size();
    while (e > 0 && s[e - 1] == ' ') --e;
    return std::string(s.substr(0, e));
}

std::string ltrim(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    return std::string(s.substr(b));
}

std::size_t utf8CharLength(std::string_view s, std::size_t at) {
    if (at >= s.size()) return 0;
    // Past the end this reads 0, which is in no continuation range, so a character cut short by
    // the end of s gives 0 without a separate length check.
    auto byte = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    auto in = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    unsigned b0 = byte(at);
    if (b0 < 0x80) return 1;
    unsigned b1 = byte(at + 1);
    if (in(b0, 0xC2, 0xDF)) return in(b1, 0x80, 0xBF) ? 2 : 0;
    unsigned b2 = byte(at + 2);
    bool tail2 = in(b2, 0x80, 0xBF);
    // After E0, a second byte below A0 would spell a code point that fits in two bytes; F0 has its
    // own limit, 90, for the same reason.
    if (b0 == 0xE0) return in(b1, 0xA0, 0xBF) && tail2 ? 3 : 0;
    if (in(b0, 0xE1, 0xEC) || in(b0, 0xEE, 0xEF)) return in(b1, 0x80, 0xBF) && tail2 ? 3 : 0;
    if (b0 == 0xED) return in(b1, 0x80, 0x9F) && tail2 ? 3 : 0;  // no surrogates
    unsigned b3 = byte(at + 3);
    bool tail3 = tail2 && in(b3, 0x80, 0xBF);
    if (b0 == 0xF0) return in(b1, 0x90, 0xBF) && tail3 ? 4 : 0;
    if (in(b0, 0xF1, 0xF3)) return in(b1, 0x80, 0xBF) && tail3 ? 4 : 0;
    if (b0 == 0xF4) return in(b1, 0x80, 0x8F) && tail3 ? 4 : 0;  // nothing above U+10FFFF
    return 0;
}

std::size_t cutPoint(std::string_view s, std::size_t width) {
    if (s.size() <= width) return s.size();
    // The character that holds byte `width`, when it began before the cut, is
    // dropped whole; a byte that begins no character (Windows-1252 text)
    // stands for itself and the cut falls at the width.
    for (std::size_t back = 1; back <= 3 && back <= width; ++back) {
        // A character has at most 4 bytes, so one that crosses the cut begins at most 3 before it.
        // For the bytes 61 C3 A9 and width 2, at = 1 and n = 2 reach 3, past the cut, so the
        // result is 1.
        std::size_t at = width - back;
        std::size_t n = utf8CharLength(s, at);
        if (n == 0) continue;
        return at + n > width ? at : width;
    }
    return width;
}

std::string cutToWidth(std::string_view s, std::size_t width) { return std::string(s.substr(0, cutPoint(s, width))); }

std::string padr(std::string_view s, std::size_t width, char fill) {
    // The cut text is at most width bytes long, so the subtraction below cannot wrap.
    std::string r = cutToWidth(s, width);
    r.append(width - r.size(), fill);
    return r;
}

std::string padl(std::string_view s, std::size_t width, char fill) {
    std::string r = cutToWidth(s, width);
    return std::string(width - r.size(), fill) + r;
}

std::string replicate(std::string_view s, std::size_t times) {
    std::string r;
    r.reserve(s.size() * times);
    for (std::size_t i = 0; i < times; ++i) r.append(s);
    return r;
}

// Any character but a blank uses up the word's start, letter or not: "(john" stays "(john".
std::string proper(std::string_view s) {
    std::string r(s);
    bool start = true;
    for (auto& c : r) {
        if (c == ' ') {
            start = true;
            continue;
        }
        c = start ? up(c) : low(c);
        start = false;
    }
    return r;
}

bool textEqualsExact(std::string_view stored, std::string_view search) {
    return rtrim(stored) == rtrim(search);
}

bool textEqualsPrefix(std::string_view stored, std::string_view search) {
    // Without this test an empty search would run the loop zero times and match every stored
    // value.
    if (rtrim(search).empty()) return false;
    // The stored value reads as padded with blanks to its field's width, so
    // the search text's own trailing blanks must meet blanks (or the stored
    // value's end): "SMITH " finds "SMITH" but not "SMITHSON".
    for (std::size_t i = 0; i < search.size(); ++i) {
        char c = i < stored.size() ? stored[i] : ' ';
        if (c != search[i]) return false;
    }
    return true;
}

// Gives one part more than there are separators, keeping empty ones: "a,,b" gives "a", "" and "b",
// and an empty s gives one empty part.
std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        auto p = s.find(sep, start);
        if (p == std::string_view::npos) {
            out.emplace_back(s.substr(start));
            return out;
        }
        out.emplace_back(s.substr(start, p - start));
        start = p + 1;
    }
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view s, std::string_view suffix) {
    // The size test comes first: for a shorter s the unsigned subtraction would wrap and substr
    // would throw.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
bool istartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

// One pass over the input, so the ampersand of an entity just written is not escaped again.
std::string htmlEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace zor
