// Step 4.0.59 through the driver on data sets made at older versions: the
// question lines' properties, the templates' attachment list, the backup
// before the step, the rollback of a failed step and its resumption.
#include <gtest/gtest.h>

#include "maintenance/question_fields.h"
#include "maintenance/table_structure.h"
#include "maintenance/upgrade_driver.h"
#include "maintenance/upgrade_pre50.h"
#include "maintenance/upgrade_registry.h"
#include "maintenance/upgrade_v59.h"
#include "runtime/files.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "schema/clinic.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"
#include "support/upgrade_fixture.h"

namespace zor {
namespace {

using runtime::Value;
using test::insertRow;

// Lies above 4.0.59, so a data set stored at an older version has the step due, and a completed
// run leaves this value in zorcfg.updversion.
constexpr const char* kProgram = "4.0.69";

using test::one;

std::string declOf(runtime::Session& db, const std::string& table, const std::string& column) {
    for (const auto& f : runtime::readStructure(db.conn(), "main", table))
        if (f.name == column) return runtime::declTypeOf(f);
    return "<none>";
}

// Each data set starts with question Q1 and one form line that holds only its ids and type. The
// line reaches the question through questionid, so a heading found on it after a run was copied
// from zorfield. The clock is declared before ds because ds is built from it.
struct Step59 {
    runtime::FakeClock clock{test::fixtureStartTime()};
    test::OldDataSet ds;
    UpgradeSteps steps;
    UpgradeRun final;
    Step59(const std::string& version, const std::string& stored, const std::string& set = "livedata/")
        : ds(clock, version, test::StoredVersion{stored, true}, set) {
        ds.cx.g.version = kProgram;
        EXPECT_TRUE(addV59Steps(steps).ok());
        test::Row question = {{"questionid", Value(std::string("Q1"))},
                              {"fheading", Value(std::string("Pain"))},
                              {"maxvalue", Value(10.0)}};
        // zorfield has no ftype in a 4.0.00 fixture, so the row goes in without it; a 4.0.49 or
        // 4.0.55 fixture gets the value 10.
        if (!versionBelow(version, "4.0.48")) question.emplace_back("ftype", Value(10.0));  // the step that brings it
        insertRow(ds.session, "zorfield", question);
        insertRow(ds.session, "zorform2", {{"formid", Value(std::string("F1"))},
                                           {"questionid", Value(std::string("Q1"))},
                                           {"type", Value(std::string("Question"))}});
    }
    // Each call reports into final, so xupdatesmade speaks of the latest run alone: 61 after a
    // first run, 0 after a repeated one.
    bool upgrade() { return tableupdates(ds.cx, true, steps, {}, &final); }
    // paths.set ends in its own slash, which gives for example livedata/backup/zorform2.dbf below
    // the root.
    std::string backup(const char* table) { return ds.root + ds.paths.set + "backup/" + table + ".dbf"; }
    std::string stored() { return one(ds.session, "SELECT updversion FROM zorcfg"); }
};

TEST(UpgradeStep4059, QuestionLinesAndTemplatesTakeTheirColumns) {
    Step59 s("4.0.55", "4.0.55");
    ASSERT_EQ(declOf(s.ds.session, "atemplate", "attachment"), "<none>");
    ASSERT_TRUE(s.upgrade());
    EXPECT_EQ(s.stored(), kProgram);
    // 60 columns for the question lines and one, attachment, for the templates.
    EXPECT_EQ(s.final.xupdatesmade, 61);
    EXPECT_EQ(declOf(s.ds.session, "atemplate", "attachment"), "MEMOTEXT");
    for (const ColumnCall& c : questionPropertyColumns()) {
        EXPECT_NE(declOf(s.ds.session, "zorform2", c.field), "<none>") << c.field;
    }
    // The line was inserted without these three values; they are those of Q1 in zorfield.
    EXPECT_EQ(one(s.ds.session, "SELECT heading || '/' || ftype || '/' || maxvalue FROM zorform2"), "Pain/10/10");
    for (const char* t : {"zorform1", "zorform2", "zorfield"}) EXPECT_TRUE(runtime::fileExists(s.backup(t))) << t;
}

// The fixture lacks the step's columns, yet nothing is added: the stored version alone decides
// whether a live data set runs the step, not the form of its tables.
TEST(UpgradeStep4059, AStoredVersionAtTheStepRunsNothing) {
    Step59 s("4.0.55", "4.0.59");
    ASSERT_TRUE(s.upgrade());
    EXPECT_EQ(s.final.xupdatesmade, 0);
    EXPECT_EQ(declOf(s.ds.session, "zorform2", "ftype"), "<none>");
    EXPECT_FALSE(runtime::fileExists(s.backup("zorform2")));
}

TEST(UpgradeStep4059, AFailedColumnRollsTheWholeStepBackAndTheNextRunCompletesIt) {
    Step59 s("4.0.55", "4.0.55");
    {
        // The templates' table held by another work area: the last column of
        // the step fails after the 60 of the question lines went through.
        s.ds.session.use("atemplate", "held");
        EXPECT_FALSE(s.upgrade());
        s.ds.session.close("held");
    }
    EXPECT_EQ(s.stored(), "4.0.55");
    // These columns had been made before the failure on atemplate, so their absence shows that the
    // rollback takes back changes to structure as well as to rows.
    EXPECT_EQ(declOf(s.ds.session, "zorform2", "ftype"), "<none>");
    EXPECT_EQ(declOf(s.ds.session, "zorform2", "heading"), "<none>");
    // One failure gives one message, and it names the table that could not be changed.
    ASSERT_EQ(s.ds.ui.boxes.size(), 1u);
    EXPECT_EQ(s.ds.ui.boxes[0].text, modifyFailureMessage("atemplate"));
    // The backup was written before the step began.
    EXPECT_TRUE(runtime::fileExists(s.backup("zorform2")));

    // The stored version is still 4.0.55 and the other work area is closed, so the step is due
    // again and starts from its first column, with the heading copied anew.
    ASSERT_TRUE(s.upgrade());
    EXPECT_EQ(s.stored(), kProgram);
    EXPECT_EQ(one(s.ds.session, "SELECT heading FROM zorform2"), "Pain");
    EXPECT_EQ(declOf(s.ds.session, "atemplate", "attachment"), "MEMOTEXT");
}

TEST(UpgradeStep4059, TheDemonstrationDataSetRunsItAtEveryLogInWithoutBackups) {
    // The stored version equals the step's, which would skip it on a live data set; the
    // demonstration set runs it all the same.
    Step59 s("4.0.55", "4.0.59", "demodata/");
    ASSERT_TRUE(s.upgrade());
    EXPECT_EQ(s.final.xupdatesmade, 61);
    EXPECT_EQ(one(s.ds.session, "SELECT heading FROM zorform2"), "Pain");
    // The step runs again but finds its columns in place, so it counts no change.
    ASSERT_TRUE(s.upgrade());
    EXPECT_EQ(s.final.xupdatesmade, 0);
    for (const char* t : {"zorform1", "zorform2", "zorfield"}) EXPECT_FALSE(runtime::fileExists(s.backup(t))) << t;
}

TEST(UpgradeStep4059, ANewDataSetNeedsNoChange) {
    runtime::FakeClock clock(test::fixtureStartTime());
    test::TempDataSet ds(clock);
    ds.cx.g.version = kProgram;
    ds.cx.g.developer = true;  // every step runs again
    UpgradeSteps steps;
    ASSERT_TRUE(addV59Steps(steps).ok());
    UpgradeRun final;
    ASSERT_TRUE(tableupdates(ds.cx, true, steps, {}, &final));
    // The step ran and found each of its columns already there in the asked form, so a new data
    // set must be created with all 61.
    EXPECT_EQ(final.xupdatesmade, 0);
    EXPECT_FALSE(runtime::fileExists(ds.root + "livedata/backup/zorform2.dbf"));
}

TEST(UpgradeStep4059, OlderDataSetsEndWithTheCataloguedColumns) {
    for (const char* version : {"4.0.00", "4.0.49", "4.0.58"}) {
        SCOPED_TRACE(version);
        Step59 s(version, version);
        // Every box is answered with OK, so no question from the earlier steps can halt the run.
        s.ds.ui.onBox = [](const test::ScriptedUi::Box&) { return ui::kOk; };
        UpgradeSteps steps;
        // The 4.0.00 fixture needs these first: zorfield gets its ftype in 4.0.48, and step 4.0.59
        // copies from that table.
        ASSERT_TRUE(addPre50Steps(steps).ok());
        ASSERT_TRUE(addV59Steps(steps).ok());
        ASSERT_TRUE(tableupdates(s.ds.cx, true, steps));
        int checked = 0;
        for (const test::StructureChange& c : test::structureHistory()) {
            if (c.version != "4.0.59") continue;
            const runtime::FieldDef* f = schema::findTable(c.table)->field(c.column);
            ASSERT_NE(f, nullptr) << c.table << "." << c.column;
            EXPECT_EQ(declOf(s.ds.session, c.table, c.column), runtime::declTypeOf(*f)) << c.table << "." << c.column;
            ++checked;
        }
        // Guards the loop above, which would pass without checking anything if the history had no
        // entries for 4.0.59.
        EXPECT_EQ(checked, 61);
        EXPECT_EQ(one(s.ds.session, "SELECT heading FROM zorform2"), "Pain");
    }
}

// The other tests put their registry together by hand, so only this one notices if the step is
// left out of the registry the system itself uses.
TEST(UpgradeStep4059, TheSystemsRegistryHoldsTheStep) {
    bool found = false;
    const UpgradeSteps steps = clinicUpgradeSteps();
    for (const UpgradeStep& s : steps.steps()) found |= s.version == "4.0.59";
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace zor
