// Schema catalogue, client group: the clients `client`, the third parties
// `contacts` and the links between them `clientcontact`. Widths the data set
// left open are chosen to hold every value the system writes or compares;
// the kiosk matches surnames and first names of up to 30 characters.
#include "schema/clinic.h"
#include "schema/fields.h"

namespace zor::schema {

using namespace fields;

namespace {

// Home or postal address lines; `prefix` is "" or "p".
void addAddress(std::vector<FieldDef>& f, const std::string& prefix) {
    f.push_back(C(prefix + "address1", 40));
    f.push_back(C(prefix + "address2", 40));
    f.push_back(C(prefix + "address3", 40));
    f.push_back(C(prefix + "town", 30));
    f.push_back(C(prefix + "county", 30));
    f.push_back(C(prefix + "postcode", 10));
    f.push_back(C(prefix + "country", 30));
}

TableDef clientTable() {
    TableDef t{"client", {}, {}};
    auto& f = t.fields;
    f = {
        C("clientno", 11),
        C("systemid", 6),
        C("ref", 20),          // the import seeks it as a 20-character key
        C("title", 15),        // chosen
        C("firstname", 30),    // chosen: the kiosk compares 30 characters
        C("surname", 30),      // chosen: the kiosk compares 30 characters
        C("knownas", 30),      // chosen
        C("fullname", 80),     // chosen: title, first name and surname with blanks
        C("salutation", 50),   // chosen
        C("sex", 10),          // chosen: "Male", "Female"
        D("dob"),
        C("status", 30),       // chosen
        C("company", 50),      // optional in older data sets; chosen 50
    };
    addAddress(f, "");
    addAddress(f, "p");
    for (auto fd : {C("pname", 50), N("contact", 1), C("telhome", 30), C("telwork", 30), C("telmobile", 30),
                    C("ptel", 30),
                    C("email", 100),  // chosen
                    C("emailcc", 50),
                    C("gpid", 22),    // chosen: a contacts `id`, older ten-character ids included
                    C("insid", 22),   // chosen, as gpid
                    C("policyno", 30), C("practitner", 30), C("location", 30), C("appttype", 40),
                    C("lastcharge", 22), C("accntnote", 50), C("introsourc", 40), C("sourcedesc", 40),
                    C("field1", 50), C("field2", 50), C("field3", 50)})
        f.push_back(fd);
    // Contact preferences xcontact<kind><channel>: kinds 1 to 4, channels
    // l(etter), e(-mail), s(ms), t(elephone).
    for (int kind = 1; kind <= 4; ++kind)
        for (char channel : {'l', 'e', 's', 't'})
            f.push_back(L("xcontact" + std::to_string(kind) + channel));
    for (auto fd : {L("mmexclude"), L("lockpref"), L("call"), C("callnote", 30), C("callname", 30),
                    // Fields of the clinic program's client form; types and
                    // widths chosen.
                    M("critical"), M("defanotes"), N("balance", 12, 2), C("xintrosrc", 40), C("xocc", 40)})
        f.push_back(fd);
    addNumbered(f, "xlfield", 1, 5, [](std::string n) { return C(std::move(n), 30); });
    addNumbered(f, "xfield", 1, 4, [](std::string n) { return C(std::move(n), 50); });
    for (auto fd : {D("xdate1"), D("xdate2"), N("xnumber1", 12, 2), N("xnumber2", 12, 2), M("xnotes")})
        f.push_back(fd);
    // `usurname` is exactly what the kiosk's search compares, so that the
    // search reads the clients of one surname and not the whole table.
    t.indexes = {tag("clientno", "clientno"), tag("ref", "ref"), tag("usurname", "rtrim(upper(surname))")};
    return t;
}

TableDef contactsTable() {
    TableDef t{"contacts", {}, {}};
    auto& f = t.fields;
    f = {
        C("contactid", 22),
        C("companyid", 22),
        C("contlistid", 10),
        C("contact", 50),      // chosen
        C("title", 15),        // chosen
        C("department", 30),   // chosen
        C("company", 60),      // chosen
    };
    addAddress(f, "");
    for (auto fd : {C("salutation", 50), C("tel", 30), C("directtel", 30), C("fax", 30),
                    C("email", 100), C("emailcc", 50), C("web", 100), M("notes"), M("accntnote"), M("warning"),
                    L("incredit"), N("crlimit", 10, 2), N("warnlevel", 10, 2), C("refno", 30), M("bemail"),
                    M("cemail"), C("btemplate", 30), C("dtemplate", 30), C("ctemplate", 30),
                    C("id", 22),       // chosen, as client.gpid
                    C("name", 50),     // chosen
                    N("invoiceto", 1)})
        f.push_back(fd);
    t.indexes = {
        tag("contactid", "contactid"),
        tag("id", "id"),
        // The look-up lists' order; chosen: by company, then contact person.
        tag("indexfield", "printf('%-60s%s', upper(company), upper(contact))"),
    };
    return t;
}

TableDef clientcontactTable() {
    TableDef t{"clientcontact", {}, {}};
    t.fields = {
        C("indexkey", 22),
        C("clientno", 11),
        C("contactid", 22),
        C("contlistid", 10),
        C("text", 100),        // chosen
        N("number", 12, 2),    // chosen: shown as an amount
        M("note"),             // chosen: a free note
        M("summary"),          // chosen
        D("dateto"),
    };
    // No routine seeks on a tag of its own; `clientno` serves the statements
    // that read a client's links (by client number, and contact).
    t.indexes = {indexkeyTag(), tag("clientno", "clientno")};
    return t;
}

}  // namespace

void clientTables(std::vector<TableDef>& out) {
    out.push_back(clientTable());
    out.push_back(contactsTable());
    out.push_back(clientcontactTable());
}

}  // namespace zor::schema
