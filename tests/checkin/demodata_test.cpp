// The demonstration data set: its content, its files and its determinism.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "checkin/demodata.h"
#include "checkin/kiosk_settings.h"
#include "foundation/installation.h"
#include "platform/profile.h"
#include "runtime/session.h"
#include "support/temp_folder.h"

namespace zor::checkin {
namespace {

namespace fs = std::filesystem;

class DemoDataTest : public ::testing::Test {
protected:
    DemoDataTest() {
        root = tmp.path().string();
        DemoOptions o;
        o.dataRoot = root;
        result = createDemoData(o);
    }
    test::TempFolder tmp{"zor-demo"};
    std::string root;
    DemoResult result;
};

TEST_F(DemoDataTest, HoldsAPlausibleClinic) {
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.clients, 300);
    runtime::Session s;
    s.connect(root + "/demodata/data/", root + "/temp/");
    EXPECT_EQ(s.scalar("SELECT count(*) FROM client")->number(), 300);
    // Together with the row count above, 300 distinct numbers mean that no client number is used
    // twice.
    EXPECT_EQ(s.scalar("SELECT count(DISTINCT clientno) FROM client")->number(), 300);
    // Shared surnames and first names; names with apostrophes and hyphens.
    EXPECT_GE(s.scalar("SELECT count(*) FROM (SELECT surname FROM client GROUP BY surname HAVING count(*) > 1)")
                  ->number(), 20);
    EXPECT_GE(s.scalar("SELECT count(*) FROM (SELECT firstname FROM client GROUP BY firstname HAVING count(*) > 1)")
                  ->number(), 20);
    // The column is upper-cased to match however the surname is capitalised, and the bound value
    // spares the apostrophe from SQL quoting.
    EXPECT_EQ(s.scalar("SELECT count(*) FROM client WHERE upper(surname) = :s", {{"s", runtime::Value("O'BRIEN")}})
                  ->number(), 1);
    EXPECT_EQ(s.scalar("SELECT count(*) FROM client WHERE surname = 'Smith-Jones'")->number(), 1);
    // Two clients share this whole name, so a look-up by name alone cannot tell them apart.
    EXPECT_EQ(s.scalar("SELECT count(*) FROM client WHERE surname = 'Walker' AND firstname = 'John'")->number(), 2);
    // Inside an SQL literal a doubled quote is one apostrophe, so the pattern finds surnames with
    // an apostrophe anywhere.
    EXPECT_GE(s.scalar("SELECT count(*) FROM client WHERE surname LIKE '%''%'")->number(), 3);
    // Birthdays in every month; a few clients without one.
    EXPECT_EQ(s.scalar("SELECT count(DISTINCT strftime('%m', dob)) FROM client WHERE dob <> ''")->number(), 12);
    // A missing birthday may be stored as NULL or as empty text; both count.
    EXPECT_GE(s.scalar("SELECT count(*) FROM client WHERE dob IS NULL OR dob = ''")->number(), 2);
    // The configuration row and the users.
    EXPECT_EQ(s.scalar("SELECT nextclient FROM zorcfg")->text(), "00301");
    EXPECT_EQ(s.scalar("SELECT count(*) FROM zorcfg")->number(), 1);
    // The set folds practitioners of the same discipline together, and entries not marked YES are
    // left out, so the comparison is about which disciplines are covered, not how many people
    // there are.
    std::set<std::string> disciplines;
    for (const auto& p : demoPractitioners())
        if (p.practitner == "YES") disciplines.insert(p.discipline);
    EXPECT_EQ(disciplines,
              (std::set<std::string>{"Physiotherapist", "Osteopath", "Chiropractor", "Sports Therapist"}));
    EXPECT_EQ(s.scalar("SELECT count(*) FROM uprofile")->number(), static_cast<double>(demoPractitioners().size()));
    s.disconnect();
}

TEST_F(DemoDataTest, OnDutyListInstallationAndStartFolder) {
    ASSERT_TRUE(result.ok) << result.error;
    const std::string onDuty = root + "/checkinusers.ini";
    EXPECT_EQ(readPrivStr(onDuty, "OnDuty", "ALICE CARTER"), "1");
    EXPECT_EQ(readPrivStr(onDuty, "OnDuty", "Fiona Grant"), "0");
    // This name reads as empty text, which is a different answer from the 0 stored for Fiona
    // Grant.
    EXPECT_EQ(readPrivStr(onDuty, "OnDuty", "George Moss"), "");

    InstallationLoad inst = loadInstallation(root + "/installation.ini");
    ASSERT_TRUE(inst.ok) << inst.error;
    EXPECT_EQ(inst.inst.systemId, result.systemId);
    EXPECT_TRUE(validInstallationKey(inst.inst.key));
    struct stat st {};
    ASSERT_EQ(stat((root + "/installation.ini").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode; what remains must be read and write for the
    // owner and nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    KioskSettings k = readKioskSettings(result.startFolder);
    // The expected paths are normalised first because the comparison is on text, where two
    // spellings of one folder would differ.
    EXPECT_EQ(result.startFolder, fs::path(root).lexically_normal().string() + "/kiosk");
    EXPECT_EQ(k.currentdatabase, "demodata/");
    EXPECT_EQ(k.currentdatafolder, fs::path(root).lexically_normal().string() + "/");
    EXPECT_EQ(k.gshutdownsurname, kDemoShutdownSurname);
    // Ties the settings to the data: the folder that the kiosk derives from them must be the one
    // holding the database.
    EXPECT_TRUE(fs::exists(k.dataFolder() + "zorclinic.db"));

    std::ifstream ico(result.startFolder + "/v.ico", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(ico)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, demoIconFile());
    ASSERT_GT(bytes.size(), 22u);
    // The explicit length 6 is needed because the literal starts with a zero byte; without it the
    // expected string would end there and be empty.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\0\0\1\0\1\0", 6));  // an icon file with one image
}

TEST_F(DemoDataTest, IsDeterministicAndLeavesAnExistingSetAlone) {
    ASSERT_TRUE(result.ok) << result.error;
    auto a = demoClients(7, 50, "DEM007");
    auto b = demoClients(7, 50, "DEM007");
    ASSERT_EQ(a.size(), 50u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].fullname, b[i].fullname);
        EXPECT_EQ(a[i].dob, b[i].dob);
    }
    // Two neighbouring clients are joined so that one name coming out the same for both sets of
    // arguments does not fail the test.
    EXPECT_NE(demoClients(8, 50, "DEM008")[20].fullname + demoClients(8, 50, "DEM008")[21].fullname,
              a[20].fullname + a[21].fullname);

    // The key is read before the second run; finding it unchanged afterwards shows that the
    // existing installation was not given a new one.
    std::string keyBefore = loadInstallation(root + "/installation.ini").inst.key;
    DemoOptions o;
    o.dataRoot = root;
    DemoResult again = createDemoData(o);
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.existed);
    EXPECT_EQ(loadInstallation(root + "/installation.ini").inst.key, keyBefore);

    // A start folder that went missing is made again; the data stays.
    fs::remove_all(result.startFolder);
    // The run still reports existed, because the data is there even though the start folder is
    // not. The surname and icon checks then show that the folder's contents came back, not just an
    // empty directory.
    again = createDemoData(o);
    EXPECT_TRUE(again.ok && again.existed);
    EXPECT_EQ(readKioskSettings(result.startFolder).gshutdownsurname, kDemoShutdownSurname);
    EXPECT_TRUE(fs::exists(result.startFolder + "/v.ico"));
}

}  // namespace
}  // namespace zor::checkin
