// Running flags by lock: the tester's test and the holder's protocol.
#include "platform/running_flag.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace zor {

namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `path` still names the file open as `fd`.
bool pathNames(int fd, const std::string& path) {
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0) return false;
    if (::lstat(path.c_str(), &named) != 0) return false;
    return sameFile(held, named);
}

int lockNow(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

}  // namespace

bool flagPresent(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool runningFlagTest(const std::string& path) {
    // Opened for writing where allowed: on NFS an exclusive flock is a write
    // lock, which needs a file open for writing.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno != ENOENT) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return flagPresent(path);  // absent, or there and not ours to judge
    if (lockNow(fd) == 0) {
        // Nobody holds it: stale. Erased while held, and only when the path
        // still names this file (a sibling may have made a new flag since).
        if (pathNames(fd, path)) ::unlink(path.c_str());
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return flagPresent(path);
}

HeldFlag::~HeldFlag() { release(); }

HeldFlag::HeldFlag(HeldFlag&& o) noexcept : fd_(std::exchange(o.fd_, -1)), path_(std::move(o.path_)) {}

HeldFlag& HeldFlag::operator=(HeldFlag&& o) noexcept {
    if (this != &o) {
        release();
        fd_ = std::exchange(o.fd_, -1);
        path_ = std::move(o.path_);
    }
    return *this;
}

HeldFlag HeldFlag::take(const std::string& path) {
    HeldFlag f;
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
        if (fd < 0) return f;
        if (lockNow(fd) != 0) {  // held by another program (or not lockable)
            ::close(fd);
            return f;
        }
        if (pathNames(fd, path)) {
            f.fd_ = fd;
            f.path_ = path;
            return f;
        }
        // A tester erased the file between our open and our lock: again.
        ::close(fd);
    }
    return f;
}

void HeldFlag::release() {
    if (fd_ < 0) return;
    if (pathNames(fd_, path_)) ::unlink(path_.c_str());
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace zor
