// The installation's update key: read, written back, and refused when it
// does not spell a 32-byte public key.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "foundation/installation.h"
#include "support/temp_folder.h"

namespace zor {
namespace {

const std::string kKey = "QAZWSXEDCRFVTGBYHNUJMIKOLPQAZWSX";
const std::string kHex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
const std::string kBase64 = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";

TEST(InstallationUpdateKey, ReadsHexOrBase64AndRefusesAnythingElse) {
    test::TempFolder dir("zor-inst");
    const std::string path = (dir.path() / "installation.ini").string();
    struct Case {
        const char* name;
        std::string line;  // "" for no UpdateKey line
        bool ok;
    } cases[] = {
        {"no key", "", true},
        {"hex", "UpdateKey=" + kHex, true},
        {"base64", "updatekey = " + kBase64, true},
        {"too short", "UpdateKey=" + kHex.substr(2), false},
        {"not a key", "UpdateKey=secret", false},
    };
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::trunc) << "[Installation]\nSystemId=ABC123\nKey=" << kKey << "\n" << c.line << "\n";
        ::chmod(path.c_str(), 0600);
        Result<Installation> r = loadInstallation(path);
        EXPECT_EQ(r.ok(), c.ok) << c.name << ": " << r.message();
        if (!c.ok) {
            EXPECT_NE(r.message().find("update key"), std::string::npos) << c.name;
        }
    }
}

TEST(InstallationUpdateKey, IsWrittenBack) {
    test::TempFolder dir("zor-inst");
    const std::string path = (dir.path() / "installation.ini").string();
    Installation inst{"ABC123", kKey, "", "", "", kBase64};
    ASSERT_TRUE(writeInstallation(path, inst).ok());
    Result<Installation> r = loadInstallation(path);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(r->updateKey, kBase64);
    inst.updateKey = "nonsense";
    EXPECT_FALSE(writeInstallation(path, inst).ok());
}

}  // namespace
}  // namespace zor
