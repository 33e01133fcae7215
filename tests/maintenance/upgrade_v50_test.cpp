// The upgrade steps 4.0.50 to 4.0.52 on real data sets made at older
// versions: the backup offer, the stock symbol tables, the dictionaries
// turned into symbol sets, the notes merge row by row, and the columns with
// their first values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "maintenance/table_structure.h"
#include "maintenance/upgrade_driver.h"
#include "maintenance/upgrade_pre50.h"
#include "maintenance/upgrade_v50.h"
#include "runtime/files.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "schema/clinic.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"
#include "support/table_rows.h"
#include "support/upgrade_fixture.h"

namespace zor {
namespace {

using runtime::Value;
using V = std::vector<std::string>;

// Later than the last step, 4.0.52: a completed upgrade stores the program's own version and not
// that of the last step run.
constexpr const char* kProgram = "4.0.69";

Value text(const char* s) { return Value(std::string(s)); }

using test::one;
using test::column;
using test::structureOf;

// Every question answered Yes or OK unless `yes` is false (then No).
void answerAll(test::ScriptedUi& ui, bool yes = true) {
    // The handler stays installed after this function returns, so it copies `yes`. The low four
    // bits of the flags hold the button set; masking with 15 drops the other bits before
    // comparing.
    ui.onBox = [yes](const test::ScriptedUi::Box& b) {
        const int buttons = b.flags & 15;
        if (buttons == ui::kYesNo || buttons == ui::kYesNoCancel) return yes ? ui::kYes : ui::kNo;
        return ui::kOk;
    };
}

// The earlier steps and these, as the registry holds them.
UpgradeSteps stepsThrough52() {
    UpgradeSteps steps;
    // The function returns a value, so gtest's ASSERT macros, which return from the function
    // without one, cannot be used here.
    EXPECT_TRUE(addPre50Steps(steps).ok());
    EXPECT_TRUE(addV50Steps(steps).ok());
    return steps;
}

// A data set made at `version` (stored as made), run by a program at kProgram.
struct Old {
    // Declared before `ds` because members are initialised in order of declaration and the data
    // set is built with this clock.
    runtime::FakeClock clock{test::fixtureStartTime()};
    test::OldDataSet ds;
    test::RecordingHost host;
    // The set folder matters to the results: "livedata/" gets the backup offer, while a
    // demonstration folder gets none and runs its steps again on each upgrade.
    explicit Old(const std::string& version, const std::string& set = "livedata/")
        : ds(clock, version, test::StoredVersion{version, true}, set) {
        // The context keeps a pointer to `host`, a member of this object, so an Old has to stay
        // where it was built.
        ds.cx.g.version = kProgram;
        ds.cx.host = &host;
        answerAll(ds.ui);
    }
    runtime::Session& db() { return ds.session; }
    void insert(const std::string& table, const test::Row& row) { test::insertRow(ds.session, table, row); }
    std::string stored() { return one(ds.session, "SELECT updversion FROM zorcfg"); }
    std::string update() { return ds.root + "update/"; }
    // Registers the steps afresh on each call, so a test can upgrade the same data set twice.
    // `final`, when given, receives the finished run with its count of changes.
    bool upgrade(UpgradeRun* final = nullptr) {
        const UpgradeSteps steps = stepsThrough52();
        return tableupdates(ds.cx, true, steps, {}, final);
    }
    // The host's forms opened by name, with their arguments as text.
    V forms() {
        V out;
        for (const auto& c : host.callsOf("openform")) {
            std::string line;
            // Joins the arguments with bars, so a form opened with the name summarydetails, the
            // word Convert and two zeros reads "summarydetails|Convert|0|0", and one without
            // arguments reads just "backup".
            for (const Value& v : c.args) line += (line.empty() ? "" : "|") + v.text();
            out.push_back(line);
        }
        return out;
    }
};

// A stock table file `<folder><name>.dbf` with the catalogue's columns of
// `name` and the rows given.
void makeStockTable(const std::string& folder, const std::string& name, const std::vector<test::Row>& rows) {
    // The file gets the catalogue's fields but no tags, so tags found in the data set later were
    // made by the upgrade. `name` must be in the catalogue, since the result of findTable is used
    // unchecked.
    runtime::makeFolders(folder);
    const std::string path = folder + name + ".dbf";
    runtime::Session scratch;
    scratch.createTableFile(path, schema::findTable(name)->fields);
    runtime::Connection c = runtime::Connection::open(path, false);
    // Each row may name different columns, so each builds its own INSERT. A row with setname and
    // settype lists both names and gets the marks "?1, ?2".
    for (const test::Row& row : rows) {
        std::string cols, marks;
        for (std::size_t i = 0; i < row.size(); ++i) {
            cols += (i ? ", " : "") + runtime::quoteIdent(row[i].first);
            marks += (i ? ", ?" : "?") + std::to_string(i + 1);
        }
        runtime::Statement st(c, "INSERT INTO " + runtime::quoteIdent(name) + " (" + cols + ") VALUES (" + marks + ")");
        // SQLite numbers its parameters from 1, hence the shift from the zero-based index.
        for (std::size_t i = 0; i < row.size(); ++i) st.bind(static_cast<int>(i) + 1, row[i].second);
        st.run();
    }
}

// Binary mode writes the bytes as given, without translating line ends.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// --- a new data set --------------------------------------------------------------

TEST(UpgradeV50, OverANewDataSetChangesNothing) {
    runtime::FakeClock clock(test::fixtureStartTime());
    test::TempDataSet ds(clock);
    test::RecordingHost host;
    ds.cx.host = &host;
    // The program's version equals the stored one, so by version alone no step would be due; the
    // developer flag set next is what makes them run.
    ds.cx.g.version = one(ds.session, "SELECT updversion FROM zorcfg");
    ds.cx.g.developer = true;  // every step runs again
    answerAll(ds.ui);
    // Each row here is bait for a step that does not notice it has been done: text in notes2 for
    // the merge, outer blanks in a form answer for the trim, and show10 for the move of the
    // favourites flags.
    test::insertRow(ds.session, "consultation", {{"notes1", text("Seen")}, {"notes2", text("Better")}});
    test::insertRow(ds.session, "forms", {{"text1", text("  kept  ")}});
    test::insertRow(ds.session, "favourites", {{"user_name", text("ANN")}, {"show10", Value(true)}});
    // The list row that step 4.0.50 gives an upgraded data set (a new data
    // set's `lookups` starts empty; a re-run there would add it once).
    test::insertRow(ds.session, "lookups", {{"table_name", text("lfield1")}});
    // With a list row and a symbolh table already there, neither a second list row nor the stock
    // file placed in the update folder may be brought in.
    test::insertRow(ds.session, "lookups", {{"table_name", text("symbolh")}, {"tableorder", Value(2)}});
    makeStockTable(ds.root + "update/", "symbolh", {{{"setname", text("Stock")}}});
    // Taken after the preparation, so a difference at the end can come only from the upgrade.
    const std::string before = test::databaseDump(ds.session);
    UpgradeSteps steps;
    ASSERT_TRUE(addV50Steps(steps).ok());
    UpgradeRun final;
    ASSERT_TRUE(tableupdates(ds.cx, true, steps, {}, &final));
    EXPECT_EQ(final.xupdatesmade, 0);
    EXPECT_EQ(test::databaseDump(ds.session), before);
    EXPECT_TRUE(ds.ui.boxes.empty());
    EXPECT_EQ(host.count("openform"), 0);
}

// --- the backup offer ------------------------------------------------------------

TEST(UpgradeV50, TheBackupOfferAndTheBackupForm) {
    // `asked` says whether the question appears and `backup` whether the form opens. They differ
    // when the user answers No, which does not stop the upgrade.
    struct Case {
        const char* name;
        const char* set;
        bool developer;
        bool xsupress;
        bool yes;
        bool asked;
        bool backup;
    };
    // xsupress does not silence this question; a developer log-in and the demonstration folder do.
    // "DemoData/" is in mixed case here and "demodata/" in other tests, so the folder is
    // recognised in either spelling.
    const Case cases[] = {
        {"live data, Yes", "livedata/", false, false, true, true, true},
        {"live data, No goes on", "livedata/", false, false, false, true, false},
        {"suppressed still asks", "livedata/", false, true, true, true, true},
        {"support log-in", "livedata/", true, false, true, false, false},
        {"demonstration data set", "DemoData/", false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Old o("4.0.49", c.set);
        o.ds.cx.g.developer = c.developer;
        // Replaces the Yes handler that the constructor of Old installed.
        answerAll(o.ds.ui, c.yes);
        const UpgradeSteps steps = stepsThrough52();
        ASSERT_TRUE(tableupdates(o.ds.cx, c.xsupress, steps));
        int asked = 0;
        // Counts only the boxes with the backup question, so other boxes shown by the upgrade do
        // not disturb the result.
        for (const auto& b : o.ds.ui.boxes) asked += b.text == backupQuestion();
        EXPECT_EQ(asked, c.asked ? 1 : 0);
        EXPECT_EQ(o.forms(), c.backup ? V{"backup"} : V{});
        // The upgrade reaches the program's version in each case, also after No.
        EXPECT_EQ(o.stored(), kProgram);
    }
}

// --- the stock symbol tables ---------------------------------------------------

std::vector<test::Row> stockSets() {
    return {{{"setname", text("Anatomy")}, {"settype", text("S")}, {"indexkey", text("STOCK00000000000000001")}},
            {{"setname", text("Phrases")}, {"settype", text("T")}, {"indexkey", text("STOCK00000000000000002")}}};
}
std::vector<test::Row> stockEntries() {
    // hindexkey is the key of the set called Phrases, so this entry belongs to the second set
    // above.
    return {{{"hindexkey", text("STOCK00000000000000002")},
             {"symboldesc", text("Review")},
             {"indexkey", text("STOCK00000000000000003")},
             {"text", Value::memo("Review in two weeks.")},
             {"textrtf", Value::memo("{\\rtf1 Review in two weeks.}")}}};
}

// The copy and the dictionary conversion meet in one table, so this checks that the converted set
// is added behind the stock rows without renumbering them.
TEST(UpgradeV50, TheStockSymbolTablesComeInWithTheirRowsAndTags) {
    Old o("4.0.49");
    makeStockTable(o.update(), "symbolh", stockSets());
    makeStockTable(o.update(), "symbold", stockEntries());
    // The list row makes the dictionary eligible for conversion and the item below gives it
    // content; together they produce the third set.
    o.insert("lookups", {{"table_name", text("trtitms")}});
    o.insert("trtitms", {{"trtitms", text("Massage")}});
    ASSERT_TRUE(o.upgrade());
    // The stock rows first, with their record numbers, then the new set.
    EXPECT_EQ(column(o.db(), "SELECT rowid || '|' || setname || '|' || settype || '|' || indexkey FROM symbolh "
                             "ORDER BY rowid"),
              (V{"1|Anatomy|S|STOCK00000000000000001", "2|Phrases|T|STOCK00000000000000002",
                 "3|Treatment Notes Dictionary|T|" + one(o.db(), "SELECT indexkey FROM symbolh WHERE rowid = 3")}));
    EXPECT_EQ(one(o.db(), "SELECT symboldesc || '|' || text || '|' || textrtf FROM symbold WHERE rowid = 1"),
              "Review|Review in two weeks.|{\\rtf1 Review in two weeks.}");
    EXPECT_EQ(structureOf(o.db(), "symbold", "textrtf"), "MEMOTEXT");
    // The stock files came without tags, so each index of the catalogue must have been made in the
    // data set as part of the copy.
    for (const auto& t : {"symbolh", "symbold"})
        for (const auto& tag : schema::findTable(t)->indexes)
            EXPECT_EQ(one(o.db(), "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = '" +
                                      runtime::indexName(t, tag.tag) + "'"),
                      "1")
                << t << " tag " << tag.tag;
    // The copies stay in the update folder.
    EXPECT_TRUE(runtime::fileExists(o.update() + "symbolh.dbf"));
}

TEST(UpgradeV50, TheStockFilesAreFoundWhateverTheirLetterCase) {
    Old o("4.0.49");
    const std::string folder = o.ds.root + "Update/";
    makeStockTable(folder, "symbolh", stockSets());
    makeStockTable(folder, "symbold", stockEntries());
    // makeStockTable writes lower-case names, so the files are renamed afterwards. On a file
    // system that tells case apart, a lookup by exact name would miss both the folder and the
    // files.
    std::filesystem::rename(folder + "symbolh.dbf", folder + "SymbolH.DBF");
    std::filesystem::rename(folder + "symbold.dbf", folder + "SYMBOLD.dbf");
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(column(o.db(), "SELECT setname FROM symbolh ORDER BY rowid"), (V{"Anatomy", "Phrases"}));
    EXPECT_EQ(one(o.db(), "SELECT count(*) FROM symbold"), "1");
}

// Two decisions are tested. Stock tables are copied only when the update folder has symbolh and
// the data set does not; the dictionaries are converted only when the data set ends up with both
// symbolh and symbold.
TEST(UpgradeV50, WhatTheUpdateFolderAndTheDataSetHoldDecidesTheCopy) {
    struct Case {
        const char* name;
        bool stockSymbolh;      // update/symbolh.dbf is a table file
        const char* symbold;    // update/symbold.dbf: "table", "garbage", "missing"
        bool dataSetSymbolh;    // the data set has symbolh already
        V sets;                 // symbolh's set names after the run
        bool converted;         // the dictionary became a set
    };
    // In the second case the data set's own symbolh also holds back the stock symbold, so there is
    // no conversion. In the last two, symbolh still comes in although symbold cannot, and the
    // upgrade succeeds without it.
    const Case cases[] = {
        {"both stock tables", true, "table", false, {"Anatomy", "Phrases", "Treatment Notes Dictionary"}, true},
        {"the data set has symbolh, no symbold: nothing copied", true, "table", true, {"Own set"}, false},
        {"no stock symbolh: nothing copied", false, "table", false, {}, false},
        {"stock symbold not a table file: passed over", true, "garbage", false, {"Anatomy", "Phrases"}, false},
        {"stock symbold missing: passed over", true, "missing", false, {"Anatomy", "Phrases"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Old o("4.0.49");
        // The folder is made in each case, so a missing table file is tested apart from a missing
        // folder.
        runtime::makeFolders(o.update());
        if (c.stockSymbolh) makeStockTable(o.update(), "symbolh", stockSets());
        if (std::string(c.symbold) == "table") makeStockTable(o.update(), "symbold", stockEntries());
        if (std::string(c.symbold) == "garbage") writeFile(o.update() + "symbold.dbf", "not a table file at all");
        if (c.dataSetSymbolh) {
            runtime::createCatalogTable(o.db().conn(), "main", *schema::findTable("symbolh"));
            o.insert("symbolh", {{"setname", text("Own set")}});
        }
        o.insert("lookups", {{"table_name", text("trtitms")}});
        o.insert("trtitms", {{"trtitms", text("Massage")}});
        ASSERT_TRUE(o.upgrade());
        EXPECT_EQ(column(o.db(), "SELECT setname FROM symbolh ORDER BY rowid"), c.sets);
        // Conversion removes the dictionary's own list row, so a row that is still there means the
        // dictionary was left for later.
        EXPECT_EQ(one(o.db(), "SELECT count(*) FROM lookups WHERE table_name = 'trtitms'"), c.converted ? "0" : "1");
        // The list row of the symbol tables comes only with both tables.
        EXPECT_EQ(one(o.db(), "SELECT count(*) FROM lookups WHERE table_name = 'symbolh'"), c.converted ? "1" : "0");
    }
}

// --- the dictionaries as symbol sets ---------------------------------------------

TEST(UpgradeV50, TheDictionariesBecomeSetsTreatmentNotesFirst) {
    Old o("4.0.49");
    // Empty stock tables bring in the structure alone, so the sets and entries found below come
    // from the dictionaries.
    makeStockTable(o.update(), "symbolh", {});
    makeStockTable(o.update(), "symbold", {});
    o.insert("lookups", {{"type", text("ACCOUNTS")}, {"table_name", text("howpaid")}});
    // This row stands before the one for trtitms and is in capitals. The treatment notes must
    // still become the first set, and the name must match in either case.
    o.insert("lookups", {{"type", text("CONSULTATION")}, {"table_name", text("NOTEITMS")}});
    o.insert("lookups", {{"type", text("CONSULTATION")}, {"table_name", text("trtitms")}});
    o.insert("trtitms", {{"trtitms", text("Massage")}, {"notes", Value::memo("Deep tissue massage.")}});
    // Notes made only of blanks and line breaks count as empty, and the item's name is then used
    // as the entry's text, giving "Ice". The empty memo below gives "Call" in the same way.
    o.insert("trtitms", {{"trtitms", text("Ice")}, {"notes", Value::memo(" \r\n")}});
    o.insert("noteitms", {{"noteitms", text("Call")}, {"notes", Value::memo("")}});
    ASSERT_TRUE(o.upgrade());
    // The list row of the symbol tables, numbered by its record number.
    EXPECT_EQ(column(o.db(), "SELECT rowid || '|' || type || '|' || tableorder || '|' || table_name || '|' || "
                             "table_desc || '|' || tag_name || '|' || listprog FROM lookups ORDER BY rowid"),
              (V{"1|ACCOUNTS|0|howpaid|||", "4|CONSULTATION|4|symbolh|Clinical Notes Symbols and Text "
                                            "Entries|setname|lusymbols"}));
    // The list row added is number 4, after the three inserted here, and takes 4 as its
    // tableorder. The rows of the two dictionaries are gone, while the howpaid row is untouched.
    EXPECT_EQ(one(o.db(), "SELECT tablenote FROM lookups WHERE rowid = 4"),
              "These are collections of Symbols and Text Entries used as part of your clinical notes and are used to "
              "insert Standard Text and Symbols to your notes.");
    EXPECT_EQ(column(o.db(), "SELECT setname || '|' || settype || '|' || length(indexkey) FROM symbolh ORDER BY rowid"),
              (V{"Treatment Notes Dictionary|T|22", "General Notes Dictionary|T|22"}));
    // One entry per item, in stored order, under its own set.
    EXPECT_EQ(column(o.db(), "SELECT h.setname || '|' || d.symboldesc || '|' || d.text || '|' || d.textrtf FROM "
                             "symbold d JOIN symbolh h ON h.indexkey = d.hindexkey ORDER BY d.rowid"),
              (V{"Treatment Notes Dictionary|Massage|Deep tissue massage.|Deep tissue massage.",
                 "Treatment Notes Dictionary|Ice|Ice|Ice", "General Notes Dictionary|Call|Call|Call"}));
    // Three entries and two sets make five keys. Counting the distinct ones over both tables shows
    // that no key is shared between them.
    EXPECT_EQ(one(o.db(), "SELECT count(DISTINCT indexkey) FROM (SELECT indexkey FROM symbold UNION ALL SELECT "
                          "indexkey FROM symbolh)"),
              "5");
    // The old dictionaries stay where they are.
    EXPECT_EQ(one(o.db(), "SELECT count(*) FROM trtitms"), "2");
}

// The list row, not the content, decides whether a dictionary is converted: trtitms has an item
// here but no row in lookups, so no set is made.
TEST(UpgradeV50, NoDictionaryRowsMakeNoSets) {
    Old o("4.0.49");
    makeStockTable(o.update(), "symbolh", {});
    makeStockTable(o.update(), "symbold", {});
    o.insert("lookups", {{"table_name", text("SymbolH")}, {"tableorder", Value(7)}});
    o.insert("trtitms", {{"trtitms", text("Massage")}});
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(one(o.db(), "SELECT count(*) FROM symbolh"), "0");
    EXPECT_EQ(one(o.db(), "SELECT count(*) FROM symbold"), "0");
    // A row for the symbol tables in any case is not added again.
    EXPECT_EQ(column(o.db(), "SELECT table_name || '|' || tableorder FROM lookups"), V{"SymbolH|7"});
}

// --- the notes merge -------------------------------------------------------------

struct Note {
    // A consultation's six notes sections before and after the merge; index 0 is notes1.
    const char* name;
    std::array<const char*, 6> before;
    std::array<const char*, 6> after;
};

void setHeadings(Old& o) {
    // Covers the kinds of heading the merge meets: blanks around the second are trimmed in the
    // merged text, and the empty third yields no heading line. Section 6 has no heading here; the
    // merge puts its own label before it.
    o.db().conn().exec("UPDATE zorcfg SET hnotes1 = 'Subjective', hnotes2 = ' Objective ', hnotes3 = '', "
                       "hnotes4 = 'Plan', hnotes5 = 'Review'");
}

void insertNote(Old& o, const std::array<const char*, 6>& n) {
    test::Row row;
    for (int i = 0; i < 6; ++i) row.push_back({"notes" + std::to_string(i + 1), Value::memo(n[i])});
    o.insert("consultation", row);
}

// A rowid without a row reads as six empty strings, so an expectation of empty sections does not
// by itself prove that the row exists.
std::array<std::string, 6> noteAt(Old& o, int rowid) {
    std::array<std::string, 6> out;
    runtime::Statement st(o.db().conn(), "SELECT notes1, notes2, notes3, notes4, notes5, notes6 FROM consultation "
                                         "WHERE rowid = ?1");
    st.bind(1, Value(rowid));
    if (st.step())
        for (int i = 0; i < 6; ++i) out[i] = st.columnText(i);
    return out;
}

// A merged section follows a blank line and its heading on a line of its own, so "Seen" and
// "Stretches" give Subjective, Seen, a blank line and Stretches. The first part has no blank line
// before it, and section 6 gets its label only after other text. Merged sections are emptied. The
// row whose second section is blank still gets its first heading, because other rows have started
// the walk. A note that begins as RTF, in either case, is left whole.
const Note kNotes[] = {
    {"sections 1 and 2 with both headings",
     {"Pain in knee", "Swelling", "", "", "", ""},
     {"Subjective\r\nPain in knee\r\n\r\nObjective\r\nSwelling", "", "", "", "", ""}},
    {"empty notes1, text in section 6 only: no label",
     {"", "", "", "", "", "Call back"},
     {"Call back", "", "", "", "", ""}},
    {"an empty heading leaves its section without a heading line",
     {"Seen", "", "Stretches", "", "", ""},
     {"Subjective\r\nSeen\r\n\r\nStretches", "", "", "", "", ""}},
    {"sections 2 to 5 without notes1",
     {"", "b", "c", "d", "e", ""},
     {"Objective\r\nb\r\n\r\nc\r\n\r\nPlan\r\nd\r\n\r\nReview\r\ne", "", "", "", "", ""}},
    {"section 6 after text: the label",
     {"Seen", "", "", "", "", "Paid"},
     {"Subjective\r\nSeen\r\n\r\nGeneral Notes: \r\nPaid", "", "", "", "", ""}},
    {"blanks trimmed before a section, the section's own text kept",
     {"Seen   ", " x ", "", "", "", ""},
     {"Subjective\r\nSeen\r\n\r\nObjective\r\n x ", "", "", "", "", ""}},
    {"a section of blanks and line breaks counts as empty and stays",
     {"Seen", " \r\n\t", "", "", "", ""},
     {"Subjective\r\nSeen", " \r\n\t", "", "", "", ""}},
    {"a formatted note is untouched",
     {"{\\RTF1\\ansi Seen}", "Swelling", "", "", "", "Paid"},
     {"{\\RTF1\\ansi Seen}", "Swelling", "", "", "", "Paid"}},
    {"an empty note stays empty", {"", "", "", "", "", ""}, {"", "", "", "", "", ""}},
};

TEST(UpgradeV50, TheNotesAreMergedIntoTheFirstSection) {
    Old o("4.0.49");
    setHeadings(o);
    for (const Note& n : kNotes) insertNote(o, n.before);
    ASSERT_TRUE(o.upgrade());
    int rowid = 0;
    // The table starts without rows, so rowids follow the order of kNotes and the counter pairs
    // each result with its case.
    for (const Note& n : kNotes) {
        SCOPED_TRACE(n.name);
        const auto got = noteAt(o, ++rowid);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], n.after[i]) << "notes" << i + 1;
    }
    // The walk's window, then the form that finishes the conversion, once.
    EXPECT_EQ(o.forms(), (V{"backup", "summarydetails|Convert|0|0"}));
    EXPECT_NE(std::find(o.ds.ui.events.begin(), o.ds.ui.events.end(),
                        std::string("progressCaption 1: ") + kNotesMergeCaption),
              o.ds.ui.events.end());
    // The progress window must be closed once the walk is over, not left behind for the form that
    // follows.
    EXPECT_FALSE(o.ds.ui.progress.open);
}

TEST(UpgradeV50, ARepeatedRunLeavesEveryNoteAsAfterTheFirst) {
    // The demonstration set runs its steps again even when the stored version is current, which
    // puts the merge to the test: a second merge would set the headings before text that already
    // has them.
    Old o("4.0.49", "demodata/");
    setHeadings(o);
    for (const Note& n : kNotes) insertNote(o, n.before);
    ASSERT_TRUE(o.upgrade());
    std::vector<std::array<std::string, 6>> first;
    for (int rowid = 1; rowid <= static_cast<int>(std::size(kNotes)); ++rowid) first.push_back(noteAt(o, rowid));
    ASSERT_TRUE(o.upgrade());
    for (int rowid = 1; rowid <= static_cast<int>(std::size(kNotes)); ++rowid)
        EXPECT_EQ(noteAt(o, rowid), first[rowid - 1]) << kNotes[rowid - 1].name;
    // Checked against the literal text as well, since two runs that both did nothing would also be
    // equal.
    EXPECT_EQ(noteAt(o, 1)[0], "Subjective\r\nPain in knee\r\n\r\nObjective\r\nSwelling");
    // The formatted row still has sections 2 to 6, yet the second run
    // neither walks nor opens the form again; no backup offer on this set.
    EXPECT_EQ(o.forms(), V{"summarydetails|Convert|0|0"});
}

// Forces a failure late in the step, after the stock tables have come in, to show that the step is
// undone as a whole and that the merge does not happen for a step that fails.
TEST(UpgradeV50, AStoppedStepLeavesTheNotesUnmergedAndTheNextRunMergesOnce) {
    Old o("4.0.49");
    setHeadings(o);
    insertNote(o, {"Seen", "Better", "", "", "", ""});
    makeStockTable(o.update(), "symbolh", stockSets());
    makeStockTable(o.update(), "symbold", stockEntries());
    // Another program has `uprofile` open: the step's last column fails.
    runtime::FileLock held =
        runtime::FileLock::tryLock(o.db().lockPath({"main", "uprofile"}), runtime::FileLock::Mode::Shared);
    // A shared lock is enough to stop the change of structure. If it were not held, the upgrade
    // would succeed and the test would prove nothing.
    ASSERT_TRUE(held.held());
    EXPECT_FALSE(o.upgrade());
    // The stored version stays behind, so the next run starts the same step again.
    EXPECT_EQ(o.stored(), "4.0.49");
    EXPECT_EQ(noteAt(o, 1)[0], "Seen");
    EXPECT_EQ(noteAt(o, 1)[1], "Better");
    // The backup form was opened before the step failed and is not undone with it; the form that
    // finishes the conversion must not have opened.
    EXPECT_EQ(o.forms(), V{"backup"});
    // The stock tables came in inside the step, so they went with it.
    EXPECT_EQ(one(o.db(), "SELECT count(*) FROM sqlite_master WHERE name IN ('symbolh', 'symbold')"), "0");
    held.release();
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(noteAt(o, 1)[0], "Subjective\r\nSeen\r\n\r\nObjective\r\nBetter");
    // The backup is offered again because the stored version had not moved, while the conversion
    // form opens only after the run that succeeds.
    EXPECT_EQ(o.forms(), (V{"backup", "backup", "summarydetails|Convert|0|0"}));
    EXPECT_EQ(column(o.db(), "SELECT setname FROM symbolh ORDER BY rowid"), (V{"Anatomy", "Phrases"}));
}

TEST(UpgradeV50, TheSecondPartOfTheMergeOpensAfterTheStepHasCommitted) {
    Old o("4.0.49");
    insertNote(o, {"Seen", "Better", "", "", "", ""});
    std::vector<std::string> seen;  // what another program reads when the form opens
    V50Services services;
    // Takes the place of the host's form, so the state of the database can be read at the moment
    // the form would open.
    services.summarydetails = [&](Context&) {
        // A second connection sees only what has been committed, so it tells a finished step from
        // one still inside its transaction.
        runtime::Connection other = runtime::Connection::open(o.ds.paths.databasePath(), false);
        runtime::Statement st(other, "SELECT updversion || '|' || (SELECT notes2 FROM consultation) FROM zorcfg");
        seen.push_back(st.step() ? st.columnText(0) : "<no row>");
    };
    UpgradeSteps steps;
    ASSERT_TRUE(addPre50Steps(steps).ok());
    ASSERT_TRUE(addV50Steps(steps, services).ok());
    ASSERT_TRUE(tableupdates(o.ds.cx, true, steps));
    // One entry, so the service ran once. It found version 4.0.50 stored and notes2 already
    // emptied: it runs after that step has committed and before the next one stores its version.
    EXPECT_EQ(seen, V{"4.0.50|"});
    // The host sees only the backup form, because the service given above was called instead of
    // the form.
    EXPECT_EQ(o.forms(), V{"backup"});
}

// One row with text in sections 2 to 6 is enough to walk the whole table and open the form; blanks
// and line breaks do not count as text.
TEST(UpgradeV50, WhatStartsTheWalkAndTheForm) {
    struct Case {
        const char* name;
        std::vector<std::array<const char*, 6>> rows;
        bool walked;
        std::string firstNotes1;
    };
    // In the first case the formatted row starts the walk with "Paid" but is not changed itself,
    // while the plain row after it gains its heading. In the second, no walk takes place, so
    // "Seen" stays without a heading.
    const Case cases[] = {
        {"only formatted rows have text in sections 2 to 6",
         {{"{\\rtf1 x}", "", "", "", "", "Paid"}, {"Seen", "", "", "", "", ""}},
         true,
         "{\\rtf1 x}"},
        {"no row has text in sections 2 to 6",
         {{"Seen", " ", "\r\n", "", "", ""}},
         false,
         "Seen"},
        {"no rows", {}, false, "<no row>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Old o("4.0.49");
        setHeadings(o);
        for (const auto& r : c.rows) insertNote(o, r);
        ASSERT_TRUE(o.upgrade());
        EXPECT_EQ(o.forms(), c.walked ? (V{"backup", "summarydetails|Convert|0|0"}) : V{"backup"});
        EXPECT_EQ(one(o.db(), "SELECT notes1 FROM consultation ORDER BY rowid LIMIT 1"), c.firstNotes1);
        // Only the first case has two rows; its second row shows that the walk went on past the
        // formatted one.
        if (c.rows.size() == 2) {
            EXPECT_EQ(noteAt(o, 2)[0], "Subjective\r\nSeen");
        }
    }
}

// The bar is set at rows 0, 100 and 200 of 250, which gives 0, 40 and 80 per cent. No event for
// 100 is expected at the end.
TEST(UpgradeV50, TheProgressBarMovesEveryHundredRows) {
    Old o("4.0.49");
    setHeadings(o);
    for (int i = 0; i < 250; ++i) insertNote(o, {"Seen", "Better", "", "", "", ""});
    ASSERT_TRUE(o.upgrade());
    V bars;
    for (const std::string& e : o.ds.ui.events)
        if (e.rfind("progressBar 1:", 0) == 0) bars.push_back(e);
    EXPECT_EQ(bars, (V{"progressBar 1: 0 0%", "progressBar 1: 40 40%", "progressBar 1: 80 80%"}));
    // Compares the complete merged text and the emptied notes2 in the database, so rows between
    // the bar's steps are covered as well.
    EXPECT_EQ(one(o.db(), "SELECT count(*) FROM consultation WHERE notes1 = 'Subjective' || char(13, 10) || "
                          "'Seen' || char(13, 10, 13, 10) || 'Objective' || char(13, 10) || 'Better' AND notes2 = ''"),
              "250");
}

TEST(UpgradeV50, ADataSetAlreadyAt4050GetsNoMerge) {
    // Stored 4.0.50 on the demonstration data set: every step runs again,
    // the merge does not.
    Old o("4.0.50", "demodata/");
    // Headings and a second section are present, so the merge would show if it ran. What holds it
    // back is the stored version at the start, no longer below 4.0.50.
    setHeadings(o);
    insertNote(o, {"Seen", "Better", "", "", "", ""});
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(noteAt(o, 1)[0], "Seen");
    EXPECT_EQ(noteAt(o, 1)[1], "Better");
    EXPECT_EQ(o.forms(), V{});
}

// --- the columns ---------------------------------------------------------------

TEST(UpgradeV50, EveryOlderDataSetEndsWithTheCataloguedColumns) {
    // Starting at each version checks that a step does not rely on columns that only an earlier
    // step of the same run would have added.
    for (const char* version : {"4.0.49", "4.0.50", "4.0.51"}) {
        SCOPED_TRACE(version);
        Old o(version);
        UpgradeRun final;
        ASSERT_TRUE(o.upgrade(&final));
        EXPECT_GT(final.xupdatesmade, 0);
        EXPECT_EQ(o.stored(), kProgram);
        for (const test::StructureChange& c : test::structureHistory()) {
            // Keeps the changes from 4.0.50 to 4.0.52, both included, because versionBelow is
            // false for equal versions.
            if (versionBelow(c.version, "4.0.50") || versionBelow("4.0.52", c.version)) continue;
            const runtime::TableDef* t = schema::findTable(c.table);
            ASSERT_NE(t, nullptr) << c.table;
            // An entry without a column stands for a whole table, so only the table's presence is
            // checked.
            if (c.column.empty()) {
                EXPECT_EQ(one(o.db(), "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '" +
                                          c.table + "'"),
                          "1");
                continue;
            }
            ASSERT_NE(t->field(c.column), nullptr) << c.table << "." << c.column;
            // Compares the declared type with the one the catalogue gives, so an upgraded data set
            // and a new one end with the same column.
            EXPECT_EQ(structureOf(o.db(), c.table, c.column), runtime::declTypeOf(*t->field(c.column)))
                << c.table << "." << c.column << " of step " << c.version;
        }
    }
}

// The trim belongs to the change from text to memo. A data set at 4.0.51 already has memos, and
// blanks in them are kept as the user's text.
TEST(UpgradeV50, TheFormsAnswersBecomeMemosTrimmedOnce) {
    struct Case {
        const char* name;
        const char* version;
        const char* after;
    };
    const Case cases[] = {
        {"text column: memo, trimmed", "4.0.50", "answer  two"},
        {"already a memo: not trimmed again", "4.0.51", "  answer  two  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Old o(c.version);
        // The two blanks inside the answer must survive, since only the ends are trimmed. In text4
        // the leading blank goes and the tab behind it stays.
        o.insert("forms", {{"text1", text("  answer  two  ")}, {"text4", text(" \tlast")}});
        ASSERT_TRUE(o.upgrade());
        EXPECT_EQ(structureOf(o.db(), "forms", "text1"), "MEMOTEXT");
        EXPECT_EQ(one(o.db(), "SELECT text1 FROM forms"), c.after);
        // Blanks only: a tab stays.
        EXPECT_EQ(one(o.db(), "SELECT text4 FROM forms"), std::string(c.version) == "4.0.50" ? "\tlast" : " \tlast");
    }
}

TEST(UpgradeV50, TheListDescriptionsGetTheirLookupRows) {
    Old o("4.0.50");
    // Removes a table whose list row is inserted below, to show that a row without its table does
    // not stop the step.
    o.db().conn().exec("DROP TABLE lfield4");
    o.insert("lookups", {{"table_name", text("LFIELD1")}});
    o.insert("lookups", {{"table_name", text("lfield1")}});
    o.insert("lookups", {{"table_name", text("lfield2")}});
    o.insert("lookups", {{"table_name", text("lfield4")}});
    // The old value of descfld2 is replaced, not kept: the row ends with Description like the
    // others.
    o.insert("lookups", {{"table_name", text("lfield5")}, {"descfld2", text("Old")}});
    ASSERT_TRUE(o.upgrade());
    // No row for lfield3: its column is added all the same; no lfield4
    // table: its row is left alone; the first row of a list only.
    EXPECT_EQ(column(o.db(), "SELECT table_name || '|' || lufield2 || '|' || descfld2 FROM lookups ORDER BY rowid"),
              (V{"LFIELD1|descriptn|Description", "lfield1||", "lfield2|descriptn|Description", "lfield4||",
                 "lfield5|descriptn|Description"}));
    // The column is added to the table even though lookups has no row for this list.
    EXPECT_EQ(structureOf(o.db(), "lfield3", "descriptn"), "CHAR(30)");
}

TEST(UpgradeV50, TheConfigurationRowsGetTheirFirstValues) {
    Old o("4.0.50");
    // The expected report heading is the first 30 characters of this title, which ends just before
    // its last word.
    o.ds.cx.g.gsystemtitle = "Riverside Physiotherapy Clinic Suite";
    // A plain date, so that the change of lastbackup to a date-time has a value to carry; it must
    // come out at midnight of the same day.
    o.db().conn().exec("UPDATE zorcfg SET lastbackup = '2024-03-05'");
    // apptcfg needs a row here, or there would be nothing to read compappt2 from.
    o.insert("apptcfg", {{"showloc", Value(true)}});
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(one(o.db(), "SELECT defrephead FROM zorcfg"), "Riverside Physiotherapy Clinic");
    EXPECT_EQ(one(o.db(), "SELECT gcshdskpay FROM zorcfg"), "1");
    EXPECT_EQ(one(o.db(), "SELECT compappt2 FROM apptcfg"), "1");
    EXPECT_EQ(structureOf(o.db(), "zorcfg", "lastbackup"), "DATETIME");
    EXPECT_EQ(one(o.db(), "SELECT lastbackup FROM zorcfg"), "2024-03-05 00:00:00");
}

// The move takes show10, 11 and 12 to show21, 22 and 23 and clears the old three. It depends on
// show25 being added in this run, which keeps it from happening twice.
TEST(UpgradeV50, TheFavouritesFlagsMoveWhenShow25Arrives) {
    struct Case {
        const char* name;
        int present;  // how many of show21 to show25 are there before
        const char* after;  // show10, 11, 12, 21, 22, 23, 24
    };
    // The row starts with show10 off and show11 and show12 on. After the move show22 and show23
    // are on, giving 0000110. With show24 already there and on, it keeps its value and the result
    // is 0000111. With show25 present the flags stay in show11 and show12, giving 0110001.
    const Case cases[] = {
        {"none there: the flags move", 0, "0000110"},
        {"show21 to show24 there, show25 not: the flags move", 4, "0000111"},
        {"all five there: nothing moves", 5, "0110001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Old o("4.0.51");
        // Adds show21 onwards, so 4 stops at show24 and 5 includes show25, the column that decides
        // the outcome.
        for (int i = 0; i < c.present; ++i)
            o.db().conn().exec("ALTER TABLE favourites ADD COLUMN show" + std::to_string(21 + i) +
                               " LOGICAL NOT NULL DEFAULT 0");
        test::Row row{{"user_name", text("ANN")}, {"show10", Value(false)}, {"show11", Value(true)},
                      {"show12", Value(true)}};
        // show24 can be filled only when the loop above has added it; with none of the columns
        // present the insert would name an unknown column.
        if (c.present >= 4) row.push_back({"show24", Value(true)});
        o.insert("favourites", row);
        ASSERT_TRUE(o.upgrade());
        EXPECT_EQ(one(o.db(), "SELECT show10 || show11 || show12 || show21 || show22 || show23 || show24 FROM "
                              "favourites"),
                  c.after);
    }
}

}  // namespace
}  // namespace zor
