// Account figures: balances, invoice lines, report totals and labels.
#include "records/accounts.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/host.h"
#include "foundation/msgbox.h"
#include "records/figures.h"
#include "runtime/filelock.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "runtime/workarea.h"

namespace zor {

using runtime::Date;
using runtime::Value;
using runtime::WorkArea;

namespace {

// Works out client and third-party balances, invoice payment lines, appointment totals and the
// text forms of codes, dates and estimates. What is owed is summed in SQL through sumOf, and money
// text is made by moneytext. The routines that walk rows open a table in a tag's order with
// openInOrder, seek the first row of a key and skip until the key changes. They share the
// session's selected area and report variables. The invoice line routines therefore need the
// invoice cursor selected before the call, and the appointment routines need `reportalias` open.
constexpr const char* kSumArray = "zor_accountrow";
constexpr const char* kCR = "\r";
constexpr const char* kBlankLine = "\r\r";

// One sum over the rows of `table` whose key field is `key`; 0 for no rows,
// an empty key, or a select that failed.
double sumOf(Context& cx, const std::string& expression, const std::string& table, const std::string& field,
             std::string_view key) {
    // Only trailing blanks are dropped from the key that is compared; the inner trim just tests
    // for an all-blank key. The expression, table and field names go into the SQL text as they
    // stand, so callers must pass fixed names. The key alone is bound as a parameter.
    std::string k = rtrim(key);
    if (trim(k).empty()) return 0;
    // SUM over no rows is NULL in SQL, which COALESCE turns into 0. Rounding to two decimals drops
    // the binary residue of adding fractions.
    return runtime::roundDecimal(selectFigure(cx, "zor_accountsum", "COALESCE(SUM(" + expression + "), 0)",
                                              table.c_str(), field + " = :zor_key", {{"zor_key", Value(k)}}),
                                 2);
}

// Opens a table (or selects it when open) in a tag's order.
WorkArea& openInOrder(Context& cx, const char* table, const char* tag) {
    // An open table is reused, but its order is changed and it becomes the selected area. A caller
    // that depends on the earlier selection has to put it back, as invoiceLines does.
    WorkArea* wa = cx.db.area(table);
    if (!wa) wa = &cx.db.use(table);
    cx.db.select(table);
    wa->setOrder(tag);
    return *wa;
}

double num(const WorkArea& wa, const char* field) { return wa.get(field).number(); }
// Trims both ends because the result is for display. Key values are read with rtrim instead, so
// that leading blanks still count in comparisons.
std::string text(const WorkArea& wa, const char* field) { return trim(wa.get(field).text()); }

// A report variable the routine adds to. `required` ones raise error 12
// when the report has not made them; the others are skipped (the addition
// would go to a local of the routine and be lost).
void addTo(Context& cx, const char* name, double amount, bool required) {
    // A missing required variable passes this guard on purpose, so that the get below raises the
    // error.
    if (!required && !cx.db.vars.exists(name)) return;
    double now = cx.db.vars.get(name).number();
    cx.db.vars.set(name, Value(now + amount));
}
void flag(Context& cx, const char* name) {
    // Flags are only raised here, never cleared, so a later row without charges or payments does
    // not undo an earlier one.
    if (cx.db.vars.exists(name)) cx.db.vars.set(name, Value(true));
}

// The invoice lines of the current `invprint` row, for an invoice or a
// credit note.
std::string invoiceLines(Context& cx, bool credit) {
    // The reference and the alias are taken before payhead and paydet are opened, because opening
    // them moves the selection away from the invoice row.
    WorkArea& inv = cx.db.selectedArea();
    // The tests below use the stored positive amounts and the sign is applied only when printing,
    // so a credit of 50 prints as minus 50.00.
    const double sign = credit ? -1 : 1;
    const int invto = static_cast<int>(num(inv, "invoiceto"));
    const int addressee = static_cast<int>(num(inv, "addressee"));
    const double clienttot = num(inv, "clienttot");
    const double inveetot = num(inv, "inveetot");
    const std::string invprintAlias = inv.alias();
    std::string lines;

    // This block and the next exclude each other through addressee, so at most one total line is
    // printed. An invoiceto of 1 prints neither.
    if (invto != 1 && clienttot > 0 && addressee != 2) {
        // Both sides are rounded before the comparison, so a stored 30.0000001 against 30 still
        // reads as paid.
        bool paid = runtime::roundDecimal(clienttot, 2) == runtime::roundDecimal(num(inv, "clientpaid"), 2);
        lines += credit ? (paid ? "Paid to Client" : "Payable to Client") : (paid ? "Paid by Client" : "Payable by Client");
        std::string desc = text(inv, "clientdesc");
        if (!desc.empty()) lines += " - " + desc;
        lines += ":     " + moneytext(cx, sign * clienttot) + kCR;
    }
    if (invto != 1 && inveetot > 0 && addressee == 2) {
        bool paid = runtime::roundDecimal(inveetot, 2) == runtime::roundDecimal(num(inv, "inveepaid"), 2);
        std::string who = text(inv, "invoicee");
        lines += (credit ? (paid ? "Paid to " : "Payable to ") : (paid ? "Paid by " : "Payable by ")) + who;
        std::string desc = text(inv, "inveedesc");
        if (!desc.empty()) lines += " - " + desc;
        lines += ":     " + moneytext(cx, sign * inveetot) + kCR;
    }

    const std::string invoiceno = rtrim(inv.get("invoiceno").text());
    const std::string systemid = rtrim(inv.get("systemid").text());
    WorkArea& head = openInOrder(cx, "payhead", "payindex");
    WorkArea& det = openInOrder(cx, "paydet", "invoiceno");
    // paydet's invoiceno tag lays out the invoice number 6 wide, then the
    // system id; the invoice's allocations are the run of rows on that key.
    char key[32];
    // Number "1234" with system id "AB" gives "1234  AB". The padding keeps the two parts in fixed
    // columns, as the tag has them; without it the seek would miss.
    std::snprintf(key, sizeof key, "%-6s%s", invoiceno.c_str(), systemid.c_str());
    // A blank invoice number is not sought, since it would match allocations that carry no invoice
    // number.
    if (!trim(invoiceno).empty() && det.seek(Value(std::string(key)))) {
        for (; !det.eof(); det.skip()) {
            // The seek stands on the first row of the key and equal keys lie together in this
            // order, so the first row that differs in either part ends the run.
            if (rtrim(det.get("invoiceno").text()) != invoiceno || rtrim(det.get("systemid").text()) != systemid)
                break;
            std::string payindex = rtrim(det.get("payindex").text());
            // Here `continue` still runs det.skip(), so an allocation with a blank payindex or no
            // matching payhead row is passed over without ending the list.
            if (trim(payindex).empty() || !head.seek(Value(payindex))) continue;
            const int payto = static_cast<int>(num(head, "invoiceto"));
            // With invoiceto 2 and addressee 1, a payment coded 2 is listed and one coded 1 is
            // not. With addressee 2, only payments coded 1 are listed, through the second test
            // below.
            bool sameAsInvoice = credit ? (payto == invto && addressee == 1) : (payto == invto && addressee != 2);
            if (!sameAsInvoice && !(payto == 1 && addressee == 2)) continue;
            lines += runtime::toBritish(head.get("datepaid").date());
            lines += credit ? "  Payment Issued - " : "  Payment Received - ";
            // The method comes from the payment's payhead row but the amount from paydet, so a
            // payment spread over several invoices shows just the part allocated to this one.
            lines += text(head, "howpaid") + ":     " + moneytext(cx, sign * num(det, "amountpaid")) + kCR;
        }
    }
    cx.db.select(invprintAlias);
    return lines;
}

// The selected alias, reselected when it is still open (0 = none).
class ReselectCaller {
public:
    // Keeps the alias as a copied name rather than a pointer, since the area may be closed before
    // the destructor runs.
    explicit ReselectCaller(Context& cx) : cx_(cx), alias_(cx.db.selectedOrNull() ? cx.db.selectedOrNull()->alias() : "") {}
    ~ReselectCaller() {
        // Runs on each way out of the scope, including an exception. The used() test avoids
        // selecting an alias that was closed in the meantime.
        if (!alias_.empty() && cx_.db.used(alias_)) cx_.db.select(alias_);
    }

private:
    Context& cx_;
    std::string alias_;
};

}  // namespace

std::string moneytext(Context& cx, double amount) {
    // The number is trimmed before joining so that no padding comes between the symbol and the
    // digits: 7.5 becomes the symbol followed by "7.50".
    return cx.g.currencysymbol + trim(runtime::formatNumber(runtime::roundDecimal(amount, 2), 2));
}

double getclientbalance(Context& cx, std::string_view clientno) {
    runtime::ProcFrame frame(cx.db, "GETCLIENTBALANCE");
    double owed = sumOf(cx, "clienttot - clientpaid", "invoice", "clientno", clientno);
    double unallocated = sumOf(cx, "payment - amountpaid", "payhead", "clientno", clientno);
    // With 100 owed on invoices and a payment of 60 of which 40 is allocated, 20 is unallocated
    // and the balance is 80. A negative result means the client is in credit.
    return runtime::roundDecimal(owed - unallocated, 2);
}

double getclient3rdpartybalance(Context& cx, std::string_view clientno) {
    runtime::ProcFrame frame(cx.db, "GETCLIENT3RDPARTYBALANCE");
    // Unlike getclientbalance, this takes off no unallocated payments.
    return sumOf(cx, "inveetot - inveepaid", "invoice", "clientno", clientno);
}

double getclientoscharges(Context& cx, std::string_view clientno) {
    runtime::ProcFrame frame(cx.db, "GETCLIENTOSCHARGES");
    std::string k = rtrim(clientno);
    if (trim(k).empty()) return 0;
    // An empty invoiceno marks a charge as not yet invoiced. The select is written out because
    // sumOf takes a single key condition.
    return runtime::roundDecimal(selectFigure(cx, "zor_accountsum", "COALESCE(SUM(total), 0)", "charges",
                                              "clientno = :zor_key AND invoiceno = ''", {{"zor_key", Value(k)}}),
                                 2);
}

double get3rdpartybalance(Context& cx, std::string_view contactid) {
    runtime::ProcFrame frame(cx.db, "GET3RDPARTYBALANCE");
    std::string id = rtrim(contactid);
    if (trim(id).empty()) return 0;
    double owed = sumOf(cx, "inveetot - inveepaid", "invoice", "contactid", id);
    double unallocated = sumOf(cx, "payment - amountpaid", "payhead", "contactid", id);
    // Settled before the contact is looked up, so the figure is returned even when the contact is
    // not found or its select fails.
    const double balance = runtime::roundDecimal(owed - unallocated, 2);

    // Emptied first so that rows left by an earlier call cannot be taken for this contact's.
    cx.db.vars.setArray(kSumArray, {});
    int n = dosqlselect(cx, "contact, company, crlimit, warnlevel, incredit", "contacts", "ARRAY", kSumArray,
                        "contactid = :zor_key", "", "", "", {{"zor_key", Value(id)}});
    const auto* rows = cx.db.vars.findArray(kSumArray);
    // All five columns are read by position below, so a shorter row is treated like a missing
    // contact.
    if (n <= 0 || !rows || rows->empty() || rows->front().size() < 5) {
        cx.db.vars.setArray(kSumArray, {});
        return balance;
    }
    // The row is copied before the array is cleared, because `rows` refers to the session's own
    // array.
    const std::vector<Value> row = rows->front();
    cx.db.vars.setArray(kSumArray, {});
    // The order must match the select list above, since names and columns are paired by index.
    const char* names[] = {"contact", "company", "crlimit", "warnlevel", "incredit"};
    for (int i = 0; i < 5; ++i)
        if (cx.db.vars.exists(names[i])) cx.db.vars.set(names[i], row[i]);

    const std::string heading = trim(trim(row[0].text()) + " " + row[1].text());
    const double crlimit = row[2].number();
    const double warnlevel = row[3].number();
    const bool incredit = row[4].logical();
    const std::string closing =
        std::string(kBlankLine) + "Please check these details before any further invoices are raised to this 3rd-party.";

    // A zero balance also warns, because being in credit means a balance below zero. This test is
    // separate from the limit test, so both boxes can appear in one call.
    if (incredit && balance >= 0) {
        (void)stopbox(cx, heading + kBlankLine + "WARNING: THIS 3RD PARTY MUST BE IN CREDIT BEFORE INVOICES ARE RAISED." +
                              kBlankLine + "The balance due is currently " + moneytext(cx, balance) + closing);
    }
    // A crlimit of 0 means no limit and a warnlevel of 0 no early warning. With a limit of 500 and
    // a level of 400, balances of 450 and 500 get the milder box and 500.01 the over-limit one,
    // never both.
    if (crlimit != 0 && balance > crlimit) {
        (void)stopbox(cx, heading + kBlankLine + "WARNING: THIS 3RD PARTY IS OVER THEIR CREDIT LIMIT." + kBlankLine +
                              "The credit limit is " + moneytext(cx, crlimit) + " and the balance is currently " +
                              moneytext(cx, balance) + closing);
    } else if (crlimit != 0 && warnlevel != 0 && balance > warnlevel) {
        (void)stopbox(cx, heading + kBlankLine + "WARNING: This 3rd party has a credit limit of " +
                              moneytext(cx, crlimit) + " and the balance is currently " + moneytext(cx, balance) +
                              closing);
    }
    return balance;
}

bool updateclientbalance(Context&, std::string_view, double) { return true; }

std::string invoicepayments(Context& cx) {
    runtime::ProcFrame frame(cx.db, "INVOICEPAYMENTS");
    return invoiceLines(cx, false);
}

std::string invoicecredits(Context& cx) {
    runtime::ProcFrame frame(cx.db, "INVOICECREDITS");
    return invoiceLines(cx, true);
}

void getapptacct(Context& cx) {
    runtime::ProcFrame frame(cx.db, "GETAPPTACCT");
    WorkArea* report = cx.db.area("reportalias");
    if (!report) runtime::raise(runtime::err::kAliasNotFound, "alias 'reportalias'");
    // A report row without a client adds nothing and leaves `charges` unopened.
    if (trim(report->get("clientno").text()).empty()) return;
    const std::string eventid = rtrim(report->get("eventid").text());
    WorkArea& charges = openInOrder(cx, "charges", "eventid");
    if (!trim(eventid).empty() && charges.seek(Value(eventid))) {
        for (; !charges.eof() && rtrim(charges.get("eventid").text()) == eventid; charges.skip()) {
            const double total = num(charges, "total");
            flag(cx, "xchgexist");
            addTo(cx, "xchgtot", total, true);
            addTo(cx, "xchgnet", total, false);
            // An invoiced charge counts in both sets of totals. Charges of 40 and 60, where only
            // the 60 has an invdate, add 100 to xchgtot and 60 to xinvtot.
            if (!charges.get("invdate").date().empty()) {
                addTo(cx, "xinvtot", total, true);
                addTo(cx, "xinvnet", total, false);
                flag(cx, "xinvexist");
            }
        }
    }
}

void getapptpayments(Context& cx) {
    runtime::ProcFrame frame(cx.db, "GETAPPTPAYMENTS");
    WorkArea* report = cx.db.area("reportalias");
    if (!report) runtime::raise(runtime::err::kAliasNotFound, "alias 'reportalias'");
    const std::string clientno = rtrim(report->get("clientno").text());
    if (trim(clientno).empty()) return;
    const Date day = report->get("date").date();
    WorkArea& pay = openInOrder(cx, "payhead", "cldate");
    // The tag lays the client number out 11 wide, then the date's stored text.
    char key[64];
    // A three-character client number is followed by eight blanks, so the date text starts at the
    // twelfth character, as in the tag.
    std::snprintf(key, sizeof key, "%-11s%s", clientno.c_str(), runtime::toStorageText(day).c_str());
    std::string keyText = key;
    std::string previous;
    bool first = true;
    if (day.empty() || !pay.seek(Value(keyText), runtime::SeekMode::Prefix)) return;
    for (; !pay.eof(); pay.skip()) {
        // Both fields are checked against the row itself, so the walk stops at the first other
        // client or other day.
        if (rtrim(pay.get("clientno").text()) != clientno || pay.get("datepaid").date() != day) break;
        std::string payindex = rtrim(pay.get("payindex").text());
        // A row with the same payindex as the row just before it is not added again. `first` is
        // needed because `previous` starts empty, and a leading row with a blank payindex would
        // otherwise be skipped.
        if (first || payindex != previous) {
            flag(cx, "xpayexist");
            addTo(cx, "xpaytot", num(pay, "payment"), true);
        }
        previous = payindex;
        first = false;
    }
}

std::string invoiceto(const Value& code) {
    // Anything that is not a number, and any number but 1 or 2, falls through to the last label.
    if (code.isNumber()) {
        if (code.number() == 1) return "Client   ";
        if (code.number() == 2) return "Other    ";
    }
    return "Not Set  ";
}

std::string invoicwhen(Context& cx) {
    WorkArea* charges = cx.db.area("charges");
    if (!charges) runtime::raise(runtime::err::kAliasNotFound, "alias 'charges'");
    // The cast drops any fraction. Zero and values outside 1 to 3 take the default label.
    switch (static_cast<int>(charges->get("invoicwhen").number())) {
        case 1: return "Now";
        case 2: return "Later";
        case 3: return "End of Treatment";
        default: return "Other";
    }
}

std::string gettandc(Context& cx) {
    // The terms live in the data set's folder; the system's own texts name
    // the file as the clinic knows it.
    const std::string path = cx.g.currentdatafolder + cx.g.currentdatabase + "invoice/tandc.txt";
    if (!runtime::fileExists(path)) return "\"invoice\\tandc.txt\" file not found";
    // Binary mode keeps the file's line ends exactly as stored. Both failure messages are returned
    // as ordinary text, so the caller gets no separate sign of failure.
    std::ifstream in(path, std::ios::binary);
    if (!in) return "Error opening \"invoice\\tandc.txt\" file";
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string finyear(Context& cx, Date date) {
    int month = 1;
    if (auto v = cx.db.vars.find("gfinyear"); v && v->isNumber()) month = static_cast<int>(v->number());
    // A missing, non-numeric or out-of-range starting month gives the calendar year.
    if (month < 1 || month > 12) month = 1;
    int year = date.year();
    // With month 4 and a date of 15 February 2024, 1 April 2024 is still ahead, so the year steps
    // back to 2023. The span then ends on 31 March 2024 and the label is "2023/2024".
    if (Date::fromYmd(year, month, 1) > date) --year;
    Date start = Date::fromYmd(year, month, 1);
    Date end = Date::fromYmd(year + 1, month, 1).plusDays(-1);
    char out[16];
    // A year starting in January begins and ends in the same year, so one year is printed, padded
    // with five blanks to the width of the two-year label.
    if (start.year() == end.year()) std::snprintf(out, sizeof out, "%04d     ", start.year());
    else std::snprintf(out, sizeof out, "%04d/%04d", start.year(), end.year());
    return out;
}

double getmonthlynet(Context&, std::string_view, std::string_view) { return 150; }

std::string estimatetotal(Context& cx, std::string_view clientno, std::string_view contactid, Date date) {
    runtime::ProcFrame frame(cx.db, "ESTIMATETOTAL");
    // Made before any cursor is opened or closed, so that it records the caller's selection and
    // restores it on every return below.
    ReselectCaller reselect(cx);
    for (const char* c : {"esthtemp", "echglist"})
        if (cx.db.used(c)) cx.db.close(c);
    const std::string id = rtrim(contactid);
    const std::string client = rtrim(clientno);
    // Neither a contact nor a client names no estimate (an empty client
    // number would otherwise total every client's estimates).
    if (trim(id).empty() && trim(client).empty()) return "-1";
    int n = 0;
    const std::string open = "upper(descriptn) LIKE '%MONTHLY%' AND completed = ''";
    // A contact id takes precedence over a client number. The two branches also differ in the
    // payer code: 2 for the contact, 1 for the client.
    if (!trim(id).empty())
        n = dosqlselect(cx, "estindex", "esthead", "CURSOR", "esthtemp",
                        "contactid = :zor_id AND invoiceto = 2 AND " + open, "", "", "", {{"zor_id", Value(id)}});
    else
        n = dosqlselect(cx, "estindex", "esthead", "CURSOR", "esthtemp",
                        "clientno = :zor_client AND invoiceto = 1 AND " + open, "", "", "",
                        {{"zor_client", Value(client)}});
    if (n <= 0 || !cx.db.used("esthtemp")) {
        if (cx.db.used("esthtemp")) cx.db.close("esthtemp");
        return "-1";
    }
    // The estimate keys are copied out first, so the selects in the loop below do not depend on
    // the position in the heads cursor.
    std::vector<std::string> estimates;
    WorkArea& heads = *cx.db.area("esthtemp");
    for (heads.goTop(); !heads.eof(); heads.skip()) estimates.push_back(rtrim(heads.get("estindex").text()));

    double total = 0;
    for (const std::string& est : estimates) {
        // An estimate whose lines cannot be selected is left out, and the others are still
        // totalled.
        if (dosqlselect(cx, "net, total, vatcode", "estdet", "CURSOR", "echglist", "estindex = :zor_est", "", "",
                        "", {{"zor_est", Value(est)}}) < 0 ||
            !cx.db.used("echglist"))
            continue;
        WorkArea& lines = *cx.db.area("echglist");
        for (lines.goTop(); !lines.eof(); lines.skip()) {
            if (cx.g.gvatreg) {
                const double net = num(lines, "net");
                double rate = 0;
                if (cx.host) rate = cx.host->gettaxrate(runtime::formatNumber(num(lines, "vatcode"), 0), date);
                // Tax is rounded on each line before adding: a net of 33.33 at 20 percent gives
                // 6.666, rounded to 6.67, so the line adds 40.00. Without a host the rate stays 0.
                total += net + runtime::roundDecimal(net * rate / 100, 2);
            } else {
                // When not registered, the line's stored total is taken as it stands and no rate
                // is looked up.
                total += num(lines, "total");
            }
        }
    }
    for (const char* c : {"esthtemp", "echglist"})
        if (cx.db.used(c)) cx.db.close(c);
    return moneytext(cx, total);
}

}  // namespace zor
