// Report field getters (see report_getters.h).
#include "correspondence/report_getters.h"

#include <optional>

#include "foundation/context.h"
#include "records/contacts.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "runtime/workarea.h"

namespace zor {

using runtime::Value;
using runtime::WorkArea;

namespace {


// One row of a table, sought on a tag under an alias of the getter's own;
// the alias is closed and the caller's work area selected again when the
// look-up ends.
class RowLookup {
public:
    RowLookup(Context& cx, const char* table, const char* tag, const std::string& key)
        : cx_(cx), keep_(cx.db), alias_(std::string("zor_rg_") + table) {
        if (cx_.db.used(alias_)) cx_.db.close(alias_);
        wa_ = &cx_.db.use(table, alias_, false, tag);
        found_ = !blank(key) && wa_->seek(Value(key), runtime::SeekMode::Exact);
    }
    ~RowLookup() {
        if (cx_.db.used(alias_)) cx_.db.close(alias_);
    }
    RowLookup(const RowLookup&) = delete;
    RowLookup& operator=(const RowLookup&) = delete;

    bool found() const { return found_; }
    const WorkArea& area() const { return *wa_; }
    // The field's value, or its blank value when no row was found.
    Value get(std::string_view field) const {
        const runtime::FieldDef* f = wa_->field(field);
        if (!f) return Value(std::string());
        return found_ ? wa_->get(f->name) : Value::emptyOf(f->type);
    }
    // A text field padded to its width, as the table stores it.
    std::string padded(std::string_view field) const {
        const runtime::FieldDef* f = wa_->field(field);
        if (!f) return {};
        std::string v = get(field).text();
        return f->type == 'C' ? padr(v, static_cast<std::size_t>(f->width)) : v;
    }
    std::string trimmed(std::string_view field) const { return trim(get(field).text()); }

private:
    Context& cx_;
    runtime::SelectedAreaGuard keep_;
    std::string alias_;
    WorkArea* wa_ = nullptr;
    bool found_ = false;
};

// A key part padded to its field's width, or nullopt when the part cannot
// be a whole value of that field (blank, or longer than the field).
std::optional<std::string> keyPart(std::string_view value, std::size_t width) {
    std::string v = rtrim(value);
    if (blank(v) || v.size() > width) return std::nullopt;
    return padr(v, width);
}

std::string clientKey(std::string_view clientno) { return keyPart(clientno, 11).value_or(std::string()); }

std::string clientPadded(Context& cx, std::string_view clientno, const char* field) {
    return RowLookup(cx, "client", "clientno", clientKey(clientno)).padded(field);
}

}  // namespace

std::string getcname(Context& cx, std::string_view clientno) {
    runtime::ProcFrame frame(cx.db, "GETCNAME");
    return RowLookup(cx, "client", "clientno", clientKey(clientno)).trimmed("fullname");
}

std::string getaddress(Context& cx, std::string_view clientno) {
    runtime::ProcFrame frame(cx.db, "GETADDRESS");
    RowLookup row(cx, "client", "clientno", clientKey(clientno));
    if (!row.found()) return {};
    std::string out = row.trimmed("address1") + ", ";
    for (const char* f : {"address2", "address3", "town", "county"}) {
        std::string v = row.trimmed(f);
        out += v.empty() ? std::string(" ") : v + ", ";
    }
    out += row.trimmed("postcode");
    if (row.area().field("country")) out += ", " + row.trimmed("country");
    return out;
}

runtime::Date getdob(Context& cx, std::string_view clientno) {
    runtime::ProcFrame frame(cx.db, "GETDOB");
    return RowLookup(cx, "client", "clientno", clientKey(clientno)).get("dob").date();
}

std::string getfield1(Context& cx, std::string_view clientno) { return clientPadded(cx, clientno, "field1"); }
std::string getfield2(Context& cx, std::string_view clientno) { return clientPadded(cx, clientno, "field2"); }
std::string getfield3(Context& cx, std::string_view clientno) { return clientPadded(cx, clientno, "field3"); }
std::string getref(Context& cx, std::string_view clientno) { return clientPadded(cx, clientno, "ref"); }
std::string getpol(Context& cx, std::string_view clientno) { return clientPadded(cx, clientno, "policyno"); }

Value getfield(Context& cx, std::string_view clientno, std::string_view fieldname) {
    runtime::ProcFrame frame(cx.db, "GETFIELD");
    RowLookup row(cx, "client", "clientno", clientKey(clientno));
    const std::string name = lower(trim(fieldname));
    const runtime::FieldDef* f = name.empty() ? nullptr : row.area().field(name);
    if (!f) return Value(std::string());
    if (f->type == 'C') return Value(row.padded(name));
    return row.get(name);
}

std::string getgpn(Context& cx, std::string_view clientno) {
    runtime::ProcFrame frame(cx.db, "GETGPN");
    std::string gpid = RowLookup(cx, "client", "clientno", clientKey(clientno)).trimmed("gpid");
    if (gpid.empty()) return {};
    runtime::SelectedAreaGuard keep(cx.db);
    return trim(contactname(cx, gpid));
}

std::string getprovcode(Context& cx, std::string_view practitioner, std::string_view clientno) {
    runtime::ProcFrame frame(cx.db, "GETPROVCODE");
    const std::string insid = RowLookup(cx, "client", "clientno", clientKey(clientno)).trimmed("insid");
    auto who = keyPart(practitioner, 30);
    // No insurer, or no practitioner, names no provider code (an empty part
    // would otherwise find the rows kept without one).
    if (insid.empty() || !who) return {};
    return RowLookup(cx, "provcode", "practitner", *who + insid).trimmed("provcode");
}

std::string getprtitle(Context& cx, std::string_view username) {
    runtime::ProcFrame frame(cx.db, "GETPRTITLE");
    return RowLookup(cx, "uprofile", "user_name", rtrim(username)).trimmed("user_title");
}

std::string getprreg(Context& cx, std::string_view username) {
    runtime::ProcFrame frame(cx.db, "GETPRREG");
    return RowLookup(cx, "uprofile", "user_name", rtrim(username)).trimmed("registerno");
}

}  // namespace zor
