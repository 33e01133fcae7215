// Whether a data location is on this computer or on another one.
//
// On Windows a location counts as local when it begins with "C:" or its
// drive letter names a fixed disk. Here a location is local unless statfs
// reports a network file system for it (NFS, SMB/CIFS, AFS, Coda, 9P, Ceph
// and the like); a location that statfs cannot examine counts as remote, as
// a path without a drive letter does on Windows. The test sits behind
// LocationTest so that tests can say which locations are remote
// (Context::locations; nullptr there means this statfs test).
#pragma once

#include <string>

namespace zor {

class LocationTest {
public:
    virtual ~LocationTest() = default;
    // True when `path` lies on a file system of this computer.
    virtual bool isLocal(const std::string& path) const = 0;
};

// The statfs test.
class StatfsLocationTest final : public LocationTest {
public:
    bool isLocal(const std::string& path) const override;
};

// Whether a statfs file-system type (f_type) is a network file system.
bool isNetworkFileSystemType(unsigned long fsType);

}  // namespace zor
