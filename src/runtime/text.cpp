#include "runtime/text.h"

#include <cctype>

namespace zor {

namespace {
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

std::string padr(std::string_view s, std::size_t width, char fill) {
    if (s.size() >= width) return std::string(s.substr(0, width));
    std::string r(s);
    r.append(width - s.size(), fill);
    return r;
}

std::string padl(std::string_view s, std::size_t width, char fill) {
    if (s.size() >= width) return std::string(s.substr(0, width));
    return std::string(width - s.size(), fill) + std::string(s);
}

std::string replicate(std::string_view s, std::size_t times) {
    std::string r;
    r.reserve(s.size() * times);
    for (std::size_t i = 0; i < times; ++i) r.append(s);
    return r;
}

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
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
bool istartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

}  // namespace zor
