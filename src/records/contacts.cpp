// Contacts, invoicees and third parties (see contacts.h).
#include "records/contacts.h"

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/loaders.h"
#include "foundation/msgbox.h"
#include "foundation/tables.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "schema/clinic.h"

namespace zor {

using runtime::Value;
using runtime::WorkArea;
using runtime::formatNumber;
using runtime::roundDecimal;

namespace {

constexpr std::size_t kNameWidth = 80;  // invoicee names
// The cursor name that get3rdpartycontacts opens, walks and closes.
constexpr const char* kLinksCursor = "sql3rdparty";

// Answers nullptr for an unknown table as well as an unknown field, so callers must test the
// result before using it.
const runtime::FieldDef* catalogued(std::string_view table, std::string_view field) {
    const runtime::TableDef* t = schema::findTable(table);
    return t ? t->field(field) : nullptr;
}

// A text field's value as the platform stores it: padded to its width.
std::string asStored(std::string_view table, std::string_view field, const std::string& value) {
    // Only character fields are brought to their width; a field of another type, or one that is
    // not in the catalogue, comes back unchanged.
    const runtime::FieldDef* f = catalogued(table, field);
    return f && f->type == 'C' ? padr(value, static_cast<std::size_t>(f->width)) : value;
}


// The memory variables a routine leaves for its caller: each is set to its
// field's empty value; those the caller had not declared are released when
// the routine ends.
class CallerVars {
public:
    // Names that already exist are emptied but not recorded in created_, so they outlive this
    // object and carry the row's values to the caller. This also works between routines:
    // get3rdpartycontacts declares contact and company, then getcontact finds them existing and
    // leaves them filled.
    CallerVars(runtime::MemVars& vars, std::string_view table, std::initializer_list<const char*> names)
        : vars_(vars) {
        for (const char* n : names) {
            if (!vars_.exists(n)) created_.emplace_back(n);
            // The field's type decides the blank value, so a numeric field starts as an empty
            // number, not as text; a name without a catalogue entry starts as "".
            const runtime::FieldDef* f = catalogued(table, n);
            vars_.set(n, f ? Value::emptyOf(f->type) : Value(std::string()));
        }
    }
    ~CallerVars() {
        // Only the names created here are released. Values needed after the end of the scope must
        // be copied out before it.
        for (const auto& n : created_) vars_.release(n);
    }
    // A copy would release the same variables a second time, and while the other object still
    // relied on them.
    CallerVars(const CallerVars&) = delete;
    CallerVars& operator=(const CallerVars&) = delete;

