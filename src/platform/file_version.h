// Our reader of a program file's version, standing in for the Windows
// version-information calls.
//
// Our programs carry their file-version text as the tag
// "ZORFILEVERSION=<version>" followed by a zero byte (platform/version_tag.h).
// The reader scans the file for the tag and answers the text after it,
// trimmed. A file without the tag, or with an empty or unprintable value, or
// one that cannot be read, has no version entries: the reader answers
// nullopt and the caller's default version applies.
#pragma once

#include <optional>
#include <string>

namespace zor {

// The file-version text of the program file at `path`; nullopt when the
// file cannot be read or carries no (non-empty) tag. The first tag with a
// usable value counts. Values are at most 64 printable characters.
std::optional<std::string> readFileVersion(const std::string& path);

}  // namespace zor
