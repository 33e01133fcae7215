// The per-user lock files and the other-users test; see upgrade_userlocks.h.
#include "maintenance/upgrade_userlocks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "foundation/context.h"
#include "foundation/msgbox.h"
#include "runtime/files.h"
#include "runtime/text.h"

namespace zor {

namespace {

// Whether the open file of a held lock is still the file its path names.
bool stillNamed(const runtime::FileLock& l) {
    struct stat held {}, named {};
    return ::fstat(l.fd(), &held) == 0 && ::stat(l.path().c_str(), &named) == 0 && held.st_ino == named.st_ino &&
           held.st_dev == named.st_dev;
}

}  // namespace

std::string currentUsersFolder(const Context& cx) {
    return runtime::withSlash(runtime::withSlash(cx.g.currentdatafolder) + cx.g.currentdatabase) + "CurrentUsers/";
}

std::string userLockPath(const std::string& folder, int n) {
    return runtime::withSlash(folder) + "user" + std::to_string(n) + ".lck";
}

runtime::FileLock holdUserLock(const std::string& folder, int n) {
    const std::string path = userLockPath(folder, n);
    // A tester that found the file stale may erase it between our open and
    // our lock: the lock then holds a file no longer named, so try again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        runtime::FileLock l = runtime::FileLock::tryLock(path, runtime::FileLock::Mode::Exclusive);
        if (!l.held()) return l;
        if (stillNamed(l)) return l;
    }
    return {};
}

runtime::FileLock takeUserLock(const std::string& folder, int& number, int maxUsers) {
    for (int n = 1; n <= maxUsers; ++n) {
        runtime::FileLock l = holdUserLock(folder, n);
        if (l.held()) {
            number = n;
            return l;
        }
        if (l.error() != 0) break;  // the folder cannot be written
    }
    number = 0;
    return {};
}

std::vector<UserLockFile> userLockFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<UserLockFile> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string lowerName = lower(name);
        if (!startsWith(lowerName, "user") || !endsWith(lowerName, ".lck")) continue;
        const std::string digits = name.substr(4, name.size() - 8);
        if (digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        out.push_back({std::stoi(digits), it->path().string()});
    }
    std::sort(out.begin(), out.end(), [](const UserLockFile& a, const UserLockFile& b) {
        return a.number != b.number ? a.number < b.number : a.path < b.path;
    });
    return out;
}

bool userLockHeld(const std::string& path) {
    if (!runtime::fileExists(path)) return false;
    runtime::FileLock l = runtime::FileLock::tryLock(path, runtime::FileLock::Mode::Exclusive);
    if (!l.held()) return true;  // a log-in holds it (or it cannot even be opened: taken as held)
    // Free: the log-in that held it has ended. Erase it while we hold it,
    // unless a log-in has meanwhile made a new file under the name.
    if (stillNamed(l)) (void)::unlink(path.c_str());
    return false;
}

std::string otherUsersQuestion() {
    return "*** IMPORTANT ***  There are updates to be made to the main Database.\r\r"
           "Someone else appears to be currently logged in. You must make sure that no one else is logged in "
           "before these updates are made.\r\r"
           "OK to proceed with these updates?";
}

bool otherUsersTest(Context& cx, int ownNumber) {
    for (const UserLockFile& f : userLockFiles(currentUsersFolder(cx))) {
        if (ownNumber > 0 && f.number == ownNumber) continue;
        if (!userLockHeld(f.path)) continue;
        if (!okcancbox(cx, otherUsersQuestion())) return false;
    }
    return true;
}

}  // namespace zor
