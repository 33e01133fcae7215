// Path and file helpers shared by every layer: folder paths with and
// without their trailing separator, whole-file reads, and whether a file or
// folder is there. Paths are the program's own texts; a trailing '\' counts
// as a separator, since folder settings may come from files written for the
// clinic program's Windows machines.
#pragma once

#include <optional>
#include <string>

namespace zor::runtime {

// `path` ending in a separator: '/' added unless it ends in '/' or '\'; the
// empty path stays empty.
std::string withSlash(std::string path);
// `path` without trailing separators; a lone "/" stays.
std::string withoutSlash(std::string path);

// The bytes of a regular file; nullopt when it is missing, not a regular
// file, or cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

bool fileExists(const std::string& path);    // a regular file (after links)
bool folderExists(const std::string& path);  // a folder (after links); false for ""
// Makes a folder and its parents; true when it exists afterwards.
bool makeFolders(const std::string& path);

}  // namespace zor::runtime
