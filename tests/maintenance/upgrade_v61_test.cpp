// Steps 4.0.61 to 4.0.65 on data sets made at older versions: the composed
// sync keys of answers and form lines, the commission list's fixed-fee
// line, the note-type rename, the users' prescription-support flag at every
// run, the centre number and the being-seen option; and the whole upgrade
// from 4.0.00 ending with the catalogued columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maintenance/table_structure.h"
#include "maintenance/upgrade_driver.h"
#include "maintenance/upgrade_registry.h"
#include "maintenance/upgrade_v54.h"
#include "maintenance/upgrade_v61.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "schema/clinic.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"
#include "support/upgrade_fixture.h"

namespace zor {
namespace {

using runtime::Value;
using V = std::vector<std::string>;

constexpr const char* kProgram = "4.0.65";

using test::one;
using test::column;
using test::structureOf;

// Index names are built from table and tag by runtime::indexName, so the search goes by that full
// name and the tests need to know only the tag.
bool hasIndex(runtime::Session& db, const std::string& table, const std::string& tag) {
    runtime::Statement st(db.conn(), "SELECT 1 FROM main.sqlite_master WHERE type = 'index' AND name = ?1");
    st.bind(1, Value(runtime::indexName(table, tag)));
    return st.step();
}

// A data set made at `version`, storing `stored`, upgraded by a program at
// kProgram through a registry of steps 4.0.61 to 4.0.65 alone.
struct Old {
    // Declared before ds, which is built from it; members are initialised in this order.
    runtime::FakeClock clock{test::fixtureStartTime()};
    test::OldDataSet ds;
    UpgradeSteps steps;
    // Filled anew by each upgrade, so its count belongs to the last run only.
    UpgradeRun final;
    Old(const std::string& version, const std::string& stored, const std::string& set = "livedata/")
        : ds(clock, version, test::StoredVersion{stored, true}, set) {
        ds.cx.g.version = kProgram;
        EXPECT_TRUE(addV61Steps(steps).ok());
    }
    runtime::Session& db() { return ds.session; }
    void insert(const std::string& table, const test::Row& row) { test::insertRow(ds.session, table, row); }
    bool upgrade() { return tableupdates(ds.cx, true, steps, {}, &final); }
};

// The two ids differ in their filling and in their last character, so a key built from the wrong
// one cannot match.
const std::string kQuestion = "ABC123QQQQQQQQQQQQQQQ9";  // 22 characters
const std::string kForm = "ABC123FFFFFFFFFFFFFFF8";

// A key is 22 characters wide. The order takes at least three digits, with leading zeros, and the
// end of the id fills the rest: order 7 leaves room for 19 characters of the id, order 1000 for
// 18, order 12345 for 17. A question line's key has no order in it; it joins the last 11
// characters of the form id to the last 11 of the question id. A short id is padded on the right
// to 22 first, so "F1" contributes blanks only.
TEST(ComposedKeys, TakeTheIdsEndAndTheOrder) {
    struct Case {
        const char* name;
        std::string key;
        std::string expected;
    };
    const Case cases[] = {
        {"order 7", composedAnswerKey(kQuestion, 7), kQuestion.substr(3) + "007"},
        {"order 12", composedAnswerKey(kForm, 12), kForm.substr(3) + "012"},
        {"order 999", composedAnswerKey(kQuestion, 999), kQuestion.substr(3) + "999"},
        {"order 1000 takes a character more", composedAnswerKey(kQuestion, 1000), kQuestion.substr(4) + "1000"},
        {"order 12345", composedAnswerKey(kQuestion, 12345), kQuestion.substr(5) + "12345"},
        {"a short id is blank-padded", composedAnswerKey("F1", 3), std::string(19, ' ') + "003"},
        {"question line", composedQuestionKey(kForm, kQuestion), kForm.substr(11) + kQuestion.substr(11)},
        {"question line, short form id", composedQuestionKey("F1", kQuestion),
         std::string(11, ' ') + kQuestion.substr(11)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.key, c.expected) << c.name;
        // The width is checked apart from the content, since a longer order must shorten the id's
        // part and not widen the key.
        EXPECT_EQ(c.key.size(), 22u) << c.name;
    }
}

TEST(UpgradeV61, AnswersAndFormLinesGetTheirComposedKeysAndTags) {
    Old o("4.0.63", "4.0.63");
    o.insert("answers", {{"questionid", kQuestion}, {"qorder", 7}});
    o.insert("answers", {{"questionid", kQuestion}, {"qorder", 1234}});
    // A form line without a question takes its key from the form id and its order, in the way an
    // answer does: 19 characters and "012".
    o.insert("zorform2", {{"formid", kForm}, {"questionid", ""}, {"qorder", 12}});
    // With a question id the key comes from the two ids, and order 13 leaves no trace in it.
    o.insert("zorform2", {{"formid", kForm}, {"questionid", kQuestion}, {"qorder", 13}});
    // Makes sure the tag is absent beforehand, so that finding it after the run proves the upgrade
    // built it.
    ASSERT_FALSE(hasIndex(o.db(), "answers", "indexkey"));
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(column(o.db(), "SELECT indexkey FROM answers ORDER BY rowid"),
              V({kQuestion.substr(3) + "007", kQuestion.substr(4) + "1234"}));
    EXPECT_EQ(column(o.db(), "SELECT indexkey FROM zorform2 ORDER BY rowid"),
              V({kForm.substr(3) + "012", kForm.substr(11) + kQuestion.substr(11)}));
    EXPECT_TRUE(hasIndex(o.db(), "answers", "indexkey"));
    EXPECT_TRUE(hasIndex(o.db(), "zorform2", "indexkey"));
}

// The fixture already has the indexkey column while the stored version still makes the step due.
// Keys are filled only in the run that adds the column; otherwise OWNKEY would be replaced by the
// end of the question id and "007".
TEST(UpgradeV61, KeysThereAlreadyAreLeftAlone) {
    Old o("4.0.64", "4.0.63");
    o.insert("answers", {{"questionid", kQuestion}, {"qorder", 7}, {"indexkey", "OWNKEY"}});
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(one(o.db(), "SELECT indexkey FROM answers"), "OWNKEY");
}

// The line is appended to browseexpr after a carriage return. The row is found by the beginning of
// table_name in any case, so "COMMSN list" counts, and an expression that already names fixedfee
// in any case stays as it is. Only the first matching row is changed.
TEST(UpgradeV61, TheCommissionListGetsItsFixedFeeLineOnce) {
    struct Case {
        const char* name;
        const char* version;  // the data set's; fixedfee there from 4.0.61 on
        std::vector<std::pair<const char*, const char*>> rows;  // table_name, browseexpr
        V after;
    };
    const Case cases[] = {
        {"line added",
         "4.0.60",
         {{"commsn", "practitner,Practitioner,100"}},
         {"practitner,Practitioner,100\rfixedfee,Fixed Fee,100"}},
        {"line added also when the column was there",
         "4.0.61",
         {{"COMMSN list", "type,Type,50"}},
         {"type,Type,50\rfixedfee,Fixed Fee,100"}},
        {"fixed fees already listed in another case",
         "4.0.60",
         {{"commsn", "practitner,Practitioner,100\rFixedFee,Fee,80"}},
         {"practitner,Practitioner,100\rFixedFee,Fee,80"}},
        {"only the first commission row",
         "4.0.60",
         {{"rfna", "rfna,Reason,250"}, {"commsn", "a,A,1"}, {"commsn", "b,B,1"}},
         {"rfna,Reason,250", "a,A,1\rfixedfee,Fixed Fee,100", "b,B,1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored version is 4.0.60 in every case, so step 4.0.61 is always due; the fixture's
        // version decides only whether the fixedfee column is there already.
        Old o(c.version, "4.0.60");
        for (const auto& [name, expr] : c.rows)
            o.insert("lookups", {{"table_name", name}, {"browseexpr", Value::memo(expr)}});
        ASSERT_TRUE(o.upgrade());
        // Rows are compared in the order they were inserted, which is what shows that the first
        // commission row, and not the second, got the line.
        EXPECT_EQ(column(o.db(), "SELECT browseexpr FROM lookups ORDER BY rowid"), c.after);
    }
}

// ACCNTS is the beginning of ACCNTSNOTE and must survive, so the rename has to compare whole
// values and not prefixes. The fixture has all the columns already, hence a count of 0 although
// rows were rewritten.
TEST(UpgradeV61, AccountNotesAreRenamedWholeValuesOnly) {
    Old o("4.0.65", "4.0.60");
    for (const char* t : {"ACCNTSNOTE", "ACCNTNOTE", "ACCNTS", "GENERAL", ""}) o.insert("clientnotes", {{"type", t}});
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(column(o.db(), "SELECT type FROM clientnotes ORDER BY rowid"),
              V({"ACCNTNOTE", "ACCNTNOTE", "ACCNTS", "GENERAL", ""}));
    EXPECT_EQ(o.final.xupdatesmade, 0);
}

// The step has work on each of the dropped tables. It must pass over them and still reach the
// users' flag and the new stored version, instead of ending the run with a failure.
TEST(UpgradeV61, TablesThatAreMissingHaveNothingToDo) {
    Old o("4.0.60", "4.0.60");
    for (const char* t : {"clientnotes", "lookups", "answers"}) o.db().conn().exec(std::string("DROP TABLE ") + t);
    o.insert("uprofile", {{"user_name", "ANN"}});
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(one(o.db(), "SELECT rxzorsupp FROM uprofile"), "1");
    EXPECT_EQ(one(o.db(), "SELECT updversion FROM zorcfg"), kProgram);
}

TEST(UpgradeV61, EveryUserGetsPrescriptionSupportAtEveryRunOfTheStep) {
    // The demonstration data set runs every step at every log-in.
    Old o("4.0.60", "4.0.60", "demodata/");
    o.insert("uprofile", {{"user_name", "ANN"}});
    o.insert("uprofile", {{"user_name", "BOB"}});
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(column(o.db(), "SELECT rxzorsupp FROM uprofile ORDER BY rowid"), V({"1", "1"}));
    // Clears the flag while its column stays, so the second run can restore it only if the flag is
    // set apart from the adding of the column.
    o.db().conn().exec("UPDATE uprofile SET rxzorsupp = 0");
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(o.final.xupdatesmade, 0);
    EXPECT_EQ(column(o.db(), "SELECT rxzorsupp FROM uprofile ORDER BY rowid"), V({"1", "1"}));
    // A live data set past 4.0.61 is left as it is.
    Old live("4.0.65", "4.0.61");
    // The flag is off and the stored version is already 4.0.61, so the step that would switch it
    // on is not due.
    live.insert("uprofile", {{"user_name", "ANN"}, {"rxzorsupp", false}});
    ASSERT_TRUE(live.upgrade());
    EXPECT_EQ(one(live.db(), "SELECT rxzorsupp FROM uprofile"), "0");
}

// Both rounds store 4.0.63, so the same steps run; only the fixture differs. Default values are
// given when the column is made, and a data set that has the columns keeps its own: centre number
// 123456 and both options at 0.
TEST(UpgradeV61, TheCentreNumberAndTheBeingSeenOptionComeWithTheirColumns) {
    for (bool columnsThere : {false, true}) {
        SCOPED_TRACE(columnsThere ? "columns there" : "columns made");
        Old o(columnsThere ? "4.0.65" : "4.0.63", "4.0.63");
        o.insert("apptcfg", {{"daystart", "08:00"}});
        o.insert("apptcfg", {{"daystart", "09:00"}});
        if (columnsThere) o.db().conn().exec("UPDATE zorcfg SET gptecent = '123456'");
        ASSERT_TRUE(o.upgrade());
        EXPECT_EQ(one(o.db(), "SELECT gptecent FROM zorcfg"), columnsThere ? "123456" : kDefaultCentreNumber);
        // Of the two apptcfg rows only the first gets the option switched on when the column is
        // made.
        EXPECT_EQ(column(o.db(), "SELECT beingseen1 FROM apptcfg ORDER BY rowid"),
                  columnsThere ? V({"0", "0"}) : V({"1", "0"}));
    }
}

// Each kind of work in step 4.0.61 has something to act on here: a user, a note to rename and a
// commission list without its line. Whatever had been done before the failure must be undone.
TEST(UpgradeV61, AFailedColumnRollsStep4061BackWhole) {
    Old o("4.0.60", "4.0.60");
    o.insert("uprofile", {{"user_name", "ANN"}});
    o.insert("clientnotes", {{"type", "ACCNTSNOTE"}});
    o.insert("lookups", {{"table_name", "commsn"}, {"browseexpr", Value::memo("a,A,1")}});
    // A second work area holds uprofile open, so its new column cannot be made.
    o.ds.cx.db.use("uprofile", "elsewhere");
    EXPECT_FALSE(o.upgrade());
    EXPECT_EQ(structureOf(o.db(), "uprofile", "rxzorsupp"), "<none>");
    // From here on each check covers another part of the step, on tables that nothing held open,
    // so they can be unchanged only because the step counts as a whole.
    EXPECT_EQ(structureOf(o.db(), "commsn", "fixedfee"), "<none>");
    EXPECT_EQ(one(o.db(), "SELECT type FROM clientnotes"), "ACCNTSNOTE");
    EXPECT_EQ(one(o.db(), "SELECT browseexpr FROM lookups"), "a,A,1");
    EXPECT_EQ(one(o.db(), "SELECT updversion FROM zorcfg"), "4.0.60");
    ASSERT_FALSE(o.ds.ui.boxes.empty());
    EXPECT_EQ(o.ds.ui.boxes[0].text, modifyFailureMessage("uprofile"));
}

// The whole registry from older versions: every column of the steps 4.0.54
// to 4.0.65 ends as the catalogue has it, and a new data set needs nothing.
TEST(UpgradeV61, EveryOlderDataSetEndsWithTheCataloguedColumnsOfTheseSteps) {
    // The versions start before, between and inside the steps, so a step is tried both on tables
    // that lack its columns and after steps that have run already.
    for (const char* version : {"4.0.00", "4.0.53", "4.0.54", "4.0.5404", "4.0.61", "4.0.63", "4.0.64"}) {
        SCOPED_TRACE(version);
        runtime::FakeClock clock{test::fixtureStartTime()};
        test::OldDataSet ds(clock, version, test::StoredVersion{version, true});
        ds.cx.g.version = kProgram;
        ds.cx.ui = &ds.ui;
        ds.ui.onBox = [](const test::ScriptedUi::Box&) { return ui::kOk; };
        UpgradeSteps steps = clinicUpgradeSteps();
        ASSERT_TRUE(tableupdates(ds.cx, true, steps));
        for (const test::StructureChange& c : test::structureHistory()) {
            // Keeps the history from 4.0.54 up to but not including 4.0.66, and skips entries that
            // name no column, since there is no declaration to compare.
            if (versionBelow(c.version, "4.0.54") || !versionBelow(c.version, "4.0.66") || c.column.empty())
                continue;
            const runtime::TableDef* t = schema::findTable(c.table);
            if (!t) continue;  // an older table that later versions leave in place
            // A column added to a catalogued table must itself be in the catalogue; this stops the
            // test before the comparison below would use a null field.
            ASSERT_TRUE(t->field(c.column)) << c.table << "." << c.column;
            EXPECT_EQ(structureOf(ds.session, c.table, c.column), runtime::declTypeOf(*t->field(c.column)))
                << c.table << "." << c.column << " of step " << c.version;
        }
        // Tags are no part of a column's declaration, so the loop above cannot see them.
        EXPECT_TRUE(hasIndex(ds.session, "answers", "indexkey"));
        EXPECT_TRUE(hasIndex(ds.session, "zorform2", "indexkey"));
    }
}

TEST(UpgradeV61, ANewDataSetRunThroughEveryStepChangesNoStructure) {
    runtime::FakeClock clock{test::fixtureStartTime()};
    test::TempDataSet ds(clock);
    ds.cx.g.version = kProgram;
    // Sets the stored version back below the first registered step, so that the zero at the end
    // comes from steps that ran and found nothing to change, not from steps that were skipped.
    ds.session.conn().exec("UPDATE zorcfg SET updversion = '4.0.53'");
    UpgradeSteps steps;
    ASSERT_TRUE(addV54Steps(steps).ok());
    ASSERT_TRUE(addV61Steps(steps).ok());
    UpgradeRun final;
    ASSERT_TRUE(tableupdates(ds.cx, true, steps, {}, &final));
    EXPECT_EQ(final.xupdatesmade, 0);
}

}  // namespace
}  // namespace zor
