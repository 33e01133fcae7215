// Record launchers, Client Log openers, print launchers and the
// medical-history texts (see launchers.h).
#include "records/launchers.h"

#include <vector>

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/dataenv.h"
#include "foundation/host.h"
#include "foundation/msgbox.h"
#include "foundation/rights.h"
#include "foundation/tables.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;

namespace {

// Without a host no form can open, and the call quietly does nothing.
void openForm(Context& cx, std::string_view form, const FormArgs& args = {}) {
    if (cx.host) cx.host->openform(form, args);
}

// Called before accounts is opened with new arguments, so that a form still open with earlier ones
// does not stay.
void closeAccounts(Context& cx) {
    if (cx.host && cx.host->formopen("accounts")) cx.host->closeform("accounts");
}

// Instances go by the letter "c" and the record's key: key "000123" names "c000123".
void dropInstance(Context& cx, std::string_view key) {
    if (cx.host) cx.host->removeforminstance("c" + std::string(key));
}

// Opens `table` in order `tag` and seeks `key` exactly; answers the work
// area standing on the row, or null when the table cannot be opened or the
// row is gone (the table is left open, selected).
runtime::WorkArea* lookUp(Context& cx, std::string_view table, std::string_view tag, std::string_view key) {
    // On success the looked-up table is the selected area, so callers remember their own area
    // before calling and select it again at the end.
    if (!opendbf(cx, table, tag)) return nullptr;
    if (blank(key)) return nullptr;  // an empty key names no record
    runtime::WorkArea& wa = cx.db.selectedArea();
    // The seek runs in the current order, so the order must be `tag` before it; a key sought in
    // another order would be compared with the wrong field.
    if (wa.order() != lower(tag)) wa.setOrder(tag);
    return wa.seek(Value(std::string(key))) ? &wa : nullptr;
}

// --- look-up launchers ---

struct LookupLauncher {
    const char* name;
    const char* form;
    // Passed to the form in this order, as text; an empty list opens the form without arguments.
    std::vector<const char*> args;
};

// One row per launcher that does no more than open a form. Names are lower case and must be
// unique, since the first match is used. The mode texts differ from form to form ("{Modify}",
// "Modify", "MODIFY") and are passed on exactly as written, so they cannot be made uniform here
// alone.
const LookupLauncher kLookupLaunchers[] = {
    {"addcaldate", "ludiarydates", {"{New}"}},
    {"modcaldate", "ludiarydates", {"Modify"}},
    {"addcommsn", "lucommsn", {"{New}"}},
    {"modcommsn", "lucommsn", {"Modify"}},
    {"adefaptype", "ludefaappttype", {"{New}"}},
    {"mdefaptype", "ludefaappttype", {"{Modify}"}},
    {"addprovcod", "luprovcode", {"{New}"}},
    {"modprovcod", "luprovcode", {"Modify"}},
    {"lucharglst", "lucharglst", {}},
    {"lustockbatch", "stockbatchlist", {}},
    {"lulocation", "locationlist", {}},
    {"ludepartment", "departmentlist", {}},
    {"luroom", "roomlist", {}},
    {"lublckappt", "blckapptlist", {}},
    {"luslotdesc", "slotdesclist", {}},
    {"lusymbols", "symbolandtextmanager", {}},
    {"addtktno", "ticketno", {"{New}"}},
    {"modtktno", "ticketno", {"{Modify}"}},
    {"addtitle", "lutitle", {"{New}"}},
    {"modtitle", "lutitle", {"{Modify}"}},
    {"addhowpaid", "luhowpaid", {"{New}"}},
    {"modhowpaid", "luhowpaid", {"{Modify}"}},
    {"addnotes", "lookupnotesitem", {"{New}"}},
    {"modnotes", "lookupnotesitem", {"{Modify}"}},
    {"addapttype", "appttype", {"{New}"}},
    {"modapttype", "appttype", {}},
    {"addrfna", "rfna", {"{New}"}},
    {"modrfna", "rfna", {}},
    {"addreferra", "referral", {"ADD"}},
    {"modreferra", "referral", {"MODIFY"}},
    {"addsupplr", "supplier", {"", "", "{New}"}},
};

// Looks the name up in the table and opens its form. The comparison is exact and a name without a
// row opens nothing, with no message, so callers pass lower case.
void launch(Context& cx, std::string_view name) {
    for (const auto& l : kLookupLaunchers) {
        if (name != l.name) continue;
        FormArgs args;
        for (const char* a : l.args) args.emplace_back(a);
        openForm(cx, l.form, args);
        return;
    }
}

// The contacts of one kind for the list form.
void contactsList(Context& cx, int invoiceto) {
    if (!opendbf(cx, "contacts", "indexfield")) return;
    cx.db.selectedArea().setOrder("indexfield");
    // The form receives the filter as text: 2 gives "invoiceto = 2".
    openForm(cx, "lookuptablelist", {Value("invoiceto = " + std::to_string(invoiceto))});
}

}  // namespace

