// Profile-file reading: the parser behind GetPrivStr and the reading rule.
#include "platform/profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <fstream>
#include <iterator>
#include <mutex>

#include "runtime/files.h"
#include "runtime/text.h"

namespace zor {

namespace {

// Profile names and values lose blanks and tabs at both ends.
std::string_view trimBlanks(std::string_view s) {
    // The range from b up to but not including e shrinks from both sides; text of blanks only
    // gives an empty view.
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// Takes off one pair of equal quotes only. A lone quote or a mixed pair stays part of the value.
std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// A name as the reader compares it: without surrounding blanks, in ASCII capitals.
std::string nameKey(std::string_view name) { return upper(trimBlanks(name)); }

// What a kept file was read from: it is read again when any of these changed.
struct FileStamp {
    // Device and inode reveal a file replaced by another of the same size and time.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {0, 0};
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

// A missing file, a directory or a device has no stamp, which loadProfile treats as no profile.
std::optional<FileStamp> stampOf(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

struct KeptFile {
    FileStamp stamp;
    std::shared_ptr<const ProfileFile> parsed;
};

// When a ninth file comes in, loadProfile drops the entry whose path sorts first, not the oldest
// one.
constexpr std::size_t kMaxKeptFiles = 8;

}  // namespace

ProfileFile::ProfileFile(std::string_view text) {
    // A UTF-8 byte order mark would otherwise keep a section header on the first line from
    // starting with '['.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // The section being read, or null while outside one (or in a repeat of
    // a section already read, whose keys do not count).
    std::map<std::string, std::string>* section = nullptr;
    std::size_t pos = 0;
    // The last line needs no newline: eol then becomes the text's size, and pos moves one past it,
    // which ends the loop.
    while (pos <= text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::string_view t = trimBlanks(line);
        if (t.empty() || t.front() == ';') continue;
        if (t.front() == '[') {
            std::size_t close = t.find(']');
            // Without a closing bracket the name runs to the end of the line. \"[ Main ]x\" gives
            // MAIN, and what follows the bracket is ignored.
            std::string name = nameKey(t.substr(1, close == std::string_view::npos ? t.size() - 1 : close - 1));
            // The map does not move its elements, so the pointer taken here stays valid while more
            // sections are added.
            auto [it, fresh] = sections_.try_emplace(name);
            section = fresh ? &it->second : nullptr;
            continue;
        }
        if (!section) continue;
        std::size_t eq = t.find('=');
        if (eq == std::string_view::npos) continue;
        // The first value of a repeated key stays. Blanks are trimmed before the quotes come off,
        // so those inside quotes survive, and only the first '=' divides the line, so a value may
        // contain more.
        section->try_emplace(nameKey(t.substr(0, eq)), std::string(unquote(trimBlanks(t.substr(eq + 1)))));
    }
}

// A missing section and a missing key both give nullopt, while a key with nothing after its '='
// gives an empty string.
std::optional<std::string> ProfileFile::find(std::string_view section, std::string_view key) const {
    auto s = sections_.find(nameKey(section));
    if (s == sections_.end()) return std::nullopt;
    auto k = s->second.find(nameKey(key));
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}

// One lock guards the kept files across all threads. The result is shared and constant, so a
// caller can go on using it after the entry has been replaced or dropped.
std::shared_ptr<const ProfileFile> loadProfile(const std::string& file) {
    static std::mutex lock;
    static std::map<std::string, KeptFile> kept;
    std::optional<FileStamp> stamp = stampOf(file);
    std::lock_guard<std::mutex> guard(lock);
    if (!stamp) {
        kept.erase(file);
        return nullptr;
    }
    auto it = kept.find(file);
    if (it != kept.end() && it->second.stamp == *stamp) return it->second.parsed;
    std::optional<std::string> text = runtime::readWholeFile(file);
    if (!text) {
        kept.erase(file);
        return nullptr;
    }
    auto parsed = std::make_shared<const ProfileFile>(*text);
    // The stamp taken before the read: a change during the read makes the
    // next question read the file again.
    if (kept.size() >= kMaxKeptFiles && it == kept.end()) kept.erase(kept.begin());
    kept[file] = KeptFile{*stamp, parsed};
    return parsed;
}

std::optional<std::string> findProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key) {
    return ProfileFile(text).find(section, key);
}

int GetPrivStr(std::string_view section, std::string_view key, std::string_view def,
               std::string& buffer, std::size_t size, const std::string& file) {
    // Size 0 leaves no room for the terminator, and size - 1 below would wrap around.
    if (size == 0) return 0;
    std::string value;
    std::shared_ptr<const ProfileFile> parsed = loadProfile(file);
    std::optional<std::string> found = parsed ? parsed->find(section, key) : std::nullopt;
    // A key found with an empty value counts as found, so the default does not replace it.
    if (found) value = std::move(*found);
    else value = rtrim(def);

    // One place is kept for the terminator: ten characters with size 8 are cut to 7, and 7 is
    // returned.
    const std::size_t n = std::min(value.size(), size - 1);
    // The buffer grows when needed but is never shortened, so older characters can remain behind
    // the terminator.
    if (buffer.size() < size) buffer.resize(size, '\0');
    buffer.replace(0, n, value, 0, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

std::string readPrivStr(const std::string& file, std::string_view section, std::string_view key,
                        std::size_t size) {
    std::string buffer(size, '\0');
    if (GetPrivStr(section, key, "", buffer, size, file) == 0) return "";
    // The buffer keeps its full size, so the text is cut at the first NUL before it is trimmed.
    return trim(buffer.substr(0, buffer.find('\0')));
}

}  // namespace zor
