// Advisory file locks (flock) for per-table shared and exclusive use,
// single-instance markers and running flags.
//
// A lock is held while its FileLock lives. flock locks belong to the open
// file, so two FileLocks on one path conflict even inside one process, as a
// second exclusive open of a table does on the platform.
#pragma once

#include <string>

#include "runtime/files.h"  // fileExists, folderExists, makeFolders

namespace zor::runtime {

class FileLock {
public:
    enum class Mode { Shared, Exclusive };

    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& o) noexcept;
    FileLock& operator=(FileLock&& o) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Tries once, without waiting; creates the file (and its folder) when
    // missing. Answers an unheld lock when it cannot be had.
    static FileLock tryLock(const std::string& path, Mode mode);
    // Waits until the lock can be had (for short critical sections).
    static FileLock lock(const std::string& path, Mode mode);

    bool held() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    void release();

private:
    static FileLock take(const std::string& path, Mode mode, bool wait);
    int fd_ = -1;
    std::string path_;
};

}  // namespace zor::runtime
