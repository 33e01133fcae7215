// The account figures: the balance sums, the third party's warning boxes,
// the invoice and credit-note lines, the appointment report's totals, the
// labels, the terms file, the financial year and the monthly estimates.
#include "records/accounts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/context.h"
#include "runtime/session.h"
#include "runtime/workarea.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"
#include "support/table_rows.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;
using test::insertRow;

// The two client numbers share their last ten characters and differ in the fifth alone, so a row
// leaking from one client to the other shows up in the sums below.
constexpr const char* kClient = "00001ABC123";
constexpr const char* kOther = "00002ABC123";
constexpr const char* kContact = "ABC1232024031500000001";

// Adds the recording host and row builders to the data set fixture. The builders name just the
// columns the account functions are tested on, so a test that needs another column has to insert
// its row itself.
class AccountsTest : public test::DataSetTest {
protected:
    AccountsTest() { cx.host = &host; }

    // One invoice row carries two separate debts: the client owes clienttot less clientpaid, and
    // the third party owes inveetot less inveepaid. With 100, 40, 80, 30 the client owes 60 and
    // the third party 50.
    void addInvoice(const char* no, const char* clientno, const char* contactid, double clienttot, double clientpaid,
                    double inveetot, double inveepaid) {
        insertRow(cx.db, "invoice",
                  {{"invoiceno", Value(no)}, {"systemid", Value("ABC123")}, {"clientno", Value(clientno)},
                   {"contactid", Value(contactid)}, {"clienttot", Value(clienttot)}, {"clientpaid", Value(clientpaid)},
                   {"inveetot", Value(inveetot)}, {"inveepaid", Value(inveepaid)}});
    }
    // Writes the payment's head row. payment is the money received and amountpaid the part of it
    // already allocated to invoices; invoiceto tells who paid, 1 for the client and 2 for the
    // third party.
    void addPayment(const char* payindex, const char* clientno, const char* contactid, int invoiceto, Date paid,
                    double payment, double amountpaid, const char* howpaid = "Cash") {
        insertRow(cx.db, "payhead",
                  {{"payindex", Value(payindex)}, {"clientno", Value(clientno)}, {"contactid", Value(contactid)},
                   {"invoiceto", Value(invoiceto)}, {"datepaid", Value(paid)}, {"payment", Value(payment)},
                   {"amountpaid", Value(amountpaid)}, {"howpaid", Value(howpaid)}});
    }
    // Ties part of a payment to an invoice. The payment lines of an invoice are found through
    // these rows, so a head row from addPayment without a matching allocation is not listed under
    // an invoice.
    void allocate(const char* payindex, const char* invoiceno, double amount) {
        insertRow(cx.db, "paydet",
                  {{"payindex", Value(payindex)}, {"invoiceno", Value(invoiceno)}, {"systemid", Value("ABC123")},
                   {"amountpaid", Value(amount)}});
    }
    // The contact name ends in a blank, while the boxes are expected to show a single blank
    // between name and company. That makes each box text also a check that the name is trimmed.
    void addContact(bool incredit, double crlimit, double warnlevel) {
        insertRow(cx.db, "contacts",
                  {{"contactid", Value(kContact)}, {"contact", Value("Dr Jane Hill ")}, {"company", Value("Hill Surgery")},
                   {"incredit", Value(incredit)}, {"crlimit", Value(crlimit)}, {"warnlevel", Value(warnlevel)}});
    }
    // The report cursor of an invoice copy, holding one row, selected.
    void invprint(int invoiceto, int addressee, double clienttot, double clientpaid, double inveetot,
                  double inveepaid, const char* invoiceno = "000001") {
        runtime::Structure s = {{"invoiceno", 'C', 6, 0}, {"systemid", 'C', 6, 0}, {"invoiceto", 'N', 1, 0},
                                {"addressee", 'N', 1, 0}, {"clienttot", 'N', 10, 2}, {"clientpaid", 'N', 10, 2},
                                {"inveetot", 'N', 10, 2}, {"inveepaid", 'N', 10, 2}, {"clientdesc", 'C', 40, 0},
                                {"inveedesc", 'C', 40, 0}, {"invoicee", 'C', 80, 0}};
        // The cursor is created again under the same alias for each case, so a case sees its own
        // row and not the previous one's.
        runtime::WorkArea& wa = cx.db.createCursor("invprint", s);
        wa.append({{"invoiceno", Value(invoiceno)}, {"systemid", Value("ABC123")}, {"invoiceto", Value(invoiceto)},
                   {"addressee", Value(addressee)}, {"clienttot", Value(clienttot)}, {"clientpaid", Value(clientpaid)},
                   {"inveetot", Value(inveetot)}, {"inveepaid", Value(inveepaid)}, {"invoicee", Value("Hill Surgery")}});
        // The line builders receive nothing but the context, so the invoice they describe has to
        // be the current row of the selected work area.
        cx.db.select("invprint");
    }
    // Fixes the month to March 2024, which is why day(4) is expected in the texts as 04/03/2024.
    Date day(int d) { return Date::fromYmd(2024, 3, d); }