// This and the launchers after it, down to addsupplr, pass their own name to launch; the text must
// match a row of kLookupLaunchers, or the call does nothing.
void addcaldate(Context& cx) { launch(cx, "addcaldate"); }
void modcaldate(Context& cx) { launch(cx, "modcaldate"); }
void addcommsn(Context& cx) { launch(cx, "addcommsn"); }
void modcommsn(Context& cx) { launch(cx, "modcommsn"); }
void adefaptype(Context& cx) { launch(cx, "adefaptype"); }
void mdefaptype(Context& cx) { launch(cx, "mdefaptype"); }
void addprovcod(Context& cx) { launch(cx, "addprovcod"); }
void modprovcod(Context& cx) { launch(cx, "modprovcod"); }
void lucharglst(Context& cx) { launch(cx, "lucharglst"); }
void lustockbatch(Context& cx) { launch(cx, "lustockbatch"); }
void lulocation(Context& cx) { launch(cx, "lulocation"); }
void ludepartment(Context& cx) { launch(cx, "ludepartment"); }
void luroom(Context& cx) { launch(cx, "luroom"); }
void lublckappt(Context& cx) { launch(cx, "lublckappt"); }
void luslotdesc(Context& cx) { launch(cx, "luslotdesc"); }
void lusymbols(Context& cx) { launch(cx, "lusymbols"); }
void addtktno(Context& cx) { launch(cx, "addtktno"); }
void modtktno(Context& cx) { launch(cx, "modtktno"); }
void addtitle(Context& cx) { launch(cx, "addtitle"); }
void modtitle(Context& cx) { launch(cx, "modtitle"); }
void addhowpaid(Context& cx) { launch(cx, "addhowpaid"); }
void modhowpaid(Context& cx) { launch(cx, "modhowpaid"); }
void addnotes(Context& cx) { launch(cx, "addnotes"); }
void modnotes(Context& cx) { launch(cx, "modnotes"); }
void addapttype(Context& cx) { launch(cx, "addapttype"); }
void modapttype(Context& cx) { launch(cx, "modapttype"); }
void addrfna(Context& cx) { launch(cx, "addrfna"); }
void modrfna(Context& cx) { launch(cx, "modrfna"); }
void addreferra(Context& cx) { launch(cx, "addreferra"); }
void modreferra(Context& cx) { launch(cx, "modreferra"); }
void addsupplr(Context& cx) { launch(cx, "addsupplr"); }

// Has no row in the table because its arguments come from the current supplier record. It opens no
// table itself: with the supplier area closed or past its end, the form gets two empty texts.
void modsupplr(Context& cx) {
    Value supplier(""), indexfield("");
    if (runtime::WorkArea* wa = cx.db.area("supplier"); wa && !wa->eof()) {
        // Each field is read when the work area has it; otherwise its argument stays empty.
        if (wa->field("supplier")) supplier = wa->get("supplier");
        if (wa->field("indexfield")) indexfield = wa->get("indexfield");
    }
    // The mode stands third, in the same place as in the addsupplr row.
    openForm(cx, "supplier", {supplier, indexfield, Value("MODIFY")});
}

void doletter(Context& cx, std::string_view practitioner) {
    openForm(cx, "sendletter", {Value("{New}"), Value(1), Value(false), Value(practitioner)});
}

// These four differ in the `invoiceto` value that filters the contacts list.
void lugp(Context& cx) { contactsList(cx, 2); }
void luins(Context& cx) { contactsList(cx, 3); }
void luclub(Context& cx) { contactsList(cx, 4); }
void luother(Context& cx) { contactsList(cx, 5); }

