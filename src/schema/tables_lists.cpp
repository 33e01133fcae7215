// Schema catalogue, list group: the clinic's small look-up lists (occupations,
// the five user-defined lists, diagnoses, disease states, equipment,
// outcomes, referrals, suppliers, treatment categories), and the other tables
// that the structure upgrade names beyond the clinic records: authorisation
// codes, tax codes, letter templates and SMS texts, the users' favourites,
// the custom-form question library `zorfield` and form definitions
// `zorform1`, the invoice options, the appointment archive `aappointm`, the
// document library `doclib`, the client log `log` and the clients' important
// notes. Only the
// columns that the system reads or the upgrade makes are catalogued; widths
// the shipped database left open are marked "chosen".
#include "schema/clinic.h"
#include "schema/fields.h"

namespace zor::schema {

using namespace fields;

namespace {

// A look-up list: its entry in the column named like the table, and its
// sync key.
TableDef listTable(const std::string& name, int width) {
    return {name, {C(name, width), C("indexkey", 22)}, {tag(name, name), indexkeyTag()}};
}

TableDef taxcodesTable() {
    TableDef t{"taxcodes", {}, {}};
    t.fields = {
        N("code", 3),
        C("taxdesc", 30),  // chosen
        N("rate", 6, 2),
        C("indexkey", 22),
    };
    addStampFields(t.fields);
    t.fields.push_back(D("datefrom"));
    t.fields.push_back(D("dateto"));
    t.indexes = {tag("code", "code"), indexkeyTag()};
    return t;
}

TableDef favouritesTable() {
    TableDef t{"favourites", {}, {}};
    t.fields = {C("user_name", 30)};
    addNumbered(t.fields, "include", 1, 6, [](std::string n) { return L(std::move(n)); });
    t.fields.push_back(L("incblank1"));
    t.fields.push_back(L("incblank2"));
    t.fields.push_back(C("customexcl", 22));  // a record id
    t.indexes = {tag("user_name", "user_name")};
    return t;
}

TableDef zorfieldTable() {
    TableDef t{"zorfield", {}, {}};
    t.fields = {
        C("questionid", 22),
        C("fheading", 100),  // chosen, as the sub-headings
        N("ftype", 2),
    };
    addNumbered(t.fields, "subhead", 1, 10, [](std::string n) { return C(std::move(n), 100); });
    t.indexes = {tag("questionid", "questionid")};
    return t;
}

TableDef zorform1Table() {
    TableDef t{"zorform1", {}, {}};
    t.fields = {
        C("formid", 22),     // the form's record id
        C("heading", 60),    // chosen: the form's title
        C("category", 30),   // chosen: groups the forms in the menus
        L("inuse"),          // a form not in use is never offered
        N("consoption", 1),  // not 0: offered among the consultation forms
        L("favourite"),
        M("document"),
        N("bcolor", 10),
    };
    t.indexes = {tag("formid", "formid"), tag("heading", "heading"), tag("category", "category")};
    return t;
}

}  // namespace

void listTables(std::vector<TableDef>& out) {
    out.push_back(listTable("occupation", 40));  // chosen, as client.occupation
    for (int i = 1; i <= 5; ++i) out.push_back(listTable("lfield" + std::to_string(i), 40));  // chosen
    for (const char* name : {"diagnosi", "disstat", "equipmnt", "outcome", "referral", "supplier", "treatcat"})
        out.push_back(listTable(name, 40));  // chosen
    out.push_back({"authcode",
                   {C("clientno", 11), C("authcode", 20) /* chosen */, C("indexkey", 22)},
                   {tag("clientno", "clientno"), indexkeyTag()}});
    out.push_back(taxcodesTable());
    out.push_back({"letters",
                   {C("letter", 40) /* chosen */, C("interval", 6), C("indexkey", 22)},
                   {tag("letter", "letter"), indexkeyTag()}});
    out.push_back({"smsmessages",
                   {C("smsname", 40) /* chosen */, M("message"), C("indexkey", 22)},
                   {indexkeyTag()}});
    out.push_back(favouritesTable());
    out.push_back(zorfieldTable());
    out.push_back(zorform1Table());
    out.push_back({"invopts", {L("invtrrefer"), L("invtrtdesc"), L("invtrtcode"), L("invloc"), L("invtrtdiag")}, {}});
    // The clinic program's log of a client's events; the full reindex
    // empties it.
    out.push_back({"important",
                   {C("clientno", 11), M("notes"), C("indexkey", 22)},
                   {tag("clientno", "clientno"), indexkeyTag()}});
}

}  // namespace zor::schema
