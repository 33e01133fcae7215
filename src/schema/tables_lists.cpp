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
    // The favourite's name ("CLIENTLIST..." for the client list's, the
    // report's name in capitals) and the columns shown; chosen 30.
    t.fields.push_back(C("name", 30));
    addNumbered(t.fields, "show", 6, 12, [](std::string n) { return L(std::move(n)); });
    addNumbered(t.fields, "show", 21, 25, [](std::string n) { return L(std::move(n)); });
    t.fields.push_back(M("mycriteria"));
    t.fields.push_back(N("myandor", 1));
    t.fields.push_back(N("order", 4));    // chosen, as uprofile.order
    t.fields.push_back(C("style", 10));   // "LIST"
    t.fields.push_back(L("incblank3"));
    t.fields.push_back(M("statcols"));
    t.fields.push_back(M("tablenote"));
    t.fields.push_back(C("diaryuser", 30));
    t.fields.push_back(C("department", 30));
    t.fields.push_back(C("location", 30));
    t.fields.push_back(C("category", 30));  // the report group, "Client Reports" ...
    t.fields.push_back(C("favuser", 40));
    t.fields.push_back(C("customexcl", 22));  // a record id
    // The category, then the order as a ten-character right-aligned number.
    t.indexes = {tag("user_name", "user_name"), tag("category", "printf('%-30s%10d', category, \"order\")")};
    return t;
}

TableDef zorfieldTable() {
    TableDef t{"zorfield", {}, {}};
    t.fields = {
        C("questionid", 22),
        C("fheading", 100),  // chosen, as the sub-headings
        N("ftype", 2),
        L("incheading"),
        // The answer properties the question lines of the forms copy.
        N("len", 3), N("dec", 3), N("fpicture", 1), L("mandatory"), N("quantity", 10), N("spacing", 1),
        N("minvalue", 10, 4), N("maxvalue", 10, 4), M("fixedvalue"), L("allownew"), M("inputnotes"),
        M("comments"), L("incnotes"), C("ftable", 50), N("fbackcolor", 10), M("ann_font"), N("ann_fcolor", 10),
        N("ann_bcolor", 10), N("ann_pcolor", 10),
    };
    addNumbered(t.fields, "subhead", 1, 10, [](std::string n) { return C(std::move(n), 100); });
    t.fields.push_back(C("subhead11", 100));
    t.fields.push_back(C("subhead12", 100));
    t.fields.push_back(C("mergefield", 50));  // the question's merge code, "<<HEADING>>"
    t.fields.push_back(M("mergehead"));
    addNumbered(t.fields, "merge", 1, 12, [](std::string n) { return M(std::move(n)); });
    addNumbered(t.fields, "mergeinc", 1, 12, [](std::string n) { return L(std::move(n)); });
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
        C("fontname", 30),   // chosen: the form's font
        N("fontsize", 2),
        N("fforecolor", 10),
        N("hforecolor", 10),  // the heading's colour, font and size
        N("sforecolor", 10),  // the sub-headings'
        M("hfontname"),
        M("sfontname"),
        N("hfontsize", 2),
        N("sfontsize", 2),
    };
    t.indexes = {tag("formid", "formid"), tag("heading", "heading"), tag("category", "category")};
    return t;
}

}  // namespace

void listTables(std::vector<TableDef>& out) {
    out.push_back(listTable("occupation", 40));  // chosen, as client.occupation
    for (int i = 1; i <= 5; ++i) {
        out.push_back(listTable("lfield" + std::to_string(i), 40));  // chosen
        out.back().fields.push_back(C("descriptn", 30));
    }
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
    out.push_back({"invopts", {C("invheading", 40) /* chosen: the heading printed on invoices */, L("invtrrefer"), L("invtrtdesc"), L("invtrtcode"), L("invloc"), L("invtrtdiag")}, {}});
    // The clinic program's log of a client's events; the full reindex
    // empties it.
    out.push_back({"important",
                   {C("clientno", 11), M("notes"), C("indexkey", 22)},
                   {tag("clientno", "clientno"), indexkeyTag()}});
    // The branches of the client-log tree, in stored order; rows are found
    // by their caption `text`. Widths chosen.
    out.push_back({"logtree",
                   {C("key", 10), C("parent", 10), C("text", 40), C("parenttext", 40), C("buildkey", 100), L("add"),
                    L("toolbar"), C("addheader", 40), C("addprog", 30), C("custom", 30)},
                   {}});
    // The clinic's charts and their settings.
    out.push_back({"zorchart",
                   {C("chartname", 40) /* chosen: the chart's name */, C("category", 40), N("catorder", 10),
                    C("indexkey", 22), L("hasaxis1"), L("hasaxis2"), L("hasdattab"), L("haslegend"), L("hastitle"),
                    N("a1fsize", 10), N("a2fsize", 10), N("titfsize", 10), N("dtfsize", 10), N("legfsize", 10),
                    N("dateselect", 2), C("breakdown2", 40)},
                   {indexkeyTag()}});
}

}  // namespace zor::schema
