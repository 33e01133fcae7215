// The installation settings file: place, permission check, validation,
// writer.
#include "foundation/installation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

namespace zor {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "QAZWSXEDCRFVTGBYHNUJMIKOLPQAZWSX";

class InstallationFile : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("ZOR_INSTALLATION_FILE"); }
    void TearDown() override { unsetenv("ZOR_INSTALLATION_FILE"); }
    std::string write(const std::string& text, mode_t mode = 0600) {
        const std::string path = (dir_ / "installation.ini").string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }
    test::TempFolder folder_{"zor-inst"};
    const fs::path& dir_ = folder_.path();
};

TEST_F(InstallationFile, DefaultPlaceAndEnvironmentOverride) {
    EXPECT_EQ(installationFilePath("/srv/zor/"), "/srv/zor/installation.ini");
    EXPECT_EQ(installationFilePath("/srv/zor"), "/srv/zor/installation.ini");
    setenv("ZOR_INSTALLATION_FILE", "/etc/zor/site.ini", 1);
    EXPECT_EQ(installationFilePath("/srv/zor/"), "/etc/zor/site.ini");
    setenv("ZOR_INSTALLATION_FILE", "", 1);
    EXPECT_EQ(installationFilePath("/srv/zor/"), "/srv/zor/installation.ini");
}

TEST_F(InstallationFile, LoadsAProfileFile) {
    const std::string path = write("; site\r\n[installation]\r\nsystemid = ABC123\r\nKEY=" + kKey +
                                   "\r\nSupportMailbox=help@clinic.example\r\nPlaceholderSystemId=000000\r\n"
                                   "CustomFormUrl=https://forms.clinic.example\r\n");
    Result<Installation> r = loadInstallation(path);
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(r->systemId, "ABC123");
    EXPECT_EQ(r->key, kKey);
    EXPECT_EQ(r->supportMailbox, "help@clinic.example");
    EXPECT_EQ(r->placeholderSystemId, "000000");
    EXPECT_EQ(r->customFormUrl, "https://forms.clinic.example");
}

TEST_F(InstallationFile, RefusesFilesOthersMayReadOrWrite) {
    const std::string text = "[Installation]\nSystemId=ABC123\nKey=" + kKey + "\n";
    struct Case {
        const char* name;
        mode_t mode;
        bool ok;
    } cases[] = {
        {"owner read-write", 0600, true},
        {"owner read only", 0400, true},
        {"group readable", 0640, false},
        {"others readable", 0604, false},
        {"world readable", 0644, false},
        {"group writable", 0620, false},
        {"others writable", 0602, false},
        {"group and others writable only", 0622, false},
        {"group read-write", 0660, false},
    };
    for (const auto& c : cases) {
        Result<Installation> r = loadInstallation(write(text, c.mode));
        EXPECT_EQ(r.ok(), c.ok) << c.name << ": " << r.message();
        if (!c.ok) {
            EXPECT_NE(r.message().find("0600"), std::string::npos) << c.name;
        }
    }
    Result<Installation> missing = loadInstallation((dir_ / "missing.ini").string());
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.status().code(), ENOENT) << "the system's error number travels with the failure";
    EXPECT_FALSE(loadInstallation(dir_.string())) << "a folder";
}

TEST_F(InstallationFile, Validation) {
    struct Case {
        const char* name;
        std::string body;
        bool ok;
    } cases[] = {
        {"valid", "SystemId=ABC123\nKey=" + kKey, true},
        {"system id too short", "SystemId=ABC12\nKey=" + kKey, false},
        {"system id too long", "SystemId=ABC1234\nKey=" + kKey, false},
        {"system id with a blank", "SystemId=ABC 23\nKey=" + kKey, false},
        {"no system id", "Key=" + kKey, false},
        {"no key", "SystemId=ABC123", false},
        {"key of 31 letters", "SystemId=ABC123\nKey=" + kKey.substr(1), false},
        {"key of 33 letters", "SystemId=ABC123\nKey=" + kKey + "A", false},
        {"key in small letters", "SystemId=ABC123\nKey=" + std::string(32, 'a'), false},
        {"key with a digit", "SystemId=ABC123\nKey=" + kKey.substr(1) + "1", false},
        {"bad placeholder", "SystemId=ABC123\nKey=" + kKey + "\nPlaceholderSystemId=0", false},
    };
    for (const auto& c : cases) {
        Result<Installation> r = loadInstallation(write("[Installation]\n" + c.body + "\n"));
        EXPECT_EQ(r.ok(), c.ok) << c.name << ": " << r.message();
        EXPECT_EQ(r.message().find(kKey.substr(1, 30)), std::string::npos) << "the key is never quoted: " << c.name;
    }
}

TEST_F(InstallationFile, WriterMakesAnOwnerOnlyFileThatLoadsBack) {
    const std::string path = (dir_ / "installation.ini").string();
    std::ofstream(path) << "old";
    ::chmod(path.c_str(), 0644);

    Installation inst{"XYZ789", kKey, "support@clinic.example", "", "https://forms.clinic.example"};
    ASSERT_TRUE(writeInstallation(path, inst).ok());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Result<Installation> r = loadInstallation(path);
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(r->systemId, "XYZ789");
    EXPECT_EQ(r->key, kKey);
    EXPECT_EQ(r->supportMailbox, "support@clinic.example");
    EXPECT_EQ(r->customFormUrl, "https://forms.clinic.example");

    Installation bad = inst;
    bad.key = "short";
    EXPECT_FALSE(writeInstallation(path, bad).ok());
    bad = inst;
    bad.supportMailbox = "a@b\nKey=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    EXPECT_FALSE(writeInstallation(path, bad).ok()) << "no line can be slipped into the file";
    bad = inst;
    bad.customFormUrl = "https://x\r\nKey=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    EXPECT_FALSE(writeInstallation(path, bad).ok()) << "nor through the custom-form address";
    EXPECT_EQ(loadInstallation(path).value().key, kKey);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary left";
}

TEST_F(InstallationFile, AFailedWriteSaysWhyWithTheSystemError) {
    const std::string path = (dir_ / "missing" / "installation.ini").string();
    Status s = writeInstallation(path, Installation{"XYZ789", kKey, "", ""});
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.code(), ENOENT);
    EXPECT_NE(s.message().find(path), std::string::npos) << s.message();
    Status invalid = writeInstallation((dir_ / "installation.ini").string(), Installation{"AB", kKey, "", ""});
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(invalid.code(), 0);
    EXPECT_NE(invalid.message().find("system id"), std::string::npos) << invalid.message();
}

}  // namespace
}  // namespace zor
