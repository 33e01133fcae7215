// Client getters, address blocks, the GP line, age and the report group value.
#include "records/clients.h"

#include <optional>

#include "foundation/context.h"
#include "foundation/host.h"
#include "foundation/tables.h"
#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "schema/clinic.h"

namespace zor {

using runtime::Value;
using runtime::WorkArea;

namespace {

constexpr const char* kCrLf = "\r\n";

// A number of blanks only counts as empty too. The look-ups by client number test this before they
// open a table, so such a key never reaches a seek, where it could match a row with a blank
// number.
bool emptyKey(std::string_view clientno) { return trim(clientno).empty(); }

// The width of a field of an open work area, else of the catalogued table.
int fieldWidth(const WorkArea* wa, std::string_view table, std::string_view field) {
    // The open table's own structure goes first; the catalogue serves only when there is no work
    // area or the area lacks the field.
    if (wa) {
        if (const runtime::FieldDef* f = wa->field(field)) return f->width;
    }
    if (const schema::TableDef* t = schema::findTable(table)) {
        for (const auto& f : t->fields)
            if (f.name == field) return f.width;
    }
    // 0 stands for an unknown width; padToField and paddedGetter then leave the text unpadded.
    return 0;
}

std::string padToField(const WorkArea* wa, std::string_view table, std::string_view field, const Value& v) {
    int width = fieldWidth(wa, table, field);
    std::string text = v.text();
    return width > 0 ? padr(text, static_cast<std::size_t>(width)) : text;
}

// One getter's look-up of `field` of the client `clientno`: `client` opened
// or selected, ordered by `clientno`, the client read where the current row
// already holds it or else sought. An open `client` gets its order and row
// back (a row at end of file stays where the seek left it); one opened here
// is closed. The caller's work area is selected again.
struct ClientField {
    bool found = false;
    Value value;
    int width = 0;
};

ClientField readClientField(Context& cx, std::string_view clientno, std::string_view field) {
    ClientField out;
    // Declared before `restore`, so it is destroyed after it: `client` is first closed or put
    // back, and only then is the caller's area selected again.
    runtime::SelectedAreaGuard reselect(cx.db);
    bool wasused = false;
    if (!opendbf(cx, wasused, "client")) {
        // With `found` still false, the catalogue's width lets paddedGetter answer blanks of the
        // right length even though the table did not open.
        out.width = fieldWidth(nullptr, "client", field);
        return out;
    }
    WorkArea* wa = cx.db.area("client");
    // Must be taken before setOrder and seek below, which change the order and row it records.
    WorkArea::Position before = wa->position();
    struct Restore {
        Context& cx;
        WorkArea* wa;
        bool wasused;
        const WorkArea::Position& before;
        ~Restore() {
            // An exception leaving a destructor could end the program, so a failed close or move
            // is swallowed here.
            try {
                if (!wasused) {
                    cx.db.close("client");
                    return;
                }
                wa->setOrder(before.order);
                // A caller at end of file has no row to go back to.
                if (!before.eof) wa->goTo(before.rowid);
            } catch (const runtime::RuntimeError&) {
                // The look-up's answer stands; the caller's row is gone.
            }
        }
    } restore{cx, wa, wasused, before};

    std::string key = rtrim(clientno);
    wa->setOrder("clientno");
    // When the caller already stands on this client, the seek is skipped and the current row is
    // read.
    bool here = !wa->eof() && textEqualsExact(wa->get("clientno").text(), key);
    if (!here) wa->seek(Value(key), runtime::SeekMode::Exact);
    // Tested again for both paths, the row already held and the row sought. Callers use `value`
    // only when this is true.
    out.found = !wa->eof() && textEqualsExact(wa->get("clientno").text(), key);
    out.value = wa->get(field);
    out.width = fieldWidth(wa, "client", field);
    return out;
}

std::string paddedGetter(Context& cx, std::string_view clientno, const char* procedure, const char* field) {
    if (emptyKey(clientno)) return {};
    runtime::ProcFrame frame(cx.db, procedure);
    ClientField r = readClientField(cx, clientno, field);
    std::string text = r.found ? r.value.text() : std::string();
    // A client not found gives an empty text padded to the width: a field 20 wide answers 20
    // blanks, while an empty number answered "" above.
    return r.width > 0 ? padr(text, static_cast<std::size_t>(r.width)) : text;
}

// Appends a line (trimmed) when it is not empty.
void addLine(std::string& block, const Value& v) {
    std::string line = trim(v.text());
    if (line.empty()) return;
    block += line;
    block += kCrLf;
}

Value fieldOr(const WorkArea& wa, std::string_view field) {
    // A table without the field is treated as one where it is empty, so a `client` without postal
    // fields falls through to the home address.
    return wa.field(field) ? wa.get(field) : Value("");
}

// Closes a second copy opened by getgps, whatever happens after the open.
struct CopyCloser {
    Context& cx;
    // Empty means there is nothing to close. getgps fills it only after its open succeeded;
    // clientpaddress leaves it empty when `client` was open already.
    std::string alias;
    ~CopyCloser() {
        if (!alias.empty() && cx.db.used(alias)) cx.db.close(alias);
    }
};

}  // namespace

std::string getfullname(Context& cx, std::string_view clientno) {
    if (emptyKey(clientno)) return {};
    runtime::ProcFrame frame(cx.db, "GETFULLNAME");
    ClientField r = readClientField(cx, clientno, "fullname");
    return r.found ? trim(r.value.text()) : std::string();
}

std::string getemailaddress(Context& cx, std::string_view clientno) {
    return paddedGetter(cx, clientno, "GETEMAILADDRESS", "email");
}
std::string gettelhome(Context& cx, std::string_view clientno) {
    return paddedGetter(cx, clientno, "GETTELHOME", "telhome");
}
std::string gettelwork(Context& cx, std::string_view clientno) {
    return paddedGetter(cx, clientno, "GETTELWORK", "telwork");
}
std::string gettelmobile(Context& cx, std::string_view clientno) {
    return paddedGetter(cx, clientno, "GETTELMOBILE", "telmobile");
}

int getclientstatus(Context& cx, std::string_view clientno) {
    if (emptyKey(clientno)) {
        if (cx.host) cx.host->setClientstatus("");
        return 0;
    }
    runtime::ProcFrame frame(cx.db, "GETCLIENTSTATUS");
    ClientField r = readClientField(cx, clientno, "status");
    if (!r.found) return 0;
    std::string status = r.value.text();
    if (cx.host) cx.host->setClientstatus(trim(status));
    // Only the beginning counts and case does not: "Deceased 2001" gives -1.
    return istartsWith(status, "DECEASED") ? -1 : 0;
}

std::string clientpaddress(Context& cx, std::string_view clientno) {
    if (emptyKey(clientno)) return {};
    runtime::ProcFrame frame(cx.db, "CLIENTPADDRESS");
    runtime::SelectedAreaGuard reselect(cx.db);
    bool wasused = false;
    if (!opendbf(cx, wasused, "client")) return {};
    WorkArea* wa = cx.db.area("client");
    CopyCloser closer{cx, wasused ? std::string() : std::string("client")};

    // The seek needs this order, since the key is a client number.
    wa->setOrder("clientno");
    std::string key = rtrim(clientno);
    if (!wa->seek(Value(key), runtime::SeekMode::Exact)) return {};

    // Unlike the lines added below, the name line is written even when it is empty; the block then
    // starts with CR LF.
    std::string block = trim(wa->get("fullname").text()) + kCrLf;
    static const char* const kPostal[] = {"paddress1", "paddress2", "paddress3", "ptown", "pcounty", "ppostcode"};
    static const char* const kHome[] = {"address1", "address2", "address3", "town", "county", "postcode"};
    // One filled postal field switches the whole block, and the two addresses are never mixed:
    // with only `ptown` filled, that town is the sole address line and the home address is left
    // out.
    bool postal = false;
    for (const char* f : kPostal)
        if (!trim(fieldOr(*wa, f).text()).empty()) postal = true;
    for (const char* f : postal ? kPostal : kHome) addLine(block, fieldOr(*wa, f));
    // The presence of `country` decides for both addresses; `pcountry` may be lacking and then
    // adds no line.
    if (wa->field("country")) addLine(block, fieldOr(*wa, postal ? "pcountry" : "country"));
    return block;
}

std::string nameaddress(Context& cx) {
    WorkArea& wa = cx.db.selectedArea();
    auto need = [&](std::string_view f) {
        // A missing field raises the error instead of giving a block with a line silently left
        // out.
        if (!wa.field(f)) runtime::raise(runtime::err::kVariableNotFound, "field '" + std::string(f) + "'");
        return wa.get(f);
    };
    std::string block;
    // A table with both fields uses `name`; one with neither also takes the other branch, where
    // need("name") raises the error.
    if (wa.field("fullname") && !wa.field("name")) {
        block = trim(wa.get("fullname").text());
    } else {
        block = padToField(&wa, wa.table(), "name", need("name"));
    }
    block += kCrLf;
    for (const char* f : {"address1", "address2", "address3", "town", "county", "postcode"}) addLine(block, need(f));
    if (wa.field("country")) addLine(block, wa.get("country"));
    return block;
}

std::string getgps(Context& cx, std::string_view clientno) {
    if (emptyKey(clientno)) return {};
    runtime::ProcFrame frame(cx.db, "GETGPS");
    runtime::SelectedAreaGuard reselect(cx.db);

    // Both closers live outside the guarded body, so the copies are closed, and then the caller's
    // area reselected, however that body ends.
    CopyCloser clientCopy{cx, {}};
    CopyCloser gpCopy{cx, {}};
    std::string line;
    cx.db.guard("GETGPS", 1, [&] {
        std::string built;
        // Working on a copy under its own alias leaves the row and order of a `client` the caller
        // has open untouched.
        WorkArea& client = cx.db.use("client", "clookup", false, "clientno");
        clientCopy.alias = "clookup";
        client.seek(Value(rtrim(clientno)), runtime::SeekMode::Exact);
        std::string gpid = rtrim(client.get("gpid").text());

        WorkArea& gp = cx.db.use("contacts", "cgp", false, "id");
        gpCopy.alias = "cgp";
        // An empty gpid names no GP: it must not find a contact whose id is empty.
        if (trim(gpid).empty())
            gp.goTo(0);
        else
            gp.seek(Value(gpid), runtime::SeekMode::Exact);

        // An empty part still leaves one blank: company "Hill Surgery", no address and town
        // "Leeds" give "Hill Surgery, ", three blanks, "Leeds, " and one blank for the county,
        // before the postcode.
        for (const char* f : {"company", "address1", "address2", "address3", "town", "county"}) {
            std::string part = trim(gp.get(f).text());
            built += part.empty() ? std::string(" ") : part + ", ";
        }
        built += padToField(&gp, "contacts", "postcode", gp.get("postcode"));
        // Assigned last, so an error part way leaves the answer "" and never half a line.
        line = std::move(built);
    });
    return line;
}

int ageOn(runtime::Date dob, runtime::Date today) {
    if (dob.empty() || today.empty()) return 0;
    // Month and day are compared, not the day's number in the year, which shifts after February in
    // leap years.
    auto before = [](runtime::Date a, runtime::Date b) {  // a's day of the year comes before b's
        return a.month() < b.month() || (a.month() == b.month() && a.dayOfMonth() < b.dayOfMonth());
    };
    // The swapped dates are in order, so this recurses only once: born 10 March 2030, seen from 1
    // March 2025, gives -5.
    if (dob > today) return -ageOn(today, dob);
    int years = today.year() - dob.year();
    // Born 29 February 2000: on 28 February 2023 the difference of 23 drops to 22, and on 1 March
    // it stays 23.
    if (before(today, dob)) --years;
    return years;
}

int age(Context& cx, runtime::Date dob) { return ageOn(dob, cx.db.clock().today()); }

Value groupval(Context& cx, std::string_view grouplevel) {
    std::string_view name = grouplevel;
    // Only the first full stop cuts: "a.b.c" leaves "b.c", which is then looked up as one name.
    if (std::size_t dot = name.find('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
    std::string field = lower(trim(name));
    WorkArea& wa = cx.db.selectedArea();
    if (field.empty() || !wa.field(field))
        runtime::raise(runtime::err::kVariableNotFound, "field '" + std::string(trim(name)) + "'");
    return wa.get(field);
}

}  // namespace zor
