// Program versions: the version number, the version tag reader and the
// check against the copy waiting in the update folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "maintenance/datafolders.h"
#include "maintenance/versions.h"
#include "maintenance_files.h"
#include "platform/file_version.h"
#include "support/dataset_fixture.h"
#include "support/test_signer.h"

namespace zor {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// The result is major * 100000 + minor * 10000 + build. The build is filled with zeros on the
// right or cut to four digits: "4.0.7" gives 400000 + 7000, and "4.0.69999" counts as 6999. A
// build of four characters is read up to its first letter, so "6a00" is 6. "4.10.0" gives 400000 +
// 100000, the same as "5.0.0". Without a second dot the minor is not counted, and an empty text
// gives -1.
TEST(GetNumericVersion, ReadsMajorMinorAndFourDigitBuild) {
    struct Case {
        const char* version;
        long long expected;
    } cases[] = {
        {"4.0.69", 406900},     {"4.0.6900", 406900}, {"4.0.6903", 406903}, {"4.0.0069", 400069},
        {"4.0.5404", 405404},   {"4.0.54", 405400},   {"1.0.0000", 100000}, {"4.0.0000", 400000},
        {"4.1", 400000},        {"4.", 400000},       {"4", 0},             {"", -1},
        {"4.10.0", 500000},     {"5.0.0", 500000},    {"4.0.6a00", 400006}, {"4.0.7", 407000},
        {"4.0.70", 407000},     {"x.y.z", 0},         {"4.0.69999", 406999}, {"12.3.4", 1234000},
    };
    for (const Case& c : cases) EXPECT_EQ(getnumericversion(c.version), c.expected) << "version \"" << c.version << "\"";
}

TEST(GetNumericVersion, KeepsTheOrderOfTheReleases) {
    // "69" is read as 6900, so 4.0.69 comes just before 4.0.6903, and 4.0.70 follows at 407000.
    EXPECT_LT(getnumericversion("4.0.69"), getnumericversion("4.0.6903"));
    EXPECT_LT(getnumericversion("4.0.6903"), getnumericversion("4.0.70"));
    // Zeros in front are kept as digits: "0069" is 69 and not 6900.
    EXPECT_EQ(getnumericversion("4.0.0069") - getnumericversion("4.0.0000"), 69);
    EXPECT_EQ(getnumericversion("4.0.0000"), 4 * getnumericversion("1.0.0000"));
}

TEST(FileVersion, FindsTheTagAnywhereInTheFile) {
    TempFolder dir("zor-ver");
    struct Case {
        const char* name;
        // A std::string, because the bytes include zeros: the zero that ends a tag is part of the
        // contents, and a C string would stop there.
        std::string bytes;
        // No value means that no usable tag was found. An empty tag is passed over and the search
        // goes on to the next, whose value is returned without the blanks around it.
        std::optional<std::string> expected;
    } cases[] = {
        {"tag in the middle", test::programBytes("4.0.6100"), "4.0.6100"},
        {"no tag", test::programBytes(""), std::nullopt},
        // 64 KiB chunks: a tag that straddles the boundary is still found.
        {"tag across a chunk boundary", std::string(65536 - 7, 'a') + test::versionTag() + "4.0.62" + '\0',
         "4.0.62"},
        {"value across a chunk boundary", std::string(65536 - 17, 'a') + test::versionTag() + "4.0.6201" + '\0',
         "4.0.6201"},
        {"empty tag, then a real one", test::versionTag() + '\0' + "xx" + test::versionTag() + " 4.0.5 " + '\0',
         "4.0.5"},
        {"tag without its ending zero at the end of the file", "abc" + test::versionTag() + "4.0.1", std::nullopt},
        {"unprintable value", test::versionTag() + "4.0\x01" + '\0', std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const Case& c : cases) {
        fs::path f = dir.path() / "prog";
        // The same file is written anew for each case, so each read must see the current contents.
        test::writeFile(f, c.bytes);
        EXPECT_EQ(readFileVersion(f.string()), c.expected) << c.name;
    }
    // A missing file gives the same answer as one without a tag, not an error.
    EXPECT_EQ(readFileVersion((dir.path() / "missing").string()), std::nullopt);
}

TEST(FileVersion, OurProgramsCarryTheProjectVersion) {
    // Reads a real built program and not bytes made by the test, so it also shows that the build
    // put the tag in.
    EXPECT_EQ(readFileVersion(ZOR_TEST_SIBLING), std::optional<std::string>(ZOR_VERSION));
    // The reader's own program has no tag: the reader does not hold the tag text.
    EXPECT_EQ(readFileVersion("/proc/self/exe"), std::nullopt);
}

TEST(FileVersion, UnreadableOrUntaggedFilesTakeTheDefault) {
    TempFolder dir("zor-ver");
    test::writeProgram(dir.path() / "a.exe", "");
    test::writeProgram(dir.path() / "b.exe", "  4.0.6201  ");
    // The default stands in for a missing tag and for a missing file, while a tag that is found
    // wins over it. The last check passes another default to show that the caller's own text comes
    // back.
    EXPECT_EQ(programFileVersion((dir.path() / "a.exe").string(), "1.0.0000"), "1.0.0000");
    EXPECT_EQ(programFileVersion((dir.path() / "b.exe").string(), "1.0.0000"), "4.0.6201");
    EXPECT_EQ(programFileVersion((dir.path() / "none.exe").string(), "4.0.0000"), "4.0.0000");
}

TEST(DataFolders, FindsAFolderWhateverItsCase) {
    TempFolder dir("zor-folders");
    const std::string loc = dir.withSlash();
    // With no such folder the path is returned as asked and nothing is made. Had this call made
    // "update", the next lookup would find that exact spelling and not "Update".
    EXPECT_EQ(dataFolderPath(loc, "update"), loc + "update/");
    fs::create_directory(dir.path() / "Update");
    EXPECT_EQ(dataFolderPath(loc, "update"), loc + "Update/");
    EXPECT_EQ(dataFolderPath(loc, "UPDATE"), loc + "Update/");
    // An existing folder is used whatever its case, so no second one appears beside "Update".
    EXPECT_EQ(makeDataFolder(loc, "update"), loc + "Update/");
    EXPECT_EQ(makeDataFolder(loc, "Backup"), loc + "Backup/");
    EXPECT_TRUE(fs::is_directory(dir.path() / "Backup"));
    // Needs a file system that tells capitals from small letters, as "Backup" is there already.
    fs::create_directory(dir.path() / "backup");
    EXPECT_EQ(dataFolderPath(loc, "backup"), loc + "backup/") << "the exact spelling comes first";
    // A file of that name is not the folder.
    test::writeFile(dir.path() / "temp", "x");
    EXPECT_EQ(makeDataFolder(loc, "Temp"), loc + "Temp/");
}

class CheckUpdateFolderTest : public test::DataSetTest {
protected:
    // The signer is a member and so is ready before this body runs, although it is declared
    // further down. Its public key becomes the installation's update key, so copies signed with it
    // pass the check.
    CheckUpdateFolderTest() {
        cx.g.gexename = "zorclinic";
        cx.g.version = "4.0.69";
        cx.inst.updateKey = signer.publicKeyHex();
    }
    // The file name must equal `gexename`, as that is the copy the check looks for. This builds
    // the path but writes nothing.
    fs::path copy() const { return fs::path(ds->root) / "update" / "zorclinic"; }
    test::TestSigner signer;
};

TEST_F(CheckUpdateFolderTest, ComparesTheRunningVersionWithTheWaitingCopy) {
    struct Case {
        const char* name;
        const char* copyVersion;  // nullptr: no copy; "": a copy without a tag
        const char* running;
        // 0 means there is nothing to compare with, 1 that the versions agree, and -1 that they
        // differ in either direction. 4.0.6900 and 4.0.69 agree, as both read as 406900.
        int expected;
        const char* box;  // nullptr: no box
    } cases[] = {
        {"no copy", nullptr, "4.0.69", 0, nullptr},
        {"same version", "4.0.6900", "4.0.69", 1, nullptr},
        {"running older", "4.0.70", "4.0.69", -1,
         "The ZOR software version you are running on this PC is out of date. You will now be updated to the newer "
         "version."},
        {"running newer", "4.0.68", "4.0.69", -1,
         "The ZOR software version you are running on this PC needs to be updated. You will now be updated to the "
         "correct version."},
        {"copy without a tag counts 4.0.0000", "", "4.0.69", -1,
         "The ZOR software version you are running on this PC needs to be updated. You will now be updated to the "
         "correct version."},
        {"copy without a tag, running 4.0.0000", "", "4.0.0000", 1, nullptr},
    };
    for (const Case& c : cases) {
        // Takes away the copy of the case before, which would otherwise be found by the case that
        // has none.
        fs::remove_all(fs::path(ds->root) / "update");
        if (c.copyVersion) test::writeProgram(copy(), c.copyVersion, &signer);
        cx.g.version = c.running;
        // The flag and the boxes outlast a call, so both are cleared to show what this case alone
        // does.
        cx.g.goupdate = false;
        ui.boxes.clear();
        EXPECT_EQ(CheckUpdateFolder(cx, ds->root), c.expected) << c.name;
        // The request to update is set together with -1 and stays off for the other results.
        EXPECT_EQ(cx.g.goupdate, c.expected == -1) << c.name;
        if (c.box) {
            ASSERT_EQ(ui.boxes.size(), 1u) << c.name;
            EXPECT_EQ(ui.boxes[0].text, c.box) << c.name;
            EXPECT_EQ(ui.boxes[0].flags, 16) << c.name << ": a stop box";
        } else {
            EXPECT_TRUE(ui.boxes.empty()) << c.name;
        }
    }
    // Looked at once after all the cases: neither a missing copy nor an untagged one that is
    // properly signed leaves a line in the log.
    EXPECT_TRUE(errorLogLines().empty());
}

TEST_F(CheckUpdateFolderTest, FindsTheUpdateFolderWhateverItsCase) {
    // The path is spelled out because `copy()` names the folder in small letters.
    test::writeProgram(fs::path(ds->root) / "Update" / "zorclinic", "4.0.69", &signer);
    EXPECT_EQ(CheckUpdateFolder(cx, ds->root), 1);
}

TEST_F(CheckUpdateFolderTest, AnUnsignedOrAlteredCopyIsNotOffered) {
    struct Case {
        const char* name;
        // A plain function pointer takes lambdas without captures, so the signer is handed in as
        // an argument.
        void (*prepare)(const fs::path& copy, const test::TestSigner& signer);
    } cases[] = {
        {"no signature", [](const fs::path& f, const test::TestSigner&) { test::writeProgram(f, "4.0.70"); }},
        {"altered after signing",
         [](const fs::path& f, const test::TestSigner& s) {
             // Signed as 4.0.70 first, then the program bytes are replaced by those of 4.0.71, so
             // what lies there is no longer what was signed.
             test::writeProgram(f, "4.0.70", &s);
             test::writeFile(f, test::programBytes("4.0.71"));
         }},
        {"signed by another key",
         [](const fs::path& f, const test::TestSigner&) {
             // Its public key is not the one in `updateKey`, so a signature that is sound in
             // itself must still be refused.
             test::TestSigner other;
             test::writeProgram(f, "4.0.70", &other);
         }},
    };
    for (const Case& c : cases) {
        fs::remove_all(fs::path(ds->root) / "update");
        c.prepare(copy(), signer);
        cx.g.goupdate = false;
        ui.boxes.clear();
        // The log is not emptied between cases, so the number of lines is taken before each call
        // and one more is expected after it.
        const std::size_t logBefore = errorLogLines().size();
        // The copies claim versions newer than the running 4.0.69 and would give -1 if they were
        // accepted. Refused, they count as no copy at all.
        EXPECT_EQ(CheckUpdateFolder(cx, ds->root), 0) << c.name;
        EXPECT_FALSE(cx.g.goupdate) << c.name;
        EXPECT_TRUE(ui.boxes.empty()) << c.name;
        EXPECT_EQ(errorLogLines().size(), logBefore + 1) << c.name << ": one error.log line";
    }
}

TEST_F(CheckUpdateFolderTest, WithoutAnUpdateKeyNothingVerifies) {
    cx.inst.updateKey.clear();
    // The copy is newer and properly signed, so the missing key is the one reason left to refuse
    // it.
    test::writeProgram(copy(), "4.0.70", &signer);
    EXPECT_EQ(CheckUpdateFolder(cx, ds->root), 0);
    EXPECT_FALSE(cx.g.goupdate);
    // Must hold before the first text is read below, since an empty list has no element 0.
    ASSERT_EQ(errorLogTexts().size(), 1u);
    EXPECT_NE(errorLogTexts()[0].find("not signed"), std::string::npos);
}

}  // namespace
}  // namespace zor