    test::RecordingHost host;
};

// Checks that each balance takes its own pair of columns and its own filter. The numbers are
// chosen so that a wrongly included row changes the sum visibly.
TEST_F(AccountsTest, BalancesSumEveryMatchingRowAndCountNothingAsZero) {
    addInvoice("000001", kClient, kContact, 100, 40, 80, 30);
    addInvoice("000002", kClient, "", 25.5, 0, 0, 0);
    // Shares the contact with the first invoice but belongs to another client. If the third-party
    // balance of a client were filtered by contact, 999 would be added to the 50.
    addInvoice("000003", kOther, kContact, 999, 0, 999, 0);
    addPayment("P1", kClient, "", 1, day(1), 50, 20);  // 30 not yet allocated
    insertRow(cx.db, "charges", {{"chgindex", Value("C1")}, {"clientno", Value(kClient)}, {"total", Value(12.5)}});
    // Carries an invoice number, so it no longer counts as an outstanding charge: the answer stays
    // 12.5 and does not become 19.75.
    insertRow(cx.db, "charges", {{"chgindex", Value("C2")}, {"clientno", Value(kClient)}, {"total", Value(7.25)},
                                 {"invoiceno", Value("000001")}});

    // Money received but not yet allocated lowers what the client owes: 60 from the first invoice,
    // 25.5 from the second, less the 30 left over from P1, gives 55.5.
    EXPECT_DOUBLE_EQ(getclientbalance(cx, kClient), 60 + 25.5 - 30);
    EXPECT_DOUBLE_EQ(getclient3rdpartybalance(cx, kClient), 50);
    EXPECT_DOUBLE_EQ(getclientoscharges(cx, kClient), 12.5);
    EXPECT_DOUBLE_EQ(getclientoscharges(cx, kOther), 0);
    // A short number is not the start of a longer one, and an empty one names no rows.
    EXPECT_DOUBLE_EQ(getclientbalance(cx, "00001"), 0);
    EXPECT_DOUBLE_EQ(getclientbalance(cx, ""), 0);
    // A number made of blanks is treated like an empty one.
    EXPECT_DOUBLE_EQ(getclient3rdpartybalance(cx, "   "), 0);
    EXPECT_TRUE(updateclientbalance(cx, kClient, 10));
}

