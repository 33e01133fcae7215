// Finding the data location's folders whatever their letter case.
#include "maintenance/datafolders.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "runtime/text.h"

namespace zor {

namespace fs = std::filesystem;

// Builds paths by plain joining, which relies on folders ending in a slash. Lookup tries the exact
// spelling, then scans for another letter case, and creation starts from that lookup, so an
// existing `Update` is used when `update` is asked for.
std::string withTrailingSlash(std::string_view folder) {
    std::string s(folder);
    if (!s.empty() && s.back() != '/') s.push_back('/');
    return s;
}

std::string dataFolderPath(const std::string& location, std::string_view name) {
    const std::string base = withTrailingSlash(location);
    std::error_code ec;
    if (fs::is_directory(base + std::string(name), ec)) return base + std::string(name) + "/";
    std::vector<std::string> matches;
    // A read error ends the scan, and the matches found so far still count.
    for (fs::directory_iterator it(base.empty() ? "." : base, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (iequals(entry, name) && it->is_directory(ec)) matches.push_back(entry);
    }
    if (matches.empty()) return base + std::string(name) + "/";
    // Directory order is unspecified; sorting makes the choice repeatable.
    std::sort(matches.begin(), matches.end());
    return base + matches.front() + "/";
}

std::string makeDataFolder(const std::string& location, std::string_view name) {
    std::string path = dataFolderPath(location, name);
    std::error_code ec;
    fs::create_directories(path, ec);
    // Tests the result itself, since create_directories also answers false for a folder that
    // already exists.
    return fs::is_directory(path, ec) ? path : std::string();
}

bool regularFileAt(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace zor