void luprovcode(Context& cx) {
    // Contacts is opened under the alias "lucontact", the name given to the form below as its
    // second argument.
    if (!opendbf(cx, "contacts", "contactid", false, "lucontact")) return;
    cx.db.selectedArea().setOrder("contactid");
    // Opened after lucontact so that provcode is the selected area when the list form opens.
    if (!opendbf(cx, "provcode", "practitner")) return;
    cx.db.selectedArea().setOrder("practitner");
    openForm(cx, "lookuptablelist", {Value(""), Value("lucontact"), Value("contactid")});
    // The alias must last until openForm has returned, since the form was told to use it.
    closeIfUsed(cx, "lucontact");
}

// Runs a launcher by name, ignoring case and outer blanks: " LuGP " runs lugp. Names in the table
// are tried first, then the procedures that do more than open a form. The answer says whether the
// name was known, not whether a form opened.
bool runlookupprocedure(Context& cx, std::string_view name) {
    const std::string n = lower(trim(name));
    for (const auto& l : kLookupLaunchers)
        if (n == l.name) {
            launch(cx, n);
            return true;
        }
    // A launcher without a row in kLookupLaunchers has to be listed here to be reachable by name.
    struct Named {
        const char* name;
        void (*run)(Context&);
    } const lists[] = {{"modsupplr", modsupplr}, {"lugp", lugp},       {"luins", luins},
                       {"luclub", luclub},       {"luother", luother}, {"luprovcode", luprovcode}};
    for (const auto& l : lists)
        if (n == l.name) {
            l.run(cx);
            return true;
        }
    return false;
}

// --- Client Log openers ---

void logcharge(Context& cx, std::string_view chgindex) {
    runtime::ProcFrame frame(cx.db, "LOGCHARGE");
    // Remembered before lookUp changes the selection, and selected again once the form call is
    // over.
    const int area = cx.db.selected();
    runtime::WorkArea* wa = lookUp(cx, "charges", "chgindex", chgindex);
    if (!wa) {
        OKbox(cx, kChargeGone);
        return;
    }
    // Copied out of the row before any form opens, as a form may move the record pointer or close
    // the table.
    const std::string invoiceno = wa->get("invoiceno").text();
    const std::string systemid = wa->get("systemid").text();
    dropInstance(cx, chgindex);
    // A charge not yet invoiced is edited in accounts; once it carries an invoice number, the
    // invoice is opened instead.
    if (blank(invoiceno)) {
        closeAccounts(cx);
        openForm(cx, "accounts", {Value("ModifyCharge"), Value(chgindex), Value(-1)});
    } else {
        // The number is filled to six characters before the system id, so "123" and "AB" give "123
        // AB"; without the blanks the id would stand in the wrong columns.
        openForm(cx, "modifyinvoice", {Value(padr(invoiceno, 6) + systemid)});
    }
    cx.db.select(area);
}

void loginvoice(Context& cx, std::string_view invoicekey) {
    runtime::ProcFrame frame(cx.db, "LOGINVOICE");
    const int area = cx.db.selected();
    // The seek uses at most the first twelve characters; anything after them in the caller's key
    // is ignored.
    const std::string key(invoicekey.substr(0, std::min<std::size_t>(12, invoicekey.size())));
    runtime::WorkArea* wa = lookUp(cx, "invoice", "invoiceno", key);
    if (!wa) {
        OKbox(cx, kInvoiceGone);
        return;
    }
    // Set before the form opens, together with the row's fields from scatter.
    cx.db.vars.set("invaction", Value("MODIFY"));
    cx.db.vars.set("invtitle", Value("Modify Existing"));
    // Copies the invoice's fields into memory variables; `systemid` is read from there for the
    // form's argument.
    wa->scatter(cx.db.vars);
    // The number is the first six characters of the key, blank-filled when shorter. The form gets
    // it joined to the system id, while the instance is dropped under the number alone.
    const std::string number = padr(key.substr(0, std::min<std::size_t>(6, key.size())), 6);
    openForm(cx, "modifyinvoice", {Value(number + cx.db.vars.get("systemid").text())});
    dropInstance(cx, number);
    // Closed after the last use of the row; `wa` must not be used beyond this line.
    closeIfUsed(cx, "invoice");
    cx.db.select(area);
}

void logpayments(Context& cx, std::string_view payindex) {
    runtime::ProcFrame frame(cx.db, "LOGPAYMENTS");
    const int area = cx.db.selected();
    // The row is sought just to learn that the payment still exists; the form receives the
    // caller's key.
    if (!lookUp(cx, "payhead", "payindex", payindex)) {
        OKbox(cx, kPaymentGone);
        return;
    }
    closeAccounts(cx);
    openForm(cx, "accounts", {Value("ModifyPayment"), Value(payindex), Value(-1)});
    // The table was opened for the check, so it is closed again before the caller's area is
    // selected.
    closeIfUsed(cx, "payhead");
    cx.db.select(area);
}

