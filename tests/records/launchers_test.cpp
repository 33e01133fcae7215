// Record launchers, Client Log openers, print launchers and the
// medical-history texts.
#include "records/launchers.h"

#include <gtest/gtest.h>

#include "foundation/dataaccess.h"
#include "foundation/dataenv.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;

// Base for the launcher tests. The host records each call in place of a real screen, and opened
// and dropped read that record back, so a test compares the forms and arguments a launcher asked
// for.
class LaunchersTest : public test::DataSetTest {
protected:
    LaunchersTest() { cx.host = &host; }
    // A failed ASSERT marks the test as failed but returns from this helper alone; the calling
    // test goes on.
    void insert(const char* table, const UpdateList& row) { ASSERT_EQ(dosqlinsert(cx, table, row, "", "", true), 1); }
    // The forms opened, each as its name followed by its arguments.
    std::vector<FormArgs> opened() const {
        // The calls come back in the order they were made, from the last time the record was
        // cleared. Tests that loop over cases therefore clear it before each launch.
        std::vector<FormArgs> out;
        for (const auto& c : host.callsOf("openform")) out.push_back(c.args);
        return out;
    }
    std::vector<std::string> dropped() const {
        std::vector<std::string> out;
        for (const auto& c : host.callsOf("removeforminstance")) out.push_back(c.args.at(0).text());
        return out;
    }
    test::RecordingHost host;
};

