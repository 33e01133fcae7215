// The upgrade steps 4.0.67 to 4.0.69 on real data sets made at older
// versions: the rows made at every run, the activity backup, the
// conversions tied to their columns, the tax codes as numbers, the report
// categories and the untested call of `log`.
#include "maintenance/upgrade_v67.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "maintenance/table_structure.h"
#include "maintenance/upgrade_driver.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "schema/clinic.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"
#include "support/upgrade_fixture.h"

namespace zor {
namespace {

using runtime::Value;

// Both the program's version and the version a data set must hold after a run that succeeds. It is
// the number of the last step added, so a set stored as 4.0.65 has all three steps ahead of it.
constexpr const char* kProgram = "4.0.69";

// A data set made at `version` (stored as that version), upgraded by a
// program at kProgram through the steps 4.0.67 to 4.0.69.
struct Old {
    // Declared before `ds`, which is built with a reference to it: members are made in the order
    // they are declared.
    runtime::FakeClock clock{test::fixtureStartTime()};
    test::OldDataSet ds;
    // Filled in by `tableupdates` through the pointer passed in `upgrade`; tests read
    // `xupdatesmade` from it to learn whether a run changed any structure.
    UpgradeRun final;
    explicit Old(const std::string& version, const std::string& set = "livedata/")
        : ds(clock, version, test::StoredVersion{version, true}, set) {
        // Set after the data set is built, so that the set stays stored as the older version while
        // the program counts as the newer one. That gap is what gives the steps work.
        ds.cx.g.version = kProgram;
    }
    // May be called again on the same data set, since the list of steps is built afresh each time.
    // The result of the run is returned unchecked because some tests expect it to fail.
    bool upgrade(V67Services services = {}) {
        UpgradeSteps steps;
        EXPECT_TRUE(addV67Steps(steps, std::move(services)).ok());
        return tableupdates(ds.cx, true, steps, {}, &final);
    }
    runtime::Session& db() { return ds.session; }
    void insert(const std::string& table, const test::Row& row) { test::insertRow(ds.session, table, row); }
    void sql(const std::string& s) { ds.session.execute(s); }
    // First column of the first row, as text. A query without rows gives "<no row>", so a missing
    // row can't be taken for an empty value.
    std::string one(const std::string& s) {
        runtime::Statement st(ds.session.conn(), s);
        return st.step() ? st.columnText(0) : std::string("<no row>");
    }
    // First column of all rows, in the order the query gives them. Tests that tell the rows apart
    // by position add ORDER BY rowid to their query.
    std::vector<std::string> column(const std::string& s) {
        std::vector<std::string> out;
        runtime::Statement st(ds.session.conn(), s);
        while (st.step()) out.push_back(st.columnText(0));
        return out;
    }
    std::string decl(const std::string& table, const std::string& field) {
        for (const auto& f : runtime::readStructure(ds.session.conn(), "main", table))
            if (f.name == field) return runtime::declTypeOf(f);
        return "<none>";
    }
    std::string stored() { return one("SELECT updversion FROM main.zorcfg"); }
    // For the default set this is livedata/backup/activity.dbf under the root of the data set.
    std::string backupFile(const std::string& table) { return ds.root + ds.paths.set + "backup/" + table + ".dbf"; }
};

using Strings = std::vector<std::string>;

// The rows of the one table `table` in the table file at `path`.
Strings rowsInFile(const std::string& path, const std::string& table, const std::string& column) {
    // The file is opened on a connection of its own, apart from the session under test, so the
    // rows come from the file itself.
    runtime::Connection c = runtime::Connection::open(path, false);
    Strings out;
    // The table name is quoted but `column` goes into the statement as it stands, so it may be an
    // expression too. Ordering by rowid lets the result be compared with a list in order of
    // insertion.
    runtime::Statement st(c, "SELECT " + column + " FROM main." + runtime::quoteIdent(table) + " ORDER BY rowid");
    while (st.step()) out.push_back(st.columnText(0));
    return out;
}

Strings columnsInFile(const std::string& path, const std::string& table) {
    runtime::Connection c = runtime::Connection::open(path, false);
    Strings out;
    for (const auto& f : runtime::readStructure(c, "main", table)) out.push_back(f.name);
    return out;
}

// An exact match, capitals included.
bool holds(const Strings& list, const std::string& s) { return std::find(list.begin(), list.end(), s) != list.end(); }

// --- rows made at every run of 4.0.67 ------------------------------------

TEST(UpgradeV67, TheStockBatchListIsAddedOnceWhenNoListIsNamedSo) {
    // An existing name counts as the list when it begins with "stockbatch" in whatever case:
    // "STOCKBATCH" and "StockBatches" both keep the step from adding its row.
    const struct {
        const char* name;
        Strings before;  // table_name of the rows there
        bool added;
    } cases[] = {
        {"no such list", {"howpaid", "rfna"}, true},
        {"stockbatch in capitals", {"howpaid", "STOCKBATCH"}, false},
        {"a name that begins with stockbatch", {"StockBatches"}, false},
        {"an empty table", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Old o("4.0.65");
        for (const std::string& n : c.before) o.insert("lookups", {{"table_name", Value(n)}});
        ASSERT_TRUE(o.upgrade());
        const std::string rows = o.one("SELECT count(*) FROM main.lookups");
        // Two rows before and one added make "3"; with "STOCKBATCH" there already the count stays
        // "2". Compared as text because `one` returns text.
        EXPECT_EQ(rows, std::to_string(c.before.size() + (c.added ? 1 : 0)));
        // The checks below read the newest row, which in these cases is one the test put in
        // itself.
        if (!c.added) continue;
        // The highest rowid belongs to the row added last, which is the step's own.
        const std::string last = "FROM main.lookups ORDER BY rowid DESC LIMIT 1";
        // One NULL among the joined fields would make the whole result NULL. The two bars side by
        // side therefore show that tag_name is an empty string and not NULL.
        EXPECT_EQ(o.one("SELECT type || '|' || table_name || '|' || table_desc || '|' || tag_name || '|' || listprog " +
                        last),
                  "ACCOUNTS|stockbatch|Stock Batches||lustockbatch");
        EXPECT_EQ(o.one("SELECT tablenote " + last), kStockBatchNote);
        EXPECT_EQ(o.one("SELECT tableorder " + last), o.one("SELECT rowid " + last)) << "its own record number";
        // Every log-in of the demonstration data set runs the step again.
        o.ds.cx.g.developer = true;
        // The first run has stored 4.0.69 by now, so it is the developer flag that brings the step
        // back. It must find the row it added before and leave it alone.
        ASSERT_TRUE(o.upgrade());
        EXPECT_EQ(o.one("SELECT count(*) FROM main.lookups WHERE table_name = 'stockbatch'"), "1");
    }
}

TEST(UpgradeV67, TheReceiptPrinterStyleIsAddedWhenNoStyleBeginsWithReceipt) {
    // Here the test is on the beginning of the name: "Receipt 80mm" is enough to keep "Receipt
    // Printer" out, while "Day View" is not.
    const struct {
        const char* name;
        Strings before;
        bool added;
    } cases[] = {
        {"no styles", {}, true},
        {"other styles", {"Day View", "Week View"}, true},
        {"the style itself", {"Day View", "Receipt Printer"}, false},
        {"another receipt style", {"Receipt 80mm"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Old o("4.0.65");
        for (const std::string& n : c.before) o.insert("diaryprt", {{"printstyle", Value(n)}});
        ASSERT_TRUE(o.upgrade());
        Strings after;
        // The rows there before must keep 0 columns and an empty portland, so "Day View" is
        // expected as "Day View|0|". The row the step adds follows them as "Receipt Printer|1|T".
        for (const std::string& n : c.before) after.push_back(n + "|0|");
        if (c.added) after.push_back("Receipt Printer|1|T");
        EXPECT_EQ(o.column("SELECT printstyle || '|' || \"columns\" || '|' || portland FROM main.diaryprt ORDER BY rowid"),
                  after);
        o.ds.cx.g.developer = true;
        ASSERT_TRUE(o.upgrade());
        // Counting is enough here, as the contents were compared after the first run.
        EXPECT_EQ(o.column("SELECT printstyle FROM main.diaryprt").size(), after.size()) << "nothing more at a re-run";
    }
}

TEST(UpgradeV67, ListTablesThatAreNotThereHaveNothingToConvert) {
    Old o("4.0.65");
    // These are the two tables that 4.0.67 adds rows to. Without them the run must still succeed,
    // show no box and store the new version.
    o.sql("DROP TABLE lookups");
    o.sql("DROP TABLE diaryprt");
    EXPECT_TRUE(o.upgrade());
    EXPECT_TRUE(o.ds.ui.boxes.empty());
    EXPECT_EQ(o.stored(), kProgram);
}

// --- the activity backup ---------------------------------------------------

TEST(UpgradeV67, TheActivityTablesAreBackedUpBeforeTheirColumnsChange) {
    Old o("4.0.65");
    // 49 characters and an "x" fill the CHAR(50) field to its end, so the loss of even one
    // character in the widening would show.
    const std::string fifty = "Call back about the invoice of March and the new " + std::string("x");
    ASSERT_EQ(fifty.size(), 50u);
    // Makes sure that the old data set really has the narrow column; otherwise the check for
    // CHAR(70) below would prove nothing.
    ASSERT_EQ(o.decl("activity", "subject"), "CHAR(50)");
    o.insert("activity", {{"actindex", Value("ACT1")}, {"subject", Value(fifty)}});
    o.insert("activity", {{"actindex", Value("ACT2")}});
    o.insert("aarchive", {{"actindex", Value("OLD1")}});
    // An earlier backup is replaced without a question.
    std::filesystem::create_directories(o.ds.root + "livedata/backup");
    {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the upgrade starts. Its text is no database: had it been left in place, reading
        // rows from it below would fail.
        std::ofstream(o.backupFile("activity")) << "an earlier copy";
    }
    ASSERT_TRUE(o.upgrade());
    EXPECT_TRUE(o.ds.ui.boxes.empty());
    // Despite its .dbf ending the backup is an SQLite file that holds the table under its own
    // name.
    EXPECT_EQ(rowsInFile(o.backupFile("activity"), "activity", "actindex"), (Strings{"ACT1", "ACT2"}));
    EXPECT_EQ(rowsInFile(o.backupFile("aarchive"), "aarchive", "actindex"), (Strings{"OLD1"}));
    // Copied as they were before the step.
    EXPECT_FALSE(holds(columnsInFile(o.backupFile("activity"), "activity"), "treatid"));
    // One new column is looked for in each file. Finding either would mean that the copy was made
    // after the structure had changed.
    EXPECT_FALSE(holds(columnsInFile(o.backupFile("aarchive"), "aarchive"), "acategory"));
    // Subjects widened with their text whole.
    EXPECT_EQ(o.decl("activity", "subject"), "CHAR(70)");
    EXPECT_EQ(o.one("SELECT subject FROM main.activity WHERE actindex = 'ACT1'"), fifty);
    for (const char* t : {"activity", "aarchive"}) {
        EXPECT_EQ(o.decl(t, "treatid"), "CHAR(22)") << t;
        EXPECT_EQ(o.decl(t, "acategory"), "CHAR(30)") << t;
    }
    Strings progress;
    // A search with `rfind` from position 0 can match at the start alone, so this keeps the events
    // that begin with "progress" and drops the rest.
    for (const std::string& e : o.ds.ui.events)
        if (e.rfind("progress", 0) == 0) progress.push_back(e);
    // One bar serves both tables: it opens once, climbs from 0 to 100 and closes once.
    EXPECT_EQ(progress, (Strings{"progressOpen 1", std::string("progressCaption 1: ") + kActivityBackupCaption,
                                 "progressBar 1: 0 0%", "progressBar 1: 20 20%", "progressBar 1: 40 40%",
                                 "progressBar 1: 50 50%", "progressBar 1: 70 70%", "progressBar 1: 90 90%",
                                 "progressBar 1: 100 100%", "progressClose"}));
    EXPECT_FALSE(std::filesystem::exists(o.ds.root + "livedata/backup/.zor-new")) << "no scratch copy left";
}

TEST(UpgradeV67, AnArchiveWithBothColumnsMeansNoBackupAndActivityUntouched) {
    Old o("4.0.65");
    // The archive gets by hand what the step would have given it. SQLite accepts a NOT NULL column
    // in ADD COLUMN when it has a default that is not NULL, hence the empty string.
    o.sql("ALTER TABLE aarchive ADD COLUMN treatid CHAR(22) NOT NULL DEFAULT ''");
    o.sql("ALTER TABLE aarchive ADD COLUMN acategory CHAR(30) NOT NULL DEFAULT ''");
    ASSERT_TRUE(o.upgrade());
    EXPECT_FALSE(std::filesystem::exists(o.backupFile("activity")));
    EXPECT_FALSE(std::filesystem::exists(o.backupFile("aarchive")));
    // The archive alone decides: activity lacks both columns, and still it is neither copied nor
    // changed.
    EXPECT_EQ(o.decl("activity", "treatid"), "<none>");
    EXPECT_EQ(o.decl("activity", "acategory"), "<none>");
    for (const std::string& e : o.ds.ui.events) EXPECT_NE(e.rfind("progressOpen", 0), 0u) << e;
}

TEST(UpgradeV67, WithoutAnArchiveTheActivityTableIsBackedUpAndGetsItsColumns) {
    Old o("4.0.65");
    // A missing archive does not count as one that has its columns, so the step goes ahead with
    // activity alone.
    o.sql("DROP TABLE aarchive");
    o.insert("activity", {{"actindex", Value("ACT1")}});
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(rowsInFile(o.backupFile("activity"), "activity", "actindex"), (Strings{"ACT1"}));
    // There was no archive to copy when the backup was made, so no file may appear for it.
    EXPECT_FALSE(std::filesystem::exists(o.backupFile("aarchive")));
    EXPECT_EQ(o.decl("activity", "treatid"), "CHAR(22)");
    EXPECT_EQ(o.decl("activity", "acategory"), "CHAR(30)");
    // The run's final write makes the archive in its catalogued form.
    EXPECT_EQ(o.decl("aarchive", "acategory"), "CHAR(30)");
}

TEST(UpgradeV67, ABackupThatFailsStopsTheStepBeforeAnythingChanges) {
    Old o("4.0.65");
    o.insert("activity", {{"actindex", Value("ACT1")}});
    // Declared before the trap, whose handler holds a reference to it, so that it outlives the
    // handler.
    std::vector<runtime::ErrorEvent> told;
    runtime::TrapScope trap(o.db(), [&](const runtime::ErrorEvent& ev) {
        told.push_back(ev);
        return runtime::TrapAction::Resume;
    });
    V67Services services;
    // Takes the place of the real copying and writes no file. The failure is for activity alone;
    // another table would be reported as copied.
    services.backupTable = [](Context&, std::string_view table, const std::string&) {
        return table == "activity" ? Status::failure("disk full", runtime::err::kDiskFull) : Status::success();
    };
    EXPECT_FALSE(o.upgrade(services));
    // The failure is raised once, and with the number given in the Status, so a handler can tell a
    // full disk from other errors.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].number, runtime::err::kDiskFull);
    // The old version stays stored, so the data set still counts as one that needs the step.
    EXPECT_EQ(o.stored(), "4.0.65");
    EXPECT_EQ(o.decl("activity", "treatid"), "<none>");
    EXPECT_EQ(o.decl("zorform2", "hfontbold"), "<none>") << "nothing of the step";
    // The bar must be closed on the way out of a failure as well.
    EXPECT_FALSE(o.ds.ui.progress.open);
}

// --- conversions tied to their columns ----------------------------------

TEST(UpgradeV67, ConversionsRunInTheRunThatMakesTheirColumn) {
    Old o("4.0.65");
    o.sql("INSERT INTO diarweek DEFAULT VALUES");
    o.insert("favourites", {{"name", Value("CLIENTLIST")}});
    o.insert("uprofile", {{"user_name", Value("Ann")}});
    o.insert("uprofile", {{"user_name", Value("Bob")}});
    // Two different days, so that a conversion which took the wrong one of the two source columns
    // would be noticed.
    const runtime::Date invoiced = runtime::Date::fromYmd(2026, 3, 2), paid = runtime::Date::fromYmd(2026, 3, 9);
    o.insert("expense", {{"date", Value(invoiced)}, {"datepaid", Value(paid)}});
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(o.column("SELECT webshow FROM main.diarweek"), (Strings{"1"}));
    EXPECT_EQ(o.column("SELECT style FROM main.favourites"), (Strings{"LIST"}));
    // The three flags are joined for each user, so "111" means all of them are set. Both rows give
    // the same text, and their order does not matter.
    EXPECT_EQ(o.column("SELECT aptnotify1 || aptnotify2 || aptnotify3 FROM main.uprofile"), (Strings{"111", "111"}));
    // Two empty dates would also be equal, so the last condition demands that a date was really
    // written. SQLite gives 1 when all three hold.
    EXPECT_EQ(o.one("SELECT invdate = \"date\" AND bankdate = datepaid AND invdate <> '' FROM main.expense"), "1");

    // Rows changed or added later are not touched by a run that makes no column.
    o.sql("UPDATE diarweek SET webshow = 0");
    o.sql("UPDATE favourites SET style = 'GRID'");
    // Each value is now the opposite of what the conversion writes, or at least different from it,
    // so a second conversion would overwrite it and be seen.
    o.sql("UPDATE uprofile SET aptnotify2 = 0");
    o.insert("expense", {{"date", Value(invoiced)}, {"datepaid", Value(paid)}});
    o.ds.cx.g.developer = true;  // every step again
    ASSERT_TRUE(o.upgrade());
    // No structure changed in this run. The conversions hang on their columns being made, so none
    // of them may have run, though the steps did.
    EXPECT_EQ(o.final.xupdatesmade, 0);
    EXPECT_EQ(o.column("SELECT webshow FROM main.diarweek"), (Strings{"0"}));
    EXPECT_EQ(o.column("SELECT style FROM main.favourites"), (Strings{"GRID"}));
    EXPECT_EQ(o.column("SELECT aptnotify2 FROM main.uprofile"), (Strings{"0", "0"}));
    // The first row keeps its date from the first run. The second was added once invdate existed
    // and has no date there; had the conversion run again, both would give "1".
    EXPECT_EQ(o.column("SELECT invdate = \"date\" FROM main.expense ORDER BY rowid"), (Strings{"1", "0"}));
}

TEST(UpgradeV67, ContactNotesBecomeMemosTrimmedOfBlanks) {
    Old o("4.0.68");
    ASSERT_EQ(o.decl("contacts", "notes"), "CHAR(60)");
    // 10 characters and 50 blanks fill the CHAR(60) field, as a value padded to the full width
    // would.
    const std::string padded = "Short note" + std::string(50, ' ');
    o.insert("contacts", {{"notes", Value(padded)}, {"warning", Value::memo("  keep  ")}});
    // Has blanks in front too, so trimming at the end alone would not pass.
    o.insert("contacts", {{"notes", Value("  both ends  ")}});
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(o.decl("contacts", "notes"), "MEMOTEXT");
    EXPECT_EQ(o.column("SELECT notes FROM main.contacts ORDER BY rowid"), (Strings{"Short note", "both ends"}));
    // `warning` was a memo already: no change, no trim.
    EXPECT_EQ(o.one("SELECT warning FROM main.contacts ORDER BY rowid LIMIT 1"), "  keep  ");
}

TEST(UpgradeV67, TaxCodesBecomeNumbersOrTheStepStopsWithABox) {
    // A blank in front is ignored and an empty code becomes 0: " 7" gives 7 and "" gives 0. "A12"
    // can't become a number, and then "1" must stay text as well.
    const struct {
        const char* name;
        Strings codes;
        bool ok;
        Strings after;
    } cases[] = {
        {"codes of digits", {"1", "12", " 7", ""}, true, {"1", "12", "7", "0"}},
        {"a code that is not a number", {"1", "A12"}, false, {"1", "A12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Old o("4.0.65");
        ASSERT_EQ(o.decl("taxcodes", "code"), "CHAR(3)");
        for (const std::string& code : c.codes) o.insert("taxcodes", {{"code", Value(code)}});
        EXPECT_EQ(o.upgrade(), c.ok);
        // Codes still held as text are shown as they are, others as whole numbers. A " 7" that was
        // not converted would keep its blank and fail, while a 12 stored as 12.0 still reads "12".
        EXPECT_EQ(o.column("SELECT CASE WHEN typeof(code) = 'text' THEN code ELSE printf('%d', code) END FROM "
                           "main.taxcodes ORDER BY rowid"),
                  c.after);
        if (c.ok) {
            EXPECT_EQ(o.decl("taxcodes", "code"), "NUMERIC(3,0)");
            EXPECT_TRUE(o.ds.ui.boxes.empty());
            continue;
        }
        // The whole step is undone and the user told which value stopped it.
        EXPECT_EQ(o.decl("taxcodes", "code"), "CHAR(3)");
        EXPECT_EQ(o.decl("zorform2", "hfontbold"), "<none>");
        EXPECT_EQ(o.stored(), "4.0.65");
        ASSERT_EQ(o.ds.ui.boxes.size(), 1u);
        // The box calls the new type N(3), where the structure says NUMERIC(3,0). "A12" was put in
        // second, hence record 2.
        EXPECT_EQ(o.ds.ui.boxes[0].text,
                  "The code column of the TAXCODES table cannot be changed to N(3): the value \"A12\" of record 2 "
                  "would be lost. No change has been made to the table.");
    }
}

// --- report categories ---------------------------------------------------

TEST(UpgradeV67, ReportCategoriesFollowTheLastRuleTheNameMatches) {
    // A later match replaces an earlier one: CLIENTCHARGES begins like CLIENTLIST but ends up
    // under accounts. A name that no rule matches gets an empty category.
    const struct {
        const char* name;
        const char* category;
    } cases[] = {
        {"CLIENTCHARGES", "Accounts Reports"},
        {"CLIENTLIST", "Client Reports"},
        {"THIRDPARTYINVOICE", "Third Party Reports"},
        {"MONTHLY SUMMARY", ""},
        {"DIARYAPPT", "Diary Reports"},
        {"COMMISSON", "Accounts Reports"},
        {"TREATSTATISTICS", "Statistics Reports"},
        {"clientlist", ""},  // the words are matched in capitals, as written
    };
    Old o("4.0.68");
    int order = 1;
    // `order` runs from 1 in the order of the cases, which gives CLIENTLIST the 2 that the tag
    // check below expects.
    for (const auto& c : cases)
        o.insert("favourites", {{"name", Value(c.name)}, {"order", Value(order++)}});
    ASSERT_TRUE(o.upgrade());
    const Strings got = o.column("SELECT category FROM main.favourites ORDER BY rowid");
    // Stops the test on a wrong number of rows, as the loop uses one index for both lists.
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], cases[i].category) << cases[i].name;
        // The function is asked directly too, so a difference between the rule and what the step
        // stored shows up here.
        EXPECT_EQ(favouriteCategory(cases[i].name), cases[i].category) << cases[i].name;
    }
    // The tag orders by category, then order as a ten-character number.
    const runtime::IndexDef* tag = schema::findTable("favourites")->index("category");
    // The pointer is used below, so a missing tag must end the test.
    ASSERT_NE(tag, nullptr);
    // The catalogue entry alone does not prove that the index was made; this looks for it in the
    // database itself.
    EXPECT_EQ(o.one("SELECT count(*) FROM main.sqlite_master WHERE type = 'index' AND name = '" +
                    runtime::indexName("favourites", "category") + "'"),
              "1");
    // "Client Reports" is 14 characters, filled with 16 blanks to 30; the 2 has 9 blanks before it
    // to make ten. With numbers set to the right, 2 sorts before 10 although they are compared as
    // text.
    EXPECT_EQ(o.one("SELECT " + tag->expression + " FROM main.favourites WHERE name = 'CLIENTLIST'"),
              "Client Reports" + std::string(16, ' ') + std::string(9, ' ') + "2");
    // A category set by hand stays at a later run.
    o.sql("UPDATE favourites SET category = 'Mine' WHERE name = 'CLIENTLIST'");
    o.ds.cx.g.developer = true;
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(o.one("SELECT category FROM main.favourites WHERE name = 'CLIENTLIST'"), "Mine");
}

// --- the untested call -----------------------------------------------------

TEST(UpgradeV67, AFailedLogHeaderDoesNotStopTheRunAndIsTriedAgain) {
    Old o("4.0.67");
    // Another work area holding `log` makes its change fail.
    o.db().use("log", "otherlog");
    // The run counts as a success even though the change to `log` fails; the box below is how the
    // user hears of it.
    ASSERT_TRUE(o.upgrade());
    ASSERT_EQ(o.ds.ui.boxes.size(), 1u);
    EXPECT_EQ(o.ds.ui.boxes[0].text, modifyFailureMessage("log"));
    EXPECT_EQ(o.decl("log", "logheader"), "<none>");
    EXPECT_EQ(o.decl("uprofile", "telmobile"), "CHAR(30)") << "4.0.69 ran";
    EXPECT_EQ(o.stored(), kProgram);
    o.db().close("otherlog");
    // Neither a developer flag nor an older stored version helps here: the set is already at
    // 4.0.69. The missing column is made all the same once the table is free.
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(o.decl("log", "logheader"), "CHAR(60)");
}

TEST(UpgradeV67, ANewDataSetNeedsNoChangeFromTheseSteps) {
    runtime::FakeClock clock(test::fixtureStartTime());
    test::TempDataSet ds(clock);
    ds.cx.g.version = kProgram;
    // The flag makes the steps run on a set that is already current, so the zero below comes from
    // steps that ran and found nothing to change.
    ds.cx.g.developer = true;
    UpgradeSteps steps;
    ASSERT_TRUE(addV67Steps(steps).ok());
    UpgradeRun final;
    ASSERT_TRUE(tableupdates(ds.cx, true, steps, {}, &final));
    EXPECT_EQ(final.xupdatesmade, 0);
    EXPECT_TRUE(ds.ui.boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(ds.root + "livedata/backup/activity.dbf")) << "no backup needed";
}

}  // namespace
}  // namespace zor