void logactivity(Context& cx, std::string_view actindex) {
    runtime::ProcFrame frame(cx.db, "LOGACTIVITY");
    const int area = cx.db.selected();
    // A system id may begin with "A", so the key's first letter cannot tell
    // an archived activity from an open one: the open ones are looked at
    // first, then the archive.
    const char* table = "activity";
    runtime::WorkArea* wa = lookUp(cx, table, "actindex", actindex);
    if (!wa) {
        // Tried when the open activities have no such key, so an activity found in both tables
        // opens from "activity".
        table = "aarchive";
        wa = lookUp(cx, table, "actindex", actindex);
    }
    if (!wa) {
        OKbox(cx, kActivityGone);
        return;
    }
    cx.db.vars.set("invaction", Value("MODIFY"));
    cx.db.vars.set("invtitle", Value("Modify Existing"));
    struct TypeForm {
        const char* type;
        const char* form;
    } const forms[] = {{"LETTER", "sendletter"}, {"E-MAIL", "sendemail"},   {"LABEL", "label"},
                       {"CONTACT", "clientcontact"}, {"TELEPHONE", "telephone"}, {"ACTION", "ACTION"},
                       {"MESSAGE", "message"}};
    // Blanks around the stored type are removed because the comparison below is exact, case
    // included.
    const std::string type = trim(wa->get("type").text());
    // Taken from the row before a form opens, and passed as the table holds it rather than as the
    // caller wrote it.
    const Value key = wa->get("actindex");
    for (const auto& f : forms)
        if (type == f.type) openForm(cx, f.form, {key});
    dropInstance(cx, actindex);
    // Both are closed by name because the search may have opened one or both of them.
    closeIfUsed(cx, "activity");
    closeIfUsed(cx, "aarchive");
    cx.db.select(area);
}

// The key serves to drop the instance; the medhist form is opened without arguments.
void logmedhist(Context& cx, std::string_view key) {
    openForm(cx, "medhist");
    dropInstance(cx, key);
}

void logaddcharge(Context& cx, std::string_view clientno, std::string_view, std::string_view, runtime::Date date,
                  std::string_view practitioner) {
    runtime::ProcFrame frame(cx.db, "LOGADDCHARGE");
    // Done before the choice below, as both branches open accounts afresh.
    closeAccounts(cx);
    // Stays false unless the count comes back above 0, so a missing client number, an empty date
    // or a count without a value leads to the new-charge form.
    bool chargedThatDay = false;
    if (!blank(clientno) && !date.empty()) {
        std::string where = "clientno = :clientno AND date = :date";
        // Values are bound rather than written into the text, so quotes in a client number cannot
        // change the statement.
        runtime::Params params{{"clientno", Value(rtrim(clientno))}, {"date", Value(date)}};
        if (!blank(practitioner)) {
            where += " AND practitner = :practitner";
            // A practitioner narrows the count: a charge by someone else on the same day then does
            // not stand in the way of a new one.
            params.push_back({"practitner", Value(rtrim(practitioner))});
        }
        cx.db.tryStep([&] {
            auto n = cx.db.scalar("SELECT count(*) FROM main.charges WHERE " + where, params);
            chargedThatDay = n && n->number() > 0;
        });
    }
    if (chargedThatDay)
        openForm(cx, "accounts");
    else
        openForm(cx, "accounts", {Value("NewCharge"), Value(""), Value(-1)});
}

void LogAddPayment(Context& cx, std::string_view, std::string_view, std::string_view, runtime::Date,
                   std::string_view) {
    // The client, date and practitioner parameters are unnamed and play no part; each call starts
    // a new payment.
    closeAccounts(cx);
    openForm(cx, "accounts", {Value("NewPayment"), Value(""), Value(-1)});
}

// --- print launchers ---

namespace {

// Goes back to a remembered record when it is still in the table (else the
// pointer stands past the last record).
void returnTo(runtime::WorkArea* wa, int64_t recno) {
    // A null area is accepted, since the area may have been closed while a form was open.
    if (wa) wa->goTo(recno);
}

// The form takes its arguments by position: heading, report, row filter, alias and option.
void repsel(Context& cx, const char* heading, const char* report, const std::string& scope, const char* alias,
            const Value& option) {
    openForm(cx, "repsel", {Value(heading), Value(report), Value(scope), Value(alias), option});
}

}  // namespace

