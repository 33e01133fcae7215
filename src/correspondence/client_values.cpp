// Client merge values (see client_values.h). The getters read the client
// memory copy in the merge context; only the location getters and the
// company-field test look at tables, and every getter selects the caller's
// work area again.
#include "correspondence/client_values.h"

#include <array>
#include <optional>

#include "correspondence/merge_lookup.h"
#include "foundation/context.h"
#include "foundation/dataenv.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

using runtime::Date;
using runtime::Value;

namespace {

constexpr const char* kCrLf = "\r\n";

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// The memory copy's value as text; "" when the copy has no such field.
std::string var(const MergeContext& mc, std::string_view name) {
    auto v = mc.vars.find(name);
    return v ? v->text() : std::string();
}

// "value CR LF" for a non-blank value, else nothing.
std::string line(std::string_view value) { return blank(value) ? std::string() : trim(value) + kCrLf; }

// The seven parts of an address, in print order; the country is absent when
// the memory copy has no country field.
struct Address {
    std::array<std::string, 6> parts;  // line 1 to 3, town, county, postcode
    std::optional<std::string> country;
};

constexpr std::array<const char*, 6> kHome = {"address1", "address2", "address3", "town", "county", "postcode"};
constexpr std::array<const char*, 6> kPostal = {"paddress1", "paddress2", "paddress3", "ptown", "pcounty", "ppostcode"};

Address address(const MergeContext& mc, bool postal) {
    Address a;
    const auto& names = postal ? kPostal : kHome;
    for (std::size_t i = 0; i < names.size(); ++i) a.parts[i] = var(mc, names[i]);
    if (mc.vars.exists("country")) a.country = var(mc, postal ? "pcountry" : "country");
    return a;
}

// Whether any of the six postal fields holds something (the postal country
// alone does not make a postal address).
bool hasPostal(const MergeContext& mc) {
    for (const char* name : kPostal)
        if (!blank(var(mc, name))) return true;
    return false;
}

std::string addressLines(const Address& a) {
    std::string out;
    for (const auto& p : a.parts) out += line(p);
    if (a.country) out += line(*a.country);
    return out;
}

// The company line, only when the client work table has a character field
// `company`; the work table is opened for the look when it is not open.
std::string companyLine(Context& cx, const MergeContext& mc) {
    const std::string company = var(mc, "company");
    if (blank(company)) return {};
    bool hasField = false;
    {
        runtime::SelectedAreaGuard keep(cx.db);
        cx.db.tryStep([&] {
            if (!cx.db.used("cclient")) opencursor(cx, "cclient");
            const runtime::FieldDef* f = cx.db.area("cclient") ? cx.db.area("cclient")->field("company") : nullptr;
            hasField = f && f->type == 'C';
        });
    }
    return hasField ? line(company) : std::string();
}

std::string dateWords(Date d, bool shortMonth) {
    if (d.empty()) return {};
    std::string month = kMonths[d.month() - 1];
    if (shortMonth) month = month.substr(0, 3);
    return std::to_string(d.dayOfMonth()) + " " + month + " " + std::to_string(d.year());
}

// The `locaddress` of the location of that name, trimmed; "" when none.
std::string locationAddress(Context& cx, std::string_view location) {
    const std::string loc = rtrim(location);
    if (blank(loc)) return {};
    return lookUpText(cx, "locaddress", "location", "location = :zor_loc", {{"zor_loc", Value(loc)}});
}

// The `location` of the client's row; "" when none.
std::string clientLocation(Context& cx, std::string_view clientno) {
    const std::string client = rtrim(clientno);
    if (blank(client)) return {};
    return lookUpText(cx, "location", "client", "clientno = :zor_client", {{"zor_client", Value(client)}});
}

}  // namespace

std::string getname(Context&, MergeContext& mc) { return trim(var(mc, "fullname")); }

