// The local-or-remote test of a data location.
#include <gtest/gtest.h>

#include "platform/location.h"
#include "support/temp_folder.h"

namespace zor {
namespace {

// Checks the two steps of the local-or-remote decision: a table of file system type numbers for
// the classification, and real paths for the test built on it.
TEST(Location, NetworkFileSystemTypesAreRemote) {
    // Some rows lie close together, such as 9P 0x01021997 and tmpfs 0x01021994, so the whole
    // number has to be compared.
    struct Case {
        const char* name;
        unsigned long type;
        bool network;
    } cases[] = {
        {"NFS", 0x6969, true},        {"SMB", 0x517B, true},       {"CIFS", 0xFF534D42, true},
        {"SMB2", 0xFE534D42, true},   {"Coda", 0x73757245, true},  {"9P", 0x01021997, true},
        {"ext4", 0xEF53, false},      {"tmpfs", 0x01021994, false}, {"btrfs", 0x9123683E, false},
        {"xfs", 0x58465342, false},   {"overlay", 0x794C7630, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isNetworkFileSystemType(c.type), c.network) << c.name;
}

TEST(Location, ATemporaryFolderIsLocalAndAMissingPathIsNot) {
    test::TempFolder dir("zor-loc");
    StatfsLocationTest test;
    EXPECT_TRUE(test.isLocal(dir.withSlash()));
    // A path that cannot be examined must not count as local.
    EXPECT_FALSE(test.isLocal(dir.withSlash() + "no/such/folder/"));
}

}  // namespace
}  // namespace zor