void PRCLIENT(Context& cx, int which) {
    runtime::ProcFrame frame(cx.db, "PRCLIENT");
    const int area = cx.db.selected();
    runtime::WorkArea* before = cx.db.areaByNumber(area);
    // 0 stands for no remembered row, and the return below is then left out.
    const int64_t recno = before ? before->recno() : 0;
    opencursor(cx, "cclient");
    runtime::WorkArea& client = cx.db.selectedArea();
    // The filter names one row by its row id: record 57 gives "rowid = 57".
    const std::string current = "rowid = " + std::to_string(client.recno());
    if (which == 1) repsel(cx, "Print Client Details", "client", current, "client", Value("3"));
    if (which == 2) repsel(cx, "Print Client Audit Trail", "Audit", current, "client", Value("3"));
    cx.db.select(area);
    // The area is looked up again by number rather than through `before`, which may no longer be
    // valid after the form.
    if (before && recno > 0) returnTo(cx.db.areaByNumber(area), recno);
}

void PREXAMINAT(Context& cx, int which, std::string_view clientno, runtime::Date datefrom, runtime::Date dateto) {
    runtime::ProcFrame frame(cx.db, "PREXAMINAT");
    runtime::WorkArea* cons = cx.db.area("consulta");
    // Works on the consultation table as it is already open; with it closed nothing is printed.
    if (!cons) return;
    cx.db.select("consulta");
    const int64_t recno = cons->recno();
    // The period filter below names :datefrom and :dateto, and the filter reaches the form as text
    // without bound values, so the dates are set as memory variables of those names.
    cx.db.vars.set("datefrom", Value(datefrom));
    cx.db.vars.set("dateto", Value(dateto));
    const std::string current = "rowid = " + std::to_string(recno);
    // Written as a quoted literal because the filter travels as plain text; a quote in the value
    // must not end the literal early.
    const std::string client = "clientno = " + runtime::quoteLiteral(rtrim(clientno));
    const std::string period = " AND date BETWEEN :datefrom AND :dateto";
    // Taken from the consultation the table stands on; past the last record an empty programme is
    // used.
    const std::string programme =
        " AND treatprog = " + runtime::quoteLiteral(rtrim(cons->eof() ? std::string() : cons->get("treatprog").text()));
    const char* consultation = "Print Consultation Details";
    const char* treatment = "Print Treatment Programme Details";
    // Cases 1 and 4 print the current row, 2 and 5 all matching rows of the client, 3 and 6 those
    // rows within the period. Cases 2 and 3 keep to consultations without a treatment programme, 5
    // and 6 to the current row's programme. Another number opens nothing.
    switch (which) {
        case 1: repsel(cx, consultation, "examinat", current, "consulta", Value("")); break;
        case 2:
            repsel(cx, consultation, "examinat", client + " AND trim(treatprog) = ''", "consulta", Value(""));
            break;
        case 3:
            repsel(cx, consultation, "examinat", client + " AND trim(treatprog) = ''" + period, "consulta", Value(""));
            break;
        case 4: repsel(cx, treatment, "treatprg", current, "consulta", Value("")); break;
        case 5: repsel(cx, treatment, "treatprg", client + programme, "consulta", Value("")); break;
        case 6: repsel(cx, treatment, "treatprg", client + programme + period, "consulta", Value("")); break;
        default: break;
    }
    // Looked up again by alias instead of through `cons`, as the area may have been closed in the
    // meantime.
    returnTo(cx.db.area("consulta"), recno);
}

// --- medical-history texts ---

