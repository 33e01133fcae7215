// Upgrade step 4.0.53 on real data sets made at 4.0.52: the columns and
// their first values, the payments' locations, the client-log tree, the
// estimates' new numbers, the chart settings, and the report layouts
// brought in and adjusted in their table files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "maintenance/report_layouts.h"
#include "maintenance/upgrade_driver.h"
#include "maintenance/upgrade_registry.h"
#include "maintenance/upgrade_v50.h"
#include "maintenance/upgrade_v53.h"
#include "runtime/filelock.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"
#include "support/upgrade_fixture.h"

namespace zor {
namespace {

namespace fs = std::filesystem;
using runtime::Value;
using V = std::vector<std::string>;

// Given to the context as the running program's version, so a data set stored at 4.0.52 is one
// step behind it.
constexpr const char* kProgram = "4.0.53";

Value text(const char* s) { return Value(std::string(s)); }

using test::column;
using test::structureOf;

// Lists each column as "table.column type", with tables sorted by name, so two whole schemas can
// be compared as plain strings. A changed width or type shows up as well as an added column.
// Indexes are not part of it.
std::string structures(runtime::Session& db) {
    std::string out;
    for (const std::string& t : column(db, "SELECT name FROM main.sqlite_master WHERE type = 'table' ORDER BY name"))
        for (const auto& f : runtime::readStructure(db.conn(), "main", t))
            out += t + "." + f.name + " " + runtime::declTypeOf(f) + "\n";
    return out;
}

// --- layout files -------------------------------------------------------------

struct Obj {
    // An Obj given nothing but its expression is tied to the top and not to the bottom, so a
    // layout the step has not touched reads back from layoutRows as "expr|1|0". The tests
    // recognise an adjusted object by the flip to "|0|1".
    const char* expr;
    bool top = true;
    bool bottom = false;
    int objtype = 8;
    int objcode = 0;
    int fillpat = 0;
};

// Builds a layout as an SQLite file holding one table named after the file's lower-cased stem. It
// also creates the parent folder, which matters to callers: the step skips layout folders that do
// not exist, so writing one layout is enough to make its folder count.
void writeLayout(const std::string& path, const std::vector<Obj>& objects) {
    fs::create_directories(fs::path(path).parent_path());
    // An earlier file at this path would already hold the table, and creating it again would fail.
    fs::remove(path);
    runtime::Connection c = runtime::Connection::open(path, true);
    // The full layout structure is used although the inserts below fill six columns, so the step
    // meets a table with the columns it expects.
    c.exec(runtime::createTableSql("main", lower(fs::path(path).stem().string()), reportLayoutStructure()));
    for (const Obj& o : objects) {
        runtime::Statement st(c, "INSERT INTO main." + runtime::quoteIdent(lower(fs::path(path).stem().string())) +
                                     " (objtype, objcode, expr, top, bottom, fillpat) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        st.bind(1, Value(o.objtype));
        st.bind(2, Value(o.objcode));
        st.bind(3, Value::memo(o.expr));
        st.bind(4, Value(o.top));
        st.bind(5, Value(o.bottom));
        st.bind(6, Value(o.fillpat));
        st.run();
    }
}

// Each object as "expr|top|bottom", in stored order.
V layoutRows(const std::string& path) {
    // Reads back a layout file that the step may have copied or adjusted, without assuming
    // anything about its inner table name.
    V out;
    runtime::Connection c = runtime::Connection::open(path, false);
    std::string table;
    {
        // The table name comes from the file's own catalogue rather than from the path, so a file
        // whose name is spelt in other capitals is still readable.
        runtime::Statement st(c, "SELECT name FROM main.sqlite_master WHERE type = 'table' LIMIT 1");
        if (st.step()) table = st.columnText(0);
    }
    // The concatenation turns the flags into 1 and 0. A NULL in any of the three columns would
    // make the whole row NULL, so writeLayout binds a value to each. Ordering by rowid keeps the
    // order of insertion, which the first-match checks depend on.
    runtime::Statement st(c, "SELECT expr || '|' || top || '|' || bottom FROM main." + runtime::quoteIdent(table) +
                                 " ORDER BY rowid");
    while (st.step()) out.push_back(st.columnText(0));
    return out;
}

// --- the fixture --------------------------------------------------------------

// A data set made at `version`, its stored version the same, run by a
// program at 4.0.53 through a registry holding step 4.0.53.
struct Old {
    // The clock is declared before the data set because members are built in order of declaration
    // and ds takes the clock in its constructor.
    runtime::FakeClock clock{test::fixtureStartTime()};
    test::OldDataSet ds;
    UpgradeSteps steps;
    // The tables that the step asked to have reindexed, in order of the calls. The fixture's
    // redocdx fills it and rebuilds nothing.
    V reindexed;
    UpgradeRun run;
    explicit Old(const std::string& version = "4.0.52", const std::string& set = "livedata/")
        : ds(clock, version, test::StoredVersion{version, true}, set) {
        // Only the program moves to 4.0.53. The data set and its stored version keep the value
        // passed in, and that difference is what gives tableupdates something to do.
        ds.cx.g.version = kProgram;
        V53Services services;
        // The callback captures this and is handed to the registered step, so an Old must stay
        // where it was built: a copy or a moved object would still record into the first one.
        services.redocdx = [this](Context&, std::string_view t) { reindexed.emplace_back(t); };
        // EXPECT and not ASSERT, because the ASSERT macros return from the enclosing function and
        // cannot be used in a constructor.
        EXPECT_TRUE(addV53Steps(steps, services).ok());
    }
    runtime::Session& db() { return ds.session; }
    void insert(const std::string& table, const test::Row& row) { test::insertRow(ds.session, table, row); }
    V rows(const std::string& sql) { return column(ds.session, sql); }
    // Goes through the driver, so the stored version decides whether the step runs. Tests that
    // need the step regardless call runUpgradeStep directly.
    bool upgrade() { return tableupdates(ds.cx, true, steps, {}, &run); }
    std::string setFolder() const { return ds.root + ds.paths.set; }
    std::string formats() const { return setFolder() + "Formats/"; }
    std::string invoices() const { return setFolder() + "InvoiceLayouts/"; }
    std::string update() const { return ds.root + "update/"; }
};

// Compares the schema and a dump of the rows before and after the step on a data set that already
// has the new structure. The rows inserted first give the step something it could wrongly change.
TEST(UpgradeV53, OverANewDataSetChangesNothing) {
    runtime::FakeClock clock(test::fixtureStartTime());
    test::TempDataSet ds(clock);
    // A tree that has every branch the step gives.
    const char* branches[][3] = {
        {"Client Log", "", "APP FRM EST"}, {"Custom Forms", "Client Log", "FRM"},
        {"Accounts", "Client Log", "INV EST"}, {"Estimates", "Accounts", "EST"},
        {"SMS Messages", "Activities", "ACTSMS"}, {"Booking Confirmations", "Activities", "ACTCNF"},
        {"Appointment Reminders", "Activities", "ACTDUE"}, {"Appointment Follow-Ups", "Activities", "ACTFLW"},
    };
    for (const auto& b : branches)
        test::insertRow(ds.session, "logtree",
                        {{"text", text(b[0])}, {"parenttext", text(b[1])}, {"buildkey", text(b[2])}});
    // An estimate with a number and a name is present so that a renumbering, or a filling in of
    // the invoice columns, would show in the dump.
    test::insertRow(ds.session, "esthead", {{"estno", text("000001")}, {"fullname", text("Mr A Smith")}});
    // Both snapshots must be taken after the inserts above, or the test's own rows would count as
    // changes.
    const std::string before = structures(ds.session);
    const std::string rows = test::databaseDump(ds.session);
    UpgradeSteps steps;
    ASSERT_TRUE(addV53Steps(steps).ok());
    UpgradeRun run;
    run.xupdateversion = "4.0.52";
    ds.cx.g.version = kProgram;
    // Run directly, since the driver would compare versions first and might leave the step out,
    // which would make the test pass without testing anything.
    ASSERT_TRUE(runUpgradeStep(ds.cx, run, steps.steps().front()));
    EXPECT_EQ(run.xupdatesmade, 0);
    EXPECT_EQ(structures(ds.session), before);
    // The same rows: the stored version, newer than the step's, stays.
    EXPECT_EQ(test::databaseDump(ds.session), rows);
    EXPECT_TRUE(ds.ui.boxes.empty());
}

// One upgrade covers many small conversions. Rows are inserted in a known order and read back by
// rowid, so the position in an expected list tells which input row it belongs to.
TEST(UpgradeV53, ColumnsAndTheirFirstValues) {
    Old o;
    o.insert("apptcfg", {{"includena", Value(true)}});
    // The three rows cover the rule for incheading: type 8 without notes gives 0, type 8 with
    // notes gives 1, and another type gives 1 even though its incnotes is false.
    o.insert("zorfield", {{"ftype", Value(8)}, {"incnotes", Value(false)}});
    o.insert("zorfield", {{"ftype", Value(8)}, {"incnotes", Value(true)}});
    o.insert("zorfield", {{"ftype", Value(1)}, {"incnotes", Value(false)}});
    o.insert("consultation", {{"docindex", text("  D1")}, {"actindex", text(" A1")}});
    // The provider code list is entered twice in different capitals. The first one met, ProvCode,
    // gets the browse expression and the second stays empty, which shows both the case-blind match
    // and the stop at the first row.
    o.insert("lookups", {{"table_name", text("rfna")}});
    o.insert("lookups", {{"table_name", text("ProvCode")}});
    o.insert("lookups", {{"table_name", text("provcode")}});
    o.insert("lookups", {{"table_name", text("BLCKAPPT")}});
    o.insert("zorform1", {{"fforecolor", Value(255)}, {"fontname", text("Arial")}, {"fontsize", Value(10)}});
    // Choices 4, 5, 6 and 7 become 5, 6, 7 and 13, and 9 stays. Updates run one after another in
    // rising order would carry 4 on through 5 and 6 to 13, so neighbouring values are needed to
    // catch it.
    for (int d : {4, 5, 6, 7, 9}) o.insert("zorchart", {{"dateselect", Value(d)}});
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(o.rows("SELECT updversion FROM zorcfg"), V{"4.0.53"});
    // Three values joined without a separator: 1 for gchgstyle, 1 for gmedhistn, then the
    // six-character first estimate number 000001.
    EXPECT_EQ(o.rows("SELECT gchgstyle || gmedhistn || nextestno FROM zorcfg"), V{"11000001"});
    EXPECT_EQ(o.rows("SELECT naoption FROM apptcfg"), V{"1"});
    EXPECT_EQ(o.rows("SELECT incheading FROM zorfield ORDER BY rowid"), (V{"0", "1", "1"}));
    // Leading spaces are trimmed from both keys, so "  D1" becomes "D1".
    EXPECT_EQ(o.rows("SELECT docindex || '|' || actindex FROM consultation"), V{"D1|A1"});
    EXPECT_EQ(structureOf(o.db(), "consultation", "docindex"), "MEMOTEXT");
    // The provider codes' tags rebuilt, then their list's columns.
    EXPECT_EQ(o.reindexed, V{"PROVCODE"});
    EXPECT_EQ(o.rows("SELECT browseexpr FROM lookups ORDER BY rowid"),
              (V{"", provcodeBrowseExpression(), "", ""}));
    EXPECT_EQ(provcodeBrowseExpression(),
              "Practitner,Practitioner,100\rlucontact.company,Insurance Co.,160\rlocation,Location,160\r"
              "provcode,Code,100");
    EXPECT_EQ(o.rows("SELECT listprog FROM lookups ORDER BY rowid"), (V{"", "", "", "lublckappt"}));
    // The heading and subheading styles start from the form's own: colour 255 and Arial are copied
    // to both, while size 10 becomes 13 for the heading and 11 for the subheading.
    EXPECT_EQ(o.rows("SELECT hforecolor || '|' || sforecolor || '|' || hfontname || '|' || sfontname || '|' || "
                     "hfontsize || '|' || sfontsize FROM zorform1"),
              V{"255|255|Arial|Arial|13|11"});
    // Each date choice moved once.
    EXPECT_EQ(o.rows("SELECT dateselect FROM zorchart ORDER BY rowid"), (V{"5", "6", "7", "13", "9"}));
    // Counting distinct keys of 22 characters proves in one query that all five charts got a key
    // and that no two share one.
    EXPECT_EQ(o.rows("SELECT count(DISTINCT indexkey) FROM zorchart WHERE length(indexkey) = 22"), V{"5"});
    for (const char* c : {"telhome", "ptel"}) EXPECT_EQ(structureOf(o.db(), "client", c), "CHAR(30)") << c;
    EXPECT_EQ(structureOf(o.db(), "activity", "telephone"), "CHAR(60)");
    EXPECT_EQ(structureOf(o.db(), "zorchart", "legfsize"), "NUMERIC(10,0)");
}

// The other half of the rule tested above: includena true gives option 1, false gives 2.
TEST(UpgradeV53, NoNonAttendanceOptionWithoutIncludedNonAttenders) {
    Old o;
    o.insert("apptcfg", {{"includena", Value(false)}});
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(o.rows("SELECT naoption FROM apptcfg"), V{"2"});
}

// A payment takes its location from the first charge of the invoice in its first allocation. If
// that yields nothing, the client's location is used, and if that is empty too the payment's stays
// empty.
TEST(UpgradeV53, EveryPaymentGetsALocation) {
    Old o;
    // Clients and charges.
    o.insert("client", {{"clientno", text("00001ABC123")}, {"location", text("South")}});
    o.insert("client", {{"clientno", text("00002ABC123")}, {"location", text("")}});
    // Two charges on one invoice with different locations: North is stored first and must win over
    // West.
    o.insert("charges", {{"invoiceno", text("000010")}, {"systemid", text("ABC123")}, {"location", text("North")}});
    o.insert("charges", {{"invoiceno", text("000010")}, {"systemid", text("ABC123")}, {"location", text("West")}});
    o.insert("charges", {{"invoiceno", text("000011")}, {"systemid", text("ABC123")}, {"location", text("")}});
    // A charge with an empty invoice number and a location of its own. A lookup with empty keys
    // would find it, and payment P6 would then wrongly read Uninvoiced.
    o.insert("charges", {{"invoiceno", text("")}, {"systemid", text("")}, {"location", text("Uninvoiced")}});
    struct Case {
        const char* name;
        const char* payindex;
        const char* clientno;
        std::vector<std::pair<const char*, const char*>> allocations;  // invoiceno, systemid
        const char* location;
    };
    // P3 shows the longest path: its allocation leads to invoice 000011, whose charge exists but
    // has an empty location, so client 00001ABC123 supplies South. P1 has the same client but gets
    // North, which shows that the charge comes before the client.
    const Case cases[] = {
        {"the first charge of the first allocation's invoice", "P1", "00001ABC123",
         {{"000010", "ABC123"}, {"000011", "ABC123"}}, "North"},
        {"an invoice without a charge falls back on the client", "P2", "00001ABC123", {{"000099", "ABC123"}}, "South"},
        {"a charge without a location falls back on the client", "P3", "00001ABC123", {{"000011", "ABC123"}},
         "South"},
        {"no allocation and no client number", "P4", "", {}, ""},
        {"a client without a location", "P5", "00002ABC123", {}, ""},
        {"an allocation without an invoice finds no charge", "P6", "", {{"", ""}}, ""},
        {"an empty payment key finds no allocation", "", "", {}, ""},
    };
    // Payments go in in the order of the cases, so the row at position i of the result belongs to
    // case i.
    for (const Case& c : cases) {
        o.insert("payhead", {{"payindex", text(c.payindex)}, {"clientno", text(c.clientno)}});
        for (const auto& [inv, site] : c.allocations)
            o.insert("paydet", {{"payindex", text(c.payindex)}, {"invoiceno", text(inv)}, {"systemid", text(site)}});
    }
    // An allocation of the empty payment key, which must not be found.
    o.insert("paydet", {{"payindex", text("")}, {"invoiceno", text("000010")}, {"systemid", text("ABC123")}});
    ASSERT_TRUE(o.upgrade());
    const V got = o.rows("SELECT location FROM payhead ORDER BY rowid");
    // Stops the test when the counts differ, because the loop below indexes both lists with the
    // same i.
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].location) << cases[i].name;
    // The caption remains readable after the progress window has closed, so both can be checked
    // once the upgrade is over.
    EXPECT_EQ(o.ds.ui.progress.caption1, kPaymentLocationsCaption);
    EXPECT_FALSE(o.ds.ui.progress.open);
}

// Declared ahead because the folder test uses these objects before their definition further down.
std::vector<Obj> invoiceObjects();

// With 250 payments the bar is set at 0, 100 and 200 rows: 100 of 250 is 40 percent and 200 of 250
// is 80. The last 50 rows do not reach another hundred, so no value of 100 is expected.
TEST(UpgradeV53, ThePaymentsProgressMovesEveryHundredRows) {
    Old o;
    for (int i = 0; i < 250; ++i) o.insert("payhead", {{"payindex", Value("P" + std::to_string(i))}});
    ASSERT_TRUE(o.upgrade());
    V bars;
    // The event list holds other interface calls too, so the first bar's are picked out by their
    // prefix.
    for (const std::string& e : o.ds.ui.events)
        if (e.rfind("progressBar 1: ", 0) == 0) bars.push_back(e);
    EXPECT_EQ(bars, (V{"progressBar 1: 0 0%", "progressBar 1: 40 40%", "progressBar 1: 80 80%"}));
}

// Database changes are undone together when one of them fails, but files copied into the layout
// folders lie outside the transaction. The test checks both sides, then shows that a second run
// completes from that mixed state.
TEST(UpgradeV53, AFailedChangeRollsTheStepBackAndKeepsTheLayoutCopies) {
    Old o;
    writeLayout(o.update() + "estimate.frx", {{"\"stock estimate\""}});
    // The folder must exist beforehand, as the step creates no layout folder and would have
    // nowhere to put the copy.
    fs::create_directories(o.formats());
    o.insert("esthead", {{"estno", text("E17")}});
    o.insert("payhead", {{"payindex", text("P1")}, {"clientno", text("00001ABC123")}});
    o.insert("client", {{"clientno", text("00001ABC123")}, {"location", text("South")}});
    // Another work area holds the estimates, so their number cannot change.
    o.db().use("esthead", "elsewhere");
    EXPECT_FALSE(o.upgrade());
    // The work area is closed before the second run, which needs the table to itself just as the
    // first did.
    o.db().close("elsewhere");
    EXPECT_EQ(o.rows("SELECT updversion FROM zorcfg"), V{"4.0.52"});
    EXPECT_EQ(structureOf(o.db(), "payhead", "location"), "<none>");
    EXPECT_EQ(structureOf(o.db(), "esthead", "estref"), "<none>");
    EXPECT_EQ(o.rows("SELECT estno FROM esthead"), V{"E17"});
    // The failure is shown in one box that names the table concerned.
    ASSERT_EQ(o.ds.ui.boxes.size(), 1u);
    EXPECT_NE(o.ds.ui.boxes[0].text.find("<ESTHEAD>"), std::string::npos);
    // The copy made before the failure stays; the next run finds it there.
    EXPECT_EQ(layoutRows(o.formats() + "estimate.frx"), V{"\"stock estimate\"|1|0"});
    // A fresh run record keeps the failed attempt's state out of the second one.
    UpgradeRun again;
    EXPECT_TRUE(tableupdates(o.ds.cx, true, o.steps, {}, &again));
    EXPECT_EQ(o.rows("SELECT estno || '|' || estref FROM esthead"), V{"000001|E17"});
    EXPECT_EQ(o.rows("SELECT location FROM payhead"), V{"South"});
}

// The source and target folders are spelt in other capitals than the fixture's helpers use, so the
// paths are written out here instead of calling update(), formats() or invoices().
TEST(UpgradeV53, LayoutFoldersAreFoundWhateverTheirCapitals) {
    Old o;
    writeLayout(o.ds.root + "Update/ReceiptPrinter.frx", {{"\"stock receipt\""}});
    writeLayout(o.ds.root + "Update/default estimate.frx", {{"\"stock default\""}});
    writeLayout(o.setFolder() + "invoicelayouts/invoice.frx", invoiceObjects());
    fs::create_directories(o.setFolder() + "formats");
    o.insert("esthead", {{"estno", text("E1")}});
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(layoutRows(o.setFolder() + "invoicelayouts/ReceiptPrinter.frx"), V{"\"stock receipt\"|1|0"});
    EXPECT_EQ(layoutRows(o.setFolder() + "formats/default estimate.frx"), V{"\"stock default\"|1|0"});
    // The first object is enough here: its flip from top to bottom proves that the adjustment, and
    // not just the copying, found the lower-case folder.
    EXPECT_EQ(layoutRows(o.setFolder() + "invoicelayouts/invoice.frx")[0], "\"Practitioner\"|0|1");
}

// --- the client-log tree --------------------------------------------------------

struct Node {
    std::string key, parent, text, parenttext, buildkey;
};

// Reads the tree in record order, because where a branch stands among the records is part of what
// the tests check. Key is a word of the SQL language, hence the quotes.
std::vector<Node> tree(Old& o) {
    std::vector<Node> out;
    runtime::Statement st(o.db().conn(),
                          "SELECT \"key\", parent, \"text\", parenttext, buildkey FROM logtree ORDER BY rowid");
    while (st.step())
        out.push_back({st.columnText(0), st.columnText(1), st.columnText(2), st.columnText(3), st.columnText(4)});
    return out;
}

void insertNode(Old& o, const Node& n) {
    o.insert("logtree", {{"key", Value(n.key)},
                         {"parent", Value(n.parent)},
                         {"text", Value(n.text)},
                         {"parenttext", Value(n.parenttext)},
                         {"buildkey", Value(n.buildkey)}});
}

// The size check ends this helper, not the calling test, and keeps the loop from reading past the
// shorter list.
void expectTree(const std::vector<Node>& got, const std::vector<Node>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        EXPECT_EQ(got[i].key, want[i].key);
        EXPECT_EQ(got[i].parent, want[i].parent);
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_EQ(got[i].parenttext, want[i].parenttext);
        EXPECT_EQ(got[i].buildkey, want[i].buildkey);
    }
}

