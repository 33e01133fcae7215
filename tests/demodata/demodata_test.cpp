// The demonstration data set: its content, its files and its determinism.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "checkin/kiosk_settings.h"
#include "demodata/demo_options.h"
#include "demodata/demodata.h"
#include "foundation/installation.h"
#include "platform/profile.h"
#include "runtime/session.h"
#include "support/temp_folder.h"

namespace zor::demo {
namespace {

namespace fs = std::filesystem;

// Builds a complete demonstration data set in a temporary folder and inspects the result through
// the same readers the program uses: the database session, the profile reader, the installation
// loader and the kiosk settings. The fixture makes a new set for each of its tests, so one test
// may delete or recreate parts without affecting another. Creation reports through a result
// object, which the tests check before they touch any file. The separate failure test works in its
// own folder and feeds in bad roots, icons and start folders.
class DemoDataTest : public ::testing::Test {
protected:
    DemoDataTest() {
        root = tmp.path().string();
        result = createDemoData(testing::demoOptions(root));
    }
    // Declared first, so the folder exists before the constructor body fills it and is destroyed
    // after the other members.
    test::TempFolder tmp{"zor-demo"};
    std::string root;
    // Starts as a failure because the real value needs the root path, which is known only in the
    // constructor body.
    Result<DemoDataSet> result = Status::failure("not made");
};

TEST_F(DemoDataTest, HoldsAPlausibleClinic) {
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(result->clients, 300);
    runtime::Session s;
    s.connect(root + "/demodata/data/", root + "/temp/");
    EXPECT_EQ(s.scalar("SELECT count(*) FROM client")->number(), 300);
    // Together with the count above this shows that client numbers are unique: 300 rows and 300
    // different numbers.
    EXPECT_EQ(s.scalar("SELECT count(DISTINCT clientno) FROM client")->number(), 300);
    // Shared surnames and first names; names with apostrophes and hyphens.
    EXPECT_GE(s.scalar("SELECT count(*) FROM (SELECT surname FROM client GROUP BY surname HAVING count(*) > 1)")
                  ->number(), 20);
    EXPECT_GE(s.scalar("SELECT count(*) FROM (SELECT firstname FROM client GROUP BY firstname HAVING count(*) > 1)")
                  ->number(), 20);
    // Compares in upper case so that the stored spelling does not matter, and binds the name as a
    // parameter, so its apostrophe needs no escaping.
    EXPECT_EQ(s.scalar("SELECT count(*) FROM client WHERE upper(surname) = :s", {{"s", runtime::Value("O'BRIEN")}})
                  ->number(), 1);
    EXPECT_EQ(s.scalar("SELECT count(*) FROM client WHERE surname = 'Smith-Jones'")->number(), 1);
    // Two clients share this full name, so a search by name alone has to cope with more than one
    // match.
    EXPECT_EQ(s.scalar("SELECT count(*) FROM client WHERE surname = 'Walker' AND firstname = 'John'")->number(), 2);
    // Inside the SQL literal the doubled quote stands for one apostrophe, so the pattern finds
    // surnames with an apostrophe anywhere.
    EXPECT_GE(s.scalar("SELECT count(*) FROM client WHERE surname LIKE '%''%'")->number(), 3);
    // Birthdays in every month; a few clients without one.
    EXPECT_EQ(s.scalar("SELECT count(DISTINCT strftime('%m', dob)) FROM client WHERE dob <> ''")->number(), 12);
    EXPECT_GE(s.scalar("SELECT count(*) FROM client WHERE dob IS NULL OR dob = ''")->number(), 2);
    // The configuration row and the users.
    EXPECT_EQ(s.scalar("SELECT nextclient FROM zorcfg")->text(), "00301");
    EXPECT_EQ(s.scalar("SELECT count(*) FROM zorcfg")->number(), 1);
    std::set<std::string> disciplines;
    // Users who are not practitioners are skipped, and the set folds repeated disciplines into
    // one.
    for (const auto& p : demoPractitioners())
        if (p.practitner == "YES") disciplines.insert(p.discipline);
    EXPECT_EQ(disciplines,
              (std::set<std::string>{"Physiotherapist", "Osteopath", "Chiropractor", "Sports Therapist"}));
    EXPECT_EQ(s.scalar("SELECT count(*) FROM uprofile")->number(), static_cast<double>(demoPractitioners().size()));
    s.disconnect();
}

TEST_F(DemoDataTest, OnDutyListInstallationAndStartFolder) {
    ASSERT_TRUE(result.ok()) << result.message();
    const std::string onDuty = root + "/checkinusers.ini";
    // The list gives three distinct answers: 1 for on duty, 0 for listed but off duty, and an
    // empty string for a user with no entry.
    EXPECT_EQ(readPrivStr(onDuty, "OnDuty", "ALICE CARTER"), "1");
    EXPECT_EQ(readPrivStr(onDuty, "OnDuty", "Fiona Grant"), "0");
    EXPECT_EQ(readPrivStr(onDuty, "OnDuty", "George Moss"), "");

    Result<Installation> inst = loadInstallation(root + "/installation.ini");
    ASSERT_TRUE(inst) << inst.message();
    EXPECT_EQ(inst->systemId, result->systemId);
    EXPECT_TRUE(validInstallationKey(inst->key));
    struct stat st {};
    ASSERT_EQ(stat((root + "/installation.ini").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions. Mode 0600 lets only the owner
    // read and write the file, which holds the installation key.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    checkin::KioskSettings k = checkin::readKioskSettings(result->startFolder);
    // The options name no start folder, so it defaults to "kiosk" under the data root. The
    // expected path is normalised because the stored one is.
    EXPECT_EQ(result->startFolder, fs::path(root).lexically_normal().string() + "/kiosk");
    EXPECT_EQ(k.currentdatabase, "demodata/");
    EXPECT_EQ(k.currentdatafolder, fs::path(root).lexically_normal().string() + "/");
    EXPECT_EQ(k.gshutdownsurname, kDemoShutdownSurname);
    // Follows the settings to the database file, showing that the two stored folder values lead to
    // the data that was made.
    EXPECT_TRUE(fs::exists(k.dataFolder() + "zorclinic.db"));

    // The repository's icon, copied.
    std::string bytes = zor::test::readFileBytes(result->startFolder + "/v.ico");
    EXPECT_EQ(bytes, zor::test::readFileBytes(testing::kKioskIconFile));
    // An icon file has a 6-byte header and a 16-byte entry for each image, so with one image
    // anything beyond 22 bytes is picture data.
    ASSERT_GT(bytes.size(), 22u);
    // The length is given explicitly because the bytes begin with zero, at which a plain C string
    // would end.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\0\0\1\0\1\0", 6));  // an icon file with one image
}

TEST_F(DemoDataTest, IsDeterministicAndLeavesAnExistingSetAlone) {
    ASSERT_TRUE(result.ok()) << result.message();
    // The same seed, count and system id must give the same people, compared client by client.
    auto a = demoClients(7, 50, "DEM007");
    auto b = demoClients(7, 50, "DEM007");
    ASSERT_EQ(a.size(), 50u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].fullname, b[i].fullname);
        EXPECT_EQ(a[i].dob, b[i].dob);
    }
    // Two neighbouring names are joined, so one chance match between the seeds would not fail the
    // test.
    EXPECT_NE(demoClients(8, 50, "DEM008")[20].fullname + demoClients(8, 50, "DEM008")[21].fullname,
              a[20].fullname + a[21].fullname);

    // Read before the second creation: a new key there would show that the existing installation
    // had been overwritten.
    std::string keyBefore = loadInstallation(root + "/installation.ini").value().key;
    const DemoOptions o = testing::demoOptions(root);
    Result<DemoDataSet> again = createDemoData(o);
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_TRUE(again->existed);
    EXPECT_EQ(loadInstallation(root + "/installation.ini").value().key, keyBefore);

    // A start folder that went missing is made again; the data stays.
    fs::remove_all(result->startFolder);
    again = createDemoData(o);
    ASSERT_TRUE(again.ok()) << again.message();
    // Still reported as existing, because that refers to the data and not to the start folder,
    // which was made again.
    EXPECT_TRUE(again->existed);
    EXPECT_EQ(checkin::readKioskSettings(result->startFolder).gshutdownsurname, kDemoShutdownSurname);
    EXPECT_TRUE(fs::exists(result->startFolder + "/v.ico"));
}

// Each failure says why; a data set that could not be made whole is not left behind.
TEST(DemoDataFailures, SayWhyAndLeaveNoHalfDataSet) {
    // mkdtemp replaces the six X characters in place, so the template has to be a writable string;
    // the folder it makes has a unique name.
    std::string templ = (fs::temp_directory_path() / "zor-demo-XXXXXX").string();
    const std::string base = mkdtemp(templ.data());
    std::ofstream(base + "/empty.ico").flush();
    // An ordinary file, so a start folder "below" it cannot be created, whatever rights the test
    // runs with.
    std::ofstream(base + "/afile") << "x";
    const struct {
        const char* name;
        std::string dataRoot, startFolder, iconFile;
        std::string says;     // the beginning of the failure's message
        bool dataSetLeft;     // a demodata/ folder under the data root afterwards
    } cases[] = {
        {"no data root", "", "", testing::kKioskIconFile, "no data root given", false},
        {"no icon file", base + "/a", "", base + "/none.ico", "cannot read the kiosk's icon file " + base + "/none.ico",
         false},
        {"an empty icon file", base + "/b", "", base + "/empty.ico", "cannot read the kiosk's icon file", false},
        {"a start folder that cannot be made", base + "/c", base + "/afile/kiosk", testing::kKioskIconFile,
         "cannot make the start folder " + base + "/afile/kiosk", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Twenty clients are enough here, since no case looks at the content.
        DemoOptions o = testing::demoOptions(c.dataRoot, 20);
        o.startFolder = c.startFolder;
        o.iconFile = c.iconFile;
        Result<DemoDataSet> r = createDemoData(o);
        ASSERT_FALSE(r.ok());
        // A search from the end limited to position 0 can match only at the start, so this tests a
        // prefix and allows messages to go on with details.
        EXPECT_EQ(r.message().rfind(c.says, 0), 0u) << r.message();
        // Without a data root there is no folder in which to look for remains.
        if (!c.dataRoot.empty()) {
            EXPECT_EQ(fs::exists(c.dataRoot + "/demodata"), c.dataSetLeft);
        }
    }
    // The overload with an error code does not throw, so a cleanup problem cannot fail the test.
    std::error_code ec;
    fs::remove_all(base, ec);
}

}  // namespace
}  // namespace zor::demo