std::string getnamepaddress(Context& cx, MergeContext& mc) {
    runtime::ProcFrame frame(cx.db, "GETNAMEPADDRESS");
    const bool viaPostal = mc.vars.exists("contact") && mc.vars.get("contact").number() == 2;
    std::string out = trim(var(mc, "fullname")) + kCrLf;
    if (viaPostal && !blank(var(mc, "pname"))) out += "c/o " + trim(var(mc, "pname")) + kCrLf;
    out += companyLine(cx, mc);
    out += addressLines(address(mc, viaPostal && hasPostal(mc)));
    return out;
}

std::string getpaddress(Context& cx, MergeContext& mc, bool oneLine) {
    runtime::ProcFrame frame(cx.db, "GETPADDRESS");
    const Address a = address(mc, hasPostal(mc));
    std::string out = companyLine(cx, mc);
    if (!oneLine) return out + addressLines(a);
    for (const auto& p : a.parts)
        if (!blank(p)) out += trim(p) + ", ";
    if (a.country && !blank(*a.country)) out += trim(*a.country);
    return out;
}

std::string getnamefulladdress(Context& cx, MergeContext& mc) {
    runtime::ProcFrame frame(cx.db, "GETNAMEFULLADDRESS");
    return trim(var(mc, "fullname")) + kCrLf + companyLine(cx, mc) + addressLines(address(mc, false));
}

std::string getfulladdress(Context& cx, MergeContext& mc) {
    runtime::ProcFrame frame(cx.db, "GETFULLADDRESS");
    return companyLine(cx, mc) + addressLines(address(mc, false));
}

std::string getnameadddob(Context&, MergeContext& mc, int level) {
    std::string out;
    auto add = [&](const std::string& part) {
        if (!out.empty()) out += ", ";
        out += part;
    };
    if (level < 2) out = trim(var(mc, "fullname"));
    const Address a = address(mc, false);
    for (const auto& p : a.parts)
        if (!blank(p)) add(trim(p));
    if (a.country && !blank(*a.country)) add(trim(*a.country));
    if (level < 1) {
        auto dob = mc.vars.find("dob");
        add("DOB: " + runtime::toBritish(dob ? dob->date() : Date{}) + ". ");
    }
    return out;
}

std::string getlocationsc(Context& cx, MergeContext& mc) {
    runtime::ProcFrame frame(cx.db, "GETLOCATIONSC");
    const std::string loc = clientLocation(cx, mc.clientno());
    if (blank(loc)) return {};
    return lookUpText(cx, "shortloc", "location", "location = :zor_loc", {{"zor_loc", Value(rtrim(loc))}});
}

// The first argument only switches: a non-empty one answers for the merge
// client, whatever it holds; the second is not read.
std::string getlocationaddress(Context& cx, MergeContext& mc, std::string_view clientno, std::string_view) {
    runtime::ProcFrame frame(cx.db, "GETLOCATIONADDRESS");
    if (!blank(clientno)) return locationAddress(cx, clientLocation(cx, mc.clientno()));
    auto glocation = cx.db.vars.find("glocation");
    return locationAddress(cx, glocation ? glocation->text() : std::string());
}

std::string getisalutation(Context& cx, MergeContext& mc) {
    runtime::WorkArea* wa = cx.db.selectedOrNull();
    auto field = [&](const char* name) {
        if (wa && wa->field(name)) return trim(wa->get(name).text());
        return trim(var(mc, name));
    };
    return field("title") + " " + field("surname");
}

std::string getisignoff(Context& cx, MergeContext&) {
    runtime::WorkArea* mail = cx.db.area("mail");
    if (mail && mail->field("invoiceto") && mail->field("clientno") && mail->get("invoiceto").number() == 1 &&
        !blank(mail->get("clientno").text()))
        return "sincerely";
    return "faithfully";
}

std::string longdate(Context& cx) { return fulldate(cx.db.clock().today()); }
std::string fulldate(Date date) { return dateWords(date, false); }
std::string shortfulldate(Date date) { return dateWords(date, true); }

}  // namespace zor
