// The statfs location test.
#include "platform/location.h"

#include <sys/vfs.h>

#include <cerrno>

namespace zor {

bool isNetworkFileSystemType(unsigned long fsType) {
    switch (fsType) {
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB (smbfs)
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2 (cifs.ko)
        case 0x564CUL:      // NCP (NetWare)
        case 0x73757245UL:  // Coda
        case 0x5346414FUL:  // AFS (OpenAFS)
        case 0x6B414653UL:  // AFS (kAFS)
        case 0x01021997UL:  // 9P (v9fs)
        case 0x00C36400UL:  // Ceph
        case 0x0BD00BD0UL:  // Lustre
        case 0x47504653UL:  // GPFS
            return true;
        default:
            return false;
    }
}

bool StatfsLocationTest::isLocal(const std::string& path) const {
    struct statfs st {};
    int rc;
    do {
        rc = ::statfs(path.c_str(), &st);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return false;
    return !isNetworkFileSystemType(static_cast<unsigned long>(st.f_type));
}

}  // namespace zor
