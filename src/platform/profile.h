// Our reader of Windows profile (INI) files, standing in for the Windows
// call GetPrivateProfileString, which the library declares as `GetPrivStr`.
//
// File format read: lines ending in LF or CR LF (a UTF-8 byte-order mark at
// the start is skipped); "[name]" opens a section; "key=value" lines belong
// to the section above them; lines whose first non-blank character is ';'
// are comments; other lines are ignored. Section and key names compare
// ignoring ASCII case and surrounding blanks. The value is the text after
// the first '=', with surrounding blanks removed and, when it is enclosed in
// a matching pair of double or single quotes, without them (as Windows
// does). When a section or key occurs more than once, the first one in the
// file counts. Nothing here writes a profile file.
//
// A file is read and parsed once and kept while it stays as it was (same
// size, modification time and file): a reader that asks a file for many
// keys, or asks again every few seconds, costs one stat per question. The
// kept files are a memo of what is on disk, shared by the process, at most
// a few files, guarded by a lock.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zor {

// A profile file's sections and keys as the reader finds them: section and
// key names in ASCII capitals without surrounding blanks, the first of each
// name kept.
class ProfileFile {
public:
    explicit ProfileFile(std::string_view text);
    // The value of `key` in `section` (names matched as the reader does);
    // nullopt when the section or key is missing.
    std::optional<std::string> find(std::string_view section, std::string_view key) const;

private:
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

// The parsed profile file at `file`, read again only when it changed;
// nullptr when it is missing or cannot be read.
std::shared_ptr<const ProfileFile> loadProfile(const std::string& file);

// The Windows profile-string call. Copies the value of `key` in `section`
// of `file` (or, when the file, section or key is missing, `def` without
// trailing blanks) into `buffer`, at most `size` - 1 characters followed by
// a NUL, and answers the number of characters copied (0 for a missing or
// empty key). `buffer` is first made at least `size` characters long (added
// room is NUL); characters after the copied NUL keep what it held before,
// as with the Windows call. `size` 0 copies nothing and answers 0.
int GetPrivStr(std::string_view section, std::string_view key, std::string_view def,
               std::string& buffer, std::size_t size, const std::string& file);

// The library's reading rule for a settings key: fetched with GetPrivStr
// into a buffer of `size` - 1 characters plus the terminating zero (255 + 1
// by default) with an empty default, cut at the first zero and trimmed.
// A missing file, section or key answers the empty text.
std::string readPrivStr(const std::string& file, std::string_view section, std::string_view key,
                        std::size_t size = 256);

// The value of `key` in `section` of the profile text `text` as the reader
// above finds it, whole (no buffer cut); nullopt when section or key is
// missing.
std::optional<std::string> findProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key);

}  // namespace zor
