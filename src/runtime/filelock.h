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
    // missing. Answers an unheld lock when it cannot be had: with error() 0
    // when another holds it, else with the errno of the failure to make or
    // open the lock file (EROFS, EACCES...: its folder cannot be written).
    // A lock file that exists in a folder that cannot be written is opened
    // for reading, which is enough for the lock.
    static FileLock tryLock(const std::string& path, Mode mode);
    // Waits until the lock can be had (for short critical sections).
    static FileLock lock(const std::string& path, Mode mode);

    bool held() const { return fd_ >= 0; }
    // Why an unheld lock was not had: 0 when another holds it, else the
    // errno of making or opening the lock file.
    int error() const { return error_; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    void release();

private:
    static FileLock take(const std::string& path, Mode mode, bool wait);
    int fd_ = -1;
    int error_ = 0;
    std::string path_;
};

}  // namespace zor::runtime