// Walks the thresholds of the warnings. The in-credit rule fires from a balance of 0 upwards,
// while the warning level has to be exceeded: with level 400, a balance of 400 is silent and 450
// warns. The warning level counts only when a limit is set.
TEST_F(AccountsTest, ThirdPartyBoxesFollowTheCreditTerms) {
    struct Case {
        const char* name;
        bool incredit;
        double crlimit, warnlevel, balance;
        std::vector<std::string> warnings;  // the WARNING line of each box, in order
    };
    // The pound sign is written as its two UTF-8 bytes, and the literal is split before a digit
    // because a hex escape swallows every hex digit that follows it. Joined up, \xA3500 would be
    // read as one oversized character.
    const Case cases[] = {
        {"in credit with a balance of exactly 0", true, 0, 0, 0,
         {"WARNING: THIS 3RD PARTY MUST BE IN CREDIT BEFORE INVOICES ARE RAISED."}},
        {"in credit and owing", true, 0, 0, 10,
         {"WARNING: THIS 3RD PARTY MUST BE IN CREDIT BEFORE INVOICES ARE RAISED."}},
        {"in credit and in credit", true, 0, 0, -5, {}},
        {"between warning level and limit", false, 500, 400, 450,
         {"WARNING: This 3rd party has a credit limit of \xC2\xA3" "500.00 and the balance is currently \xC2\xA3" "450.00"}},
        {"over the limit: that box only", false, 500, 400, 600, {"WARNING: THIS 3RD PARTY IS OVER THEIR CREDIT LIMIT."}},
        {"at the warning level", false, 500, 400, 400, {}},
        {"a warning level without a limit", false, 0, 400, 450, {}},
        {"in credit and over the limit: two boxes", true, 100, 0, 150,
         {"WARNING: THIS 3RD PARTY MUST BE IN CREDIT BEFORE INVOICES ARE RAISED.",
          "WARNING: THIS 3RD PARTY IS OVER THEIR CREDIT LIMIT."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case inserts the same contact id and invoice number, so both tables are emptied
        // first; otherwise the balances would add up from case to case.
        cx.db.execute("DELETE FROM main.contacts");
        cx.db.execute("DELETE FROM main.invoice");
        addContact(c.incredit, c.crlimit, c.warnlevel);
        // A negative balance is built as an overpayment: for -5 the third party is charged 0 and
        // has paid 5.
        if (c.balance >= 0) addInvoice("000009", kClient, kContact, 0, 0, c.balance, 0);
        else addInvoice("000009", kClient, kContact, 0, 0, 0, -c.balance);
        // The boxes pile up in the fake user interface, and the index below must start at this
        // case's first box.
        ui.boxes.clear();
        EXPECT_DOUBLE_EQ(get3rdpartybalance(cx, kContact), c.balance);
        // Stops the test on a wrong count, because the loop indexes the boxes by the expected
        // warnings.
        ASSERT_EQ(ui.boxes.size(), c.warnings.size());
        for (std::size_t i = 0; i < c.warnings.size(); ++i) {
            const std::string& t = ui.boxes[i].text;
            // Searching backwards from position 0 can match at the very start alone, so this is a
            // begins-with test.
            EXPECT_EQ(t.rfind("Dr Jane Hill Hill Surgery\r\r", 0), 0u) << t;
            EXPECT_NE(t.find("\r\r" + c.warnings[i]), std::string::npos) << t;
            // 86 is the length of the closing sentence with its two leading returns. A change of
            // wording needs a new number here, and a text shorter than that makes substr throw.
            EXPECT_EQ(t.substr(t.size() - 86),
                      "\r\rPlease check these details before any further invoices are raised to this 3rd-party.");
        }
    }
}

// Pins the whole text of one box, which the table test above checks in pieces, and the effect of
// the call on variables declared by the caller.
TEST_F(AccountsTest, ThirdPartyBoxTextsAndTheCallersVariables) {
    addContact(true, 0, 0);
    addInvoice("000001", kClient, kContact, 0, 0, 20, 0);
    // Starts at -1, a value the contact does not have, so the 0 read back later can only have been
    // stored by the call.
    cx.db.vars.set("crlimit", Value(-1));
    EXPECT_DOUBLE_EQ(get3rdpartybalance(cx, kContact), 20);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "Dr Jane Hill Hill Surgery\r\rWARNING: THIS 3RD PARTY MUST BE IN CREDIT BEFORE INVOICES ARE RAISED.\r\r"
              "The balance due is currently \xC2\xA3" "20.00\r\r"
              "Please check these details before any further invoices are raised to this 3rd-party.");
    EXPECT_EQ(ui.boxes[0].timeoutMs, 0);
    // Only the variables the caller declared are set.
    EXPECT_DOUBLE_EQ(cx.db.vars.get("crlimit").number(), 0);
    // The company is needed for the box text, yet its value must not leak into the session as a
    // new variable.
    EXPECT_FALSE(cx.db.vars.exists("company"));
    // An unknown id answers its balance without a box.
    ui.boxes.clear();
    // This id differs from the stored contact in its last two digits, so neither a contact nor an
    // invoice matches and the balance is 0.
    EXPECT_DOUBLE_EQ(get3rdpartybalance(cx, "ABC1232024031500000099"), 0);
    EXPECT_TRUE(ui.boxes.empty());
}

// The two payers' payments are both allocated to invoice 000001, so the lines that come back show
// which payer was picked for each combination of payer and addressee.
TEST_F(AccountsTest, InvoiceLinesByPayerAndAddressee) {
    // The method of payment ends in a blank but is expected as "Card:", so it has to be trimmed
    // before the colon.
    addPayment("P1", kClient, "", 1, day(4), 30, 30, "Card ");
    addPayment("P2", kClient, kContact, 2, day(5), 50, 50, "Cheque");
    allocate("P1", "000001", 30);
    allocate("P2", "000001", 50);
    allocate("P1", "000002", 99);  // another invoice's
    struct Case {
        const char* name;
        bool credit;
        // In both fields 1 stands for the client and 2 for the third party. invoiceto is who the
        // invoice is made out to, addressee is whose copy is being printed, and 0 is a copy for
        // nobody.
        int invoiceto, addressee;
        double clienttot, clientpaid, inveetot, inveepaid;
        std::string lines;
    };
    const std::string p1 = "04/03/2024  Payment Received - Card:     \xC2\xA3" "30.00\r";
    const std::string p2 = "05/03/2024  Payment Received - Cheque:     \xC2\xA3" "50.00\r";
    // On a third party's invoice the first line sums up the addressee's own share, and the dated
    // lines list the other payer's payments. The client's copy shows 30 of 30 as paid and then P2;
    // the third party's copy shows 50 as payable, with 0 paid so far, and then P1. Credit notes
    // turn the sign round and say Issued where invoices say Received.
    const Case cases[] = {
        {"made out to the client: payer 1's payments whatever the addressee", false, 1, 0, 100, 30, 0, 0, p1},
        {"made out to the client, copy to the third party", false, 1, 2, 100, 30, 0, 0, p1},
        {"third party's invoice, client's copy", false, 2, 1, 30, 30, 50, 0,
         "Paid by Client:     \xC2\xA3" "30.00\r" + p2},
        {"third party's invoice, third party's copy", false, 2, 2, 30, 30, 50, 0,
         "Payable by Hill Surgery:     \xC2\xA3" "50.00\r" + p1},
        {"credit note on a copy addressed to nobody: no payment lines", true, 2, 0, 30, 0, 0, 0,
         "Payable to Client:     \xC2\xA3-30.00\r"},
        {"invoice on a copy addressed to nobody: the invoice payer's payments", false, 2, 0, 0, 0, 0, 0, p2},
        {"credit note to the client", true, 2, 1, 0, 0, 0, 0,
         "05/03/2024  Payment Issued - Cheque:     \xC2\xA3-50.00\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        invprint(c.invoiceto, c.addressee, c.clienttot, c.clientpaid, c.inveetot, c.inveepaid);
        EXPECT_EQ(c.credit ? invoicecredits(cx) : invoicepayments(cx), c.lines);
        // Building the lines moves through paydet and payhead, so the report cursor has to be
        // selected again before returning or the report would carry on in the wrong work area. The
        // two tables stay open.
        EXPECT_EQ(cx.db.selectedArea().alias(), "invprint");
        EXPECT_TRUE(cx.db.used("paydet"));
        EXPECT_TRUE(cx.db.used("payhead"));
    }
}

// The totals are added to variables owned by the report, from the charges and payments that match
// the report cursor's current row.
TEST_F(AccountsTest, AppointmentReportTotals) {
    runtime::Structure s = {{"clientno", 'C', 11, 0}, {"eventid", 'C', 22, 0}, {"date", 'D', 8, 0}};
    runtime::WorkArea& rep = cx.db.createCursor("reportalias", s);
    rep.append({{"clientno", Value(kClient)}, {"eventid", Value("EV1")}, {"date", Value(day(6))}});
    // Has no invoice date, so it counts towards the charges but not towards the invoiced total. C2
    // below has one and counts in both.
    insertRow(cx.db, "charges", {{"chgindex", Value("C1")}, {"eventid", Value("EV1")}, {"net", Value(10.0)},
                                 {"total", Value(12.0)}});
    insertRow(cx.db, "charges", {{"chgindex", Value("C2")}, {"eventid", Value("EV1")}, {"total", Value(5.0)},
                                 {"invdate", Value(day(6))}});
    // EV1 is the beginning of EV10. A prefix match on the event would bring in this 100.
    insertRow(cx.db, "charges", {{"chgindex", Value("C3")}, {"eventid", Value("EV10")}, {"total", Value(100.0)}});
    addPayment("P1", kClient, "", 1, day(6), 20, 0);
    addPayment("P1", kClient, "", 1, day(6), 20, 0);  // the same payment's second row counts once
    addPayment("P2", kClient, "", 1, day(6), 7.5, 0);
    // Right client but the wrong day; P4 below is the right day but the wrong client. Each would
    // add 1000 if its half of the filter were dropped.
    addPayment("P3", kClient, "", 1, day(7), 1000, 0);
    addPayment("P4", kOther, "", 1, day(6), 1000, 0);
    // Starting from 1 and not 0 tells adding from overwriting. xinvnet is left undeclared, and the
    // check below wants it still missing after the calls.
    for (const char* v : {"xchgtot", "xinvtot", "xpaytot", "xchgnet"}) cx.db.vars.set(v, Value(1.0));
    for (const char* v : {"xchgexist", "xinvexist", "xpayexist"}) cx.db.vars.set(v, Value(false));

    getapptacct(cx);
    getapptpayments(cx);
    // Charges give 12 + 5 = 17 on top of the starting 1.
    EXPECT_DOUBLE_EQ(cx.db.vars.get("xchgtot").number(), 1 + 17);
    EXPECT_DOUBLE_EQ(cx.db.vars.get("xchgnet").number(), 1 + 17);  // the total, not the net
    EXPECT_DOUBLE_EQ(cx.db.vars.get("xinvtot").number(), 1 + 5);
    EXPECT_FALSE(cx.db.vars.exists("xinvnet"));
    // P1 counts 20 once and P2 adds 7.5. The full payment is used, although nothing of it has been
    // allocated.
    EXPECT_DOUBLE_EQ(cx.db.vars.get("xpaytot").number(), 1 + 27.5);
    EXPECT_TRUE(cx.db.vars.get("xchgexist").logical());
    EXPECT_TRUE(cx.db.vars.get("xinvexist").logical());
    EXPECT_TRUE(cx.db.vars.get("xpayexist").logical());
    // The index order set for the lookup is left in force on the charges table.
    EXPECT_EQ(cx.db.area("charges")->order(), "eventid");
    EXPECT_TRUE(cx.db.used("payhead"));

    // A row without a client adds nothing.
    rep.replace("clientno", Value(""));
    // The event id is still filled in, so without the check on the client this second call would
    // raise the total from 18 to 35.
    getapptacct(cx);
    EXPECT_DOUBLE_EQ(cx.db.vars.get("xchgtot").number(), 18);
}

// The payer labels are padded to nine characters so that they line up in a column; an unknown code
// and a missing argument give the same label.
TEST_F(AccountsTest, Labels) {
    EXPECT_EQ(invoiceto(Value(1)), "Client   ");
    EXPECT_EQ(invoiceto(Value(2)), "Other    ");
    EXPECT_EQ(invoiceto(Value(3)), "Not Set  ");
    EXPECT_EQ(invoiceto(), "Not Set  ");
    runtime::WorkArea& ch = cx.db.use("charges");
    const std::pair<int, const char*> whens[] = {{1, "Now"}, {2, "Later"}, {3, "End of Treatment"}, {0, "Other"}, {7, "Other"}};
    for (auto [code, label] : whens) {
        // The appended row becomes the current one, and that is where invoicwhen reads its code.
        // Codes outside 1 to 3, here 0 and 7, fall through to Other.
        ch.append({{"chgindex", Value("C" + std::to_string(code))}, {"invoicwhen", Value(code)}});
        EXPECT_EQ(invoicwhen(cx), label) << code;
    }
}

// A missing file is answered with a message in place of the text, so the caller gets something
// printable either way.
TEST_F(AccountsTest, TermsFileOfTheDataSet) {
    EXPECT_EQ(gettandc(cx), "\"invoice\\tandc.txt\" file not found");
    // The parts are joined as they stand, with no separator put between them.
    std::string folder = cx.g.currentdatafolder + cx.g.currentdatabase + "invoice";
    std::filesystem::create_directories(folder);
    // The temporary stream is closed at the end of the statement, so the text is on disk before it
    // is read. Binary mode keeps the line ends as written on platforms that would translate them.
    std::ofstream(folder + "/tandc.txt", std::ios::binary) << "Payment within 30 days.\r\nThank you.";
    EXPECT_EQ(gettandc(cx), "Payment within 30 days.\r\nThank you.");
}

// The year turns on the first day of the start month: with month 4, 31 March 2024 still belongs to
// 2023/2024 and 1 April opens 2024/2025. A start in January covers one calendar year, so its label
// is a single year padded to the same nine characters.
TEST_F(AccountsTest, FinancialYearLabels) {
    struct Case {
        int startMonth;
        Date date;
        const char* label;
    };
    const Case cases[] = {
        {4, Date::fromYmd(2024, 3, 31), "2023/2024"}, {4, Date::fromYmd(2024, 4, 1), "2024/2025"},
        {1, Date::fromYmd(2024, 1, 1), "2024     "},  {1, Date::fromYmd(2024, 12, 31), "2024     "},
        {12, Date::fromYmd(2024, 11, 30), "2023/2024"}, {12, Date::fromYmd(2024, 12, 1), "2024/2025"},
    };
    for (const Case& c : cases) {
        // finyear takes the start month from this session variable, so it must be set before each
        // call.
        cx.db.vars.set("gfinyear", Value(c.startMonth));
        EXPECT_EQ(finyear(cx, c.date), c.label) << c.startMonth << " " << runtime::toBritish(c.date);
    }
    EXPECT_DOUBLE_EQ(getmonthlynet(cx, kClient, ""), 150);
}

// An estimate counts when it is not completed and its description begins with "monthly" in
// whatever case. The filter is the client or the contact, and the amount depends on the tax
// registration flag.
TEST_F(AccountsTest, MonthlyEstimates) {
    // Leaving out the completed date stores an empty one, which marks the estimate as still open.
    auto head = [&](const char* est, const char* clientno, const char* contactid, int invto, const char* desc,
                    Date completed = {}) {
        insertRow(cx.db, "esthead", {{"estindex", Value(est)}, {"clientno", Value(clientno)},
                                     {"contactid", Value(contactid)}, {"invoiceto", Value(invto)},
                                     {"descriptn", Value(desc)}, {"completed", Value(completed)}});
    };
    auto line = [&](const char* est, double net, double total, int vatcode) {
        insertRow(cx.db, "estdet", {{"estindex", Value(est)}, {"net", Value(net)}, {"total", Value(total)},
                                    {"vatcode", Value(vatcode)}});
    };
    head("E1", kClient, "", 1, "Monthly physio plan");
    line("E1", 10.0, 12.0, 1);
    line("E1", 20.0, 24.0, 1);
    head("E2", kClient, "", 1, "One-off");
    // Large enough to stand out if an estimate that is not monthly slipped into the client's
    // figure.
    line("E2", 500, 600, 1);
    head("E3", kOther, "", 1, "monthly", day(1));  // completed
    line("E3", 1, 1, 1);
    head("E4", kOther, kContact, 2, "MONTHLY care");
    line("E4", 10.01, 12.01, 2);

    cx.g.gvatreg = false;
    // Without tax registration the stored totals are summed: 12 + 24 = 36.
    EXPECT_EQ(estimatetotal(cx, kClient, "", day(1)), "\xC2\xA3" "36.00");
    EXPECT_EQ(estimatetotal(cx, kOther, "", day(1)), "-1");  // its only monthly estimate is completed
    EXPECT_EQ(estimatetotal(cx, "", "", day(1)), "-1");      // neither names any estimate
    // With both given, the contact decides: the answer is E4's 12.01, without the client's own 36.
    EXPECT_EQ(estimatetotal(cx, kClient, kContact, day(1)), "\xC2\xA3" "12.01");

    // Registered for tax: net plus the tax at the host's rate, each to the
    // nearest hundredth, halves away from zero (10.01 at 17.5% is 1.75175).
    cx.g.gvatreg = true;
    // The answers are handed out one per call, so a test has to queue as many rates as there are
    // estimate lines.
    host.answers["gettaxrate"] = {Value(17.5)};
    // The tax is rounded to 1.75 before it is added to 10.01. The stored total of 12.01 is not
    // used here.
    EXPECT_EQ(estimatetotal(cx, "", kContact, day(2)), "\xC2\xA3" "11.76");
    ASSERT_EQ(host.count("gettaxrate"), 1);
    // The line's tax code is passed as the first argument.
    EXPECT_EQ(host.callsOf("gettaxrate")[0].args[0].text(), "2");
    host.answers["gettaxrate"] = {Value(5.0), Value(5.0)};  // 0.5 and 1.0
    // The two lines come to 10.50 and 21.00, each with its own rate lookup.
    EXPECT_EQ(estimatetotal(cx, kClient, "", day(2)), "\xC2\xA3" "31.50");
    // Both work cursors have to be closed again, whichever way the figure was reached.
    EXPECT_FALSE(cx.db.used("esthtemp"));
    EXPECT_FALSE(cx.db.used("echglist"));
}

TEST_F(AccountsTest, MoneyText) {
    // As a binary double 2.675 lies slightly below the half, so plain formatting to two places
    // would print 2.67. The expected 2.68 needs rounding that allows for this.
    EXPECT_EQ(moneytext(cx, 2.675), "\xC2\xA3" "2.68");
    // The minus sign goes between the pound sign and the digits.
    EXPECT_EQ(moneytext(cx, -5), "\xC2\xA3-5.00");
    EXPECT_EQ(moneytext(cx, 0), "\xC2\xA3" "0.00");
}

}  // namespace
}  // namespace zor
