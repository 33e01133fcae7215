// The settings file zorcheckin.ini: defaults, key lookup, value rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "checkin/kiosk_settings.h"
#include "support/temp_folder.h"

namespace zor::checkin {
namespace {

TEST(KioskSettings, DefaultsWithoutAFile) {
    test::TempFolder tmp("zor-kiosk-nofile");
    const std::filesystem::path& dir = tmp.path();
    // The folder is given with a trailing slash on purpose: homedir drops it, while
    // currentdatafolder keeps exactly one.
    KioskSettings s = readKioskSettings(dir.string() + "/");
    EXPECT_EQ(s.homedir, dir.string());
    EXPECT_EQ(s.currentdatafolder, dir.string() + "/");
    EXPECT_EQ(s.currentdatabase, "livedata/");
    // Made of three parts: the data folder, then currentdatabase, then "data/". With "livedata/"
    // that gives dir/livedata/data/.
    EXPECT_EQ(s.dataFolder(), dir.string() + "/livedata/data/");
    EXPECT_EQ(s.gtimeout, 60);
    EXPECT_EQ(s.gbackground, "0,64,128");
    EXPECT_EQ(s.gforeground, "255,255,255");
    EXPECT_EQ(s.gbuttonbackground, "205,216,206");
    EXPECT_EQ(s.gbuttonforeground, "0,0,0");
    EXPECT_EQ(s.gkeywidth, 75);
    EXPECT_EQ(s.gkeyheight, 65);
    EXPECT_TRUE(s.gshowsummary);
    EXPECT_EQ(s.gshutdownsurname, "");
}

TEST(KioskSettings, ReadsTheFileInTheStartFolder) {
    test::TempFolder tmp("zor-kiosk-file");
    const std::filesystem::path& dir = tmp.path();
    // Neither key is in upper case, so this also shows that keys are matched whatever their case.
    std::ofstream(dir / "zorcheckin.ini", std::ios::binary) << "timeout=15\r\nDemo=yes\r\n";
    KioskSettings s = readKioskSettings(dir.string());
    EXPECT_EQ(s.gtimeout, 15);
    EXPECT_EQ(s.currentdatabase, "demodata/");
}

// One settings text and what must hold after it is applied. The check is a function, so a case can
// look at several fields or at a single one.
struct Case {
    const char* name;
    const char* text;
    // What must hold afterwards.
    std::function<void(const KioskSettings&)> check;
};

// GoogleTest finds this through the namespace of Case and prints the name when a case fails;
// without it the message would show the object's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SettingsText : public ::testing::TestWithParam<Case> {};

// Each case starts from fresh defaults for /srv/kiosk and reads no file, so the folder need not
// exist and a setting the text leaves out keeps its default.
TEST_P(SettingsText, Applies) {
    KioskSettings s = defaultKioskSettings("/srv/kiosk");
    applyKioskSettingsText(s, GetParam().text);
    GetParam().check(s);
}

// Zero means different things here. TIMEOUT=0 is kept and turns the idle return off, and -5 is
// raised to the same 0, whereas a key size of 0 or one without a number falls back to its default,
// 75 wide or 65 high.
const Case kCases[] = {
    {"lower case keys read as upper case; values arrive upper-cased",
     "shutdownsurname=Closedown\r\nmainbackgroundcolour=1,2,3\r\n",
     [](const KioskSettings& s) {
         // The value is raised to upper case along with the key. DATABASE is the exception further
         // down, since folder names can depend on case.
         EXPECT_EQ(s.gshutdownsurname, "CLOSEDOWN");
         EXPECT_EQ(s.gbackground, "1,2,3");
     }},
    {"timeout 0 turns the idle return off", "TIMEOUT=0\r\n",
     [](const KioskSettings& s) { EXPECT_EQ(s.gtimeout, 0); }},
    {"timeout takes the number at the start after blanks", "TIMEOUT=  45 seconds\r\n",
     [](const KioskSettings& s) { EXPECT_EQ(s.gtimeout, 45); }},
    {"a negative timeout counts as off", "TIMEOUT=-5\r\n",
     [](const KioskSettings& s) { EXPECT_EQ(s.gtimeout, 0); }},
    {"key width 0 gives 75, key height 0 gives 65", "KEYWIDTH=0\r\nKEYHEIGHT=0\r\n",
     [](const KioskSettings& s) {
         EXPECT_EQ(s.gkeywidth, 75);
         EXPECT_EQ(s.gkeyheight, 65);
     }},
    {"a non-numeric key size gives the default", "KEYWIDTH=wide\r\nKEYHEIGHT=90\r\n",
     [](const KioskSettings& s) {
         EXPECT_EQ(s.gkeywidth, 75);
         EXPECT_EQ(s.gkeyheight, 90);
     }},
    {"showsummary Y shows", "SHOWSUMMARY=Y\r\n", [](const KioskSettings& s) { EXPECT_TRUE(s.gshowsummary); }},
    {"showsummary yes shows", "SHOWSUMMARY=yes\r\n", [](const KioskSettings& s) { EXPECT_TRUE(s.gshowsummary); }},
    {"showsummary NO hides", "SHOWSUMMARY=NO\r\n", [](const KioskSettings& s) { EXPECT_FALSE(s.gshowsummary); }},
    {"showsummary with a leading blank hides", "SHOWSUMMARY= YES\r\n",
     [](const KioskSettings& s) { EXPECT_FALSE(s.gshowsummary); }},
    {"showsummary with nothing after it keeps the summary", "SHOWSUMMARY=\r\n",
     [](const KioskSettings& s) { EXPECT_TRUE(s.gshowsummary); }},
    {"a blank value keeps the default", "TIMEOUT=   \r\nSHUTDOWNSURNAME=\t \r\n",
     [](const KioskSettings& s) {
         // A value of nothing but blanks or tabs counts as not given, so it neither sets the
         // timeout to 0 nor stores the blanks as a surname.
         EXPECT_EQ(s.gtimeout, 60);
         EXPECT_EQ(s.gshutdownsurname, "");
     }},
    {"demo YES opens the demonstration data set", "DEMO=YES\r\n",
     [](const KioskSettings& s) { EXPECT_EQ(s.currentdatabase, "demodata/"); }},
    {"demo NO keeps live data", "DEMO=NO\r\n", [](const KioskSettings& s) { EXPECT_EQ(s.currentdatabase, "livedata/"); }},
    {"the first occurrence of a key counts", "TIMEOUT=20\r\nTIMEOUT=30\r\n",
     [](const KioskSettings& s) { EXPECT_EQ(s.gtimeout, 20); }},
    {"a key is found inside other text on its line", "# note XTIMEOUT=25\r\n",
     [](const KioskSettings& s) { EXPECT_EQ(s.gtimeout, 25); }},
    {"LF-only lines end a value at the line feed", "SHUTDOWNSURNAME=Closedown\nTIMEOUT=12\nDEMO=YES\n",
     [](const KioskSettings& s) {
         EXPECT_EQ(s.gshutdownsurname, "CLOSEDOWN");
         EXPECT_EQ(s.gtimeout, 12);
         EXPECT_EQ(s.currentdatabase, "demodata/");
     }},
    {"a last line without a line end is read to the end", "TIMEOUT=33",
     [](const KioskSettings& s) { EXPECT_EQ(s.gtimeout, 33); }},
    {"values are not trimmed", "SHUTDOWNSURNAME= Smith \r\n",
     [](const KioskSettings& s) { EXPECT_EQ(s.gshutdownsurname, " SMITH "); }},
    {"database keeps its case, is trimmed and gets a trailing separator", "database=  /Srv/Clinic/Data  \r\n",
     [](const KioskSettings& s) {
         // Blanks around the path are dropped before the separator is added, unlike
         // SHUTDOWNSURNAME, which keeps its blanks.
         EXPECT_EQ(s.currentdatafolder, "/Srv/Clinic/Data/");
         EXPECT_EQ(s.dataFolder(), "/Srv/Clinic/Data/livedata/data/");
     }},
    {"database with backslashes uses forward ones", "DATABASE=/srv\\Clinic\\\r\n",
     [](const KioskSettings& s) {
         // The last backslash becomes the trailing slash, so no second one is added.
         EXPECT_EQ(s.currentdatafolder, "/srv/Clinic/");
         EXPECT_EQ(s.databaseSetting, "/srv\\Clinic\\") << "the setting as written, for messages";
     }},
    {"a relative database is relative to the start folder", "DATABASE=Data\r\n",
     [](const KioskSettings& s) {
         // No leading slash, so the start folder goes in front: "Data" becomes /srv/kiosk/Data/.
         EXPECT_EQ(s.currentdatafolder, "/srv/kiosk/Data/");
         EXPECT_EQ(s.databaseSetting, "Data");
     }},
    {"an empty database keeps the start folder", "DATABASE=\r\n",
     [](const KioskSettings& s) {
         EXPECT_EQ(s.currentdatafolder, "/srv/kiosk/");
         EXPECT_EQ(s.databaseSetting, "");
     }},
    {"database with non-ASCII letters keeps them", "DATABASE=/srv/Klinik\xC3\xA4/\r\n",
     [](const KioskSettings& s) { EXPECT_EQ(s.currentdatafolder, "/srv/Klinik\xC3\xA4/"); }},
};

// Makes one test per entry, numbered by position: Cases/SettingsText.Applies/0 is the first. A
// case put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsText, ::testing::ValuesIn(kCases));

// A part above 255 is cut to 255, so 300 gives 255. A text that does not hold three numbers gives
// the fallback whole: "1,2" yields 9,9,9 and not a mixture.
TEST(KioskSettings, ColoursAndNumbers) {
    EXPECT_EQ(parseColour("0,64,128"), (Rgb{0, 64, 128}));
    EXPECT_EQ(parseColour(" 255 , 255,255"), (Rgb{255, 255, 255}));
    EXPECT_EQ(parseColour("300,0,0"), (Rgb{255, 0, 0}));
    EXPECT_EQ(parseColour("RED", Rgb{1, 2, 3}), (Rgb{1, 2, 3}));
    EXPECT_EQ(parseColour("1,2", Rgb{9, 9, 9}), (Rgb{9, 9, 9}));
    EXPECT_EQ(leadingNumber("  42abc"), 42);
    EXPECT_EQ(leadingNumber("abc"), 0);
    // Too large for an int, so the result stops at the largest one and does not wrap round.
    EXPECT_EQ(leadingNumber("99999999999"), 2147483647);
}

}  // namespace
}  // namespace zor::checkin