    std::string text(const char* n) const { return vars_.find(n).value_or(Value(std::string())).text(); }
    double number(const char* n) const { return vars_.find(n).value_or(Value(0)).number(); }

private:
    runtime::MemVars& vars_;
    std::vector<std::string> created_;
};

// One row of a table into the memory variables that exist; answers whether
// a row was found (a failed select counts as none).
bool selectRow(Context& cx, const char* fields, const char* table, const char* where, runtime::Params params) {
    // The select writes into memory variables, so the caller must have a CallerVars for the fields
    // alive first. The test "> 0" puts the -1 of a failed select together with the 0 of no rows.
    return selectOrMinusOne(cx, fields, table, "MEMVAR", table, where, "", params) > 0;
}

// The heading line of a contact's boxes: the name trimmed, a blank and the
// company, the whole trimmed.
std::string boxHeading(const std::string& contact, const std::string& company) {
    return trim(trim(contact) + " " + company);
}

// The invoicee name of a found contact, before padding.
std::string invoiceeName(const std::string& contact, const std::string& company) {
    // The two branches differ in form: with a company the parts are trimmed, as in "Acme, Jo
    // Bell"; without one the contact keeps its stored padding, which the callers then bring to 80
    // characters.
    if (!blank(company)) {
        std::string name = trim(company);
        if (!blank(contact)) name += ", " + trim(contact);
        return name;
    }
    return asStored("contacts", "contact", contact);
}

// The row of acontactlist whose contlistid (column 4) equals the number;
// nullptr for an empty number or when no type has it.
const std::vector<Value>* contactType(Context& cx, std::string_view contlistid) {
    // Leaving early on a blank number keeps it from matching a list row whose own contlistid is
    // blank.
    if (blank(contlistid)) return nullptr;
    const runtime::MemVars::Array* list = cx.db.vars.findArray("acontactlist");
    if (!list) return nullptr;
    for (const auto& row : *list)
        if (row.size() > 3 && textEqualsExact(trim(row[3].text()), trim(contlistid))) return &row;
    return nullptr;
}

// The index counts from 0, and a column beyond the row's end reads as "", so short type rows need
// no test by the callers.
std::string column(const std::vector<Value>& row, std::size_t i) { return i < row.size() ? row[i].text() : ""; }

// The platform's TRANSFORM of a number with a display mask: digit places 9
// and #, one point, thousands commas shown only after a digit, a "@Z"
// function that blanks zero; asterisks when the number does not fit. Other
// characters of the picture stand as they are.
std::string transformNumber(double value, std::string_view mask) {
    std::string picture(mask);
    bool blankZero = false;
    if (!picture.empty() && picture[0] == '@') {
        std::size_t space = picture.find(' ');
        // The functions are the text between "@" and the first blank: "@Z 999.99" gives "Z" and
        // leaves "999.99" as the picture. Without a blank the whole mask is functions and the
        // picture is empty.
        std::string functions = upper(picture.substr(1, space == std::string::npos ? std::string::npos : space - 1));
        blankZero = functions.find('Z') != std::string::npos;
        picture = space == std::string::npos ? std::string() : picture.substr(space + 1);
    }
    std::size_t point = picture.find('.');
    int decimals = 0, places = 0;
    // Counts the digit places on each side of the first point: "9,999.99" has 4 before it and 2
    // after. Commas and other characters take no digit.
    for (std::size_t i = 0; i < picture.size(); ++i) {
        bool digit = picture[i] == '9' || picture[i] == '#';
        if (!digit) continue;
        if (point != std::string::npos && i > point) ++decimals;
        else ++places;
    }
    // With no digit place there is nowhere to put the number: a non-empty picture is returned as
    // it is, and an empty one falls back to two decimals.
    if (places + decimals == 0) {
        if (!picture.empty()) return picture;
        return formatNumber(value, 2);
    }
    // Rounding comes before the zero and sign tests, so both judge what will be shown: 0.004 under
    // "@Z 99.99" rounds to 0 and gives blanks, and -0.001 gets no minus sign.
    double rounded = roundDecimal(value, decimals);
    if (blankZero && rounded == 0) return std::string(picture.size(), ' ');
    // The digits are taken without the sign, which is placed separately further down.
    std::string digits = formatNumber(std::fabs(rounded), decimals);  // "1234.50"
    std::string whole = digits.substr(0, digits.find('.'));
    std::string fraction = decimals ? digits.substr(digits.find('.') + 1) : std::string();
    bool negative = rounded < 0;
    // A minus sign needs a digit place of its own: 123 fits "999", but -123 needs four places and
    // gives "***".
    if (static_cast<int>(whole.size()) + (negative ? 1 : 0) > places)
        return std::string(picture.size(), '*');

    std::string out(picture.size(), ' ');
    // The whole part, right to left from the point (or the end).
    std::size_t end = point == std::string::npos ? picture.size() : point;
    // Index of the next digit to place, going down to -1 when the whole part is used up. With
    // "9,999.99", 1234.5 gives "1,234.50", and 12.5 gives three blanks and then "12.50".
    int next = static_cast<int>(whole.size()) - 1;
    // The first digit place left over to the left of the number, where a minus sign goes: -12.5
    // under "9,999.99" gives two blanks and then "-12.50".
    std::size_t signAt = std::string::npos;
    for (std::size_t i = end; i-- > 0;) {
        char p = picture[i];
        if (p == '9' || p == '#') {
            if (next >= 0) out[i] = whole[static_cast<std::size_t>(next--)];
            else if (signAt == std::string::npos) signAt = i;
        } else if (p == ',') {
            // Moving leftwards, a comma is kept only while digits remain to be placed on its left;
            // otherwise it becomes a blank.
            out[i] = next >= 0 ? ',' : ' ';
        } else {
            out[i] = p;
        }
    }
    if (negative) {
        if (signAt == std::string::npos) return std::string(picture.size(), '*');
        out[signAt] = '-';
    }
    if (point != std::string::npos) {
        out[point] = '.';
        std::size_t k = 0;
        // Decimals are filled from left to right, starting just after the point; characters that
        // are not digit places are copied without using up a digit.
        for (std::size_t i = point + 1; i < picture.size(); ++i) {
            char p = picture[i];
            out[i] = (p == '9' || p == '#') ? (k < fraction.size() ? fraction[k++] : '0') : p;
        }
    }
    return out;
}

// contactname, contactcompany, contactaddress: the row of `contacts` whose
// older key `id` is the id, built by `build` (which answers "" when nothing
// was found). An open `contacts` gets its order back, and its record when
// `keepRecord`.
template <class Build>
std::string byOlderKey(Context& cx, std::string_view xid, bool keepRecord, Build build) {
    // The guard covers the whole routine, including the early return when the table cannot be
    // opened, so the caller's work area is selected again on each path.
    runtime::SelectedAreaGuard keep(cx.db);
    bool wasused = false;
    if (!opendbf(cx, wasused, "contacts")) return {};
    WorkArea& wa = cx.db.selectedArea();
    // Order and record are noted before setOrder and seek change them; after the seek the caller's
    // position could no longer be learned.
    std::string order = wa.order();
    int64_t record = wa.recno();
    wa.setOrder("id");
    // A blank id skips the seek, so it cannot match a contact whose own `id` is blank.
    bool found = !blank(xid) && wa.seek(Value(rtrim(xid)), runtime::SeekMode::Exact);
    // build runs while the area still stands on the found record, and it must return plain text,
    // because the record is moved or the table closed right after.
    std::string result = found ? build(wa) : std::string();
    // A table that was already open belongs to the caller and gets its order back; one opened here
    // is closed, so its order and record need no restoring.
    if (wasused) {
        wa.setOrder(order);
        if (keepRecord && record > 0) wa.goTo(record);
    } else {
        closedbf(cx, "contacts");
    }
    return result;
}

}  // namespace

// ------------------------------------------------------------ by the older key

std::string contactname(Context& cx, std::string_view xid) {
    runtime::ProcFrame frame(cx.db, "CONTACTNAME");
    return byOlderKey(cx, xid, true, [](WorkArea& wa) {
        // The field chosen here is used both for reading and for padding, so the result has the
        // width of the column it came from.
        bool gp = wa.get("invoiceto").number() == 2;
        const char* field = gp ? "name" : "company";
        return asStored("contacts", field, wa.get(field).text());
    });
}

std::string contactcompany(Context& cx, std::string_view xid) {
    runtime::ProcFrame frame(cx.db, "CONTACTCOMPANY");
    return byOlderKey(cx, xid, true,
                      [](WorkArea& wa) { return asStored("contacts", "company", wa.get("company").text()); });
}

std::string contactaddress(Context& cx, std::string_view xid) {
    runtime::ProcFrame frame(cx.db, "CONTACTADDRESS");
    return byOlderKey(cx, xid, false, [](WorkArea& wa) {
        // The name's line is written without a test, so a blank name still gives an empty first
        // line, while blank lines after it are dropped. "Dr Bell" with only a town "Leeds" gives
        // two lines.
        std::string block = trim(wa.get("name").text()) + "\r\n";
        for (const char* f : {"company", "address1", "address2", "address3", "town", "county", "postcode"}) {
            std::string line = trim(wa.get(f).text());
            if (!line.empty()) block += line + "\r\n";
        }
        return block;
    });
}

// ------------------------------------------------------------ by contactid

std::string getcompany(Context& cx, std::string_view xcompanyid) {
    runtime::ProcFrame frame(cx.db, "GETCOMPANY");
    runtime::SelectedAreaGuard keep(cx.db);
    // Declared before the test for a blank id, so that the caller's variables are emptied in that
    // case too and hold nothing from an earlier company.
    CallerVars vars(cx.db.vars, "contacts", {"company", "email", "tel"});
    if (blank(xcompanyid)) return {};
    if (!selectRow(cx, "company, email, tel", "contacts", "contactid = :zor_id",
                   {{"zor_id", Value(rtrim(xcompanyid))}}))
        return kCompanyNotFound;
    // The name is read back from the memory variable that the select filled, while vars still
    // holds it.
    return asStored("contacts", "company", vars.text("company"));
}

std::string getcontact(Context& cx, std::string_view xcontactid, bool xshowwarning) {
    runtime::ProcFrame frame(cx.db, "GETCONTACT");
    runtime::SelectedAreaGuard keep(cx.db);
    CallerVars vars(cx.db.vars, "contacts",
                    {"contact", "title", "company", "email", "tel", "directtel", "companyid", "warning"});
    if (blank(xcontactid)) return {};
    if (!selectRow(cx, "contact, title, company, email, tel, directtel, companyid, warning", "contacts",
                   "contactid = :zor_id", {{"zor_id", Value(rtrim(xcontactid))}}))
        return kContactNotFound;
    std::string warning = vars.text("warning");
    // The box comes up only for a contact that was found, since the not-found case has already
    // returned; showing it does not change the name returned.
    if (xshowwarning && !blank(warning))
        stopbox(cx, boxHeading(vars.text("contact"), vars.text("company")) + "\r\r" + trim(warning));
    return asStored("contacts", "contact", vars.text("contact"));
}

std::string getinvoicee(Context& cx, std::string_view xcontactid, bool xshowwarning, std::string_view xclientno,
                        std::string* xcontlistid) {
    runtime::ProcFrame frame(cx.db, "GETINVOICEE");
    runtime::SelectedAreaGuard keep(cx.db);
    bool withContact = !blank(xcontactid), withClient = !blank(xclientno);
    // With neither key the routine leaves before CallerVars is built, so the caller's variables
    // keep their values; in the other cases they are emptied first.
    if (!withContact && !withClient) return {};
    CallerVars vars(cx.db.vars, "contacts", {"contact", "company", "contlistid", "warning"});

    // The contact id has precedence; the client's own name is used only without one. This branch
    // shows no box and leaves xcontlistid untouched.
    if (!withContact) {
        CallerVars client(cx.db.vars, "client", {"fullname"});
        if (!selectRow(cx, "fullname", "client", "clientno = :zor_clientno",
                       {{"zor_clientno", Value(rtrim(xclientno))}}))
            return std::string(kNameWidth, ' ');
        return padr(asStored("client", "fullname", client.text("fullname")), kNameWidth);
    }

    std::string id = rtrim(xcontactid);
    // When no contact is found, the return comes before xcontlistid is set, so the caller's string
    // keeps its old content.
    if (!selectRow(cx, "contlistid, contact, company, warning", "contacts", "contactid = :zor_id",
                   {{"zor_id", Value(id)}}))
        return padr(kContactNotFound, kNameWidth);
    const std::string contact = vars.text("contact"), company = vars.text("company");
    const std::string contlistid = vars.text("contlistid"), warning = vars.text("warning");

    // The client's details for the contact's type, from the client's link
    // to the contact. A type number that no contact type has gives none.
    std::string details;
    // The link is read only when its details can be shown: a client is given, warnings are wanted
    // and the contact has a type number other than zero.
    if (withClient && xshowwarning && Value(trim(contlistid)).number() != 0) {
        // These variables end with this block unless the caller declared them, so the number and
        // text are copied into locals for the message.
        CallerVars link(cx.db.vars, "clientcontact", {"text", "number"});
        bool linked = selectRow(cx, "text, number", "clientcontact", "clientno = :zor_clientno AND contactid = :zor_id",
                                {{"zor_clientno", Value(rtrim(xclientno))}, {"zor_id", Value(id)}});
        double number = link.number("number");
        std::string text = link.text("text");
        const std::vector<Value>* type = contactType(cx, contlistid);
        // Details need a link row, a known type and at least one value. Columns 4 and 5, counted
        // from 0, label the text and the number, and column 8 is the number's mask. With labels
        // "Policy" and "Excess", text "AB1", number 50, mask "999.99" and symbol "$" the result is
        // "Client Details - Policy: AB1, Excess: $50.00".
        if (linked && type && (number != 0 || !blank(text)))
            details = "Client Details - " + trim(column(*type, 4)) + ": " + trim(text) + ", " +
                      trim(column(*type, 5)) + ": " + cx.g.currencysymbol +
                      trim(transformNumber(number, trim(column(*type, 8))));
    }

    if (xshowwarning) {
        std::string heading = boxHeading(contact, company);
        // At most one box is shown. A warning decides its kind, and the details are then added to
        // it; details without a warning get the OK box.
        if (!blank(warning)) {
            std::string text = heading + "\r\r" + trim(warning);
            if (!details.empty()) text += "\r\r" + details;
            stopbox(cx, text);
        } else if (!details.empty()) {
            OKbox(cx, heading.empty() ? details : heading + "\r\r" + details);
        }
    }
    if (xcontlistid) *xcontlistid = contlistid;
    return padr(invoiceeName(contact, company), kNameWidth);
}

std::string get3rdparty(Context& cx, std::string_view xcontactid, bool xshowwarning, std::string* xcontlistid) {
    runtime::ProcFrame frame(cx.db, "GET3RDPARTY");
    runtime::SelectedAreaGuard keep(cx.db);
    CallerVars vars(cx.db.vars, "contacts", {"contact", "company", "contlistid", "warning"});
    // An empty id gives 80 blanks here, where getinvoicee without any id gives "". The variables
    // have been emptied by then, but xcontlistid is not set.
    if (blank(xcontactid)) return std::string(kNameWidth, ' ');
    if (!selectRow(cx, "contlistid, contact, company, warning", "contacts", "contactid = :zor_id",
                   {{"zor_id", Value(rtrim(xcontactid))}}))
        return padr(kContactNotFound, kNameWidth);
    const std::string contact = vars.text("contact"), company = vars.text("company");
    const std::string warning = vars.text("warning");
    if (xshowwarning && !blank(warning)) stopbox(cx, boxHeading(contact, company) + "\r\r" + trim(warning));
    if (xcontlistid) *xcontlistid = vars.text("contlistid");
    return padr(invoiceeName(contact, company), kNameWidth);
}

std::string get3rdpartycontacts(Context& cx, std::string_view xclientno) {
    runtime::ProcFrame frame(cx.db, "GET3RDPARTYCONTACTS");
    runtime::SelectedAreaGuard keep(cx.db);
    // An empty number names no client: it lists nothing (rather than the
    // links that carry no client number).
    if (blank(xclientno)) return {};
    int n = selectOrMinusOne(cx, "contactid, contlistid, text, number", "clientcontact", "CURSOR", kLinksCursor,
                           "clientno = :zor_clientno", "", {{"zor_clientno", Value(rtrim(xclientno))}});
    WorkArea* links = n > 0 ? cx.db.area(kLinksCursor) : nullptr;
    std::string lines;
    if (links) {
        // Declared once around the loop, so that contact and company exist when getcontact runs;
        // otherwise getcontact would release them at its end and the line would have no names.
        CallerVars vars(cx.db.vars, "contacts", {"contact", "company"});
        // The walk goes through the links pointer and not through the selected area, so the
        // selects made for each row do not change which cursor it moves.
        for (links->goTop(); !links->eof(); links->skip()) {
            cx.db.vars.set("contact", Value(std::string()));
            cx.db.vars.set("company", Value(std::string()));
            // Called for the variables it fills; its return value is ignored, so the not-found
            // text never gets into a line. The id comes from the link row.
            getcontact(cx, links->get("contactid").text(), false);
            // The heading follows the contlistid of the link row, not the one in the contact's own
            // row.
            std::string line = getcontactheader(cx, links->get("contlistid").text(), 1) + ": ";
            std::string contact = trim(vars.text("contact"));
            std::string company = trim(vars.text("company"));
            std::string text = trim(links->get("text").text());
            double number = links->get("number").number();
            line += contact;
            if (!company.empty()) line += ", " + company;
            if (!text.empty()) line += ", " + text;
            // A zero number is left out; 12.5 appears as "12.5000". A full line may read
            // "Doctor/Surgery: Jo Bell, Acme, ref 7, 12.5000".
            if (number != 0) line += ", " + trim(formatNumber(number, 10, 4));
            lines += line + "\r\n";
        }
    }
    // Closing depends on whether the cursor is open and not on the row count, so one left by a
    // select without rows is closed too.
    if (cx.db.used(kLinksCursor)) cx.db.close(kLinksCursor);
    return lines;
}

std::string getcontactheader(Context& cx, std::string_view xcontlistid, int xoption) {
    if (xoption == 0) xoption = 1;
    const std::vector<Value>* type = contactType(cx, xcontlistid);
    // An unknown or blank number is answered before the options are looked at, so the switch can
    // rely on a type row.
    if (!type) return {};
    std::string name = trim(column(*type, 0)), company = trim(column(*type, 1)), person = trim(column(*type, 2));
    switch (xoption) {
        case 1:
            // The person heading comes first: "Doctor" and "Surgery" give "Doctor/Surgery". The
            // type's name serves only when both headings are blank, and options 2 and 3 do not
            // fall back to it.
            if (!person.empty() && !company.empty()) return person + "/" + company;
            if (!person.empty()) return person;
            if (!company.empty()) return company;
            return name;
        case 2: return person;
        case 3: return company;
        default: return {};
    }
}

}  // namespace zor
