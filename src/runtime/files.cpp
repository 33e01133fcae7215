// Path and file helpers (see files.h).
#include "runtime/files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace zor::runtime {

namespace {
bool isSeparator(char c) { return c == '/' || c == '\\'; }
}  // namespace

std::string withSlash(std::string path) {
    if (!path.empty() && !isSeparator(path.back())) path += '/';
    return path;
}

// The length test keeps the root: "//" shrinks to "/", not to an empty text.
std::string withoutSlash(std::string path) {
    while (path.size() > 1 && isSeparator(path.back())) path.pop_back();
    return path;
}

std::optional<std::string> readWholeFile(const std::string& path) {
    std::error_code ec;
    // Checked before opening, because a folder can open as a stream on some systems.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    // Binary mode keeps line ends and other bytes as they are on disk.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

bool fileExists(const std::string& path) {
    // Passing an error code makes a failed lookup answer false instead of throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool folderExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

bool makeFolders(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // create_directories answers false for a folder that was already there, so its result is
    // passed over and the folder itself is tested.
    return std::filesystem::is_directory(path, ec);
}

}  // namespace zor::runtime