// The new branch takes the place of Accounts at row 5, and the contents from there on shift down
// by one. The key belongs to the row, while parent and the texts travel: Invoices goes from row 6
// to row 7, so it shows key 7_ and still has parent 5_.
TEST(UpgradeV53, CustomFormsGoInAtTheFirstAccountsBranch) {
    Old o;
    const std::vector<Node> nine = {
        {"1_", "", "Client Log", "", "APP"},          {"2_", "1_", "Appointments", "Client Log", "APP"},
        {"3_", "1_", "Letters", "Client Log", "LET"}, {"4_", "1_", "Activities", "Client Log", "ACT"},
        {"5_", "1_", "Accounts", "Client Log", "INV PAY"}, {"6_", "5_", "Invoices", "Accounts", "INV"},
        {"7_", "5_", "Payments", "Accounts", "PAY"},   {"8_", "1_", "Documents", "Client Log", "DOC"},
        {"9_", "1_", "Notes", "Client Log", "NOT"},
    };
    for (const Node& n : nine) insertNode(o, n);
    ASSERT_TRUE(o.upgrade());
    // Besides the new rows, two existing branches gain codes at the end of their buildkey: Client
    // Log goes from APP to APP FRM EST, and Accounts from INV PAY to INV PAY EST. The row that the
    // shift adds at the end, and the branches appended after it, have an empty key.
    const std::vector<Node> want = {
        {"1_", "", "Client Log", "", "APP FRM EST"},
        {"2_", "1_", "Appointments", "Client Log", "APP"},
        {"3_", "1_", "Letters", "Client Log", "LET"},
        {"4_", "1_", "Activities", "Client Log", "ACT"},
        {"5_", "1_", "Custom Forms", "Client Log", "FRM"},
        // The rows below move down one, each keeping its own key.
        {"6_", "1_", "Accounts", "Client Log", "INV PAY EST"},
        {"7_", "5_", "Invoices", "Accounts", "INV"},
        {"8_", "5_", "Payments", "Accounts", "PAY"},
        {"9_", "1_", "Documents", "Client Log", "DOC"},
        {"", "1_", "Notes", "Client Log", "NOT"},
        {"", "", "Estimates", "Accounts", "EST"},
        {"", "", "SMS Messages", "Activities", "ACTSMS"},
        {"", "", "Booking Confirmations", "Activities", "ACTCNF"},
        {"", "", "Appointment Reminders", "Activities", "ACTDUE"},
        {"", "", "Appointment Follow-Ups", "Activities", "ACTFLW"},
    };
    expectTree(tree(o), want);
    // A second run of the step (the demonstration data set runs every step
    // again) finds every branch and appends no code twice.
    UpgradeRun again;
    // The data set is now stored at 4.0.53, so the step is run directly with an older starting
    // version. What prevents duplicates is then the step's own search for existing branches and
    // codes.
    again.xupdateversion = "4.0.00";
    ASSERT_TRUE(runUpgradeStep(o.ds.cx, again, o.steps.steps().front()));
    EXPECT_EQ(again.xupdatesmade, 0);
    expectTree(tree(o), want);
}

