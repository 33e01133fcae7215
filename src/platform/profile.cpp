// Profile-file reading: the parser behind GetPrivStr and the reading rule.
#include "platform/profile.h"

#include <algorithm>
#include <system_error>

#include "runtime/files.h"
#include "runtime/text.h"

namespace zor {

namespace {

// Profile names and values lose blanks and tabs at both ends.
std::string_view trimBlanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

std::optional<std::string> findProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::string_view wantSection = trimBlanks(section);
    const std::string_view wantKey = trimBlanks(key);

    enum class Place { before, inside, after } place = Place::before;
    std::size_t pos = 0;
    while (pos <= text.size() && place != Place::after) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::string_view t = trimBlanks(line);
        if (t.empty() || t.front() == ';') continue;
        if (t.front() == '[') {
            std::size_t close = t.find(']');
            std::string_view name = trimBlanks(t.substr(1, close == std::string_view::npos ? t.size() - 1 : close - 1));
            if (place == Place::inside) place = Place::after;
            else if (iequals(name, wantSection)) place = Place::inside;
            continue;
        }
        if (place != Place::inside) continue;
        std::size_t eq = t.find('=');
        if (eq == std::string_view::npos) continue;
        if (iequals(trimBlanks(t.substr(0, eq)), wantKey))
            return std::string(unquote(trimBlanks(t.substr(eq + 1))));
    }
    return std::nullopt;
}

int GetPrivStr(std::string_view section, std::string_view key, std::string_view def,
               std::string& buffer, std::size_t size, const std::string& file) {
    if (size == 0) return 0;
    std::string value;
    std::optional<std::string> text = runtime::readWholeFile(file);
    std::optional<std::string> found = text ? findProfileValue(*text, section, key) : std::nullopt;
    if (found) value = std::move(*found);
    else value = rtrim(def);

    const std::size_t n = std::min(value.size(), size - 1);
    if (buffer.size() < size) buffer.resize(size, '\0');
    buffer.replace(0, n, value, 0, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

std::string readPrivStr(const std::string& file, std::string_view section, std::string_view key,
                        std::size_t size) {
    std::string buffer(size, '\0');
    if (GetPrivStr(section, key, "", buffer, size, file) == 0) return "";
    return trim(buffer.substr(0, buffer.find('\0')));
}

}  // namespace zor
