// Upgrade step 4.0.55 on real data sets made at older versions: its
// columns, each conversion row by row in the run that adds its column (and
// only then), the work done at every run (the source-of-introduction
// look-up row, the standard invoice layout, the appointments linked to
// another client's episode), the group-event conversions called in their
// place, and a failed header conversion rolling the step back whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "maintenance/table_structure.h"
#include "maintenance/upgrade_driver.h"
#include "maintenance/upgrade_registry.h"
#include "maintenance/upgrade_v55.h"
#include "runtime/files.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "schema/clinic.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"
#include "support/upgrade_fixture.h"

namespace zor {
namespace {

namespace fs = std::filesystem;
using runtime::Value;
using V = std::vector<std::string>;

constexpr const char* kProgram = "4.0.69";

Value text(const char* s) { return Value(std::string(s)); }

using test::one;
using test::column;
using test::structureOf;

// The structures of the catalogued tables, field by field in name order (an
// upgraded table has its added columns last; the tags are the reindex's to
// build).
std::string catalogueStructures(runtime::Session& db) {
    std::string out;
    for (const runtime::TableDef& t : schema::catalogue()) {
        if (t.optional) continue;  // a new data set is made without it
        std::map<std::string, std::string> fields;
        for (const auto& f : runtime::readStructure(db.conn(), "main", t.name)) fields[f.name] = runtime::declTypeOf(f);
        for (const auto& [name, decl] : fields) out += t.name + "." + name + " " + decl + "\n";
    }
    return out;
}

using test::agreeToAll;

// The outside calls of the step, recorded with what the data set held when
// each was made.
struct Calls {
    V made;
    bool headers = true;  // what the header conversion answers
};

V55Services recording(Context& cx, Calls& calls) {
    auto has = [&cx](const char* t, const char* f) {
        for (const auto& d : runtime::readStructure(cx.db.conn(), "main", t))
            if (d.name == f) return true;
        return false;
    };
    V55Services s;
    s.questionmergecodes = [&calls, has](Context&) {
        calls.made.push_back(std::string("mergecodes") + (has("zorfield", "mergehead") ? " after mergehead" : ""));
    };
    s.eventAttendees = [&calls, has](Context&, UpgradeRun&) {
        calls.made.push_back(std::string("attendees") + (has("appointm", "maxattend") ? " after maxattend" : ""));
    };
    s.eventHeaders = [&calls, has](Context&, UpgradeRun&) {
        calls.made.push_back(std::string("headers") + (has("room", "jayexaudio") ? " after jayexaudio" : ""));
        return calls.headers;
    };
    return s;
}

// A data set made at `version` storing `stored`, upgraded by a program at
// kProgram through a registry holding step 4.0.55 alone.
struct Old {
    runtime::FakeClock clock{test::fixtureStartTime()};
    test::OldDataSet ds;
    Calls calls;
    UpgradeRun last;
    Old(const std::string& version, const std::string& stored, const std::string& set = "livedata/")
        : ds(clock, version, test::StoredVersion{stored, true}, set) {
        ds.cx.g.version = kProgram;
        agreeToAll(ds.ui);
    }
    runtime::Session& db() { return ds.session; }
    void insert(const std::string& table, const test::Row& row) { test::insertRow(ds.session, table, row); }
    void sql(const std::string& s) { ds.session.conn().exec(s); }
    // Takes a column out, with the indexes that name it.
    void dropColumn(const std::string& table, const std::string& field) {
        for (const std::string& i : column(db(), "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = '" +
                                                     table + "' AND sql LIKE '%" + field + "%'"))
            sql("DROP INDEX " + runtime::quoteIdent(i));
        sql("ALTER TABLE " + table + " DROP COLUMN " + field);
    }
    bool upgrade() {
        UpgradeSteps steps;
        EXPECT_TRUE(addV55Steps(steps, recording(ds.cx, calls)).ok());
        return tableupdates(ds.cx, true, steps, {}, &last);
    }
    // Makes sure of a column outside any run, as an older program left it.
    void reshape(const char* table, const char* field, int width, const char* type) {
        UpgradeRun r;
        ASSERT_EQ(sqlmodifytable(ds.cx, r, table, field, width, type), 1) << table << "." << field;
    }
    std::string stored() { return one(ds.session, "SELECT updversion FROM zorcfg"); }
};

TEST(UpgradeV55, TheWholeRegistryFromOlderFixturesEndsInTheNewDataSetsForm) {
    runtime::FakeClock clock(test::fixtureStartTime());
    test::TempDataSet fresh(clock);
    const std::string expected = catalogueStructures(fresh.session);
    for (const char* version : {"4.0.00", "4.0.41", "4.0.5404"}) {
        SCOPED_TRACE(version);
        Old o(version, version);
        const UpgradeSteps steps = clinicUpgradeSteps();
        ASSERT_TRUE(tableupdates(o.ds.cx, true, steps));
        EXPECT_EQ(catalogueStructures(o.db()), expected);
        EXPECT_EQ(o.stored(), kProgram);
        // The older table is kept, with its department.
        EXPECT_EQ(structureOf(o.db(), "events", "department"), "CHAR(30)");
    }
}

// The demonstration data set runs every step at every log-in: the second
// log-in changes no structure.
TEST(UpgradeV55, TheDemonstrationDataSetLogsInTwiceWithoutAStructureChange) {
    Old o("4.0.5404", "4.0.5404", "demodata/");
    const UpgradeSteps steps = clinicUpgradeSteps();
    UpgradeRun first, second;
    ASSERT_TRUE(tableupdates(o.ds.cx, true, steps, {}, &first));
    EXPECT_GT(first.xupdatesmade, 0);
    const std::string after = catalogueStructures(o.db());
    ASSERT_TRUE(tableupdates(o.ds.cx, true, steps, {}, &second));
    EXPECT_EQ(second.xupdatesmade, 0);
    EXPECT_EQ(catalogueStructures(o.db()), after);
}

TEST(UpgradeV55, OverANewDataSetChangesNothing) {
    runtime::FakeClock clock(test::fixtureStartTime());
    test::TempDataSet ds(clock);
    ds.cx.g.version = kProgram;
    ds.session.conn().exec(std::string("UPDATE zorcfg SET updversion = '") + kProgram + "'");
    const std::string before = test::databaseDump(ds.session);
    ds.session.conn().exec("UPDATE zorcfg SET updversion = '4.0.00'");
    UpgradeSteps steps;
    Calls calls;
    ASSERT_TRUE(addV55Steps(steps, recording(ds.cx, calls)).ok());
    UpgradeRun run;
    ASSERT_TRUE(tableupdates(ds.cx, true, steps, {}, &run));
    EXPECT_EQ(run.xupdatesmade, 0);
    EXPECT_TRUE(calls.made.empty());
    EXPECT_EQ(test::databaseDump(ds.session), before);
}

struct CallCase {
    const char* name;
    const char* dropTable;  // a column the data set lacks at 4.0.55 ("" for none)
    const char* dropColumn;
    V expected;
};

// Each outside call is made right after its column, in the run that adds
// it, and in no other.
TEST(UpgradeV55, TheOutsideCallsComeOnlyWithTheirColumns) {
    const CallCase cases[] = {
        {"every column new", "", "",
         {"mergecodes", "attendees", "headers"}},
        {"merge codes only", "zorfield", "mergefield", {"mergecodes after mergehead"}},
        {"attendees only", "appointm", "haptindex", {"attendees after maxattend"}},
        {"headers only", "appointm", "maxattend", {"headers after jayexaudio"}},
        {"nothing new", "appointm", "", {}},
    };
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool fromScratch = std::string(c.dropTable).empty();
        Old o(fromScratch ? "4.0.5404" : "4.0.55", "4.0.5404");
        if (*c.dropColumn) o.dropColumn(c.dropTable, c.dropColumn);
        ASSERT_TRUE(o.upgrade());
        EXPECT_EQ(o.calls.made, c.expected);
        // A second run of the step adds nothing and calls nothing.
        o.calls.made.clear();
        o.sql("UPDATE zorcfg SET updversion = '4.0.5404'");
        ASSERT_TRUE(o.upgrade());
        EXPECT_TRUE(o.calls.made.empty());
        EXPECT_EQ(o.last.xupdatesmade, 0);
    }
}

// The header conversion's false ends the run; the step's columns and the
// attendees' conversion roll back with it, so the next run makes both again.
TEST(UpgradeV55, AFailedHeaderConversionRollsTheStepBackAndTheNextRunRedoesIt) {
    Old o("4.0.5404", "4.0.5404");
    fs::create_directories(o.ds.root + "update");
    fs::create_directories(o.ds.root + "livedata/invoicelayouts");
    fs::create_directories(o.ds.root + "demodata/invoicelayouts");
    { std::ofstream(o.ds.root + "update/" + kStandardInvoiceLayout) << "layout"; }
    o.sql("INSERT INTO atemplate DEFAULT VALUES");
    const std::string before = test::databaseDump(o.db());
    o.calls.headers = false;
    EXPECT_FALSE(o.upgrade());
    EXPECT_EQ(o.calls.made, (V{"mergecodes", "attendees", "headers"}));
    EXPECT_EQ(test::databaseDump(o.db()), before);
    // The layout's update copy waits for a step that commits.
    EXPECT_TRUE(fs::exists(o.ds.root + "update/" + kStandardInvoiceLayout));

    o.calls.made.clear();
    o.calls.headers = true;
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(o.calls.made, (V{"mergecodes", "attendees", "headers"}));
    EXPECT_EQ(one(o.db(), "SELECT isactive FROM atemplate"), "1");
    EXPECT_FALSE(fs::exists(o.ds.root + "update/" + kStandardInvoiceLayout));
    EXPECT_EQ(o.stored(), kProgram);
}

// A column that cannot be made (another program has the table open) ends
// the run: the step's earlier columns and conversions roll back with it.
TEST(UpgradeV55, AFailedColumnEndsTheRunWithNothingOfTheStepKept) {
    Old o("4.0.5404", "4.0.5404");
    o.insert("favourites", {{"name", text("CLIENTLIST")}, {"show6", Value(true)}});
    const std::string before = test::databaseDump(o.db());
    const runtime::DataSetPaths paths = o.ds.paths;
    test::ChildProcess holder([paths] {
        auto* s = new runtime::Session;  // held until the child ends
        s->connect(paths.dataFolder(), paths.tempFolder());
        s->use("holding");
        return true;
    });
    ASSERT_TRUE(holder.ready());
    EXPECT_FALSE(o.upgrade());
    holder.end();
    EXPECT_EQ(test::databaseDump(o.db()), before);
    EXPECT_EQ(o.calls.made, (V{"mergecodes", "attendees"}));
    ASSERT_FALSE(o.ds.ui.boxes.empty());
    EXPECT_EQ(o.ds.ui.boxes.back().text, modifyFailureMessage("holding"));
    EXPECT_EQ(o.stored(), "4.0.5404");
}

TEST(UpgradeV55, TheClientListFavouritesMoveToTheirNewColumns) {
    Old o("4.0.5404", "4.0.5404");
    auto fav = [&](const char* name, bool s6, bool s7, bool s8) {
        o.insert("favourites",
                 {{"name", text(name)}, {"show6", Value(s6)}, {"show7", Value(s7)}, {"show8", Value(s8)}});
    };
    fav("CLIENTLIST", true, false, true);
    fav("CLIENTLIST2", false, true, false);
    fav("clientlist", true, true, true);  // another name: the test is exact in case
    fav("CHARGES", true, false, false);
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(column(o.db(), "SELECT name || ' ' || show6 || show7 || show8 || ' ' || show21 || show22 || show23 "
                             "FROM favourites ORDER BY rowid"),
              (V{"CLIENTLIST 000 101", "CLIENTLIST2 000 010", "clientlist 111 000", "CHARGES 100 000"}));
}

struct LookupCase {
    const char* name;
    const char* fixture;       // the data set's version ("4.0.55": the step's columns are all there)
    const char* tableName;     // the lookups row's table_name ("" for no row)
    const char* descriptn;     // introsourc's descriptn: "C" text, "M" memo, "" none
    V expected;                // listprog|descfld1|lufield2|descfld2|browseexpr of every row
    const char* descriptnAfter;
};

TEST(UpgradeV55, TheSourceOfIntroductionLookupRowAtEveryRun) {
    const std::string full = "|Source of Intro.|descriptn|Description|" + introsourcBrowseExpression();
    const std::string kept = "prog|head|f2|h2|old";
    const LookupCase cases[] = {
        {"no lookups row", "4.0.5404", "", "C", {kept}, "CHAR(40)"},
        {"a row and a text description", "4.0.5404", "introsourc", "C", {full, kept}, "CHAR(40)"},
        {"a row in capitals", "4.0.5404", "IntroSourc list", "C", {full, kept}, "CHAR(40)"},
        {"only the first of two rows", "4.0.5404", "introsourc", "C", {full, kept, kept}, "CHAR(40)"},
        {"a row but no description", "4.0.5404", "introsourc", "", {"|Source of Intro.|f2|h2|old", kept},
         "<none>"},
        {"a memo description is left alone", "4.0.5404", "introsourc", "M", {full, kept}, "MEMOTEXT"},
        {"at a run that adds no column", "4.0.55", "introsourc", "C", {full, kept}, "CHAR(40)"},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        Old o(c.fixture, "4.0.5404");
        auto row = [&](const char* t) {
            o.insert("lookups", {{"table_name", text(t)}, {"listprog", text("prog")}, {"descfld1", text("head")},
                                 {"lufield2", text("f2")}, {"descfld2", text("h2")},
                                 {"browseexpr", Value::memo("old")}});
        };
        if (*c.tableName) row(c.tableName);
        row("title");  // another list
        if (c.expected.size() == 3) row("introsourc");
        if (!*c.descriptn) o.dropColumn("introsourc", "descriptn");
        if (*c.descriptn == 'M') o.reshape("introsourc", "descriptn", 4, "M");
        ASSERT_TRUE(o.upgrade());
        V expected = c.expected;
        EXPECT_EQ(column(o.db(), "SELECT listprog || '|' || descfld1 || '|' || lufield2 || '|' || descfld2 || '|' || "
                                 "browseexpr FROM lookups ORDER BY rowid"),
                  expected);
        EXPECT_EQ(structureOf(o.db(), "introsourc", "introsourc"), "CHAR(40)");
        EXPECT_EQ(structureOf(o.db(), "introsourc", "descriptn"), c.descriptnAfter);
    }
}

struct LayoutCase {
    const char* name;
    bool inUpdate;
    bool liveFolder;
    bool demoFolder;
    bool liveCopy, demoCopy, updateKept;
};

TEST(UpgradeV55, TheStandardInvoiceLayoutGoesIntoBothDataSets) {
    const LayoutCase cases[] = {
        {"both folders", true, true, true, true, true, false},
        {"the demonstration data set lacks its folder", true, true, false, true, false, true},
        {"the live data set lacks its folder", true, false, true, false, true, true},
        {"no layout waiting", false, true, true, false, false, false},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Run on the demonstration data set: the live one gets its copy too.
        Old o("4.0.5404", "4.0.5404", "demodata/");
        const std::string root = o.ds.root;
        const std::string waiting = root + "update/" + kStandardInvoiceLayout;
        fs::create_directories(root + "update");
        if (c.inUpdate) std::ofstream(waiting, std::ios::binary) << std::string("frx\0bytes", 9);
        if (c.liveFolder) fs::create_directories(root + "livedata/invoicelayouts");
        if (c.demoFolder) fs::create_directories(root + "demodata/invoicelayouts");
        // An older copy in place is replaced.
        if (c.liveFolder) std::ofstream(root + "livedata/invoicelayouts/" + kStandardInvoiceLayout) << "old";
        ASSERT_TRUE(o.upgrade());
        auto copied = [&](const char* set) {
            return runtime::readWholeFile(root + set + "/invoicelayouts/" + kStandardInvoiceLayout) ==
                   std::string("frx\0bytes", 9);
        };
        EXPECT_EQ(copied("livedata"), c.liveCopy);
        EXPECT_EQ(copied("demodata"), c.demoCopy);
        EXPECT_EQ(fs::exists(waiting), c.updateKept);
        EXPECT_FALSE(fs::exists(root + "demodata/invoicelayouts/" + kStandardInvoiceLayout + ".zor-part"));
        if (!c.demoFolder) {
            EXPECT_FALSE(fs::exists(root + "demodata/invoicelayouts"));
        }
    }
}

// A step that adds no column still copies the layout.
TEST(UpgradeV55, TheLayoutIsCopiedAtARunThatAddsNoColumn) {
    Old o("4.0.55", "4.0.5404");
    const std::string root = o.ds.root;
    fs::create_directories(root + "update");
    fs::create_directories(root + "livedata/invoicelayouts");
    fs::create_directories(root + "demodata/invoicelayouts");
    std::ofstream(root + "update/" + kStandardInvoiceLayout) << "layout";
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(o.last.xupdatesmade, 0);
    EXPECT_EQ(runtime::readWholeFile(root + "demodata/invoicelayouts/" + kStandardInvoiceLayout),
              std::string("layout"));
    EXPECT_FALSE(fs::exists(root + "update/" + kStandardInvoiceLayout));
}

// Appointments linked to another client's episode take their own client's
// last episode in the order of tag cldate; at every run of the step.
TEST(UpgradeV55, AppointmentsLinkedToAnotherClientsEpisodeAreRelinked) {
    Old o("4.0.55", "4.0.5404");
    auto episode = [&](const char* id, const char* client, const char* start) {
        o.insert("treatment", {{"treatid", text(id)}, {"clientno", text(client)}, {"startdate", text(start)},
                               {"treatname", text("Knee")}});
    };
    episode("T-A-2020", "00001ABC123", "2020-01-05");
    episode("T-A-2022", "00001ABC123", "2022-06-01");
    episode("T-B", "00002ABC123", "2021-01-01");
    episode("T-A-NODATE", "00001ABC123", "");  // last stored, first in tag order
    episode("T-EMPTY", "", "2023-01-01");      // an episode without a client
    struct Appt {
        const char* id;
        const char* client;
        const char* treatid;
        const char* after;
    };
    const Appt appts[] = {
        {"own", "00001ABC123", "T-A-2020", "T-A-2020"},
        {"foreign", "00001ABC123", "T-B", "T-A-2022"},
        {"foreign, no client", "", "T-B", ""},
        {"foreign, client without episodes", "00003ABC123", "T-B", ""},
        {"unlinked", "00002ABC123", "", ""},
        {"episode missing", "00002ABC123", "T-GONE", "T-GONE"},
        {"prefix of the client", "00001", "T-A-2020", ""},
    };
    for (const Appt& a : appts)
        o.insert("appointm", {{"aptindex", text(a.id)}, {"clientno", text(a.client)}, {"treatid", text(a.treatid)}});
    ASSERT_TRUE(o.upgrade());
    for (const Appt& a : appts)
        EXPECT_EQ(one(o.db(), std::string("SELECT treatid FROM appointm WHERE aptindex = '") + a.id + "'"), a.after)
            << a.id;
}

TEST(UpgradeV55, EpisodesGetANameAndAStartDateWhenTheAppointmentsGetEpisodes) {
    for (const char* fixture : {"4.0.5404", "4.0.55"}) {
        SCOPED_TRACE(fixture);
        Old o(fixture, "4.0.5404");
        o.insert("treatment", {{"treatid", text("T1")}, {"treatname", text("")}, {"startdate", text("")},
                               {"adddate", text("2019-02-03")}});
        o.insert("treatment", {{"treatid", text("T2")}, {"treatname", text("Back")}, {"startdate", text("2020-01-01")},
                               {"adddate", text("2019-02-03")}});
        ASSERT_TRUE(o.upgrade());
        const bool converted = std::string(fixture) == "4.0.5404";
        EXPECT_EQ(column(o.db(), "SELECT treatname || '|' || startdate FROM treatment ORDER BY rowid"),
                  converted ? (V{"Routine Treatment|2019-02-03", "Back|2020-01-01"}) : (V{"|", "Back|2020-01-01"}));
    }
}

TEST(UpgradeV55, ActiveFlagsAndTheAppointmentTypeList) {
    Old o("4.0.5404", "4.0.5404");
    for (const char* t : {"atemplate", "appttype", "charglst", "apptcfg"}) {
        o.sql(std::string("INSERT INTO ") + t + " DEFAULT VALUES");
        o.sql(std::string("INSERT INTO ") + t + " DEFAULT VALUES");
    }
    o.insert("lookups", {{"table_name", text("APPTTYPE")}, {"browseexpr", Value::memo("old")}});
    o.insert("lookups", {{"table_name", text("appttype")}, {"browseexpr", Value::memo("old")}});
    o.insert("symbolh", {{"setname", text("Treatment Notes Dictionary")}});
    ASSERT_TRUE(o.upgrade());
    for (const char* t : {"atemplate", "appttype", "charglst"})
        EXPECT_EQ(column(o.db(), std::string("SELECT isactive FROM ") + t), (V{"1", "1"})) << t;
    EXPECT_EQ(column(o.db(), "SELECT gappttreat FROM apptcfg"), (V{"1", "1"}));
    EXPECT_EQ(column(o.db(), "SELECT browseexpr FROM lookups ORDER BY rowid"),
              (V{"appttype,Appointment Type,250,appttype\rremindunit,Remind in,50,remindunit\r"
                 "unitfreq, ,50,unitfreq\rlettername,Letter,200,lettername\risactive,Active,50,isactive",
                 "old"}));
    EXPECT_EQ(column(o.db(), "SELECT inuse || '|' || category FROM symbolh"), V{"1|"});
    EXPECT_EQ(structureOf(o.db(), "symbold", "subindex"), "CHAR(22)");

    // Made again only when the column is new: rows made inactive stay so.
    o.sql("UPDATE appttype SET isactive = 0");
    o.sql("UPDATE lookups SET browseexpr = 'mine'");
    o.sql("UPDATE zorcfg SET updversion = '4.0.5404'");
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(column(o.db(), "SELECT isactive FROM appttype"), (V{"0", "0"}));
    EXPECT_EQ(column(o.db(), "SELECT browseexpr FROM lookups"), (V{"mine", "mine"}));
}

TEST(UpgradeV55, GroupEventsWithAndWithoutTheirTable) {
    {
        SCOPED_TRACE("no events table");
        Old o("4.0.5404", "4.0.5404");
        o.sql("DROP TABLE events");
        ASSERT_TRUE(o.upgrade());
        // The conversions are still called: they make sure of the tag alone.
        EXPECT_EQ(o.calls.made, (V{"mergecodes", "attendees", "headers"}));
        EXPECT_EQ(one(o.db(), "SELECT count(*) FROM sqlite_master WHERE name = 'events'"), "0");
    }
    {
        SCOPED_TRACE("events without showattend");
        Old o("4.0.5404", "4.0.5404");
        EXPECT_EQ(structureOf(o.db(), "events", "showattend"), "<none>");
        o.insert("events", {{"eventname", text("Pilates")}});
        o.insert("events", {{"eventname", text("Yoga")}});
        ASSERT_TRUE(o.upgrade());
        EXPECT_EQ(column(o.db(), "SELECT showattend FROM events"), (V{"1", "1"}));
        EXPECT_EQ(structureOf(o.db(), "events", "department"), "CHAR(30)");
    }
}

// Widths and types the step asks for over columns of another form.
TEST(UpgradeV55, ColumnsOfAnotherFormAreChanged) {
    Old o("4.0.55", "4.0.5404");
    o.reshape("zorcfg", "lastreindx", 8, "D");
    o.sql("UPDATE zorcfg SET lastreindx = '2024-03-01'");
    o.reshape("appointm", "haptindex", 10, "C");
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(structureOf(o.db(), "zorcfg", "lastreindx"), "DATETIME");
    EXPECT_EQ(one(o.db(), "SELECT lastreindx FROM zorcfg"), "2024-03-01 00:00:00");
    EXPECT_EQ(structureOf(o.db(), "appointm", "haptindex"), "CHAR(22)");
    // A column changed counts as new: its conversion runs.
    EXPECT_EQ(o.calls.made, V{"attendees after maxattend"});
}

}  // namespace
}  // namespace zor