std::string histsummary(Context& cx) {
    runtime::ProcFrame frame(cx.db, "HISTSUMMARY");
    // The right is checked before a table is opened, so a refusal changes no selection. This and
    // the other refusals come back as the text itself, so the caller cannot tell them from a
    // summary except by comparing.
    if (!menucheck(cx, "0103", "P")) return kNoHistoryPrintRight;
    const int area = cx.db.selected();
    opencursor(cx, "cclient");
    // Copied now, because opening the two history tables moves the selection away from the client.
    const std::string clientno = rtrim(cx.db.selectedArea().get("clientno").text());
    if (!opendbf(cx, "medhistq", "questionid")) return kNoHistoryQuestions;
    runtime::WorkArea& questions = cx.db.selectedArea();
    questions.setOrder("questionid");
    if (!opendbf(cx, "medhist", "clientno")) return kNoHistoryFile;
    runtime::WorkArea& answers = cx.db.selectedArea();
    answers.setOrder("clientno");
    // The blanks up to 11 characters keep a shorter number from matching a longer one under the
    // prefix seek: "C12" padded does not match "C123".
    if (clientno.empty() || !answers.seek(Value(padr(clientno, 11)), runtime::SeekMode::Prefix)) {
        cx.db.select(area);
        return kNoHistoryRecorded;
    }
    const runtime::Date today = cx.db.clock().today();
    bool review = false;
    std::string text;
    // Relies on the clientno order set above, which keeps a client's answers together; the first
    // row of another client ends the walk.
    for (; !answers.eof() && textEqualsExact(answers.get("clientno").text(), clientno); answers.skip()) {
        questions.seek(answers.get("questionid"));
        runtime::Date due = answers.get("reviewdate").date();
        // A review date of today or earlier counts for every answer of the client, including those
        // that add nothing to the text.
        if (!due.empty() && due <= today) review = true;
        // An answer is reported when it equals the question's `yesno` value, ignoring case and
        // outer blanks, and the question has text.
        if (upper(trim(answers.get("answer").text())) == upper(trim(questions.get("yesno").text())) &&
            !blank(questions.get("question").text())) {
            text += trim(questions.get("summary").text());
            if (questions.get("include").logical()) text += ": " + trim(answers.get("notes").text());
            // Follows each entry, the last one too: "Asthma: mild, Diabetes, " is a possible
            // result with notes included for the first question.
            text += ", ";
        }
    }
    closeIfUsed(cx, "medhistq");
    // The notice goes on a line of its own, ended by a carriage return, and stands alone when no
    // answer was reported.
    if (review) text = "Needs Reviewing\r" + text;
    cx.db.select(area);
    return text;
}

std::string getmhnotes(Context& cx, std::string_view clientno) {
    runtime::ProcFrame frame(cx.db, "GETMHNOTES");
    if (blank(clientno)) return {};
    // Brings back the caller's selected area on leaving, also when an exception passes through.
    runtime::SelectedAreaGuard keep(cx.db);
    std::string out;
    int n = selectOrMinusOne(cx, "notes", "medhist", "CURSOR", "zmhnotes", "clientno = :clientno", {},
                             {{"clientno", Value(rtrim(clientno))}});
    // Tested apart from `n`, so a cursor that was created without rows is closed as well.
    if (runtime::WorkArea* wa = cx.db.area("zmhnotes")) {
        if (n > 0)
            for (wa->goTop(); !wa->eof(); wa->skip()) out += trim(wa->get("notes").text());
        cx.db.close("zmhnotes");
    }
    return out;
}

void symbolkey(Context& cx, std::string_view fontname, double fontsize, int code) {
    if (!cx.host) return;
    std::optional<int> field = cx.host->consformcurrentfield();
    // Both no value and 0 mean that no field is current, and the key press is then ignored.
    if (!field || *field == 0) return;
    NotesBox* box = cx.host->consformnotesbox(*field);
    if (!box) return;
    // Read before the change below; afterwards the box would report the symbol font and the
    // earlier one could not be put back.
    const std::string name = box->selfontname();
    const double size = box->selfontsize();
    box->setselfont(trim(fontname), fontsize);
    // The symbol font's character of that code, as the Latin-1 code point.
    const unsigned c = static_cast<unsigned>(code) & 0xFF;
    std::string symbol;
    // The text is built as UTF-8: codes below 0x80 are one byte, the others two. Code 0xE9 gives
    // 0xC3 (0xC0 with the top two bits, 3) and 0xA9 (0x80 with the low six bits, 0x29).
    if (c < 0x80) {
        symbol = std::string(1, static_cast<char>(c));
    } else {
        symbol += static_cast<char>(0xC0 | (c >> 6));
        symbol += static_cast<char>(0x80 | (c & 0x3F));
    }
    box->replaceselection(symbol);
    // The earlier font must be back before the blank is inserted, so that the blank after the
    // symbol carries that font and not the symbol font.
    box->setselfont(name, size);
    box->replaceselection(" ");
    box->setfocus();
}

}  // namespace zor
