// Schema catalogue, configuration group: the clinic configuration row
// `zorcfg`, the users `uprofile` and the contact types `contactlist`.
// Widths the shipped database left open are chosen to hold every value the
// system writes or compares; each such choice is marked "chosen".
#include "schema/clinic.h"
#include "schema/fields.h"

namespace zor::schema {

using namespace fields;

namespace {

TableDef zorcfgTable() {
    TableDef t{"zorcfg", {}, {}};
    auto& f = t.fields;
    f = {
        C("nextclient", 5),    // five-digit counter of client numbers
        C("nextestno", 6),
        C("updversion", 10),
        T("lastbackup"),
        T("lastreindx"),
        N("bakprompt", 4),     // chosen: days, up to 9999
        N("archweeks", 4),     // chosen: weeks, up to 9999
        L("vatreg"),
        C("vatregno", 20),     // chosen: a tax registration number
        C("taxheading", 20),   // chosen: a tax name for headings ("VAT")
        N("paydate", 3),
        L("usefadeout"),       // chosen: a switch copied to the application's fade-out flag
        N("gfinyear", 2),
        C("glocation", 30),
        C("wordpwd", 20),
        C("defrephead", 30),
    };
    addNumbered(f, "gpcontact", 1, 4, [](std::string n) { return C(std::move(n), 10); });
    addNumbered(f, "gxcontact", 1, 4, [](std::string n) { return C(std::move(n), 10); });
    for (auto fd : {N("gcshdskpay", 1), N("gchgstyle", 1), L("gissueinv"), L("gmedhistn"), L("climage"),
                    L("consimage"), N("taskspacer", 2), L("autocladdr"), L("gmintrosrc"), L("gmocc")})
        f.push_back(fd);
    addNumbered(f, "gmlfield", 1, 5, [](std::string n) { return L(std::move(n)); });
    addNumbered(f, "gmfield", 1, 4, [](std::string n) { return L(std::move(n)); });
    for (auto fd : {C("ghealthcid", 10), C("ghealthcur", 3), L("gptecactiv"), C("gptecadmin", 6), C("gptecent", 6),
                    L("gpelactive"), C("gpelkey", 6), C("gpelname", 50)})
        f.push_back(fd);
    // Headings of the consultation notes sections 1 to 5, read by the notes
    // merge of the structure upgrade; chosen 30.
    addNumbered(f, "hnotes", 1, 5, [](std::string n) { return C(std::move(n), 30); });
    return t;
}

TableDef uprofileTable() {
    TableDef t{"uprofile", {}, {}};
    t.fields = {
        // chosen: user names are 30 wide, as every diary user, practitioner
        // and activity user field that stores them
        C("user_name", 30),
        L("login"),
        C("practitner", 3),    // chosen: "YES" or empty
        C("diaryuser", 3),     // chosen: "YES" or empty
        N("order", 4),         // chosen: sort position
        C("discipline", 30),   // chosen
        C("user_title", 50),
        C("registerno", 30),   // chosen
        N("commsn", 6, 2),     // chosen: a percentage such as 12.50
        C("jayexname", 30),
        M("email"),
        C("telmobile", 30),
        C("btemplate", 30),
        C("dtemplate", 30),
        L("aptnotify1"),
        L("aptnotify2"),
        L("aptnotify3"),
        M("taskbar"),
        L("xmsgonexit"),
        N("minterval", 4),     // chosen: a reminder interval; read only by the upgrade
        D("lastsyncd"),
        C("lastsynct", 8),
        N("taskspacer", 2),
        N("taskbcolor", 10),
        N("taskfcolor", 10),
        M("taskfname"),
        N("taskfsize", 5, 2),
        L("zorr"),
        N("zorrid", 4),
        C("zorruser", 60),
        C("zorrpass", 32),
        L("rxzorsupp"),
        M("deptlist"),
        C("physiotec", 6),
        C("webname", 60),
        L("webshow"),
        C("usergroup", 30),
        C("indexkey", 22),
    };
    t.indexes = {tag("user_name", "user_name"), indexkeyTag()};
    return t;
}

TableDef contactlistTable() {
    TableDef t{"contactlist", {}, {}};
    // All widths chosen; the kind's number `contlistid` is 10 wide as every
    // other table's `contlistid`.
    t.fields = {
        N("corder", 3),
        C("type", 30),
        C("compname", 30),
        C("contname", 30),
        C("contlistid", 10),
        C("theading", 30),
        C("nheading", 30),
        L("incnotes"),
        L("namecomp"),
        C("numbmask", 20),
        L("xsummary"),
        L("incprofile"),
        C("mergeid", 20),  // the stem of merge codes, "<<" + stem + "-NAME>>"
    };
    return t;
}

}  // namespace

void configTables(std::vector<TableDef>& out) {
    out.push_back(zorcfgTable());
    out.push_back(uprofileTable());
    out.push_back(contactlistTable());
}

}  // namespace zor::schema
