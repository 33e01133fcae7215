// The configuration loaders: globals derived from the configuration rows and
// the settings files, the one-time "Weeks" default, and the user and
// contact-type lists.
#include "foundation/loaders.h"

#include <gtest/gtest.h>

#include <fstream>

#include "runtime/sqlite.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"
#include "support/recording_host.h"

namespace zor {
namespace {

using runtime::Value;
using Array = runtime::MemVars::Array;

using test::insertRow;

class LoadersTest : public test::DataSetTest {
protected:
    LoadersTest() {
        cx.host = &host;
        cx.g.ginifile = ds->root + "zor.ini";
    }
    void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    double count(const std::string& sql) { return cx.db.scalar(sql)->number(); }

    test::RecordingHost host;
};

// ---------------------------------------------------------------- loadzorcfg

TEST_F(LoadersTest, ZorcfgTaxHeadingAndMailRoute) {
    struct Case {
        const char* name;
        const char* taxheading;
        const char* ini;  // the settings file's text; nullptr: no file
        const char* heading;
        int sendvia;
    };
    const Case cases[] = {
        {"blank heading reads VAT", "", "[EMailSettings]\r\nSENDVIA=1\r\n", "VAT", 1},
        {"heading trimmed", "  GST ", "[EMailSettings]\r\nSENDVIA=12\r\n", "GST", 1},
        {"route 0 is Outlook", "VAT", "[EMailSettings]\r\nSENDVIA=0\r\n", "VAT", 0},
        {"any other first character", "VAT", "[EMailSettings]\r\nSENDVIA=2 1\r\n", "VAT", 0},
        {"empty value", "VAT", "[EMailSettings]\r\nSENDVIA=\r\n", "VAT", 0},
        {"missing key", "VAT", "[Printers]\r\nLabelPrinter=x\r\n", "VAT", 0},
        {"no settings file", "VAT", nullptr, "VAT", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(cx.g.ginifile.c_str());
        if (c.ini) writeFile(cx.g.ginifile, c.ini);
        cx.db.execute("UPDATE zorcfg SET taxheading = :t", {{"t", Value(c.taxheading)}});
        cx.g.gsendmailvia.reset();
        loadzorcfg(cx);
        EXPECT_EQ(cx.g.gtaxheading, c.heading);
        EXPECT_EQ(cx.g.gsendmailvia, std::optional<int>(c.sendvia));
    }
}

TEST_F(LoadersTest, ZorcfgCopiesAndPrinters) {
    writeFile(cx.g.ginifile,
              "[Printers]\r\nLabelPrinter=  Zebra LP2844  \r\nReceiptPrinter=EPSON TM\r\nReceiptLayout=receipt1\r\n");
    cx.db.execute(
        "UPDATE zorcfg SET vatreg = 1, vatregno = 'GB123', paydate = 28, usefadeout = 1, glocation = 'Leeds'");
    cx.db.vars.set("m.glocation", Value("old"));
    cx.g.gbullziplocation = "stale";
    loadzorcfg(cx);
    EXPECT_TRUE(cx.g.gvatreg);
    EXPECT_EQ(cx.g.gvatregno, "GB123");
    EXPECT_EQ(cx.g.gpaydate, 28);
    EXPECT_EQ(host.fadeout, Value(true));
    EXPECT_EQ(cx.db.vars.get("glocation").text(), "Leeds");
    EXPECT_TRUE(cx.db.vars.exists("m.wordpwd"));  // every field has its copy
    EXPECT_EQ(cx.g.glabelprint, "Zebra LP2844");
    EXPECT_EQ(cx.g.grecprint, "EPSON TM");
    EXPECT_EQ(cx.g.greclayout, "receipt1");
    EXPECT_EQ(cx.g.gbullziplocation, "");

    // With no row the copies take their empty values.
    cx.db.execute("DELETE FROM zorcfg");
    loadzorcfg(cx);
    EXPECT_EQ(cx.db.vars.get("glocation").text(), "");
    EXPECT_FALSE(cx.g.gvatreg);
    EXPECT_EQ(cx.g.gtaxheading, "VAT");
}

// ---------------------------------------------------------------- loadapptcfg

class ApptcfgTest : public LoadersTest {
protected:
    void addRow(const std::vector<std::pair<std::string, Value>>& extra) {
        std::vector<std::pair<std::string, Value>> v = {{"daystart", Value("08:30")}, {"dayend", Value("18:00")},
                                                        {"slotminute", Value(15)},     {"remindintv", Value("Days")},
                                                        {"l_fontname", Value("  Arial ")}, {"contact2p", Value(2)},
                                                        {"contact3p", Value(3)},       {"notsunday", Value(true)},
                                                        {"gapptlabel", Value(true)}};
        for (const auto& e : extra) {
            bool replaced = false;
            for (auto& x : v)
                if (x.first == e.first) x.second = e.second, replaced = true;
            if (!replaced) v.push_back(e);
        }
        insertRow(cx.db, "apptcfg", v);
    }
};

TEST_F(ApptcfgTest, CopiesTheRowIntoItsGlobals) {
    addRow({});
    writeFile(cx.g.ginifile, "[Printers]\r\nTicketPrinter=  Star TSP100  \r\n");
    loadapptcfg(cx);
    EXPECT_EQ(cx.g.gdaystart, "08:30");
    EXPECT_EQ(cx.g.gdayend, "18:00");
    EXPECT_EQ(cx.g.gslotminute, 15);
    EXPECT_EQ(cx.g.gremindintv, "Days");
    EXPECT_EQ(cx.g.gl_fontname, "Arial");
    EXPECT_TRUE(cx.g.gnotsunday);
    EXPECT_TRUE(cx.g.gprintlabel);
    for (int v : {cx.g.gcontact2p, cx.g.gcontact2pl, cx.g.gcontact2pe, cx.g.gcontact2ps, cx.g.gcontact2pt})
        EXPECT_EQ(v, 2);
    for (int v : {cx.g.gcontact3p, cx.g.gcontact3pl, cx.g.gcontact3pe, cx.g.gcontact3ps, cx.g.gcontact3pt})
        EXPECT_EQ(v, 3);
    EXPECT_EQ(cx.g.gticketprint, "Star TSP100");
    EXPECT_FALSE(cx.db.used("apptcfgtemp"));
}

TEST_F(ApptcfgTest, EmptyReminderIntervalBecomesWeeksWithoutAnAuditRow) {
    addRow({{"remindintv", Value("")}});
    double audits = count("SELECT count(*) FROM audit");
    loadapptcfg(cx);
    EXPECT_EQ(cx.g.gremindintv, "Weeks");
    EXPECT_EQ(cx.db.scalar("SELECT remindintv FROM apptcfg")->text(), "Weeks");
    EXPECT_EQ(cx.db.scalar("SELECT moduser FROM apptcfg")->text(), "SERVER");
    EXPECT_EQ(count("SELECT count(*) FROM audit"), audits);
}

TEST_F(ApptcfgTest, NavahoSettingsOnlyForDisplayTypeThree) {
    writeFile(ds->root + "navaho.ini", "[Navaho]\r\nIPAddress= 192.168.1.20 \r\nPort=8080\r\n");
    struct Case {
        const char* name;
        int disptype;
        const char* navaho;  // replaces navaho.ini when set
        const char* ip;
        const char* port;
    };
    const Case cases[] = {
        {"type 3 reads the file", 3, nullptr, "192.168.1.20", "8080"},
        {"values are lower-cased", 3, "[Navaho]\r\nIPAddress=DISPLAY.Clinic.LOCAL\r\nPort=ABC\r\n",
         "display.clinic.local", "abc"},
        {"other types leave them empty", 1, nullptr, "", ""},
        {"no file", 3, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.navaho) writeFile(ds->root + "navaho.ini", c.navaho);
        cx.db.execute("DELETE FROM apptcfg");
        addRow({{"jxdisptype", Value(c.disptype)}});
        cx.g.gnavahoip = cx.g.gnavahoport = "before";
        loadapptcfg(cx);
        EXPECT_EQ(cx.g.gjxdisptype, c.disptype);
        EXPECT_EQ(cx.g.gnavahoip, c.ip);
        EXPECT_EQ(cx.g.gnavahoport, c.port);
    }
}

TEST_F(ApptcfgTest, NoRowChangesNothing) {
    cx.g.gdaystart = "07:00";
    cx.g.gnavahoip = "kept";
    cx.g.gticketprint = "kept";
    writeFile(cx.g.ginifile, "[Printers]\r\nTicketPrinter=Other\r\n");
    loadapptcfg(cx);
    EXPECT_EQ(cx.g.gdaystart, "07:00");
    EXPECT_EQ(cx.g.gnavahoip, "kept");
    EXPECT_EQ(cx.g.gticketprint, "kept");
    EXPECT_FALSE(cx.db.used("apptcfgtemp"));
}

// ---------------------------------------------------------------- loaduserarrays

TEST_F(LoadersTest, UserListsFollowLoginPractitionerAndDiaryRights) {
    insertRow(cx.db, "uprofile",
              {{"user_name", Value("CAT")}, {"login", Value(true)}, {"practitner", Value("YES")},
               {"diaryuser", Value("")}, {"order", Value(3)}});
    insertRow(cx.db, "uprofile",
              {{"user_name", Value("ANN")}, {"login", Value(true)}, {"practitner", Value("yes")},
               {"diaryuser", Value("YES")}, {"order", Value(2)}});
    insertRow(cx.db, "uprofile",
              {{"user_name", Value("BOB")}, {"login", Value(false)}, {"practitner", Value("")},
               {"diaryuser", Value("Yes")}, {"order", Value(1)}});
    auto names = [&](const char* list) {
        std::vector<std::string> out;
        for (const auto& row : cx.db.vars.array(list)) out.push_back(row.at(0).text());
        return out;
    };
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        std::vector<std::string> rights;
        const char* uname;
        V diaryusers;
    };
    const Case cases[] = {
        {"all diary users in their order", {}, "CAT", V{"BOB", "ANN"}},
        {"barred but own records: only the user", {"0201", "MO"}, "ANN", V{"ANN"}},
        {"barred, and not a diary user", {"0201", "O"}, "CAT", V{"{None Set Up}"}},
        {"no rights set up counts as barred", {"{None}"}, "BOB", V{"BOB"}},
        {"other letters under 0201 bar nothing here", {"0201", "DE"}, "CAT", V{"BOB", "ANN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cx.g.guseraccess = c.rights;
        cx.g.uname = c.uname;
        loaduserarrays(cx);
        EXPECT_EQ(names("asystemusers"), (V{"ANN", "CAT"}));
        EXPECT_EQ(names("apractitioner"), (V{"ANN", "CAT"}));
        EXPECT_EQ(names("adiaryuser"), c.diaryusers);
    }

    cx.db.execute("DELETE FROM uprofile");
    loaduserarrays(cx);
    for (const char* list : {"asystemusers", "apractitioner", "adiaryuser"})
        EXPECT_EQ(names(list), (V{"{None Set Up}"})) << list;
}

// ---------------------------------------------------------------- loadaclientcontact

TEST_F(LoadersTest, ContactTypesInOrderWithTwelveColumns) {
    insertRow(cx.db, "contactlist",
              {{"corder", Value(2)}, {"type", Value("Insurer")}, {"contlistid", Value("2")},
               {"mergeid", Value("INS")}});
    insertRow(cx.db, "contactlist",
              {{"corder", Value(1)}, {"type", Value("GP")}, {"contlistid", Value("1")}, {"incnotes", Value(true)}});
    loadaclientcontact(cx);
    const Array& a = cx.db.vars.array("acontactlist");
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(a[0].size(), 12u);
    EXPECT_EQ(a[0][0].text(), "GP");
    EXPECT_EQ(a[0][3].text(), "1");
    EXPECT_TRUE(a[0][6].logical());
    EXPECT_EQ(a[1][11].text(), "INS");

    cx.db.execute("DELETE FROM contactlist");
    loadaclientcontact(cx);
    const Array& e = cx.db.vars.array("acontactlist");
    ASSERT_EQ(e.size(), 1u);
    ASSERT_EQ(e[0].size(), 12u);
    EXPECT_EQ(e[0][0], Value(""));
    EXPECT_EQ(e[0][6], Value(false));
}

}  // namespace
}  // namespace zor
