// The shared path and file helpers.
#include "runtime/files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"

namespace zor::runtime {
namespace {

// Root and empty path are the edge cases: "/" keeps its slash, since stripping it would leave "",
// and "" gains none, since adding one would name the root. withoutSlash strips a whole run of
// separators, while withSlash leaves an existing run alone, so "/srv/zor//" gives "/srv/zor" and
// "/srv/zor//".
TEST(FilesTest, FolderPathsWithAndWithoutTheirSeparator) {
    struct Case {
        const char* path;
        const char* with;
        const char* without;
    } cases[] = {
        {"", "", ""},
        {"/", "/", "/"},
        {"/srv/zor", "/srv/zor/", "/srv/zor"},
        {"/srv/zor/", "/srv/zor/", "/srv/zor"},
        {"/srv/zor//", "/srv/zor//", "/srv/zor"},
        {"C:\\zor\\", "C:\\zor\\", "C:\\zor"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withSlash(c.path), c.with) << "\"" << c.path << "\"";
        EXPECT_EQ(withoutSlash(c.path), c.without) << "\"" << c.path << "\"";
    }
}

TEST(FilesTest, WholeFilesAndWhatIsThere) {
    test::TempFolder dir("zor-files");
    const std::string file = dir.withSlash() + "a.bin";
    // The length 5 counts x, the zero byte, y, CR and LF; without it the string would end at "x".
    // The temporary stream closes with the statement, so the bytes are on file before the read.
    std::ofstream(file, std::ios::binary) << std::string("x\0y\r\n", 5);
    EXPECT_EQ(readWholeFile(file), std::string("x\0y\r\n", 5));
    EXPECT_EQ(readWholeFile(dir.withSlash() + "missing"), std::nullopt);
    EXPECT_EQ(readWholeFile(dir.withSlash()), std::nullopt) << "a folder is not a file";
    EXPECT_TRUE(fileExists(file));
    EXPECT_FALSE(fileExists(dir.withSlash()));
    EXPECT_TRUE(folderExists(dir.withSlash()));
    EXPECT_FALSE(folderExists(file));
    EXPECT_FALSE(folderExists(""));
    EXPECT_TRUE(makeFolders(dir.withSlash() + "b/c"));
    EXPECT_TRUE(folderExists(dir.withSlash() + "b/c"));
}

}  // namespace
}  // namespace zor::runtime
