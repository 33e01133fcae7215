// The whole structure upgrade, every registered step in turn: data sets
// made at 4.0.00 and at every version that a step or the structure history
// names, each brought to the program's version, end with every catalogued
// table as a new data set has it (column by column, tag by tag) and the
// same `reindex` rows; a new data set run through every step changes no
// structure; the demonstration data set logs in twice without a change.
//
// Nothing here lists versions or tables: they come from the registry
// (clinicUpgradeSteps), the structure history and the catalogue, so the
// test covers every step registered.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "demodata/demodata.h"
#include "maintenance/startup_checks.h"
#include "maintenance/upgrade_driver.h"
#include "maintenance/upgrade_registry.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "runtime/text.h"
#include "schema/clinic.h"
#include "schema/dataset.h"
#include "support/dataset_fixture.h"
#include "support/temp_folder.h"
#include "support/upgrade_fixture.h"

namespace zor {
namespace {

using Strings = std::vector<std::string>;
using runtime::Value;

using test::agreeToAll;

Strings tablesOf(runtime::Connection& c) {
    Strings out;
    runtime::Statement st(c, "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                             "ORDER BY name");
    while (st.step()) out.push_back(st.columnText(0));
    return out;
}

// One table's structure as a data set holds it: each column's declared
// type (its type letter, width and decimals) by name, each tag's key by name.
struct TableShape {
    std::map<std::string, std::string> columns;
    std::map<std::string, std::string> tags;
    bool operator==(const TableShape&) const = default;
};

TableShape shapeOf(runtime::Connection& c, const std::string& table) {
    TableShape s;
    for (const runtime::FieldDef& f : runtime::readStructure(c, "main", table)) s.columns[f.name] = runtime::declTypeOf(f);
    for (const runtime::IndexDef& i : runtime::readTags(c, "main", table))
        s.tags[i.tag] = i.expression + (i.descending ? " DESC" : "") + (i.unique ? " UNIQUE" : "");
    return s;
}

std::map<std::string, TableShape> shapesOf(runtime::Connection& c) {
    std::map<std::string, TableShape> out;
    for (const std::string& t : tablesOf(c)) out[t] = shapeOf(c, t);
    return out;
}

Strings reindexRows(runtime::Connection& c) {
    Strings out;
    runtime::Statement st(c, "SELECT * FROM main.reindex ORDER BY rowid");
    while (st.step()) {
        std::string row;
        for (int i = 0; i < st.columnCount(); ++i) row += (i ? "|" : "") + st.columnText(i);
        out.push_back(row);
    }
    return out;
}

// A new data set's tables and reindex rows, made once.
struct NewDataSet {
    std::map<std::string, TableShape> shapes;
    Strings reindex;
};

const NewDataSet& newDataSet() {
    static const NewDataSet made = [] {
        test::TempFolder folder("zor-chain-new");
        runtime::DataSetPaths paths{folder.withSlash(), "livedata/"};
        EXPECT_TRUE(schema::createDataSet(paths));
        runtime::Connection c = runtime::Connection::open(paths.databasePath(), false);
        NewDataSet n;
        n.shapes = shapesOf(c);
        n.reindex = reindexRows(c);
        return n;
    }();
    return made;
}

// The differences of an upgraded data set from a new one, one line each,
// naming the version the data set was made at, the table and the column
// or tag: every catalogued table column by column and tag by tag, and
// tables that are neither catalogued nor left in place by design.
Strings differences(const std::string& version, runtime::Connection& c) {
    Strings out;
    const auto& expected = newDataSet().shapes;
    const auto actual = shapesOf(c);
    auto say = [&](const std::string& what) { out.push_back("made at " + version + ": " + what); };
    for (const auto& [table, want] : expected) {
        auto it = actual.find(table);
        if (it == actual.end()) {
            say("table " + table + " is missing");
            continue;
        }
        const TableShape& got = it->second;
        for (const auto& [col, decl] : want.columns) {
            auto g = got.columns.find(col);
            if (g == got.columns.end()) say(table + "." + col + " is missing (a new data set has " + decl + ")");
            else if (g->second != decl) say(table + "." + col + " is " + g->second + ", a new data set's " + decl);
        }
        for (const auto& [col, decl] : got.columns)
            if (!want.columns.count(col)) say(table + "." + col + " " + decl + " is not in a new data set");
        for (const auto& [tag, key] : want.tags) {
            auto g = got.tags.find(tag);
            if (g == got.tags.end()) say(table + " tag " + tag + " is missing (key " + key + ")");
            else if (g->second != key) say(table + " tag " + tag + " has key " + g->second + ", a new data set's " + key);
        }
        for (const auto& [tag, key] : got.tags)
            if (!want.tags.count(tag)) say(table + " tag " + tag + " (key " + key + ") is not in a new data set");
    }
    std::set<std::string> leftInPlace;
    for (const runtime::TableDef& t : test::leftInPlaceTables()) leftInPlace.insert(t.name);
    for (const auto& [table, shape] : actual) {
        if (expected.count(table) || leftInPlace.count(table)) continue;
        // A table a new data set is made without is held in its catalogued form.
        const runtime::TableDef* def = schema::findTable(table);
        if (!def || !def->optional) {
            say("table " + table + " is not in a new data set");
            continue;
        }
        for (const runtime::FieldDef& f : def->fields) {
            auto g = shape.columns.find(f.name);
            const std::string decl = runtime::declTypeOf(f);
            if (g == shape.columns.end()) say(table + "." + f.name + " is missing (the catalogue has " + decl + ")");
            else if (g->second != decl) say(table + "." + f.name + " is " + g->second + ", the catalogue's " + decl);
        }
    }
    return out;
}

// The versions to make data sets at: 4.0.00, every registered step's and
// every version of the structure history, below the program's.
Strings fixtureVersions() {
    std::set<std::string> versions{"4.0.00"};
    const UpgradeSteps steps = clinicUpgradeSteps();
    for (const UpgradeStep& s : steps.steps()) versions.insert(s.version);
    for (const test::StructureChange& c : test::structureHistory()) versions.insert(c.version);
    Strings out;
    for (const std::string& v : versions)
        if (versionBelow(v, ZOR_VERSION)) out.push_back(v);
    return out;
}

std::string joined(const Strings& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

TEST(UpgradeChain, TheVersionsComeFromTheRegistryAndTheHistory) {
    const Strings versions = fixtureVersions();
    ASSERT_FALSE(versions.empty());
    EXPECT_EQ(versions.front(), "4.0.00");
    const UpgradeSteps steps = clinicUpgradeSteps();
    ASSERT_FALSE(steps.steps().empty());
    // The program's version is the newest: no step lies above it.
    EXPECT_FALSE(versionBelow(ZOR_VERSION, steps.steps().back().version)) << steps.steps().back().version;
    for (const UpgradeStep& s : steps.steps())
        if (versionBelow(s.version, ZOR_VERSION)) {
            EXPECT_NE(std::find(versions.begin(), versions.end(), s.version), versions.end()) << s.version;
        }
}

TEST(UpgradeChain, EveryOlderDataSetEndsAsANewOne) {
    const UpgradeSteps steps = clinicUpgradeSteps();
    for (const std::string& version : fixtureVersions()) {
        SCOPED_TRACE("made at " + version);
        runtime::FakeClock clock(test::fixtureStartTime());
        test::OldDataSet ds(clock, version);
        ds.cx.g.version = ZOR_VERSION;
        agreeToAll(ds.ui);
        UpgradeRun final;
        ASSERT_TRUE(tableupdates(ds.cx, true, steps, {}, &final)) << "the upgrade from " << version << " stopped";
        const Strings diff = differences(version, ds.session.conn());
        EXPECT_TRUE(diff.empty()) << joined(diff);
        EXPECT_EQ(reindexRows(ds.session.conn()), newDataSet().reindex) << "the reindex rows, made at " << version;
        EXPECT_EQ(storedVersion(ds.cx), ZOR_VERSION) << "made at " << version;
        // A second log-in finds nothing to do.
        UpgradeRun again;
        ASSERT_TRUE(tableupdates(ds.cx, true, steps, {}, &again)) << "made at " << version;
        EXPECT_EQ(again.xupdatesmade, 0) << "made at " << version;
    }
}

// The structure history agrees with the steps: a data set made at a step's
// version, run from "4.0.00" through the steps up to that version only,
// finds every column those steps ensure already in its form (a column that
// an earlier step brings but the history gives to a later one shows here).
TEST(UpgradeChain, TheStepsUpToAVersionFindItsDataSetDone) {
    const UpgradeSteps all = clinicUpgradeSteps();
    for (const UpgradeStep& last : all.steps()) {
        SCOPED_TRACE("made at " + last.version);
        UpgradeSteps upTo;
        for (const UpgradeStep& s : all.steps()) {
            if (!versionBelow(last.version, s.version)) {
                ASSERT_TRUE(upTo.add(s).ok());
            }
        }
        runtime::FakeClock clock(test::fixtureStartTime());
        test::OldDataSet ds(clock, last.version, test::StoredVersion{"4.0.00", true});
        ds.cx.g.version = ZOR_VERSION;
        agreeToAll(ds.ui);
        const auto before = shapesOf(ds.session.conn());
        UpgradeRun run;
        ASSERT_TRUE(tableupdates(ds.cx, true, upTo, {}, &run)) << "the run to " << last.version << " stopped";
        Strings changed;
        for (const auto& [table, shape] : shapesOf(ds.session.conn())) {
            // A table that a later step brings is made by the run's final
            // write, as the catalogue has it.
            auto it = before.find(table);
            if (it == before.end()) continue;
            for (const auto& [col, decl] : shape.columns) {
                auto b = it->second.columns.find(col);
                if (b == it->second.columns.end()) changed.push_back(table + "." + col + " " + decl + " was added");
                else if (b->second != decl) changed.push_back(table + "." + col + " " + b->second + " became " + decl);
            }
        }
        EXPECT_TRUE(changed.empty()) << "made at " << last.version << ":\n" << joined(changed);
    }
}

// The conversions reach the rows the older data sets hold: each made at its
// version with the same few rows, upgraded through every step, ends with
// the values of the steps above its version (and only those).
TEST(UpgradeChain, TheConversionsReachTheRowsOfEveryOlderDataSet) {
    const UpgradeSteps steps = clinicUpgradeSteps();
    for (const std::string& version : fixtureVersions()) {
        SCOPED_TRACE("made at " + version);
        const auto before = [&](const char* v) { return versionBelow(version, v); };
        runtime::FakeClock clock(test::fixtureStartTime());
        test::OldDataSet ds(clock, version);
        ds.cx.g.version = ZOR_VERSION;
        agreeToAll(ds.ui);
        runtime::Session& db = ds.session;
        // Client numbers have their site code from 4.0.35.
        const std::string clientno = before("4.0.35") ? "00007" : "00007" + std::string(test::kFixtureSystemId);
        test::insertPresent(db, "client", {{"clientno", Value(clientno)}, {"surname", Value("Smith")}});
        test::insertPresent(db, "appointm", {{"aptindex", Value("APT1")}, {"clientno", Value(clientno)}});
        test::insertPresent(db, "treatment", {{"treatid", Value("TRT1")},
                               {"clientno", Value(clientno)},
                               {"adddate", Value(runtime::Date::fromYmd(2019, 2, 3))}});
        for (const char* t : {"atemplate", "charglst"}) test::insertPresent(db, t, {});
        test::insertPresent(db, "appttype", {{"appttype", Value("Massage")}});
        test::insertPresent(db, "apptcfg", {});
        test::insertPresent(db, "apptcfg", {});
        test::insertPresent(db, "uprofile", {{"user_name", Value("ANN")}});
        test::insertPresent(db, "favourites", {{"user_name", Value("ANN")}});
        // Tax codes were texts of digits until 4.0.67.
        test::insertPresent(db, "taxcodes", {{"code", before("4.0.67") ? Value("5") : Value(5)}});

        UpgradeRun final;
        ASSERT_TRUE(tableupdates(ds.cx, true, steps, {}, &final)) << "the upgrade from " << version << " stopped";
        auto one = [&](const std::string& sql) { return test::one(db, sql); };
        const std::string full = "00007" + std::string(test::kFixtureSystemId);
        EXPECT_EQ(one("SELECT clientno FROM client"), full);
        EXPECT_EQ(one("SELECT clientno FROM appointm"), full);
        EXPECT_EQ(one("SELECT treatname || '|' || startdate FROM treatment"),
                  before("4.0.55") ? "Routine Treatment|2019-02-03" : "|");
        for (const char* t : {"atemplate", "appttype", "charglst"})
            EXPECT_EQ(one(std::string("SELECT isactive FROM ") + t), before("4.0.55") ? "1" : "0") << t;
        const Strings firstRowOnly{"1", "0"}, neither{"0", "0"};
        EXPECT_EQ(test::column(db, "SELECT beingseen1 FROM apptcfg ORDER BY rowid"),
                  before("4.0.65") ? firstRowOnly : neither);
        EXPECT_EQ(one("SELECT rxzorsupp FROM uprofile"), before("4.0.61") ? "1" : "0");
        EXPECT_EQ(one("SELECT gptecent FROM zorcfg"), before("4.0.64") ? "915036" : "");
        EXPECT_EQ(one("SELECT style FROM favourites"), before("4.0.67") ? "LIST" : "");
        EXPECT_EQ(one("SELECT typeof(code) || ' ' || code FROM taxcodes"), "integer 5");
        EXPECT_EQ(one("SELECT count(*) FROM lookups WHERE table_name = 'stockbatch'"), before("4.0.67") ? "1" : "0");
    }
}

TEST(UpgradeChain, ANewDataSetThroughEveryStepChangesNoStructure) {
    runtime::FakeClock clock(test::fixtureStartTime());
    test::TempDataSet ds(clock);
    ds.cx.g.version = ZOR_VERSION;
    agreeToAll(ds.ui);
    ds.session.execute("UPDATE zorcfg SET updversion = '4.0.00'");
    const auto before = shapesOf(ds.session.conn());
    UpgradeRun final;
    ASSERT_TRUE(tableupdates(ds.cx, true, clinicUpgradeSteps(), {}, &final));
    EXPECT_EQ(final.xupdatesmade, 0);
    const Strings diff = differences("a new data set", ds.session.conn());
    EXPECT_TRUE(diff.empty()) << joined(diff);
    EXPECT_TRUE(shapesOf(ds.session.conn()) == before);
    EXPECT_EQ(storedVersion(ds.cx), ZOR_VERSION);
}

// Tried as a new user would: the demonstration set-up, then two log-ins,
// each running every step again (the demonstration data set's rule).
TEST(UpgradeChain, TheDemonstrationDataSetLogsInTwiceWithoutAStructureChange) {
    test::TempFolder folder("zor-chain-demo");
    demo::DemoOptions options;
    options.dataRoot = folder.withSlash() + "zor/";
    options.iconFile = ZOR_SOURCE_DIR "/assets/v.ico";
    options.clients = 20;
    ASSERT_TRUE(demo::createDemoData(options).ok());
    runtime::FakeClock clock(test::fixtureStartTime());
    runtime::Session s(clock);
    runtime::DataSetPaths paths{options.dataRoot, demo::kDemoDataSet};
    s.connect(paths.dataFolder(), paths.tempFolder());
    Context c(s);
    test::ScriptedUi ui;
    c.ui = &ui;
    c.g.currentdatafolder = options.dataRoot;
    c.g.currentdatabase = demo::kDemoDataSet;
    c.g.version = ZOR_VERSION;
    const auto made = shapesOf(s.conn());
    for (int login = 1; login <= 2; ++login) {
        SCOPED_TRACE("log-in " + std::to_string(login));
        EXPECT_TRUE(CheckFolderStructure(c, c.g.currentdatafolder, c.g.currentdatabase));
        EXPECT_EQ(CheckAllDataFiles(c, false, defaultStartupChecks()), "");
        Strings boxes;
        for (const auto& b : ui.boxes) boxes.push_back(b.text);
        EXPECT_TRUE(boxes.empty()) << joined(boxes);  // no closing box: nothing was changed
        const Strings diff = differences("the demonstration data set", s.conn());
        EXPECT_TRUE(diff.empty()) << joined(diff);
        EXPECT_TRUE(shapesOf(s.conn()) == made) << "a structure changed";
        // The steps did run: the stock-batch list is made at every run while missing.
        EXPECT_EQ(s.scalar("SELECT count(*) FROM main.lookups WHERE table_name = 'stockbatch'")->number(), 1);
        EXPECT_EQ(storedVersion(c), ZOR_VERSION);
    }
    s.disconnect();
}

}  // namespace
}  // namespace zor
