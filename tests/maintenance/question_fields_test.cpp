// The custom-form question fields on real data sets: the merge codes of the
// library questions, the migration of the question lines' properties and
// its backup.
#include <gtest/gtest.h>

#include "maintenance/question_fields.h"
#include "maintenance/table_structure.h"
#include "runtime/files.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"
#include "support/upgrade_fixture.h"

namespace zor {
namespace {

using runtime::Value;
using test::insertRow;

Value text(const std::string& s) { return Value(s); }

using test::one;

// The name is compared exactly, case included. A table that is not there gives an empty structure
// and so the answer false.
bool hasColumn(runtime::Session& db, const std::string& table, const std::string& column) {
    for (const auto& f : runtime::readStructure(db.conn(), "main", table))
        if (f.name == column) return true;
    return false;
}

// The set name brings its own slash: with the set "livedata/" the folder is the root followed by
// "livedata/backup/".
std::string backupFolder(const test::OldDataSet& ds) { return ds.root + ds.paths.set + "backup/"; }

// The rows of the table file `path`, one column, in rowid order.
std::vector<std::string> fileColumn(const std::string& path, const std::string& table, const std::string& column) {
    // Reads over a connection of its own, apart from the session of the data set. Table and column
    // are pasted into the SQL, so pass plain literal names. Values come back as text, a qorder of
    // 1 as "1".
    std::vector<std::string> out;
    runtime::Connection c = runtime::Connection::open(path, false);
    runtime::Statement st(c, "SELECT " + column + " FROM " + table + " ORDER BY rowid");
    while (st.step()) out.push_back(st.columnText(0));
    return out;
}

// One library question and the code expected for it. The name is also stored as the questionid and
// is used to find the row again, so it must be unique among the cases.
struct CodeCase {
    const char* name;
    const char* heading;
    double ftype;
    bool incnotes;
    const char* before;  // mergefield before
    const char* after;   // mergefield after
};

TEST(QuestionMergeCodes, EachQuestionTypeGetsItsCode) {
    // The first 46 characters end exactly after "to the", so the cut falls between two words and
    // leaves no trailing hyphen.
    const std::string longHeading = "What was the main reason for your visit to the clinic today";  // 59
    // Blanks turn into hyphens and punctuation drops out: "A - B" becomes A---B, and the run of
    // three shrinks to two. Type 7 with notes and type 9 do not take the heading; they keep the
    // code they had, cleaned the same way, so <<OWN_CODE>> loses its underscore.
    const CodeCase cases[] = {
        {"punctuation removed", "Pain (at rest)?", 1, false, "", "<<PAIN-AT-REST>>"},
        {"notes in lower case", "notes", 2, false, "", ""},
        {"notes in mixed case", "NoTes", 3, false, "", ""},
        {"three hyphens become two", "A - B", 4, false, "", "<<A--B>>"},
        {"blanks trimmed first", "  side  ", 5, false, "", "<<SIDE>>"},
        {"options", "Which arm", 6, false, "", "<<WHICH-ARM>>"},
        {"notes question without notes", "Comment", 7, false, "", "<<COMMENT>>"},
        {"notes question with notes keeps its own", "Comment", 7, true, "<<OWN_CODE>>", "<<OWNCODE>>"},
        {"type 8 gets none", "Drawing", 8, false, "", ""},
        {"type 9 keeps its cleaned code", "Picture", 9, false, "<<PIC.1>>", "<<PIC1>>"},
        {"scale", "Pain score", 10, false, "", "<<PAIN-SCORE>>"},
        {"pound sign and all the others", "Cost \xC2\xA3\\/?,.;:@!\"$%^&*()_=+~#' paid", 1, false, "",
         "<<COST-PAID>>"},
        {"heading cut to 46 before the hyphens", longHeading.c_str(), 1, false, "",
         "<<WHAT-WAS-THE-MAIN-REASON-FOR-YOUR-VISIT-TO-THE>>"},
    };
    runtime::FakeClock clock(test::fixtureStartTime());
    test::OldDataSet ds(clock, "4.0.54");
    UpgradeRun run;
    // The column the step ensures first; its conversion is due when it is new.
    ASSERT_NE(sqlmodifytable(ds.cx, run, "zorfield", "mergefield", 50, "C"), -1);
    // The rows go in after the column was ensured above, because they fill mergefield themselves.
    for (const CodeCase& c : cases)
        insertRow(ds.session, "zorfield", {{"questionid", text(c.name)}, {"fheading", text(c.heading)},
                                           {"ftype", Value(c.ftype)}, {"incnotes", Value(c.incnotes)},
                                           {"mergefield", text(c.before)}});
    // One call converts the whole library, so the cases share a table and must not disturb each
    // other.
    makequestionmergecodes(ds.cx);
    for (const CodeCase& c : cases) {
        runtime::Statement st(ds.session.conn(), "SELECT mergefield FROM zorfield WHERE questionid = ?1");
        st.bind(1, text(c.name));
        ASSERT_TRUE(st.step()) << c.name;
        EXPECT_EQ(st.columnText(0), c.after) << c.name;
    }
    // 46 characters of heading and two pairs of angle brackets make 50, exactly the width given to
    // the mergefield column above. A longer cut would no longer fit.
    EXPECT_EQ(questionMergeCode(longHeading).size(), 50u);
}

TEST(QuestionMergeCodes, NoMergeFieldColumnIsNothingToDo) {
    runtime::FakeClock clock(test::fixtureStartTime());
    test::OldDataSet ds(clock, "4.0.54");
    // The column is dropped only when the fixture has it, since dropping a missing column is an
    // SQL error.
    if (hasColumn(ds.session, "zorfield", "mergefield")) ds.session.execute("ALTER TABLE zorfield DROP COLUMN mergefield");
    insertRow(ds.session, "zorfield", {{"questionid", text("Q1")}, {"fheading", text("Pain")}});
    // The whole database is dumped and compared, so a change to some other table would show up as
    // well as one to the library.
    const std::string before = test::databaseDump(ds.session);
    makequestionmergecodes(ds.cx);
    EXPECT_EQ(test::databaseDump(ds.session), before);
}

// A data set below 4.0.59 with a small library and one form.
struct Forms {
    // Must stay declared before ds: members are built in this order, and ds is given the clock in
    // its constructor.
    runtime::FakeClock clock{test::fixtureStartTime()};
    test::OldDataSet ds;
    UpgradeRun run;
    // The folder name is a parameter because the demonstration data set takes a different path
    // through the migration: it gets no backup.
    explicit Forms(const std::string& set = "livedata/") : ds(clock, "4.0.55", std::nullopt, set) {
        auto& db = ds.session;
        insertRow(db, "zorform1", {{"formid", text("F1")}, {"heading", text("Intake")}});
        insertRow(db, "zorfield", {{"questionid", text("Q1")}, {"fheading", text("How much pain?")},
                                   {"ftype", Value(2.0)}, {"len", Value(5.0)}, {"dec", Value(1.0)},
                                   {"minvalue", Value(1.5)}, {"maxvalue", Value(9.25)},
                                   {"subhead1", text("Left")}, {"incnotes", Value(true)},
                                   {"fixedvalue", Value::memo("fixed\r\ntext")}});
        // A later library row of the same question: the first one counts.
        insertRow(db, "zorfield", {{"questionid", text("Q1")}, {"fheading", text("Duplicate")}, {"ftype", Value(1.0)}});
        insertRow(db, "zorfield", {{"questionid", text("Q2")}, {"fheading", text("Which side")}, {"ftype", Value(6.0)}});
        // The five lines differ in what the migration should find: a library question, a question
        // the library lacks, a heading, a question with options and a line with no question. Their
        // qorder is the key by which line() fetches them.
        insertRow(db, "zorform2", {{"formid", text("F1")}, {"questionid", text("Q1")}, {"qorder", Value(1.0)},
                                   {"type", text("Question")}});
        insertRow(db, "zorform2", {{"formid", text("F1")}, {"questionid", text("Q9")}, {"qorder", Value(2.0)},
                                   {"type", text("Question")}});
        insertRow(db, "zorform2", {{"formid", text("F1")}, {"questionid", text("Q2")}, {"qorder", Value(3.0)},
                                   {"type", text("Heading")}});
        insertRow(db, "zorform2", {{"formid", text("F1")}, {"questionid", text("Q2")}, {"qorder", Value(4.0)},
                                   {"type", text("Question (options)")}});
        insertRow(db, "zorform2", {{"formid", text("F1")}, {"questionid", text("")}, {"qorder", Value(5.0)},
                                   {"type", text("Question")}});
    }
    // Gives the column as text whatever its type, so a true logical reads "1" and an empty number
    // "0". The column name goes into the SQL as it stands.
    std::string line(int qorder, const std::string& column) {
        return one(ds.session, "SELECT " + column + " FROM zorform2 WHERE qorder = " + std::to_string(qorder));
    }
};

TEST(UpdateZorform2, QuestionLinesTakeTheirQuestionsProperties) {
    Forms f;
    // Checked first so that the rest cannot pass on a data set that had nothing to migrate.
    ASSERT_TRUE(zorform2NeedsMigration(f.ds.cx));
    EXPECT_TRUE(updatezorform2(f.ds.cx, f.run));
    // One update is counted per added column, which is why the figure equals the size of the
    // column list below.
    EXPECT_EQ(f.run.xupdatesmade, 60);
    const std::vector<ColumnCall>& columns = questionPropertyColumns();
    ASSERT_EQ(columns.size(), 60u);
    for (const ColumnCall& c : columns) EXPECT_TRUE(hasColumn(f.ds.session, "zorform2", c.field)) << c.field;
    // The first library row of Q1, heading from fheading.
    EXPECT_EQ(f.line(1, "heading"), "How much pain?");
    // Numbers are compared as text in their shortest form, so the library's 2.0 reads "2" while
    // 9.25 keeps its decimals.
    EXPECT_EQ(f.line(1, "ftype"), "2");
    EXPECT_EQ(f.line(1, "len"), "5");
    EXPECT_EQ(f.line(1, "dec"), "1");
    EXPECT_EQ(f.line(1, "minvalue"), "1.5");
    EXPECT_EQ(f.line(1, "maxvalue"), "9.25");
    EXPECT_EQ(f.line(1, "subhead1"), "Left");
    EXPECT_EQ(f.line(1, "incnotes"), "1");
    EXPECT_EQ(f.line(1, "fixedvalue"), "fixed\r\ntext");
    // A question missing from the library, a line that is no question and a
    // line without a question keep the new columns empty.
    for (int q : {2, 3, 5}) {
        // Names the line in a failure message, as the three share the same two checks.
        SCOPED_TRACE(q);
        EXPECT_EQ(f.line(q, "heading"), "");
        EXPECT_EQ(f.line(q, "ftype"), "0");
    }
    EXPECT_EQ(f.line(4, "heading"), "Which side");
    EXPECT_EQ(f.line(4, "ftype"), "6");
    // Done once: a second call changes nothing.
    const std::string after = test::databaseDump(f.ds.session);
    // A fresh run is needed because f.run already carries its count of 60; here 0 shows that no
    // column was added.
    UpgradeRun again;
    EXPECT_TRUE(updatezorform2(f.ds.cx, again));
    EXPECT_EQ(again.xupdatesmade, 0);
    EXPECT_EQ(test::databaseDump(f.ds.session), after);
}

TEST(UpdateZorform2, TheBackupHoldsTheThreeTablesAsTheyWere) {
    Forms f;
    const std::string folder = backupFolder(f.ds);
    // An earlier copy is replaced without a word.
    ASSERT_TRUE(runtime::makeFolders(folder));
    { runtime::Connection c = runtime::Connection::open(folder + "zorform2.dbf", true); c.exec("CREATE TABLE old (x)"); }
    // The stale file was made in a block of its own, so its connection is closed before the backup
    // replaces the file.
    ASSERT_TRUE(updatezorform2(f.ds.cx, f.run));
    EXPECT_TRUE(f.ds.ui.boxes.empty());
    EXPECT_EQ(fileColumn(folder + "zorform1.dbf", "zorform1", "formid"), std::vector<std::string>{"F1"});
    // The duplicate Q1 is copied too: the backup is a full copy, although the migration takes the
    // first row alone.
    EXPECT_EQ(fileColumn(folder + "zorfield.dbf", "zorfield", "questionid"),
              (std::vector<std::string>{"Q1", "Q1", "Q2"}));
    EXPECT_EQ(fileColumn(folder + "zorform2.dbf", "zorform2", "qorder"),
              (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    // The copy is of the lines before the migration.
    runtime::Connection c = runtime::Connection::open(folder + "zorform2.dbf", false);
    // The table "old" existed in the stale file alone. Its absence shows that the file was
    // replaced and not added to.
    EXPECT_TRUE(runtime::readStructure(c, "main", "old").empty());
    // The migration adds ftype to zorform2, so a copy without that column must have been taken
    // before the first column was added.
    bool hasFtype = false;
    for (const auto& fd : runtime::readStructure(c, "main", "zorform2")) hasFtype |= fd.name == "ftype";
    EXPECT_FALSE(hasFtype);
    // No working folder may be left beside the finished copies.
    EXPECT_FALSE(runtime::folderExists(folder + ".zor-writing"));
}

TEST(UpdateZorform2, TheDemonstrationDataSetIsMigratedWithoutABackup) {
    // The lines are still migrated in this set; the backup is the one step left out.
    Forms f("demodata/");
    EXPECT_TRUE(updatezorform2(f.ds.cx, f.run));
    EXPECT_EQ(f.line(1, "heading"), "How much pain?");
    for (const char* t : {"zorform1", "zorform2", "zorfield"})
        EXPECT_FALSE(runtime::fileExists(backupFolder(f.ds) + t + ".dbf")) << t;
}

TEST(UpdateZorform2, LinesThatHaveTheirPropertiesAreLeftAlone) {
    runtime::FakeClock clock(test::fixtureStartTime());
    test::TempDataSet ds(clock);
    // The library heading differs from the line's own on purpose: if the migration ran after all,
    // "Own heading" would be overwritten and the dumps would differ.
    insertRow(ds.session, "zorfield", {{"questionid", text("Q1")}, {"fheading", text("Library")}});
    insertRow(ds.session, "zorform2", {{"questionid", text("Q1")}, {"type", text("Question")},
                                       {"heading", text("Own heading")}});
    const std::string before = test::databaseDump(ds.session);
    UpgradeRun run;
    EXPECT_FALSE(zorform2NeedsMigration(ds.cx));
    // Nothing to do counts as success, so a caller cannot tell it from a finished migration by the
    // answer; the count of 0 shows the difference.
    EXPECT_TRUE(updatezorform2(ds.cx, run));
    EXPECT_EQ(run.xupdatesmade, 0);
    EXPECT_EQ(test::databaseDump(ds.session), before);
    EXPECT_FALSE(runtime::fileExists(ds.root + "livedata/backup/zorform2.dbf"));
}

TEST(UpdateZorform2, AFailedColumnAnswersFalse) {
    Forms f;
    f.ds.session.use("zorform2", "held");  // another work area of the table refuses the change
    EXPECT_FALSE(updatezorform2(f.ds.cx, f.run));
    // The run carries the failure as -1, besides the answer false.
    EXPECT_EQ(f.run.xupdated, -1);
    // Exactly one box: the migration stops at the first column that fails and does not go on to
    // report the others of the 60.
    ASSERT_EQ(f.ds.ui.boxes.size(), 1u);
    EXPECT_EQ(f.ds.ui.boxes[0].text, modifyFailureMessage("zorform2"));
}

}  // namespace
}  // namespace zor
