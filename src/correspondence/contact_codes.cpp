// Contact-type merge codes: the type that takes a code, the choice of
// contacts, the suffixes and the line-break rule.
#include "correspondence/contact_codes.h"

#include <array>

#include "foundation/context.h"
#include "foundation/host.h"
#include "records/contact_merge.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;

namespace {

// Columns of acontactlist (loadaclientcontact's order).
constexpr std::size_t kCompname = 1, kContname = 2, kContlistid = 3, kMergeid = 11;

// A row shorter than the wanted column reads as "", so callers need no length check of their own.
std::string column(const std::vector<Value>& row, std::size_t i) { return i < row.size() ? row[i].text() : ""; }

enum class Getter { Name, Contact, Address, Company, Details, NameAddress, Salutation, Title, Text, Number, Note };

struct Suffix {
    const char* suffix;
    Getter getter;
    const char* field;  // the contacts field of the Details getter
    bool lineBreak;     // an empty value takes the line end after the code with it
};

// In the order of test.
constexpr std::array<Suffix, 20> kSuffixes{{
    {"-NAME>>", Getter::Name, "", false},
    {"-CONTACTNAME>>", Getter::Contact, "", false},
    {"-ADDRESS>>", Getter::Address, "", false},
    {"-COMPANYNAME>>", Getter::Company, "", false},
    {"-TEL>>", Getter::Details, "tel", false},
    {"-FAX>>", Getter::Details, "fax", false},
    {"-DEPARTMENT>>", Getter::Details, "department", true},
    {"-DIRECTTEL>>", Getter::Details, "directtel", false},
    {"-EMAIL>>", Getter::Details, "email", false},
    {"-EMAILCC>>", Getter::Details, "emailcc", false},
    {"-CONTACTNOTES>>", Getter::Details, "notes", false},
    {"-WEB>>", Getter::Details, "web", false},
    {"-NAMEADDRESS>>", Getter::NameAddress, "", false},
    {"-WARNING>>", Getter::Details, "warning", false},
    {"-ACCNTNOTE>>", Getter::Details, "accntnote", false},
    {"-SALUTATION>>", Getter::Salutation, "", false},
    {"-TITLE>>", Getter::Title, "", true},
    {"-TEXT>>", Getter::Text, "", false},
    {"-NUMBER>>", Getter::Number, "", false},
    {"-NOTE>>", Getter::Note, "", false},
}};

// The whole suffix must match, closing ">>" included, so the order of the table does not affect
// the result: "-NAMEADDRESS>>" never stops at "-NAME>>". Null makes contacttypemerge decline the
// code.
const Suffix* findSuffix(std::string_view suffix) {
    for (const Suffix& s : kSuffixes)
        if (suffix == s.suffix) return &s;
    return nullptr;
}

// The value of one code for one contact. The text, number and note getters take the client number
// as well, the others work from the merge context and the contact id.
std::string valueOf(Context& cx, MergeContext& mc, const Suffix& s, const std::string& id) {
    switch (s.getter) {
        case Getter::Name: return MergeGetcontactName(cx, mc, id);
        case Getter::Contact: return MergeGetcontact(cx, mc, id);
        case Getter::Address: return mergegetcontactaddress(cx, mc, id);
        case Getter::Company: return MergeGetCompany(cx, mc, id);
        case Getter::Details: {
            // The getter reads into a variable of the field's name; the
            // client copy's own (m.email, m.accntnote ...) is put back, so a
            // contact's value never stands in for the client's.
            std::optional<Value> own = mc.vars.find(s.field);
            std::string value = trim(MergeGetcontactDetails(cx, mc, id, s.field).text());
            // A variable that did not exist before is released, not set blank, so later lookups
            // still find it absent.
            if (own) mc.vars.set(s.field, *own);
            else mc.vars.release(s.field);
            return value;
        }
        case Getter::NameAddress: return MergeGetContactNameAddress(cx, mc, id);
        case Getter::Salutation: return trim(mergegetcontactsalutation(cx, mc, id));
        case Getter::Title: return trim(MergeGetcontacttitle(cx, mc, id));
        case Getter::Text: return MergeGetcontacttext(cx, mc.clientno(), id);
        case Getter::Number: return MergeGetcontactnumber(cx, mc.clientno(), id);
        case Getter::Note: return MergeGetcontactnote(cx, mc.clientno(), id);
    }
    return "";
}

// Ids are trimmed and empty pieces dropped, so "12, ,7" gives "12" and "7". Order and duplicates
// are kept.
std::vector<std::string> splitIds(std::string_view list) {
    std::vector<std::string> ids;
    for (const std::string& piece : split(list, ',')) {
        std::string id = trim(piece);
        if (!id.empty()) ids.push_back(id);
    }
    return ids;
}

std::string joinIds(const std::vector<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

// The contact ids of the code: see contacttypemerge.
std::vector<std::string> chooseContacts(Context& cx, MergeContext& mc, const std::string& contlistid,
                                        bool skipprompt) {
    const std::string clientno = trim(mc.clientno());
    // Without a client there are no links to search, so the ids preset in the merge context are
    // used as they are, with no check of their type and no prompt.
    if (clientno.empty()) return splitIds(mc.contactid.value_or(""));
    std::vector<std::string> ids;
    for (const auto& link : *mc.amergeclientcontact) {
        // The type id is compared as stored, without trimming. The blank test passes over the
        // placeholder row that clientcontactlinks adds for a client without links.
        if (link.size() < 2 || !textEqualsExact(link[0].text(), contlistid) || trim(link[0].text()).empty())
            continue;
        std::string id = trim(link[1].text());
        if (id.empty()) continue;
        // A link whose third value is true settles the choice alone: ids gathered before it are
        // discarded and later links are not looked at.
        if (link.size() > 2 && link[2].logical()) {
            ids = {id};
            break;
        }
        ids.push_back(id);
    }
    // One id needs no question. None or several go to the form, unless skipprompt is set, which
    // returns the list as it stands, even empty.
    if (ids.size() == 1 || skipprompt) return ids;
    // With nobody to ask, the choice counts as no contact, and the caller prints its not-found
    // text.
    if (!cx.host) return {};
    std::string fullname;
    if (auto v = mc.vars.find("fullname")) fullname = trim(v->text());
    // xcontactid: the form's answer, "" for none.
    std::string xcontactid = cx.host->selectcontact(trim(contlistid), joinIds(ids), clientno, fullname);
    return splitIds(xcontactid);
}

}  // namespace

// Rows of contact type id, contact id and a flag that starts false, which chooseContacts reads as
// "use this contact only".
runtime::MemVars::Array clientcontactlinks(Context& cx, std::string_view clientno) {
    runtime::MemVars::Array links;
    const std::string key = rtrim(clientno);
    if (!trim(key).empty()) {
        // Rows of one client number come in table (rowid) order, through
        // the clientno index as without it.
        runtime::Statement st = cx.db.prepare(
            "SELECT contlistid, contactid FROM main.clientcontact WHERE clientno = :zor_client",
            {{"zor_client", Value(key)}});
        while (st.step())
            links.push_back({Value(st.column(0, 'C').text()), Value(st.column(1, 'C').text()), Value(false)});
    }
    // The result always has at least one row; a blank client number or one without links gives a
    // single blank row.
    if (links.empty()) links.push_back({Value(std::string()), Value(std::string()), Value(false)});
    return links;
}

// Returns no value when the marker fits no contact type or, once contacts are chosen, when its
// suffix is unknown. Otherwise the result is the text to print, which may be empty.
std::optional<std::string> contacttypemerge(Context& cx, MergeContext& mc, bool skipprompt) {
    const std::string& marker = mc.xthistext;
    const runtime::MemVars::Array* types = cx.db.vars.findArray("acontactlist");
    if (!types) return std::nullopt;
    const std::vector<Value>* type = nullptr;
    std::string mergeid;
    for (const auto& row : *types) {
        if (trim(column(row, kContlistid)).empty()) continue;  // the placeholder row of an empty list
        std::string id = trim(column(row, kMergeid));
        // Only the start of the marker is compared and the first fitting row wins, so the order of
        // acontactlist decides between merge ids that begin alike.
        if (startsWith(marker, "<<" + id)) {
            type = &row;
            mergeid = id;
            break;
        }
    }
    if (!type) return std::nullopt;

    // The links are loaded once and kept in the merge context, so later codes of the same merge
    // reuse them, along with any flag set there.
    if (!mc.amergeclientcontact) mc.amergeclientcontact = clientcontactlinks(cx, mc.clientno());
    if (!mc.contactid) mc.contactid = std::string();

    // Skips "<<" and the merge id: for "<<GP-NAME>>" and the id "GP", four characters go and
    // "-NAME>>" remains.
    const std::string suffix = marker.substr(2 + mergeid.size());
    const std::vector<std::string> ids = chooseContacts(cx, mc, column(*type, kContlistid), skipprompt);
    // This comes before the suffix is looked up, so an unknown suffix gets the message too.
    // "<<GP-NAME>>" without a contact gives "{GP-NAME - Contact ID Not Found}".
    if (ids.empty()) {
        std::string bare = endsWith(suffix, ">>") ? suffix.substr(0, suffix.size() - 2) : suffix;
        return "{" + mergeid + bare + " - Contact ID Not Found}";
    }
    const Suffix* s = findSuffix(suffix);
    if (!s) return std::nullopt;

    std::string heading = trim(column(*type, kContname));
    if (heading.empty()) heading = trim(column(*type, kCompname));
    std::string result;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        result += valueOf(cx, mc, *s, ids[i]);
        // The heading stands only between contacts: three ids give two "Additional" lines, and a
        // single id gives none.
        if (i + 1 < ids.size()) result += "Additional " + heading + "\r\n";
    }
    // The two extra characters cover the CR LF after the code, so a blank department or title
    // leaves no empty line. With several contacts the headings keep the result from being empty,
    // and the length stays as it was.
    if (s->lineBreak && result.empty() && mc.lclength) *mc.lclength += 2;
    return result;
}

}  // namespace zor