TEST_F(LaunchersTest, LookupLaunchersOpenTheirFormsWithTheirOwnArguments) {
    // The mode words differ in braces and case from form to form, and each must arrive exactly as
    // listed. The entry with blanks around ModSupplr shows that the procedure name is trimmed and
    // matched in any case. Both supplier entries pass empty names because no supplier row is open.
    struct Case {
        const char* procedure;
        FormArgs form;
    } cases[] = {
        {"addcaldate", {Value("ludiarydates"), Value("{New}")}},
        {"modcaldate", {Value("ludiarydates"), Value("Modify")}},
        {"mdefaptype", {Value("ludefaappttype"), Value("{Modify}")}},
        {"modprovcod", {Value("luprovcode"), Value("Modify")}},
        {"lustockbatch", {Value("stockbatchlist")}},
        {"lusymbols", {Value("symbolandtextmanager")}},
        {"modtktno", {Value("ticketno"), Value("{Modify}")}},
        {"modapttype", {Value("appttype")}},
        {"modreferra", {Value("referral"), Value("MODIFY")}},
        {"addsupplr", {Value("supplier"), Value(""), Value(""), Value("{New}")}},
        {" ModSupplr ", {Value("supplier"), Value(""), Value(""), Value("MODIFY")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.procedure);
        host.calls.clear();
        EXPECT_TRUE(runlookupprocedure(cx, c.procedure));
        EXPECT_EQ(opened(), (std::vector<FormArgs>{c.form}));
    }
    host.calls.clear();
    // A name outside the launcher list is refused with false and has no effect on the host, even
    // though it looks like a procedure name.
    EXPECT_FALSE(runlookupprocedure(cx, "dosqldelete"));
    EXPECT_TRUE(host.calls.empty());

    host.calls.clear();
    // Both launchers run on one cleared record, so the expected list also fixes their order. The
    // addressee travels as the last argument of the letter form.
    modcommsn(cx);
    doletter(cx, "Dr Jones");
    EXPECT_EQ(opened(), (std::vector<FormArgs>{{Value("lucommsn"), Value("Modify")},
                                               {Value("sendletter"), Value("{New}"), Value(1), Value(false),
                                                Value("Dr Jones")}}));
}

TEST_F(LaunchersTest, ModsupplrPassesTheOpenSuppliersRow) {
    runtime::Structure fields{{"supplier", 'C', 40, 0}, {"indexfield", 'C', 22, 0}};
    // The row just added is the current one, so its name and key fill the two arguments that are
    // empty when no supplier cursor is open.
    cx.db.createCursor("supplier", fields).append({{"supplier", Value("Acme")}, {"indexfield", Value("K1")}});
    modsupplr(cx);
    EXPECT_EQ(opened(), (std::vector<FormArgs>{{Value("supplier"), Value("Acme"), Value("K1"), Value("MODIFY")}}));
}

TEST_F(LaunchersTest, ListLaunchersPrepareTheirTableForTheListForm) {
    // The four launchers share one signature and differ in the invoiceto value of their filter, 2
    // to 5.
    struct Case {
        void (*launcher)(Context&);
        const char* filter;
    } cases[] = {
        {lugp, "invoiceto = 2"}, {luins, "invoiceto = 3"}, {luclub, "invoiceto = 4"}, {luother, "invoiceto = 5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        host.calls.clear();
        c.launcher(cx);
        EXPECT_EQ(opened(), (std::vector<FormArgs>{{Value("lookuptablelist"), Value(c.filter)}}));
        // The form receives a filter but no table name, so the launcher must leave contacts
        // selected and in the right order for it.
        EXPECT_EQ(cx.db.selectedArea().alias(), "contacts");
        EXPECT_EQ(cx.db.selectedArea().order(), "indexfield");
    }
    host.calls.clear();
    luprovcode(cx);
    // There is no filter here, and the two extra arguments name an alias and a key field. The
    // alias is passed by name without being left open, as the last check shows.
    EXPECT_EQ(opened(), (std::vector<FormArgs>{{Value("lookuptablelist"), Value(""), Value("lucontact"),
                                               Value("contactid")}}));
    EXPECT_EQ(cx.db.selectedArea().alias(), "provcode");
    EXPECT_EQ(cx.db.selectedArea().order(), "practitner");
    EXPECT_FALSE(cx.db.used("lucontact"));
}

TEST_F(LaunchersTest, LogchargeOpensTheChargeOrItsInvoice) {
    // CH1 has an empty invoice number and CH2 a filled one, and this decides between the charge
    // form and the invoice form.
    insert("charges", {{"chgindex", Value("CH1")}, {"invoiceno", Value("")}});
    insert("charges", {{"chgindex", Value("CH2")}, {"invoiceno", Value("123")}, {"systemid", Value("ABC123")}});
    // The accounts form is marked as open, so the launcher has to close it before opening it again
    // for the charge. The invoice path below leaves it alone.
    host.openForms["accounts"] = true;
    logcharge(cx, "CH1");
    EXPECT_EQ(host.count("closeform"), 1);
    EXPECT_EQ(opened(), (std::vector<FormArgs>{{Value("accounts"), Value("ModifyCharge"), Value("CH1"), Value(-1)}}));

    host.calls.clear();
    logcharge(cx, "CH2");
    // The invoice key is the number padded with blanks to six characters, then the system id: 123,
    // three blanks and ABC123.
    EXPECT_EQ(opened(), (std::vector<FormArgs>{{Value("modifyinvoice"), Value("123   ABC123")}}));
    EXPECT_EQ(host.count("closeform"), 0);
    // A form instance is named with a c in front of the record key, so CH2 gives cCH2.
    EXPECT_EQ(dropped(), std::vector<std::string>{"cCH2"});

    host.calls.clear();
    logcharge(cx, "CH");  // keys compare whole
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(ui.lastBox().text, kChargeGone);
}

TEST_F(LaunchersTest, LoginvoiceCopiesTheInvoiceAndOpensIt) {
    insert("invoice", {{"invoiceno", Value("000123")}, {"systemid", Value("ABC123")}, {"clienttot", Value(40.0)}});
    // The key is the invoice number and the system id joined, 000123 and ABC123.
    loginvoice(cx, "000123ABC123");
    // The invoice is handed over in variables as well as by key: the action, the title and the
    // record's own fields, such as clienttot.
    EXPECT_EQ(cx.db.vars.get("invaction"), Value("MODIFY"));
    EXPECT_EQ(cx.db.vars.get("invtitle"), Value("Modify Existing"));
    EXPECT_EQ(cx.db.vars.get("clienttot").number(), 40.0);
    EXPECT_EQ(opened(), (std::vector<FormArgs>{{Value("modifyinvoice"), Value("000123ABC123")}}));
    // Here the instance name uses the invoice number alone, without the system id that is in the
    // key passed to the form.
    EXPECT_EQ(dropped(), std::vector<std::string>{"c000123"});
    EXPECT_FALSE(cx.db.used("invoice"));

    host.calls.clear();
    loginvoice(cx, "000124ABC123");
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(ui.lastBox().text, kInvoiceGone);
    EXPECT_TRUE(cx.db.used("invoice"));  // left open when the record is gone
}

TEST_F(LaunchersTest, LogpaymentsOpensThePayment) {
    insert("payhead", {{"payindex", Value("P1")}});
    logpayments(cx, "P1");
    EXPECT_EQ(opened(), (std::vector<FormArgs>{{Value("accounts"), Value("ModifyPayment"), Value("P1"), Value(-1)}}));
    EXPECT_FALSE(cx.db.used("payhead"));
    // The record still holds the first call at this point, so the missing payment is judged by its
    // message box.
    logpayments(cx, "P2");
    EXPECT_EQ(ui.lastBox().text, kPaymentGone);
}

// A system id may begin with "A": such a key of an open activity is found in
// `activity`, not looked for in the archive alone.
TEST_F(LaunchersTest, LogactivityLooksInActivitiesThenInTheArchive) {
    insert("activity", {{"actindex", Value("ABC1232024031509300001")}, {"type", Value("TELEPHONE")}});
    insert("aarchive", {{"actindex", Value("XYZ9992023010112000001")}, {"type", Value("LETTER")}});
    insert("aarchive", {{"actindex", Value("XYZ9992023010112000002")}, {"type", Value("SMS")}});
    // The type picks the form: TELEPHONE opens telephone and LETTER opens sendletter. SMS is found
    // but has no form, so it must give neither a form nor a message; that is why gone is a
    // separate flag from an empty form list.
    struct Case {
        const char* key;
        std::vector<FormArgs> forms;
        bool gone;
    } cases[] = {
        {"ABC1232024031509300001", {{Value("telephone"), Value("ABC1232024031509300001")}}, false},
        {"XYZ9992023010112000001", {{Value("sendletter"), Value("XYZ9992023010112000001")}}, false},
        {"XYZ9992023010112000002", {}, false},  // a type without a form opens nothing
        {"ABC1232024031509300009", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        host.calls.clear();
        // The boxes are counted per case, so those of the previous case must go first.
        ui.boxes.clear();
        logactivity(cx, c.key);
        EXPECT_EQ(opened(), c.forms);
        EXPECT_EQ(ui.boxes.size(), c.gone ? 1u : 0u);
        if (c.gone) {
            EXPECT_EQ(ui.lastBox().text, kActivityGone);
        } else {
            // This holds for the SMS record too: finding the record is enough for the instance to
            // be dropped and the activity table closed, whether or not a form opens.
            EXPECT_EQ(dropped(), std::vector<std::string>{std::string("c") + c.key});
            EXPECT_EQ(cx.db.vars.get("invaction"), Value("MODIFY"));
            EXPECT_FALSE(cx.db.used("activity"));
        }
    }
}

TEST_F(LaunchersTest, LogmedhistAndLogAddPayment) {
    logmedhist(cx, "K1");
    // The accounts form is marked as open after logmedhist has run, so the one closeform counted
    // below belongs to the payment launcher. The dropped list shows that the payment launcher
    // drops no instance.
    host.openForms["accounts"] = true;
    LogAddPayment(cx, "00001ABC123", "", "", Date{}, "");
    EXPECT_EQ(opened(), (std::vector<FormArgs>{{Value("medhist")},
                                               {Value("accounts"), Value("NewPayment"), Value(""), Value(-1)}}));
    EXPECT_EQ(dropped(), std::vector<std::string>{"cK1"});
    EXPECT_EQ(host.count("closeform"), 1);
}

TEST_F(LaunchersTest, LogaddchargeOpensTheDaysChargesOrANewCharge) {
    const Date day = Date::fromYmd(2024, 3, 15);
    insert("charges", {{"chgindex", Value("CH1")}, {"clientno", Value("00001ABC123")}, {"date", Value(day)},
                       {"practitner", Value("Dr Smith")}});
    const FormArgs newCharge{Value("accounts"), Value("NewCharge"), Value(""), Value(-1)};
    // There is one charge on file. When client, day and practitioner all match it, the accounts
    // form opens without further arguments; otherwise it opens on a new charge. An empty
    // practitioner matches any, while an empty or shortened client number matches none.
    struct Case {
        const char* name;
        const char* clientno;
        Date date;
        const char* practitioner;
        FormArgs form;
    } cases[] = {
        {"the practitioner's charge that day", "00001ABC123", day, "Dr Smith", {Value("accounts")}},
        {"any charge that day", "00001ABC123", day, "", {Value("accounts")}},
        {"only another practitioner's charge", "00001ABC123", day, "Dr Jones", newCharge},
        {"another day", "00001ABC123", day.plusDays(1), "", newCharge},
        {"no client", "", day, "", newCharge},
        {"a shorter client number", "00001", day, "", newCharge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        logaddcharge(cx, c.clientno, "", "", c.date, c.practitioner);
        EXPECT_EQ(opened(), (std::vector<FormArgs>{c.form}));
    }
}

TEST_F(LaunchersTest, PrclientReportsTheCurrentClientAndRestoresTheCaller) {
    opencursor(cx, "cclient");
    // This row is the current client that PRCLIENT reports on, and the rowid = 1 in the expected
    // filters refers to it.
    cx.db.selectedArea().append({{"clientno", Value("00001ABC123")}});
    insert("title", {{"title", Value("Mr")}});
    insert("title", {{"title", Value("Mrs")}});
    cx.db.use("title");
    // The caller's position is set to the second of two rows, so a launcher that merely selected
    // title again and went to its top would be noticed.
    cx.db.selectedArea().goBottom();
    const int64_t recno = cx.db.selectedArea().recno();
    // 1 asks for the client's details and 2 for the audit trail. Any other value is represented by
    // 3, which opens nothing but must still leave the caller's table and record in place.
    struct Case {
        int which;
        std::vector<FormArgs> forms;
    } cases[] = {
        {1, {{Value("repsel"), Value("Print Client Details"), Value("client"), Value("rowid = 1"), Value("client"),
              Value("3")}}},
        {2, {{Value("repsel"), Value("Print Client Audit Trail"), Value("Audit"), Value("rowid = 1"), Value("client"),
              Value("3")}}},
        {3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        host.calls.clear();
        PRCLIENT(cx, c.which);
        EXPECT_EQ(opened(), c.forms);
        EXPECT_EQ(cx.db.selectedArea().alias(), "title");
        EXPECT_EQ(cx.db.selectedArea().recno(), recno);
    }
}

TEST_F(LaunchersTest, PrexaminatScopesSelectTheRowsTheCaseNames) {
    runtime::Structure fields{{"clientno", 'C', 11, 0}, {"date", 'D', 8, 0}, {"treatprog", 'C', 20, 0}};
    runtime::WorkArea& cons = cx.db.createCursor("consulta", fields);
    // The rows get rowids 1 to 5 in this order, and the expected lists below use those numbers.
    // The day is in March 2024.
    struct Row {
        const char* clientno;
        int day;
        const char* prog;
    } const rows[] = {{"00001ABC123", 1, ""}, {"00001ABC123", 10, "KNEE"}, {"00001ABC123", 20, ""},
                      {"00001ABC123", 25, "KNEE"}, {"00002ABC123", 10, ""}};
    for (const auto& r : rows)
        cons.append({{"clientno", Value(r.clientno)}, {"date", Value(Date::fromYmd(2024, 3, r.day))},
                     {"treatprog", Value(r.prog)}});
    cons.goTo(2);  // a KNEE consultation of client 1
    // The call asks for client 1 from 5 to 20 March. 1 and 4 take the current row, 2. 2 takes the
    // client's rows without a programme, 1 and 3, and 3 keeps the one in range, row 3, since the
    // last day counts. 5 takes the KNEE rows, 2 and 4, and 6 drops row 4, which is on the 25th.
    struct Case {
        int which;
        const char* heading;
        const char* report;
        std::vector<int64_t> rows;
    } cases[] = {
        {1, "Print Consultation Details", "examinat", {2}},
        {2, "Print Consultation Details", "examinat", {1, 3}},
        {3, "Print Consultation Details", "examinat", {3}},
        {4, "Print Treatment Programme Details", "treatprg", {2}},
        {5, "Print Treatment Programme Details", "treatprg", {2, 4}},
        {6, "Print Treatment Programme Details", "treatprg", {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        host.calls.clear();
        PREXAMINAT(cx, c.which, "00001ABC123", Date::fromYmd(2024, 3, 5), Date::fromYmd(2024, 3, 20));
        auto forms = opened();
        ASSERT_EQ(forms.size(), 1u);
        EXPECT_EQ(forms[0].at(1), Value(c.heading));
        EXPECT_EQ(forms[0].at(2), Value(c.report));
        EXPECT_EQ(forms[0].at(4), Value("consulta"));
        std::vector<int64_t> got;
        // The filter is run as a query, so the test checks which rows it selects and not how it is
        // worded. The cursor is read from the temp schema, where its table lives.
        runtime::Statement st = cx.db.prepare("SELECT rowid FROM temp.consulta WHERE " + forms[0].at(3).text() +
                                              " ORDER BY rowid");
        while (st.step()) got.push_back(st.columnInt(0));
        EXPECT_EQ(got, c.rows) << forms[0].at(3).text();
        // The current record must not move, since the next cases depend on still standing on row
        // 2.
        EXPECT_EQ(cx.db.area("consulta")->recno(), 2);
    }
}

// Base for the medical-history tests. Questions say which answer counts as a finding and how it is
// worded, answers belong to one client, and currentClient sets whose history the summary reads.
class HistoryTest : public LaunchersTest {
protected:
    void question(const char* id, const char* text, const char* yesno, const char* summary, bool include) {
        insert("medhistq", {{"questionid", Value(id)}, {"question", Value(text)}, {"yesno", Value(yesno)},
                            {"summary", Value(summary)}, {"include", Value(include)}});
    }
    // Without a review date the answer gets an empty date, which does not count as due.
    void answer(const char* clientno, const char* id, const char* ans, const char* notes, Date review = {}) {
        insert("medhist", {{"clientno", Value(clientno)}, {"questionid", Value(id)}, {"answer", Value(ans)},
                           {"notes", Value::memo(notes)}, {"reviewdate", Value(review)}});
    }
    void currentClient(const char* clientno) {
        opencursor(cx, "cclient");
        runtime::WorkArea& c = cx.db.selectedArea();
        // The cursor is emptied first, so the row added next is the only one and a client from an
        // earlier case cannot be picked up.
        c.zap();
        c.append({{"clientno", Value(clientno)}});
    }
};

TEST_F(HistoryTest, HistsummaryListsTheFindings) {
    question("Q1", "Diabetic?", "Yes", "Diabetic", true);
    question("Q2", "Pacemaker?", "Yes", "Pacemaker", false);
    question("Q3", "Allergies?", "Yes", "Allergies", true);
    question("Q4", "", "Yes", "No question", false);
    // The answer matches the question's yesno in any case and the notes are trimmed, giving
    // Diabetic: Type 2 and a comma. Q2 has no notes, so its colon is left out too, and its include
    // flag being off does not keep it away. Q3 was answered No, and Q4 has no question text, so
    // both are missing from the summary.
    answer("00001ABC123", "Q1", "yes", " Type 2 ");
    answer("00001ABC123", "Q2", "Yes", "");
    answer("00001ABC123", "Q3", "No", "None");
    answer("00001ABC123", "Q4", "Yes", "");
    // A review is due from its own day on: today adds the Needs Reviewing line and tomorrow does
    // not. Client 3 shows that the line appears even when no answer counts.
    answer("00002ABC123", "Q3", "Yes", "Nuts", clock.today());
    answer("00003ABC123", "Q3", "No", "", clock.today());
    answer("00004ABC123", "Q3", "No", "", clock.today().plusDays(1));
    struct Case {
        const char* clientno;
        std::string summary;
    } cases[] = {
        {"00001ABC123", "Diabetic: Type 2, Pacemaker, "},
        {"00002ABC123", "Needs Reviewing\rAllergies: Nuts, "},
        {"00003ABC123", "Needs Reviewing\r"},  // due for review, nothing that counts
        {"00004ABC123", ""},                   // review not due yet
        {"00009ABC123", kNoHistoryRecorded},
        {"00001", kNoHistoryRecorded},         // keys compare whole
        {"", kNoHistoryRecorded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clientno);
        currentClient(c.clientno);
        // Another table is selected before the call, so the check below can tell that the caller's
        // selection comes back. It is closed at the end of each case to start the next one afresh.
        cx.db.use("title");
        EXPECT_EQ(histsummary(cx), c.summary);
        EXPECT_EQ(cx.db.selectedArea().alias(), "title");
        if (c.summary != kNoHistoryRecorded) {
            EXPECT_FALSE(cx.db.used("medhistq"));
        }
        cx.db.close("title");
    }
}

TEST_F(HistoryTest, HistsummaryNeedsThePrintRightAndItsTables) {
    cx.g.guseraccess = {"0103", "P"};
    EXPECT_EQ(histsummary(cx), kNoHistoryPrintRight);
    // Clearing the access entries lifts the refusal, so the remaining answers depend on the tables
    // alone.
    cx.g.guseraccess = {};
    cx.g.developer = true;  // the failed open reaches no trap
    // The answers table goes first, while the questions are still there, and gives its own
    // message. Once both are gone the message about the questions wins, so the questions are
    // looked for first.
    cx.db.conn().exec("DROP TABLE main.medhist");
    EXPECT_EQ(histsummary(cx), kNoHistoryFile);
    cx.db.conn().exec("DROP TABLE main.medhistq");
    EXPECT_EQ(histsummary(cx), kNoHistoryQuestions);
}

TEST_F(HistoryTest, GetmhnotesJoinsTheClientsNotes) {
    answer("00001ABC123", "Q1", "Yes", " Knee ");
    answer("00002ABC123", "Q1", "Yes", "Elbow");
    answer("00001ABC123", "Q2", "Yes", "Back");
    cx.db.use("title");
    // The notes are trimmed and joined without a separator, so Knee and Back become KneeBack, and
    // the other client's Elbow is left out.
    EXPECT_EQ(getmhnotes(cx, "00001ABC123"), "KneeBack");
    EXPECT_EQ(cx.db.selectedArea().alias(), "title");
    EXPECT_FALSE(cx.db.used("zmhnotes"));
    // A shortened, empty or unknown client number gives empty text and no error.
    EXPECT_EQ(getmhnotes(cx, "00001"), "");
    EXPECT_EQ(getmhnotes(cx, ""), "");
    EXPECT_EQ(getmhnotes(cx, "00009ABC123"), "");
}

TEST_F(LaunchersTest, SymbolkeyWritesTheSymbolInItsFontThenABlankInTheNotesFont) {
    // With no form, and then with field number 0, there is nowhere to write, so neither call may
    // reach the host.
    symbolkey(cx, "Wingdings", 12, 74);  // no consultation form
    host.consCurrentField = 0;
    symbolkey(cx, "Wingdings", 12, 74);  // no box being edited
    EXPECT_TRUE(host.calls.empty());

    auto& box = host.addNotesBox(2);
    box.fontname = "Arial";
    box.fontsize = 10;
    // The current field number has to match the box added above, as it chooses the box that
    // receives the symbol.
    host.consCurrentField = 2;
    // The blanks around the font name must be gone by the time it reaches the box. Code 0xFC
    // becomes the character U+00FC in the text.
    symbolkey(cx, " Wingdings ", 12, 0xFC);
    std::vector<std::string> names;
    for (const auto& c : host.calls) names.push_back(c.name);
    // The order matters. The symbol font is set before the symbol is inserted, then the box's own
    // font is put back before the blank, so that what is typed next appears in Arial 10. The focus
    // returns to the box last.
    EXPECT_EQ(names, (std::vector<std::string>{"notesbox.setselfont", "notesbox.replaceselection",
                                               "notesbox.setselfont", "notesbox.replaceselection",
                                               "notesbox.setfocus"}));
    EXPECT_EQ(host.calls[0].args, (FormArgs{Value(2), Value("Wingdings"), Value(12.0)}));
    EXPECT_EQ(host.calls[2].args, (FormArgs{Value(2), Value("Arial"), Value(10.0)}));
    EXPECT_EQ(box.text, "\u00fc ");
}

}  // namespace
}  // namespace zor
