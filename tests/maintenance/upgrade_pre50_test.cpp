// The earlier upgrade steps, 4.0.23 to 4.0.49, on real data sets made at
// older versions: which steps run, every conversion row by row, the
// questions, the refusal without a site code, and the client-number and
// contact-preference conversions.
#include <gtest/gtest.h>

#include <map>

#include "maintenance/client_numbers.h"
#include "maintenance/preferences_migration.h"
#include "maintenance/table_structure.h"
#include "maintenance/upgrade_driver.h"
#include "maintenance/upgrade_pre50.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"
#include "support/table_rows.h"
#include "support/upgrade_fixture.h"
#include "schema/clinic.h"

namespace zor {
namespace {

using runtime::Value;
using test::insertRow;

// Higher than each step's number, up to 4.0.49, so the step guards are exercised by the stored
// version alone. A run of the earlier steps leaves 4.0.49 in zorcfg; only the whole tableupdates
// brings the stored version up to this one.
constexpr const char* kProgram = "4.0.69";
constexpr const char* kSite = test::kFixtureSystemId;  // "ABC123"

// Runs the earlier-steps program over `cx` from the stored version `stored`.
struct Pre50 {
    // Filled by runPre50 through addPre50Steps. Each call adds the steps to this list, so every
    // run gets a Pre50 of its own.
    UpgradeSteps steps;
    // Carries input and outcome: xupdateversion and xsupress go in before the run, and
    // xupdatesmade is read afterwards. runPre50 overwrites only xupdateversion, so a test may set
    // xsupress first.
    UpgradeRun run;
    bool result = false;
};

// Registers the steps, sets the program and stored versions, then calls tableupdates_pre50 and
// keeps its answer in `p` as well as returning it. The stored version is the one handed in, not
// one read from zorcfg, so callers pass the version their data set was made with. The program
// version becomes kProgram whatever the caller set; a test that needs another one has to call
// tableupdates_pre50 itself.
bool runPre50(Context& cx, Pre50& p, const std::string& stored, Pre50Services services = {}) {
    // EXPECT rather than ASSERT, because the fatal form can only be used in a function returning
    // void and this one returns a bool.
    EXPECT_TRUE(addPre50Steps(p.steps, std::move(services)).ok());
    cx.g.version = kProgram;
    p.run.xupdateversion = stored;
    p.result = tableupdates_pre50(cx, p.run, p.steps);
    return p.result;
}

using test::column;
using test::one;
using test::structureOf;

using test::agreeToAll;

// The structures of every table, for comparing before and after.
std::string structures(runtime::Session& db) {
    // The result is one long text with a line for each column and each index. Tables and indexes
    // are sorted by name, so two calls on an unchanged data set give equal strings and a failed
    // comparison shows the differing line.
    std::string out;
    for (const std::string& t : column(db, "SELECT name FROM main.sqlite_master WHERE type = 'table' ORDER BY name")) {
        for (const auto& f : runtime::readStructure(db.conn(), "main", t))
            out += t + "." + f.name + " " + runtime::declTypeOf(f) + "\n";
        // The table name is pasted into the SQL between quotes, which is enough for names that
        // hold no quote themselves.
        const std::string indexes =
            "SELECT name FROM main.sqlite_master WHERE type = 'index' AND tbl_name = '" + t + "' ORDER BY name";
        for (const std::string& i : column(db, indexes)) out += t + " index " + i + "\n";
    }
    return out;
}

// The data set already has the current structure, but the run is told it is at 4.0.00. That opens
// the guard of every step, so each one has to notice for itself that its columns and values are
// already there. The rows hold values in finished form, such as a client number with its site code
// and a full name containing the surname, so the conversions that test the data find nothing to do
// either.
TEST(UpgradePre50, OverANewDataSetChangesNothing) {
    runtime::FakeClock clock(test::fixtureStartTime());
    test::TempDataSet ds(clock);
    insertRow(ds.session, "contacts", {{"contactid", Value(std::string("ABC123000000000457"))}});
    insertRow(ds.session, "client", {{"clientno", Value(std::string("00001ABC123"))},
                                     {"surname", Value(std::string("Smith"))},
                                     {"fullname", Value(std::string("Mr John Smith"))}});
    insertRow(ds.session, "payhead", {{"howpaid", Value(std::string("Cash"))}});
    // Both pictures are taken after the rows are inserted, so whatever differs later was done by
    // the run.
    const std::string before = structures(ds.session);
    const std::string rows = test::databaseDump(ds.session);
    Pre50 p;
    agreeToAll(ds.ui);
    // Silences the shared-installation question. The client-number question ignores this flag,
    // which is why one box is still expected.
    p.run.xsupress = true;
    EXPECT_TRUE(runPre50(ds.cx, p, "4.0.00"));
    // Only the client-number question.
    ASSERT_EQ(ds.ui.boxes.size(), 1u);
    EXPECT_EQ(ds.ui.boxes[0].text, clientNumberQuestion());
    // The counter is checked apart from the dumps: a step that redid a column with the same result
    // would leave equal dumps but a higher count.
    EXPECT_EQ(p.run.xupdatesmade, 0);
    EXPECT_EQ(structures(ds.session), before);
    EXPECT_EQ(test::databaseDump(ds.session), rows);
}


// A data set made at `version` with the stored version `stored`, run by a
// program at kProgram, every question agreed to unless a test says otherwise.
struct Old {
    // Declared before `ds`, which is constructed with it: members are initialised in the order of
    // declaration.
    runtime::FakeClock clock{test::fixtureStartTime()};
    test::OldDataSet ds;
    test::RecordingHost host;
    // `version` decides which structure the tables have, `stored` what zorcfg says about it. The
    // two can differ, which the guard test uses to see which steps ran. The last argument picks
    // the data set folder, live by default; the demonstration tests pass "demodata/".
    Old(const std::string& version, const std::string& stored, const std::string& set = "livedata/")
        : ds(clock, version, test::StoredVersion{stored, true}, set) {
        ds.cx.g.version = kProgram;
        // The context keeps the address of a member of this object, so an Old has to stay where it
        // was built while its context is in use.
        ds.cx.host = &host;
        // Only a starting answer: a test that declines or cancels replaces `onBox` after
        // construction.
        agreeToAll(ds.ui);
    }
    runtime::Session& db() { return ds.session; }
    void insert(const std::string& table, const test::Row& row) { insertRow(ds.session, table, row); }
    // Reads the version from the data set itself, so a test sees what the run really wrote and not
    // what UpgradeRun holds.
    std::string stored() { return one(ds.session, "SELECT updversion FROM zorcfg"); }
};

Value text(const char* s) { return Value(std::string(s)); }

// The declared form is compared as exact text with what structureOf returns, length and decimals
// included.
struct ColumnExpect {
    const char* table;
    const char* field;
    const char* decl;  // "<none>": not there
};

// `stored` goes both into zorcfg and into the run, while the tables are always those of 4.0.00. A
// column that is missing or still in its old form afterwards therefore shows that its step was
// skipped.
struct GuardCase {
    const char* name;
    const char* stored;
    const char* program;
    std::vector<ColumnExpect> expect;
};

// The guard compares a step's number with the stored version. With 4.0.30 stored, contactid stays
// CHAR(10) because 4.0.23 is passed over, while the later indexkey columns are widened. The last
// case runs as program 4.0.25 and still gets tktimage, a column of step 4.0.49: the program's
// version does not hold a step back.
TEST(UpgradePre50, StepsRunUnderTheStoredVersionsGuard) {
    const GuardCase cases[] = {
        {"stored 4.0.30 runs 4.0.32 and 4.0.33, not 4.0.23 to 4.0.30",
         "4.0.30",
         kProgram,
         {{"audit", "syncstatus", "CHAR(1)"},
          {"lfield1", "indexkey", "CHAR(22)"},
          {"treatcat", "indexkey", "CHAR(22)"},
          {"contacts", "contactid", "CHAR(10)"},
          {"apptcfg", "durwarn", "<none>"},
          // An untested call of a step already done is made again while
          // its column is missing.
          {"audit", "processed", "DATETIME"},
          {"paydet", "indexkey", "<none>"},
          {"zorcfg", "glocation", "CHAR(30)"}}},
        {"stored 4.0.23 skips 4.0.23",
         "4.0.23",
         kProgram,
         {{"contacts", "contactid", "CHAR(10)"},
          {"apptcfg", "remindintv", "<none>"},
          {"apptcfg", "durwarn", "LOGICAL"},
          {"audit", "processed", "DATETIME"},
          {"paydet", "indexkey", "CHAR(22)"}}},
        {"running version 4.0.25 runs every step",
         "4.0.00",
         "4.0.25",
         {{"contacts", "contactid", "CHAR(22)"},
          {"apptcfg", "remindintv", "CHAR(6)"},
          {"client", "systemid", "CHAR(6)"},
          {"payhead", "bankref", "CHAR(6)"},
          {"apptcfg", "followuser", "CHAR(30)"},
          {"apptcfg", "tktimage", "CHAR(250)"},
          {"location", "locaddress", "MEMOTEXT"}}},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        Old o("4.0.00", c.stored);
        Pre50 p;
        ASSERT_TRUE(addPre50Steps(p.steps).ok());
        // Set after construction, since Old puts kProgram there. For the same reason the test
        // registers the steps and calls tableupdates_pre50 directly instead of going through
        // runPre50.
        o.ds.cx.g.version = c.program;
        p.run.xupdateversion = c.stored;
        EXPECT_TRUE(tableupdates_pre50(o.ds.cx, p.run, p.steps));
        for (const ColumnExpect& e : c.expect)
            EXPECT_EQ(structureOf(o.db(), e.table, e.field), e.decl) << e.table << "." << e.field;
    }
}

// A widened id is the site code, six zeros and the old id: 457 becomes KLM042000000457. The
// longest old id, ten characters, gives 6 + 6 + 10 = 22, exactly the new column length. The rows
// cover a short id, a full one and an empty one, in the contacts table and in the tables that
// refer to it.
TEST(UpgradePre50, ContactReferencesWidenToRecordIdsWithTheSiteCode) {
    Old o("4.0.00", "4.0.00");
    // Differs from the fixture's own ABC123, so the expected prefix can only come from the
    // context's system id. It has to be set before the run, which builds the keys from it.
    o.ds.cx.inst.systemId = "KLM042";
    o.insert("contacts", {{"contactid", text("457")}, {"companyid", text("")}});
    o.insert("contacts", {{"contactid", text("ABCDEFGHIJ")}, {"companyid", text("457")}});
    o.insert("contacts", {{"contactid", text("")}, {"companyid", text("")}});
    // The charges, invoice and payhead rows also show that the invoicee is put into capitals, even
    // where the contact id is empty and is left so.
    o.insert("charges", {{"contactid", text("457")}, {"invoicee", text("Smith & Co")}});
    o.insert("charges", {{"contactid", text("")}, {"invoicee", text("jones")}});
    o.insert("invoice", {{"contactid", text("")}, {"invoicee", text("brown")}});
    o.insert("payhead", {{"contactid", text("12")}, {"invoicee", text("grey")}});
    // In tables that merely refer to a contact, an empty id means no contact and must stay empty;
    // a prefix there would turn it into a reference.
    for (const char* t : {"activity", "clientcontact", "provcode"}) {
        o.insert(t, {{"contactid", text("457")}});
        o.insert(t, {{"contactid", text("")}});
    }
    // lastcharge follows the same rule as the contact ids: 99 becomes KLM04200000099 and an empty
    // one stays empty.
    o.insert("client", {{"clientno", text("00001")}, {"lastcharge", text("")}, {"surname", text("Smith")}});
    o.insert("client", {{"clientno", text("00002")}, {"lastcharge", text("99")}, {"surname", text("Jones")}});
    Pre50 p;
    ASSERT_TRUE(runPre50(o.ds.cx, p, "4.0.00"));
    auto rows = [&](const std::string& sql) { return column(o.db(), sql); };
    using V = std::vector<std::string>;
    // Every contact id widened, the empty one too; empty companies stay empty.
    EXPECT_EQ(rows("SELECT contactid FROM contacts ORDER BY rowid"),
              (V{"KLM042000000457", "KLM042000000ABCDEFGHIJ", "KLM042000000"}));
    // A column that cut the text would lose the end of the longest id; the stored length shows
    // that all 22 characters are kept.
    EXPECT_EQ(rows("SELECT length(contactid) FROM contacts WHERE rowid = 2"), V{"22"});
    EXPECT_EQ(rows("SELECT companyid FROM contacts ORDER BY rowid"), (V{"", "KLM042000000457", ""}));
    EXPECT_EQ(rows("SELECT contactid || '|' || invoicee FROM charges ORDER BY rowid"),
              (V{"KLM042000000457|SMITH & CO", "|JONES"}));
    EXPECT_EQ(rows("SELECT contactid || '|' || invoicee FROM invoice"), V{"|BROWN"});
    EXPECT_EQ(rows("SELECT contactid || '|' || invoicee FROM payhead"), V{"KLM04200000012|GREY"});
    for (const char* t : {"activity", "clientcontact", "provcode"})
        EXPECT_EQ(rows(std::string("SELECT contactid FROM ") + t + " ORDER BY rowid"), (V{"KLM042000000457", ""}))
            << t;
    EXPECT_EQ(rows("SELECT lastcharge FROM client ORDER BY rowid"), (V{"", "KLM04200000099"}));
    // Each conversion's status text is shown before it.
    V statuses;
    // Other notices may be shown too; only those that begin with this text are collected, in the
    // order they appeared.
    for (const std::string& n : o.ds.ui.notices)
        if (n.rfind("Please wait, making updates to", 0) == 0) statuses.push_back(n);
    // Contacts comes twice because two of its columns are converted, contactid and companyid. The
    // order of the list is the order of the conversions.
    EXPECT_EQ(statuses, (V{"Please wait, making updates to Contacts table",
                           "Please wait, making updates to Contacts table",
                           "Please wait, making updates to Charges table",
                           "Please wait, making updates to Invoice table",
                           "Please wait, making updates to Payments table",
                           "Please wait, making updates to Activity table",
                           "Please wait, making updates to clientcontact table",
                           "Please wait, making updates to ProvCode table",
                           "Please wait, making updates to client table"}));
    // The treatment's columns come without a conversion; the stamps are there.
    EXPECT_EQ(structureOf(o.db(), "treatment", "contlistid"), "CHAR(10)");
    EXPECT_EQ(structureOf(o.db(), "eventid", "moduser"), "CHAR(10)");
    EXPECT_EQ(structureOf(o.db(), "taxcodes", "adddate"), "DATE");
    // The number of the last of these steps, not kProgram: bringing the version up to the
    // program's is left to tableupdates.
    EXPECT_EQ(o.stored(), "4.0.49");
}

struct QuestionCase {
    const char* name;
    bool shared;
    bool developer;
    bool xsupress;
    bool asked;
};

// The question needs a shared installation and neither a developer log-in nor suppression. Each of
// the last three cases changes one of these conditions and must lose the question.
TEST(UpgradePre50, TheSharedInstallationQuestionOfStep4023) {
    const QuestionCase cases[] = {
        {"shared", true, false, false, true},
        {"single workstation", false, false, false, false},
        {"support log-in", true, true, false, false},
        {"suppressed", true, false, true, false},
    };
    for (const QuestionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Old o("4.0.00", "4.0.00");
        o.host.shared = c.shared;
        o.ds.cx.g.developer = c.developer;
        Pre50 p;
        p.run.xsupress = c.xsupress;
        EXPECT_TRUE(runPre50(o.ds.cx, p, "4.0.00"));
        std::vector<std::string> texts;
        for (const auto& b : o.ds.ui.boxes) texts.push_back(b.text);
        // The expected list is built in asking order, 4.0.23 before 4.0.35, so the comparison
        // checks the order as well as the texts.
        std::vector<std::string> expected;
        if (c.asked) expected.push_back(sharedInstallationQuestion());
        expected.push_back(clientNumberQuestion());  // asked whatever the flags say
        EXPECT_EQ(texts, expected);
    }
}

// Needs the shared host, for otherwise step 4.0.23 asks nothing and the first No would go to the
// client-number question. The refusal ends the whole run with false, and none of the later steps
// may have touched the data.
TEST(UpgradePre50, DecliningStep4023ChangesNothing) {
    Old o("4.0.00", "4.0.00");
    o.host.shared = true;
    o.ds.ui.onBox = [](const test::ScriptedUi::Box&) { return ui::kNo; };
    const std::string before = test::databaseDump(o.db());
    Pre50 p;
    EXPECT_FALSE(runPre50(o.ds.cx, p, "4.0.00"));
    EXPECT_EQ(test::databaseDump(o.db()), before);
}

// The data set starts at 4.0.33, so the steps before 4.0.35 are passed over and the client-number
// question is the first box. The test answers Cancel, where the 4.0.23 test answers No; here too
// the run returns false and the dump stays equal.
TEST(UpgradePre50, CancelAtStep4035EndsBeforeAnythingChanges) {
    Old o("4.0.33", "4.0.33");
    o.insert("client", {{"clientno", text("00001")}, {"surname", text("SMITH")}});
    o.ds.ui.onBox = [](const test::ScriptedUi::Box&) { return ui::kCancel; };
    const std::string before = test::databaseDump(o.db());
    Pre50 p;
    EXPECT_FALSE(runPre50(o.ds.cx, p, "4.0.33"));
    ASSERT_EQ(o.ds.ui.boxes.size(), 1u);
    EXPECT_EQ(o.ds.ui.boxes[0].text, clientNumberQuestion());
    EXPECT_EQ(test::databaseDump(o.db()), before);
}

// The site code becomes part of every widened key, so a run without a real one has to stop before
// the first conversion. Empty counts as no code, and so does a code equal to the placeholder set
// in the context. The single box shows that the refusal comes in place of the step's question, not
// after it.
TEST(UpgradePre50, NoKeysAreBuiltFromAPlaceholderSiteCode) {
    struct Case {
        const char* name;
        const char* fixture;
        const char* systemId;
    };
    const Case cases[] = {
        {"4.0.23, empty system id", "4.0.00", ""},
        {"4.0.23, placeholder id", "4.0.00", "XXX999"},
        {"4.0.35, placeholder id", "4.0.33", "XXX999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One version serves as both structure and stored version, so the first two cases meet the
        // check in step 4.0.23 and the last one meets it in 4.0.35.
        Old o(c.fixture, c.fixture);
        o.ds.cx.inst.placeholderSystemId = "XXX999";
        o.ds.cx.inst.systemId = c.systemId;
        o.insert("contacts", {{"contactid", text("457")}});
        o.insert("client", {{"clientno", text("00001")}});
        // Taken after the contact and client rows went in, so a half-done key conversion would
        // show up as a difference.
        const std::string before = test::databaseDump(o.db());
        Pre50 p;
        EXPECT_FALSE(runPre50(o.ds.cx, p, c.fixture));
        ASSERT_EQ(o.ds.ui.boxes.size(), 1u);
        EXPECT_EQ(o.ds.ui.boxes[0].text, siteCodeRefusal());
        EXPECT_EQ(test::databaseDump(o.db()), before);
    }
}

TEST(UpgradePre50, TheDemonstrationDataSetSkipsSteps4023And4035) {
    Old o("4.0.00", "4.0.00", "demodata/");
    o.host.shared = true;
    o.insert("contacts", {{"contactid", text("457")}});
    o.insert("client", {{"clientno", text("00001")}, {"surname", text("SMITH")}});
    Pre50 p;
    EXPECT_TRUE(runPre50(o.ds.cx, p, "4.0.00"));
    EXPECT_TRUE(o.ds.ui.boxes.empty());
    EXPECT_EQ(structureOf(o.db(), "contacts", "contactid"), "CHAR(10)");
    EXPECT_EQ(one(o.db(), "SELECT contactid FROM contacts"), "457");
    EXPECT_EQ(structureOf(o.db(), "client", "clientno"), "CHAR(5)");
    EXPECT_EQ(structureOf(o.db(), "apptcfg", "durwarn"), "LOGICAL") << "the other steps run";
}

// The structure is already current, so no column triggers anything. The casing runs because the
// last client's surname is in capitals, and the full name is rebuilt because "x" does not contain
// the surname. These changes to values leave xupdatesmade at 0.
TEST(UpgradePre50, OnTheDemonstrationDataSetOnlyTheDataTestedConversionsRunAgain) {
    runtime::FakeClock clock(test::fixtureStartTime());
    test::TempDataSet ds(clock);
    // Switching the context's current database is what makes this new data set count as the
    // demonstration one.
    ds.cx.g.currentdatabase = "demodata/";
    insertRow(ds.session, "client",
              {{"clientno", text("00001ABC123")}, {"title", text("MR")}, {"firstname", text("JOHN")},
               {"surname", text("SMITH")}, {"fullname", text("x")}});
    Pre50 p;
    EXPECT_TRUE(runPre50(ds.cx, p, "4.0.00"));
    EXPECT_TRUE(ds.ui.boxes.empty());
    EXPECT_EQ(p.run.xupdatesmade, 0);
    EXPECT_EQ(one(ds.session, "SELECT title || '|' || firstname || '|' || surname || '|' || fullname FROM client"),
              "Mr|John|Smith|Mr John Smith");
}

TEST(UpgradePre50, NoSmsTableLeavesTheSmsPrefixOver) {
    Old o("4.0.23", "4.0.23");
    // The table is dropped before the run; that durwarn is there afterwards shows that the steps
    // went on to 4.0.28 without it.
    o.db().conn().exec("DROP TABLE sms");
    Pre50 p;
    EXPECT_TRUE(runPre50(o.ds.cx, p, "4.0.23"));
    EXPECT_EQ(structureOf(o.db(), "apptcfg", "durwarn"), "LOGICAL");
    EXPECT_TRUE(o.ds.ui.boxes.size() == 1u) << "only the client-number question";
}

// Two rows, because a step that wrote only the current or first row would pass with one. The
// logical value reads back from SQLite as "1".
TEST(UpgradePre50, Step4028SetsTheDurationWarningInEveryRow) {
    Old o("4.0.23", "4.0.23");
    o.insert("apptcfg", {{"remindintv", text("")}});
    o.insert("apptcfg", {{"remindintv", text("")}});
    Pre50 p;
    EXPECT_TRUE(runPre50(o.ds.cx, p, "4.0.23"));
    EXPECT_EQ(column(o.db(), "SELECT durwarn FROM apptcfg"), (std::vector<std::string>{"1", "1"}));
}


using V = std::vector<std::string>;

// Payments with the same method and date share one reference, a counter padded to six digits. Card
// on 1 March gets 000001, both Cash payments of that day get 000002, and Cash on 2 March gets
// 000003. The numbers follow the sorted groups and not the row order, as the first row holds
// 000002.
TEST(UpgradePre50, BankReferencesGoByMethodAndBankDate) {
    Old o("4.0.35", "4.0.35");
    o.insert("payhead", {{"howpaid", text("Cash")}, {"datepaid", text("2026-03-01")}});
    o.insert("payhead", {{"howpaid", text("Cash")}, {"datepaid", text("2026-03-01")}});
    o.insert("payhead", {{"howpaid", text("Card")}, {"datepaid", text("2026-03-01")}});
    o.insert("payhead", {{"howpaid", text("Cash")}, {"datepaid", text("2026-03-02")}});
    std::vector<std::string> reindexed;
    Pre50Services services;
    // Records the table name and then does the reindexing through rebuildCatalogueTags. Without
    // that second call the index checked at the end would not be made here.
    services.redocdx = [&](Context& cx, std::string_view table) {
        reindexed.emplace_back(table);
        rebuildCatalogueTags(cx, table);
    };
    Pre50 p;
    ASSERT_TRUE(runPre50(o.ds.cx, p, "4.0.35", services));
    EXPECT_EQ(reindexed, V{"PAYHEAD"});
    EXPECT_EQ(column(o.db(), "SELECT bankref || '|' || bankmethod || '|' || bankdate FROM payhead ORDER BY rowid"),
              (V{"000002|Cash|2026-03-01", "000002|Cash|2026-03-01", "000001|Card|2026-03-01",
                 "000003|Cash|2026-03-02"}));
    EXPECT_EQ(one(o.db(), "SELECT count(*) FROM sqlite_master WHERE name = 'payhead.bankmdate'"), "1")
        << "the default reindex makes the tag";
}

// The bank method is copied from the payment method's own name. The lookups row for HOWPAID gets
// its two procedure names if it exists, and no row is added if it does not. Of two such rows only
// the first is filled, and the diagnosi row stays as it was.
TEST(UpgradePre50, PaymentMethodsTakeTheirBankMethodAndTheirLookupRow) {
    for (bool lookupRow : {true, false}) {
        SCOPED_TRACE(lookupRow ? "with a lookups row" : "without a lookups row");
        Old o("4.0.35", "4.0.35");
        o.insert("howpaid", {{"howpaid", text("Cheque")}});
        o.insert("lookups", {{"table_name", text("diagnosi")}});
        if (lookupRow) {
            o.insert("lookups", {{"table_name", text("HOWPAID")}});
            o.insert("lookups", {{"table_name", text("howpaid")}});
        }
        const V before = column(o.db(), "SELECT * FROM lookups WHERE rowid = 1");
        Pre50 p;
        ASSERT_TRUE(runPre50(o.ds.cx, p, "4.0.35"));
        EXPECT_EQ(one(o.db(), "SELECT bankmethod FROM howpaid"), "Cheque");
        EXPECT_EQ(structureOf(o.db(), "howpaid", "autodays"), "NUMERIC(2,0)");
        EXPECT_EQ(column(o.db(), "SELECT luproca || '|' || luprocm FROM lookups ORDER BY rowid"),
                  (lookupRow ? V{"|", "addhowpaid|modhowpaid", "|"} : V{"|"}));
    }
}

// The surnames are inserted in the listed order, so the last pair is the one whose surname is
// tested. The address is the same in every row.
struct CasingCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> surnames;  // before, after (the last row decides)
    const char* address1;
    const char* address1After;
};

// One test decides for the whole client table: the last row's surname must be in capitals. In the
// second case the last surname is "Smith", so even O'NEILL in the first row keeps its capitals,
// along with titles, forenames and addresses.
TEST(UpgradePre50, NamesAndAddressesTakeTheStoredCase) {
    const CasingCase cases[] = {
        {"last row in capitals",
         {{"O'NEILL", "O'Neill"},
          {"SMITH-JONES", "Smith-Jones"},
          {"MCDONALD", "McDonald"},
          {"MC DONALD", "McDonald"},
          {"O'BRIEN-SMITH", "O'brien-Smith"}},
         "12 HIGH STREET",
         "12 High Street"},
        {"last row in mixed case",
         {{"O'NEILL", "O'NEILL"}, {"Smith", "Smith"}},
         "12 HIGH STREET",
         "12 HIGH STREET"},
    };
    for (const CasingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Old o("4.0.35", "4.0.35");
        int n = 0;
        for (const auto& [before, after] : c.surnames) {
            (void)after;
            // Gives 00001ABC123 and so on, the eleven-character form a 4.0.35 data set already
            // holds. The four fixed zeros are right for up to nine rows.
            o.insert("client", {{"clientno", Value("0000" + std::to_string(++n) + "ABC123")},
                                {"title", text("MR")},
                                {"firstname", text("JOHN PAUL")},
                                {"surname", text(before)},
                                {"address1", text(c.address1)},
                                {"town", text("LEEDS")},
                                {"pcountry", text("UNITED KINGDOM")}});
        }
        Pre50 p;
        ASSERT_TRUE(runPre50(o.ds.cx, p, "4.0.35"));
        V expected;
        for (const auto& [before, after] : c.surnames) expected.push_back(after);
        EXPECT_EQ(column(o.db(), "SELECT surname FROM client ORDER BY rowid"), expected);
        // The address tells which outcome the case expects, so the other columns need no expected
        // values of their own.
        const bool recased = std::string(c.address1After) != c.address1;
        // The town stays LEEDS in both outcomes: it is not among the columns that are recased.
        EXPECT_EQ(one(o.db(), "SELECT title || '|' || firstname || '|' || address1 || '|' || town || '|' || pcountry "
                              "FROM client WHERE rowid = 1"),
                  recased ? "Mr|John Paul|12 High Street|LEEDS|United Kingdom"
                          : "MR|JOHN PAUL|12 HIGH STREET|LEEDS|UNITED KINGDOM");
    }
}

// Unlike the client table, which goes by its last row, contacts and title are judged by their
// first. KENT becomes Kent only if the county before it is in capitals, and DR becomes Dr only
// behind MRS. With a first row already in mixed case the later capitals stay.
TEST(UpgradePre50, ContactsAndTitlesTakeTheStoredCaseBehindTheirFirstRow) {
    struct Case {
        const char* name;
        const char* firstCounty;
        const char* firstTitle;
        V counties;
        V titles;
    };
    const Case cases[] = {
        {"first rows in capitals", "WEST YORKSHIRE", "MRS", {"West Yorkshire", "Kent"}, {"Mrs", "Dr"}},
        {"first rows in mixed case", "West Yorkshire", "Mrs", {"West Yorkshire", "KENT"}, {"Mrs", "DR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Old o("4.0.35", "4.0.35");
        o.insert("contacts", {{"county", text(c.firstCounty)}});
        o.insert("contacts", {{"county", text("KENT")}});
        o.insert("title", {{"title", text(c.firstTitle)}});
        o.insert("title", {{"title", text("DR")}});
        Pre50 p;
        ASSERT_TRUE(runPre50(o.ds.cx, p, "4.0.35"));
        EXPECT_EQ(column(o.db(), "SELECT county FROM contacts ORDER BY rowid"), c.counties);
        EXPECT_EQ(column(o.db(), "SELECT title FROM title ORDER BY rowid"), c.titles);
    }
}

// The last row decides for all. If its full name lacks its surname, every full name is built again
// from title, forename and surname; if it holds it, even "old" in the first row is left. An empty
// title still leaves its separating space, and the space after "Ann " is trimmed, hence " Ann
// Jones".
TEST(UpgradePre50, Step4040RebuildsFullNamesBehindTheLastRowsTest) {
    struct Case {
        const char* name;
        const char* lastFullname;
        V fullnames;
    };
    const Case cases[] = {
        {"last full name without the surname", "", {"Mr John Smith", " Ann Jones"}},
        {"last full name holds the surname", "Ann Jones", {"old", "Ann Jones"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Old o("4.0.38", "4.0.38");
        o.insert("client", {{"clientno", text("00001ABC123")}, {"title", text("Mr")}, {"firstname", text("John")},
                            {"surname", text("Smith")}, {"fullname", text("old")}});
        o.insert("client", {{"clientno", text("00002ABC123")}, {"title", text("")}, {"firstname", text("Ann ")},
                            {"surname", text("Jones")}, {"fullname", text(c.lastFullname)}});
        o.insert("letters", {{"letter", text("Reminder")}});
        Pre50 p;
        ASSERT_TRUE(runPre50(o.ds.cx, p, "4.0.38"));
        EXPECT_EQ(column(o.db(), "SELECT fullname FROM client ORDER BY rowid"), c.fullnames);
        EXPECT_EQ(one(o.db(), "SELECT interval FROM letters"), "Weeks");
        EXPECT_EQ(structureOf(o.db(), "charges", "quantity"), "NUMERIC(7,2)");
    }
}


// The declared form of `clientno` in each client-number table.
V clientnoForms(runtime::Session& db) {
    V out;
    // Both lists take their order from clientNumberTables(), so they can be compared directly, and
    // a mismatch names the table it belongs to.
    for (const std::string& t : clientNumberTables()) out.push_back(t + " " + structureOf(db, t, "clientno"));
    return out;
}

V allForms(const char* decl) {
    V out;
    for (const std::string& t : clientNumberTables()) out.push_back(t + " " + decl);
    return out;
}

// updateclientno is called directly, without the step around it, so no question is asked. The
// number grows by the six characters of the site code: 5 + 6 = 11, and 00001 becomes 00001ABC123.
// An empty number stays empty, but the client row still gets its systemid.
TEST(ClientNumbers, WidenEveryTableWithTheSiteCodeOnce) {
    Old o("4.0.33", "4.0.33");
    o.insert("appointm", {{"clientno", text("00001")}});
    o.insert("appointm", {{"clientno", text("")}});
    o.insert("client", {{"clientno", text("00002")}});
    o.insert("client", {{"clientno", text("")}});
    UpgradeRun run;
    ASSERT_TRUE(updateclientno(o.ds.cx, run));
    EXPECT_EQ(clientnoForms(o.db()), allForms("CHAR(11)"));
    EXPECT_EQ(run.xupdatesmade, 21) << "one for each table widened";
    EXPECT_EQ(column(o.db(), "SELECT clientno FROM appointm ORDER BY rowid"), (V{"00001ABC123", ""}));
    EXPECT_EQ(column(o.db(), "SELECT clientno || '|' || systemid FROM client ORDER BY rowid"),
              (V{"00002ABC123|ABC123", "|ABC123"}));
    EXPECT_TRUE(o.ds.ui.boxes.empty());
    // A second run finds everything done.
    const std::string after = test::databaseDump(o.db());
    // The same UpgradeRun is used again, so its count would rise above 21 if any table were
    // converted a second time.
    ASSERT_TRUE(updateclientno(o.ds.cx, run));
    EXPECT_EQ(run.xupdatesmade, 21);
    EXPECT_EQ(test::databaseDump(o.db()), after);
}

// The conversion is all or nothing, because a client number widened in one table and not in
// another would no longer match. The cases fail at different points: a table that is not there,
// one that cannot be had because another process uses it, and one whose update is refused partway
// through.
TEST(ClientNumbers, NoTableIsConvertedUnlessAllCanBeHad) {
    struct Case {
        const char* name;
        // Returns the child process that must live through the run, or null where the damage is
        // done in the data set itself.
        std::function<std::unique_ptr<test::ChildProcess>(Old&)> spoil;
    };
    const Case cases[] = {
        {"a table missing",
         [](Old& o) {
             o.db().conn().exec("DROP TABLE important");
             return nullptr;
         }},
        {"a table held by another program",
         [](Old& o) {
             // Copied out so that the child's function holds its own paths and does not refer to
             // `o`.
             const runtime::DataSetPaths paths = o.ds.paths;
             auto child = std::make_unique<test::ChildProcess>([paths] {
                 // Left allocated on purpose: a local session would close when the function
                 // returns and give the table up, whereas this one keeps medhist in use until the
                 // child ends.
                 auto* s = new runtime::Session;
                 s->connect(paths.dataFolder(), paths.tempFolder());
                 s->use("medhist");
                 return true;
             });
             // Wait until the child has opened the table; otherwise the run could get there first
             // and succeed.
             EXPECT_TRUE(child->ready());
             return child;
         }},
        {"the change of the twelfth table fails",
         [](Old& o) {
             // The trigger fires for each updated row, so doclib needs a row for the change to
             // fail at all.
             o.insert("doclib", {{"clientno", text("00001")}});
             o.db().conn().exec(
                 "CREATE TRIGGER refuse BEFORE UPDATE ON doclib BEGIN SELECT RAISE(ABORT, 'refused'); END");
             return nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Old o("4.0.33", "4.0.33");
        o.insert("appointm", {{"clientno", text("00001")}});
        auto child = c.spoil(o);
        Pre50 p;
        EXPECT_FALSE(runPre50(o.ds.cx, p, "4.0.33"));
        // Ended only after the run, so that the table was held for all of it.
        if (child) child->end();
        V forms = allForms("CHAR(5)");
        // A dropped table has no clientno to report, so its expected entry changes; every other
        // table must still be CHAR(5).
        if (std::string(c.name) == "a table missing")
            for (std::string& f : forms)
                if (f.rfind("important ", 0) == 0) f = "important <none>";
        EXPECT_EQ(clientnoForms(o.db()), forms);
        EXPECT_EQ(one(o.db(), "SELECT clientno FROM appointm"), "00001");
        EXPECT_EQ(structureOf(o.db(), "client", "systemid"), "<none>");
        EXPECT_EQ(o.stored(), "4.0.33");
        // A failed run must also leave no work area open on the client table.
        EXPECT_TRUE(o.ds.cx.db.area("client") == nullptr);
    }
}

// Only the first settings row receives the starting values; the second keeps the defaults of the
// new columns. Read in the order of the query, the first row has all three contact flags on, then
// 2, 2, 1 and 3 for the first contact's four orders, and 2 and 2 for the other two.
TEST(ContactPreferences, StartingValuesGoIntoTheFirstAppointmentSettingsRow) {
    Old o("4.0.40", "4.0.40");
    o.insert("apptcfg", {{"remindintv", text("")}});
    o.insert("apptcfg", {{"remindintv", text("")}});
    Pre50 p;
    ASSERT_TRUE(runPre50(o.ds.cx, p, "4.0.40"));
    const std::string values = "SELECT contact1x || contact2x || contact3x || '|' || contact1pl || contact1pe || "
                               "contact1ps || contact1pt || '|' || contact2p || contact3p FROM apptcfg ORDER BY rowid";
    EXPECT_EQ(column(o.db(), values), (V{"111|2213|22", "000|0000|00"}));
    EXPECT_EQ(structureOf(o.db(), "activity", "category"), "NUMERIC(2,0)");
    EXPECT_EQ(one(o.db(), "SELECT count(*) FROM sqlite_master WHERE name = 'activity.aptindex'"), "1");
    // The table is empty, so this returns no rows, but SQLite accepts the query only if both
    // columns exist.
    EXPECT_EQ(column(o.db(), "SELECT incblank1 || incblank2 FROM favourites"), V{});
    EXPECT_EQ(structureOf(o.db(), "client", "xcontact4t"), "LOGICAL");
    EXPECT_EQ(structureOf(o.db(), "zorcfg", "gxcontact4"), "CHAR(10)");
}

// The starting values hang on followuser being added by this run. With that column already there,
// the other columns are still created but keep their zeros, so settings made earlier are not
// overwritten.
TEST(ContactPreferences, NoStartingValuesWhenTheirTriggerColumnWasThere) {
    Old o("4.0.40", "4.0.40");
    o.db().conn().exec("ALTER TABLE apptcfg ADD COLUMN followuser CHAR(30) NOT NULL DEFAULT ''");
    o.insert("apptcfg", {{"remindintv", text("")}});
    Pre50 p;
    ASSERT_TRUE(runPre50(o.ds.cx, p, "4.0.40"));
    EXPECT_EQ(one(o.db(), "SELECT contact1x || contact1pl || contact2p FROM apptcfg"), "000");
}

TEST(ContactPreferences, EveryColumnPresentChangesNothing) {
    runtime::FakeClock clock(test::fixtureStartTime());
    test::TempDataSet ds(clock);
    // The flag is false where a starting value would be true, so values written again by mistake
    // would show in the dump.
    insertRow(ds.session, "apptcfg", {{"contact1x", Value(false)}});
    const std::string before = test::databaseDump(ds.session);
    UpgradeRun run;
    EXPECT_TRUE(updateclientpreferences1(ds.cx, run));
    EXPECT_EQ(run.xupdatesmade, 0);
    EXPECT_EQ(test::databaseDump(ds.session), before);
}

TEST(ContactPreferences, AFailureAtTheThirdChannelOrderRollsTheWholeStepBack) {
    Old o("4.0.40", "4.0.40");
    // A number that no ten-character text can hold: the change must fail.
    o.db().conn().exec("ALTER TABLE zorcfg ADD COLUMN gpcontact3 NUMERIC(12,0) NOT NULL DEFAULT 0");
    // Twelve digits cannot fit the CHAR(10) this column is to become, which makes the change of
    // its type fail after other columns have been dealt with.
    o.db().conn().exec("UPDATE zorcfg SET gpcontact3 = 123456789012");
    Pre50 p;
    EXPECT_FALSE(runPre50(o.ds.cx, p, "4.0.40"));
    // Columns of three tables are looked at, since the rollback has to cover the whole step and
    // not just zorcfg, where it failed. gpcontact3 itself keeps its numeric form.
    EXPECT_EQ(structureOf(o.db(), "client", "xcontact1l"), "<none>");
    EXPECT_EQ(structureOf(o.db(), "zorcfg", "gpcontact1"), "<none>");
    EXPECT_EQ(structureOf(o.db(), "apptcfg", "endsession"), "<none>");
    EXPECT_EQ(structureOf(o.db(), "zorcfg", "gpcontact3"), "NUMERIC(12,0)");
    EXPECT_EQ(o.stored(), "4.0.40");
    ASSERT_EQ(o.ds.ui.boxes.size(), 1u);
    // The message has to name the column, so that a user can tell what stopped the upgrade.
    EXPECT_NE(o.ds.ui.boxes[0].text.find("gpcontact3"), std::string::npos) << o.ds.ui.boxes[0].text;
}

// The charge for E1 takes Leeds from the first of its two appointments and not York. E2 has no
// appointment and stays empty. A charge without a visit must not be matched to the appointment
// that has none either, or it would wrongly take Hull.
TEST(UpgradePre50, Step4048CopiesEachChargesLocationFromTheFirstAppointmentOfItsVisit) {
    Old o("4.0.41", "4.0.41");
    o.insert("appointm", {{"eventid", text("E1")}, {"location", text("Leeds")}});
    o.insert("appointm", {{"eventid", text("E1")}, {"location", text("York")}});
    o.insert("appointm", {{"eventid", text("")}, {"location", text("Hull")}});
    o.insert("charges", {{"eventid", text("E1")}});
    o.insert("charges", {{"eventid", text("E2")}});
    o.insert("charges", {{"eventid", text("")}});
    // These rows serve the other changes of the run: the user's and the room's names are copied
    // into new columns, and the client and form rows get fixed starting values.
    o.insert("uprofile", {{"user_name", text("Dr Ann Smith")}});
    o.insert("room", {{"room", text("Room 1")}});
    o.insert("client", {{"clientno", text("00001ABC123")}, {"surname", text("Smith")}});
    o.insert("zorform1", {{"formid", text("F1")}});
    Pre50 p;
    ASSERT_TRUE(runPre50(o.ds.cx, p, "4.0.41"));
    EXPECT_EQ(column(o.db(), "SELECT location FROM charges ORDER BY rowid"), (V{"Leeds", "", ""}));
    EXPECT_EQ(one(o.db(), "SELECT jayexname FROM uprofile"), "Dr Ann Smith");
    EXPECT_EQ(one(o.db(), "SELECT jayexroom FROM room"), "Room 1");
    EXPECT_EQ(one(o.db(), "SELECT call FROM client"), "1");
    EXPECT_EQ(one(o.db(), "SELECT bcolor FROM zorform1"), "14588478");
}

// As with the payment methods, an existing RFNA row is filled in and a missing one is not created.
// The room row must keep its three columns empty. The browse text is compared whole, including the
// line ends between its entries.
TEST(UpgradePre50, TheReasonsForNonAttendanceTakeTheirLookupRow) {
    for (bool lookupRow : {true, false}) {
        SCOPED_TRACE(lookupRow ? "with a lookups row" : "without a lookups row");
        Old o("4.0.41", "4.0.41");
        o.insert("lookups", {{"table_name", text("room")}});
        if (lookupRow) o.insert("lookups", {{"table_name", text("RFNA")}});
        Pre50 p;
        ASSERT_TRUE(runPre50(o.ds.cx, p, "4.0.41"));
        EXPECT_EQ(structureOf(o.db(), "rfna", "lettername"), "CHAR(30)");
        V expected = {"||"};
        if (lookupRow)
            expected.push_back("addrfna|modrfna|rfna,Reason for Non-Attendance,250,rfna\r\n"
                               "newslot,Re-Open Slot?,50,newslot\r\ncode,Charge Code,100,code\r\n"
                               "remindunit,Follow Up,50,remindunit\r\nunitfreq, ,50,unitfreq");
        EXPECT_EQ(column(o.db(), "SELECT luproca || '|' || luprocm || '|' || browseexpr FROM lookups ORDER BY rowid"),
                  expected);
    }
}

// Starts from the structure of 4.0.48, so the count is exact: a step before it that ran again, or
// a column left out of 4.0.49, would change it.
TEST(UpgradePre50, Stored4048RunsOnlyStep4049) {
    Old o("4.0.48", "4.0.48");
    Pre50 p;
    ASSERT_TRUE(runPre50(o.ds.cx, p, "4.0.48"));
    EXPECT_EQ(p.run.xupdatesmade, 29) << "the columns of 4.0.49 and no others";
    EXPECT_EQ(structureOf(o.db(), "zorcfg", "glocation"), "CHAR(30)");
    EXPECT_TRUE(o.ds.ui.boxes.empty());
}

// The value 20 is written when tktimage is added, not when wlkrefresh is. In the first case
// wlkrefresh already exists and is still set to 20; in the second it is newly added and stays at
// 0. The two jayexname columns are filled in both cases, so they do not depend on tktimage.
TEST(UpgradePre50, TheWaitingRoomRefreshFollowsTheTicketImageColumn) {
    struct Case {
        const char* name;
        const char* present;  // the column already there
        const char* refresh;
    };
    const Case cases[] = {
        {"wlkrefresh there, tktimage not", "wlkrefresh NUMERIC(4,0) NOT NULL DEFAULT 0", "20"},
        {"tktimage there, wlkrefresh not", "tktimage CHAR(250) NOT NULL DEFAULT ''", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Old o("4.0.48", "4.0.48");
        o.db().conn().exec(std::string("ALTER TABLE apptcfg ADD COLUMN ") + c.present);
        o.insert("apptcfg", {{"remindintv", text("")}});
        o.insert("apptcfg", {{"remindintv", text("")}});
        Pre50 p;
        ASSERT_TRUE(runPre50(o.ds.cx, p, "4.0.48"));
        EXPECT_EQ(column(o.db(), "SELECT wlkrefresh FROM apptcfg"), (V{c.refresh, c.refresh}));
        EXPECT_EQ(column(o.db(), "SELECT jayexname || jayexname1 FROM apptcfg"), (V{"14", "14"}));
    }
}

// The payment-method step would fill a lookups row. Without the table it still copies the bank
// method, and the run carries on to the last step.
TEST(UpgradePre50, AMissingLookupsTableLeavesTheStepsGoing) {
    Old o("4.0.35", "4.0.35");
    o.db().conn().exec("DROP TABLE lookups");
    o.insert("howpaid", {{"howpaid", text("Cash")}});
    Pre50 p;
    ASSERT_TRUE(runPre50(o.ds.cx, p, "4.0.35"));
    EXPECT_EQ(one(o.db(), "SELECT bankmethod FROM howpaid"), "Cash");
    EXPECT_EQ(o.stored(), "4.0.49");
}


// Starts the full upgrade from seven versions and compares each column changed before 4.0.50 with
// the catalogue's own declaration. A step that left a column in a different form from the one a
// new data set gets would fail here, with the table, column and step named.
TEST(UpgradePre50, EveryOlderDataSetEndsWithTheCataloguedColumns) {
    for (const char* version : {"4.0.00", "4.0.23", "4.0.30", "4.0.35", "4.0.40", "4.0.41", "4.0.48"}) {
        SCOPED_TRACE(version);
        Old o(version, version);
        // Data sets from before 4.0.35 hold five-character numbers, later ones hold them with the
        // site code. Comparing the versions as text works because they all have the same number of
        // digits.
        o.insert("client", {{"clientno", Value(std::string(version) < "4.0.35" ? "00001" : "00001ABC123")},
                            {"surname", text("SMITH")}});
        UpgradeSteps steps;
        ASSERT_TRUE(addPre50Steps(steps).ok());
        UpgradeRun final;
        ASSERT_TRUE(tableupdates(o.ds.cx, true, steps, {}, &final));
        EXPECT_EQ(o.stored(), kProgram);
        for (const test::StructureChange& c : test::structureHistory()) {
            // Changes from 4.0.50 on are not made by the steps added here, so they are left out of
            // the comparison.
            if (!versionBelow(c.version, "4.0.50")) continue;
            const runtime::TableDef* t = schema::findTable(c.table);
            if (!t || !t->field(c.column)) continue;  // the older tables a new data set does not have
            EXPECT_EQ(structureOf(o.db(), c.table, c.column), runtime::declTypeOf(*t->field(c.column)))
                << c.table << "." << c.column << " of step " << c.version;
        }
        // The casing belongs to step 4.0.36 and runs only where it runs.
        EXPECT_EQ(one(o.db(), "SELECT surname FROM client"), std::string(version) < "4.0.36" ? "Smith" : "SMITH");
        // The same end result from both starts: short numbers were widened once, and those already
        // carrying the site code were not given it a second time.
        EXPECT_EQ(one(o.db(), "SELECT clientno FROM client"), "00001ABC123");
    }
}

}  // namespace
}  // namespace zor
