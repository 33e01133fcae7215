// The contact merge cache and its getters.
#include "records/contact_merge.h"

#include <array>

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"
#include "schema/clinic.h"

namespace zor {

using runtime::Value;

namespace {

// The select list and the Col enum describe the same row by position, so a column added, dropped
// or moved here needs the same change in Col; otherwise the getters read the wrong field.
constexpr const char* kColumns =
    "contactid, contact, title, department, company, address1, address2, address3, town, county, postcode, "
    "country, salutation";
// kCount stands last, so it equals the number of names before it, 13. It sizes the blank row and
// is the width a row must have before it is indexed by a Col.
enum Col { kId, kContact, kTitle, kDepartment, kCompany, kAddress1, kAddress2, kAddress3, kTown, kCounty,
           kPostcode, kCountry, kSalutation, kCount };

using Row = std::vector<Value>;

Row emptyRow() { return Row(kCount, Value(std::string())); }

// Reads the contact's row; every column "" for an empty or unknown id.
Row readContact(Context& cx, std::string_view contactid) {
    // Only trailing blanks are cut from the key; leading ones stay part of it. The full trim on
    // the next line just decides whether the id is blank.
    const std::string id = rtrim(contactid);
    if (trim(id).empty()) return emptyRow();
    const char* scratch = "zor_contactrow";
    // The scratch array is emptied before the select, so that when the select fills nothing no
    // rows of an earlier call can be taken for this contact.
    cx.db.vars.setArray(scratch, {});
    int n = dosqlselect(cx, kColumns, "contacts", "ARRAY", scratch, "contactid = :zor_id", "", "", "",
                        {{"zor_id", Value(id)}});
    Row row = emptyRow();
    const auto* rows = cx.db.vars.findArray(scratch);
    // Only the first row counts, and a row of another width is treated as not found, so every Col
    // index stays within the row returned.
    if (n > 0 && rows && !rows->empty() && rows->front().size() == kCount) row = rows->front();
    cx.db.vars.setArray(scratch, {});
    return row;
}

// The cached row for `contactid`, reloading the declared cache when it holds
// another contact; a call without a declared cache reads for itself.
Row cached(Context& cx, MergeContext& mc, std::string_view contactid) {
    const std::string id = rtrim(contactid);
    // Without a declared cache nothing is stored, so each getter call then costs its own select.
    if (!mc.acontact) return readContact(cx, id);
    const auto& cache = *mc.acontact;
    // An unknown id leaves a blank row whose kId is "", which never equals the non-blank id asked
    // for, so asking for it again reads the table again.
    if (cache.empty() || cache.front().size() != kCount || rtrim(cache.front()[kId].text()) != id)
        mergecontactarray(cx, mc, id);
    // The row is returned by value, so a getter's copy stays as it was when a later call reloads
    // the cache for another contact.
    return mc.acontact->front();
}

std::string col(const Row& r, Col c) { return r[c].text(); }
std::string tcol(const Row& r, Col c) { return trim(r[c].text()); }

// Joins the columns in the order given and drops blank ones, leaving no gap: "Acme", "" and
// "Leeds" become "Acme" CR LF "Leeds" CR LF.
std::string lines(const Row& r, std::initializer_list<Col> cols) {
    std::string out;
    for (Col c : cols) {
        std::string v = tcol(r, c);
        if (!v.empty()) out += v + "\r\n";
    }
    return out;
}

// A link field of the client's clientcontact row with that contact.
std::optional<Value> linkField(Context& cx, std::string_view clientno, std::string_view contactid, const char* field) {
    const std::string client = rtrim(clientno), id = rtrim(contactid);
    if (trim(client).empty() || trim(id).empty()) return std::nullopt;
    const char* scratch = "zor_contactlink";
    cx.db.vars.setArray(scratch, {});
    int n = dosqlselect(cx, field, "clientcontact", "ARRAY", scratch, "clientno = :zor_client AND contactid = :zor_id",
                        "", "", "", {{"zor_client", Value(client)}, {"zor_id", Value(id)}});
    std::optional<Value> v;
    const auto* rows = cx.db.vars.findArray(scratch);
    if (n > 0 && rows && !rows->empty() && !rows->front().empty()) v = rows->front().front();
    cx.db.vars.setArray(scratch, {});
    return v;
}

}  // namespace

void mergecontactarray(Context& cx, MergeContext& mc, std::string_view contactid) {
    // The select may change the selected work area; the guard puts the caller's back at the end.
    runtime::SelectedAreaGuard keep(cx.db);
    // The array gets exactly one row even when the contact is unknown, which lets cached() take
    // front() without a test.
    mc.acontact = runtime::MemVars::Array{readContact(cx, contactid)};
}

std::string MergeGetcontact(Context& cx, MergeContext& mc, std::string_view id) {
    // The blank id is answered before cached() is called, so it neither reads the table nor pushes
    // out the contact now in the cache. The other cached getters do the same.
    if (trim(id).empty()) return "";
    return tcol(cached(cx, mc, id), kContact);
}

std::string MergeGetCompany(Context& cx, MergeContext& mc, std::string_view id) {
    if (trim(id).empty()) return "";
    return tcol(cached(cx, mc, id), kCompany);
}

std::string MergeGetCompanycontact(Context& cx, MergeContext& mc, std::string_view id) {
    if (trim(id).empty()) return "";
    Row r = cached(cx, mc, id);
    std::string company = tcol(r, kCompany), contact = tcol(r, kContact);
    // The separator appears only between two non-empty parts: "Acme" and "Jo Bell" give "Acme, Jo
    // Bell", while "Acme" alone stays "Acme".
    if (!company.empty() && !contact.empty()) return company + ", " + contact;
    return company.empty() ? contact : company;
}

std::string MergeGetcontactName(Context& cx, MergeContext& mc, std::string_view id) {
    if (trim(id).empty()) return "";
    Row r = cached(cx, mc, id);
    std::string contact = tcol(r, kContact);
    return contact.empty() ? tcol(r, kCompany) : contact;
}

std::string mergegetcontactaddress(Context& cx, MergeContext& mc, std::string_view id) {
    if (trim(id).empty()) return "";
    return lines(cached(cx, mc, id), {kCompany, kAddress1, kAddress2, kAddress3, kTown, kCounty, kPostcode, kCountry});
}

std::string MergeGetContactNameAddress(Context& cx, MergeContext& mc, std::string_view id) {
    if (trim(id).empty()) return "";
    return lines(cached(cx, mc, id), {kContact, kTitle, kDepartment, kCompany, kAddress1, kAddress2, kAddress3, kTown,
                                  kCounty, kPostcode, kCountry});
}

std::string mergegetcontactsalutation(Context& cx, MergeContext& mc, std::string_view id) {
    if (trim(id).empty()) return "";
    Row r = cached(cx, mc, id);
    // The trim only tests for content; the value goes out with its blanks. An unknown but
    // non-blank id has a blank row and so falls through to "Sir/Madam", unlike an empty id, which
    // gives "".
    if (!trim(col(r, kSalutation)).empty()) return col(r, kSalutation);
    if (!trim(col(r, kContact)).empty()) return col(r, kContact);
    return "Sir/Madam";
}

std::string MergeGetcontactdepartment(Context& cx, MergeContext& mc, std::string_view id) {
    if (trim(id).empty()) return "";
    return col(cached(cx, mc, id), kDepartment);
}

std::string MergeGetcontacttitle(Context& cx, MergeContext& mc, std::string_view id) {
    if (trim(id).empty()) return "";
    return col(cached(cx, mc, id), kTitle);
}

Value MergeGetcontactDetails(Context& cx, MergeContext& mc, std::string_view contactid, std::string_view field) {
    const std::string id = rtrim(contactid);
    const std::string name = lower(trim(field));
    if (trim(id).empty() || name.empty()) return Value(std::string());
    // The name comes from a merge code: only a field of the table is read,
    // named as the catalogue names it, never spliced as given.
    const runtime::TableDef* contacts = schema::findTable("contacts");
    const runtime::FieldDef* def = contacts ? contacts->field(name) : nullptr;
    if (!def) return Value(std::string());
    // The variable gets its typed blank before the read, so a missing row or an error never leaves
    // the previous contact's value in it.
    mc.vars.set(name, Value::emptyOf(def->type));
    try {
        auto v = cx.db.scalar("SELECT " + runtime::quoteIdent(def->name) + " FROM contacts WHERE contactid = :zor_id",
                              {{"zor_id", Value(id)}});
        // The value is fitted to the field's catalogued type, width and decimals, so the merge
        // variable has the field's form whatever the query returned.
        if (v) mc.vars.set(name, runtime::coerceForField(*v, def->type, def->width, def->decimals));
    } catch (const runtime::RuntimeError&) {
        // A failed read leaves the field's blank value, as a missing row does.
    }
    return mc.vars.get(name);
}

std::string MergeGetcontacttext(Context& cx, std::string_view clientno, std::string_view contactid) {
    auto v = linkField(cx, clientno, contactid, "text");
    return v ? trim(v->text()) : "";
}

std::string MergeGetcontactnote(Context& cx, std::string_view clientno, std::string_view contactid) {
    auto v = linkField(cx, clientno, contactid, "note");
    return v ? trim(v->text()) : "";
}

std::string MergeGetcontactnumber(Context& cx, std::string_view clientno, std::string_view contactid) {
    auto v = linkField(cx, clientno, contactid, "number");
    // The number is formatted in ten positions and then trimmed of its left padding. Only a
    // missing link gives ""; a stored zero is formatted like any other number.
    return v ? trim(runtime::formatNumber(v->number(), 10, 2)) : "";
}

}  // namespace zor