// Client Log already holds FRM, so EST alone is added, and the Estimates branch is present, so it
// is not added again.
TEST(UpgradeV53, WithoutAnAccountsBranchCustomFormsGoAtTheEnd) {
    Old o;
    insertNode(o, {"1_", "", "Client Log", "", "APP FRM"});
    insertNode(o, {"2_", "1_", "Letters", "Client Log", "LET"});
    insertNode(o, {"3_", "1_", "Estimates", "Accounts", "EST"});
    // Removing row 2 leaves a gap, which sets the record number apart from the row count. The new
    // row is the third one but has record number 4, so its key must be 4_; a key made from the
    // count would be 3_, which is taken.
    o.db().conn().exec("DELETE FROM logtree WHERE rowid = 2");
    ASSERT_TRUE(o.upgrade());
    // The record number of the new row is its key; the removed row's
    // number stays unused.
    EXPECT_EQ(o.rows("SELECT rowid FROM logtree ORDER BY rowid"), (V{"1", "3", "4", "5", "6", "7", "8"}));
    expectTree(tree(o), {
                            {"1_", "", "Client Log", "", "APP FRM EST"},
                            {"3_", "1_", "Estimates", "Accounts", "EST"},
                            {"4_", "1_", "Custom Forms", "Client Log", "FRM"},
                            {"", "", "SMS Messages", "Activities", "ACTSMS"},
                            {"", "", "Booking Confirmations", "Activities", "ACTCNF"},
                            {"", "", "Appointment Reminders", "Activities", "ACTDUE"},
                            {"", "", "Appointment Follow-Ups", "Activities", "ACTFLW"},
                        });
}

