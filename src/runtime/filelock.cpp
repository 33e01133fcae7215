#include "runtime/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

namespace zor::runtime {

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), error_(std::exchange(o.error_, 0)), path_(std::move(o.path_)) {}

FileLock& FileLock::operator=(FileLock&& o) noexcept {
    if (this != &o) {
        release();
        fd_ = std::exchange(o.fd_, -1);
        error_ = std::exchange(o.error_, 0);
        path_ = std::move(o.path_);
    }
    return *this;
}

namespace {

// Opens (making when missing) the lock file and its folder; -1 with errno
// set when it cannot. A lock file that exists where nothing can be written
// is opened read-only: flock needs no write access.
int openLockFile(const std::string& path) {
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
        std::filesystem::create_directories(parent, ec);
        if (ec && !std::filesystem::is_directory(parent)) {
            errno = ec.value() ? ec.value() : EACCES;
            return -1;
        }
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    int saved = errno;
    if (saved == EROFS || saved == EACCES || saved == EPERM) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (fd >= 0) return fd;
    }
    errno = saved;
    return -1;
}

}  // namespace

// Takes the lock on `path`, waiting for it or not.
FileLock FileLock::take(const std::string& path, Mode mode, bool wait) {
    FileLock l;
    int fd = openLockFile(path);
    if (fd < 0) {
        l.error_ = errno ? errno : EACCES;
        return l;
    }
    int op = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
    int rc;
    do {
        rc = ::flock(fd, op);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // EWOULDBLOCK: another holds it. Anything else is a failure of the
        // lock itself (a share without locking) and is reported as such.
        int e = errno;
        ::close(fd);
        l.error_ = e == EWOULDBLOCK ? 0 : e;
        return l;
    }
    l.fd_ = fd;
    l.path_ = path;
    return l;
}

FileLock FileLock::tryLock(const std::string& path, Mode mode) { return take(path, mode, false); }

FileLock FileLock::lock(const std::string& path, Mode mode) { return take(path, mode, true); }

void FileLock::release() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace zor::runtime
