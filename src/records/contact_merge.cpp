// The contact merge cache and its getters.
#include "records/contact_merge.h"

#include <array>

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"
#include "schema/clinic.h"

namespace zor {

using runtime::Value;

namespace {

constexpr const char* kCache = "acontact";
constexpr const char* kColumns =
    "contactid, contact, title, department, company, address1, address2, address3, town, county, postcode, "
    "country, salutation";
enum Col { kId, kContact, kTitle, kDepartment, kCompany, kAddress1, kAddress2, kAddress3, kTown, kCounty,
           kPostcode, kCountry, kSalutation, kCount };

using Row = std::vector<Value>;

Row emptyRow() { return Row(kCount, Value(std::string())); }

// Reads the contact's row; every column "" for an empty or unknown id.
Row readContact(Context& cx, std::string_view contactid) {
    const std::string id = rtrim(contactid);
    if (trim(id).empty()) return emptyRow();
    const char* scratch = "zor_contactrow";
    cx.db.vars.setArray(scratch, {});
    int n = dosqlselect(cx, kColumns, "contacts", "ARRAY", scratch, "contactid = :zor_id", "", "", "",
                        {{"zor_id", Value(id)}});
    Row row = emptyRow();
    const auto* rows = cx.db.vars.findArray(scratch);
    if (n > 0 && rows && !rows->empty() && rows->front().size() == kCount) row = rows->front();
    cx.db.vars.setArray(scratch, {});
    return row;
}

// The cached row for `contactid`, reloading the declared cache when it holds
// another contact; a call without a declared cache reads for itself.
Row cached(Context& cx, std::string_view contactid) {
    const std::string id = rtrim(contactid);
    auto* cache = cx.db.vars.arrayExists(kCache) ? &cx.db.vars.array(kCache) : nullptr;
    if (!cache) return readContact(cx, id);
    if (cache->empty() || cache->front().size() != kCount || rtrim(cache->front()[kId].text()) != id ||
        (id.empty() && !cache->front()[kId].text().empty()))
        mergecontactarray(cx, id);
    return cx.db.vars.array(kCache).front();
}

std::string col(const Row& r, Col c) { return r[c].text(); }
std::string tcol(const Row& r, Col c) { return trim(r[c].text()); }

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

void mergecontactarray(Context& cx, std::string_view contactid) {
    runtime::SelectedAreaGuard keep(cx.db);
    cx.db.vars.setArray(kCache, {readContact(cx, contactid)});
}

std::string MergeGetcontact(Context& cx, std::string_view id) {
    if (trim(id).empty()) return "";
    return tcol(cached(cx, id), kContact);
}

std::string MergeGetCompany(Context& cx, std::string_view id) {
    if (trim(id).empty()) return "";
    return tcol(cached(cx, id), kCompany);
}

std::string MergeGetCompanycontact(Context& cx, std::string_view id) {
    if (trim(id).empty()) return "";
    Row r = cached(cx, id);
    std::string company = tcol(r, kCompany), contact = tcol(r, kContact);
    if (!company.empty() && !contact.empty()) return company + ", " + contact;
    return company.empty() ? contact : company;
}

std::string MergeGetcontactName(Context& cx, std::string_view id) {
    if (trim(id).empty()) return "";
    Row r = cached(cx, id);
    std::string contact = tcol(r, kContact);
    return contact.empty() ? tcol(r, kCompany) : contact;
}

std::string mergegetcontactaddress(Context& cx, std::string_view id) {
    if (trim(id).empty()) return "";
    return lines(cached(cx, id), {kCompany, kAddress1, kAddress2, kAddress3, kTown, kCounty, kPostcode, kCountry});
}

std::string MergeGetContactNameAddress(Context& cx, std::string_view id) {
    if (trim(id).empty()) return "";
    return lines(cached(cx, id), {kContact, kTitle, kDepartment, kCompany, kAddress1, kAddress2, kAddress3, kTown,
                                  kCounty, kPostcode, kCountry});
}

std::string mergegetcontactsalutation(Context& cx, std::string_view id) {
    if (trim(id).empty()) return "";
    Row r = cached(cx, id);
    if (!trim(col(r, kSalutation)).empty()) return col(r, kSalutation);
    if (!trim(col(r, kContact)).empty()) return col(r, kContact);
    return "Sir/Madam";
}

std::string MergeGetcontactdepartment(Context& cx, std::string_view id) {
    if (trim(id).empty()) return "";
    return col(cached(cx, id), kDepartment);
}

std::string MergeGetcontacttitle(Context& cx, std::string_view id) {
    if (trim(id).empty()) return "";
    return col(cached(cx, id), kTitle);
}

Value MergeGetcontactDetails(Context& cx, std::string_view contactid, std::string_view field) {
    const std::string id = rtrim(contactid);
    const std::string name = lower(trim(field));
    if (trim(id).empty() || name.empty()) return Value(std::string());
    // The name comes from a merge code: only a field of the table is read,
    // and it is bound as a name the catalogue knows, never spliced as given.
    const runtime::TableDef* contacts = schema::findTable("contacts");
    const runtime::FieldDef* def = contacts ? contacts->field(name) : nullptr;
    cx.db.vars.set(name, Value(std::string()));
    if (!def) return Value(std::string());
    cx.db.vars.set(name, Value::emptyOf(def->type));
    runtime::SelectedAreaGuard keep(cx.db);
    (void)dosqlselect(cx, runtime::quoteIdent(def->name), "contacts", "MEMVAR", "m", "contactid = :zor_id", "", "", "",
                      {{"zor_id", Value(id)}});
    return cx.db.vars.get(name);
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
    return v ? trim(runtime::formatNumber(v->number(), 10, 2)) : "";
}

}  // namespace zor