// --- estimates --------------------------------------------------------------------

TEST(UpgradeV53, ADataSetAt4053IsLeftAloneOutsideTheDemonstrationData) {
    struct Case {
        const char* name;
        const char* set;
        std::size_t branches;
    };
    const Case cases[] = {
        {"live data at 4.0.53", "livedata/", 1},
        // The demonstration data set runs every step again.
        {"demonstration data at 4.0.53", "demodata/", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Old o("4.0.53", c.set);
        // The program is newer than the stored version, so the driver does not find the two equal
        // and stop for that reason alone.
        o.ds.cx.g.version = "4.0.5404";
        insertNode(o, {"1_", "", "Client Log", "", "APP"});
        ASSERT_TRUE(o.upgrade());
        EXPECT_EQ(tree(o).size(), c.branches);
        // The count stays 0 for the demonstration data as well, where rows were added, so it
        // cannot be used to tell whether the tree changed.
        EXPECT_EQ(o.run.xupdatesmade, 0);
    }
}

// The old number moves to estref and the record number, padded to six digits, becomes estno. The
// next number is one above the highest given: with row 2 of three removed, the numbers are 000001
// and 000003 and the next is 000004, where counting rows would give 000003 a second time.
TEST(UpgradeV53, EstimatesAreNumberedByRecordNumber) {
    struct Case {
        const char* name;
        std::vector<const char*> numbers;
        std::vector<int> removed;  // rowids removed before the upgrade
        V estno;
        V estref;
        const char* next;
    };
    const Case cases[] = {
        {"three rows", {"E17", "E18", "E19"}, {}, {"000001", "000002", "000003"}, {"E17", "E18", "E19"}, "000004"},
        {"a removed row leaves its number unused", {"E17", "E18", "E19"}, {2}, {"000001", "000003"}, {"E17", "E19"},
         "000004"},
        {"a number wider than six kept whole as the reference", {"EST-2021-07"}, {}, {"000001"}, {"EST-2021-07"},
         "000002"},
        {"no rows keep the first number", {}, {}, {}, {}, "000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Old o;
        for (const char* n : c.numbers)
            o.insert("esthead", {{"estno", text(n)},
                                 {"estindex", text("KLM042000000000000001")},
                                 {"fullname", text("Mrs Jane O'Hara")}});
        // Rows are removed after all inserts, so the remaining ones keep the record numbers they
        // were given.
        for (int r : c.removed) o.db().conn().exec("DELETE FROM esthead WHERE rowid = " + std::to_string(r));
        ASSERT_TRUE(o.upgrade());
        EXPECT_EQ(o.rows("SELECT estno FROM esthead ORDER BY rowid"), c.estno);
        EXPECT_EQ(o.rows("SELECT estref FROM esthead ORDER BY rowid"), c.estref);
        EXPECT_EQ(o.rows("SELECT nextestno FROM zorcfg"), V{c.next});
        // The system id is the first six characters of estindex, invoiceto starts at 1, and the
        // invoicee is the full name in capitals. For the case without rows the loop body does not
        // run.
        for (const std::string& r : o.rows("SELECT systemid || '|' || invoiceto || '|' || invoicee FROM esthead"))
            EXPECT_EQ(r, "KLM042|1|MRS JANE O'HARA");
    }
}

// --- the report layouts -------------------------------------------------------------

TEST(UpgradeV53, StockEstimateLayoutsComeInOnlyWhereMissing) {
    Old o;
    writeLayout(o.update() + "estimate.frx", {{"\"stock estimate\""}});
    writeLayout(o.update() + "default estimate.frx", {{"\"stock default\""}});
    writeLayout(o.update() + "ReceiptPrinter.frx", {{"\"stock receipt\""}});
    // The clinic's own estimate, spelt in other capitals.
    writeLayout(o.formats() + "Estimate.frx", {{"\"own estimate\""}});
    // No layout is written here, so the folder has to be made by hand for the receipt layout to be
    // copied.
    fs::create_directories(o.invoices());
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(layoutRows(o.formats() + "Estimate.frx"), V{"\"own estimate\"|1|0"});
    // This check needs a file system that tells capitals apart; elsewhere the clinic's own
    // Estimate.frx would answer to this name.
    EXPECT_FALSE(fs::exists(o.formats() + "estimate.frx"));
    EXPECT_EQ(layoutRows(o.formats() + "default estimate.frx"), V{"\"stock default\"|1|0"});
    EXPECT_EQ(layoutRows(o.invoices() + "ReceiptPrinter.frx"), V{"\"stock receipt\"|1|0"});
    // No temporary copies are left behind.
    std::size_t files = 0;
    // Two files are expected, the clinic's own estimate and the copied default. Folders are passed
    // over, so one made for locks would not disturb the count.
    for (const auto& e : fs::directory_iterator(o.formats()))
        if (e.is_regular_file()) ++files;
    EXPECT_EQ(files, 2u);
}

// Both stock layouts are available, yet the missing target folders are not created for them.
TEST(UpgradeV53, LayoutFoldersThatDoNotExistHaveNothingToDo) {
    Old o;
    writeLayout(o.update() + "estimate.frx", {{"\"stock estimate\""}});
    writeLayout(o.update() + "ReceiptPrinter.frx", {{"\"stock receipt\""}});
    ASSERT_TRUE(o.upgrade());
    EXPECT_FALSE(fs::exists(o.formats()));
    EXPECT_FALSE(fs::exists(o.invoices()));
}

TEST(UpgradeV53, AReceiptLayoutInPlaceGetsNoCopy) {
    Old o;
    writeLayout(o.update() + "ReceiptPrinter.frx", {{"\"stock receipt\""}});
    writeLayout(o.invoices() + "receiptprinter.frx", {{"\"own receipt\""}});
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(layoutRows(o.invoices() + "receiptprinter.frx"), V{"\"own receipt\"|1|0"});
    EXPECT_FALSE(fs::exists(o.invoices() + "ReceiptPrinter.frx"));
}

// Matching and non-matching objects are mixed. The second Practitioner heading tests that the
// first match alone is changed, INVDET.AUTHCODE tests capitals, and "Practitioner name" and
// invdet.other must not match at all.
std::vector<Obj> invoiceObjects() {
    return {
        {"\"Practitioner\""},      {"\"Practitioner\""},       {"invdet.invpractnr"}, {"invdet.invpractnr + ''"},
        {"\"Register No\""},       {"invdet.invprreg"},        {"\"Provider Code\""}, {"invdet.invprprov"},
        {"\"Authorisation Code\""}, {"INVDET.AUTHCODE"},        {"\"Practitioner name\""}, {"invdet.other"},
    };
}

// One folder holds two good layouts, one locked and one damaged. The upgrade must succeed and
// adjust both good ones, so a file that cannot be opened or locked is passed over and does not end
// the work.
TEST(UpgradeV53, InvoiceLayoutsFixTheirFirstMatchesToTheBottom) {
    Old o;
    writeLayout(o.invoices() + "a4 invoice.frx", invoiceObjects());
    writeLayout(o.invoices() + "held.frx", invoiceObjects());
    // The capital extension checks that layouts are picked whatever the case of their ending.
    writeLayout(o.invoices() + "b invoice.FRX", invoiceObjects());
    {
        std::ofstream bad(o.invoices() + "damaged.frx");
        bad << "not a table file";
    }
    // Held exclusively elsewhere while the step runs.
    runtime::FileLock held =
        runtime::FileLock::tryLock(o.invoices() + ".zorlocks/held.frx.lck", runtime::FileLock::Mode::Exclusive);
    // Without the lock the step would adjust held.frx and the last check would fail for a
    // misleading reason. The lock object stays in scope until the end of the test, so it covers
    // the whole upgrade.
    ASSERT_TRUE(held.held());
    ASSERT_TRUE(o.upgrade());
    const V adjusted = {
        "\"Practitioner\"|0|1",       "\"Practitioner\"|1|0",     "invdet.invpractnr|0|1",
        "invdet.invpractnr + ''|1|0", "\"Register No\"|0|1",      "invdet.invprreg|0|1",
        "\"Provider Code\"|0|1",      "invdet.invprprov|0|1",     "\"Authorisation Code\"|0|1",
        "INVDET.AUTHCODE|0|1",        "\"Practitioner name\"|1|0", "invdet.other|1|0",
    };
    EXPECT_EQ(layoutRows(o.invoices() + "a4 invoice.frx"), adjusted);
    EXPECT_EQ(layoutRows(o.invoices() + "b invoice.FRX"), adjusted);
    V untouched;
    for (const Obj& x : invoiceObjects()) untouched.push_back(std::string(x.expr) + "|1|0");
    EXPECT_EQ(layoutRows(o.invoices() + "held.frx"), untouched);
}

// The last two objects differ in fillpat alone. The one with 1 is to be fixed to the bottom and
// the one with 0 left as it is, which shows that the fill pattern takes part in the choice.
std::vector<Obj> estimateObjects() {
    return {
        {"\"Estimate Ref.\""},
        {"\"Client Name\""},
        {"ICHGLIST.descriptn"},
        {"iChgList.quantity * ichglist.net"},
        {"qhead.details"},
        {"gtaxheading"},
        {"gTaxHeading + ' total'"},
        {"", true, false, 7, 4, 1},
        {"", true, false, 7, 4, 0},
    };
}

TEST(UpgradeV53, EstimateLayoutsAreAdjustedAndASecondRunChangesNothing) {
    Old o;
    writeLayout(o.formats() + "estimate.frx", estimateObjects());
    writeLayout(o.formats() + "default estimate.frx", estimateObjects());
    o.insert("esthead", {{"estno", text("E1")}});
    ASSERT_TRUE(o.upgrade());
    // Tax headings are matched in any capitals and inside longer expressions; they change their
    // position but not their text. The quantity line has both cursor names replaced, and the
    // description and details are exchanged for whole new expressions.
    const V want = {
        "\"Estimate No.\"|1|0",
        "\"Client Name\"|1|0",
        estimateDescriptionExpression() + "|1|0",
        "echglist.quantity * echglist.net|1|0",
        estimateDetailsExpression() + "|1|0",
        "gtaxheading|0|1",
        "gTaxHeading + ' total'|0|1",
        "|0|1",
        "|1|0",
    };
    for (const char* name : {"estimate.frx", "default estimate.frx"})
        EXPECT_EQ(layoutRows(o.formats() + name), want) << name;
    // The adjustment is called again on its own result. The new expressions must not be taken for
    // old ones, or they would be wrapped or replaced a second time.
    adjustEstimateLayouts(o.ds.cx);
    EXPECT_EQ(layoutRows(o.formats() + "estimate.frx"), want);
}

// Runs the replacement expressions as SQL and checks the text they print, where the layout tests
// check just that they were stored. The tables carry the cursor names, so qualified names in the
// expressions resolve.
TEST(UpgradeV53, TheNewExpressionsPrintNotesAndTheThirdPartysClient) {
    runtime::Connection c = runtime::Connection::open(":memory:", true);
    c.exec("CREATE TABLE qhead (details TEXT, invoiceto NUMERIC, clientno TEXT, fullname TEXT)");
    c.exec("CREATE TABLE echglist (descriptn TEXT, chgnotes TEXT)");
    struct Case {
        const char* name;
        const char* details;
        int invoiceto;
        const char* printed;
    };
    // With invoiceto 2 a client line is added, made from the first five characters of the client
    // number and the name without its trailing spaces. The line break before it appears only when
    // there are details, so empty details leave no blank first line.
    const Case heads[] = {
        {"a third party's estimate", "Course of six", 2, "Course of six\r\nClient: 00042 Mr John Smith"},
        {"a third party's estimate without details", "", 2, "Client: 00042 Mr John Smith"},
        {"a client's own estimate", "Course of six", 1, "Course of six"},
    };
    for (const Case& h : heads) {
        // One head at a time, so the query below has a single row and needs no condition.
        c.exec("DELETE FROM qhead");
        runtime::Statement ins(c, "INSERT INTO qhead VALUES (?1, ?2, '00042ABC123', 'Mr John Smith  ')");
        ins.bind(1, text(h.details));
        ins.bind(2, Value(h.invoiceto));
        ins.run();
        runtime::Statement st(c, "SELECT " + estimateDetailsExpression() + " FROM qhead");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.columnText(0), h.printed) << h.name;
    }
    // The notes follow the description on a new line, and a line with empty notes prints no break.
    c.exec("INSERT INTO echglist VALUES ('Massage', ''), ('Orthotics', 'Left foot')");
    runtime::Statement st(c, "SELECT " + estimateDescriptionExpression() + " FROM echglist ORDER BY rowid");
    V lines;
    while (st.step()) lines.push_back(st.columnText(0));
    EXPECT_EQ(lines, (V{"Massage", "Orthotics\r\nLeft foot"}));
}

TEST(UpgradeV53, TheLineCursorIsRenamedInAnyCase) {
    EXPECT_EQ(renameLineCursor("IChgList.descriptn + ichglist.x"), "echglist.descriptn + echglist.x");
    // The replacement works on plain text and not on whole names, so a longer name that contains
    // the cursor's name changes too: ichglistno becomes echglistno.
    EXPECT_EQ(renameLineCursor("qhead.ichglistno"), "qhead.echglistno");
    EXPECT_EQ(renameLineCursor("nothing"), "nothing");
}

// Uses the clinic's full registry and its own services instead of the recording ones, starting at
// 4.0.49 so that the steps before 4.0.53 run first in the same call.
TEST(UpgradeV53, TheClinicsRegistryRunsTheStepFromOlderVersions) {
    runtime::FakeClock clock(test::fixtureStartTime());
    test::OldDataSet ds(clock, "4.0.49", test::StoredVersion{"4.0.49", true});
    ds.cx.g.version = kProgram;
    test::insertRow(ds.session, "esthead", {{"estno", text("E17")}});
    UpgradeRun run;
    ASSERT_TRUE(tableupdates(ds.cx, true, clinicUpgradeSteps(), {}, &run));
    EXPECT_EQ(column(ds.session, "SELECT estno || '|' || estref FROM esthead"), V{"000001|E17"});
    // The provider codes' single-table reindex ran inside the step, quietly:
    // the one box is step 4.0.50's backup offer.
    ASSERT_EQ(ds.ui.boxes.size(), 1u);
    EXPECT_EQ(ds.ui.boxes[0].text, backupQuestion());
    // The recorder of the other tests is absent here, so the reindex is proved by its result: two
    // indexes on provcode.
    EXPECT_EQ(column(ds.session, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'provcode'"),
              V{"2"});
    EXPECT_EQ(column(ds.session, "SELECT updversion FROM zorcfg"), V{"4.0.53"});
}

}  // namespace
}  // namespace zor
