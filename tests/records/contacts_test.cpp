// Contacts, invoicees and third parties: the invoicee names with their
// exact 80-character padding, the boxes of getinvoicee, contact types found
// by their number, the older-key look-ups and the list of a client's third
// parties; empty keys find nothing.
#include "records/contacts.h"

#include <gtest/gtest.h>

#include "foundation/loaders.h"
#include "foundation/tables.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"

namespace zor {
namespace {

using runtime::Value;
using test::insertRow;

constexpr const char* kClient = "00001ABC123";
// The fixture adds no client row for this number, so it serves as the unknown client. Links can
// still carry it.
constexpr const char* kOther = "00002ABC123";

// The contacts cover the ways a name can be made up: C1 has company and person, C2 a company
// alone, C3 a person alone and C5 neither. C4 and C9 carry type numbers that are not in the list.
class ContactsTest : public test::DataSetTest {
protected:
    ContactsTest() {
        type(1, "GP", "Surgery", "Doctor", "1", "NHS No", "Fee", "999,999.99");
        type(2, "Insurer", "Insurer", "", "2", "Policy", "Excess", "9999");
        type(3, "Solicitor", "", "", "3", "Case", "Amount", "");
        // This reads the contact types from the table into the list the routines use, so the rows
        // must be there first. A test that changes contactlist afterwards has to call it again.
        loadaclientcontact(cx);

        contact("C1", "1", "Dr Jones", "Elm Surgery");
        contact("C2", "2", "", "Acme Insurance", "Pays slowly");
        contact("C3", "3", "  Jane Doe", "");
        contact("C4", "0", "Ann Smith", "");
        contact("C5", "1", "", "");
        contact("C9", "9", "Nine Type", "Ninth Ltd");
        insertRow(cx.db, "client", {{"clientno", Value(kClient)}, {"fullname", Value("Mr John Smith")}});
    }

    // corder gives the place in the list and contlistid the number that contacts and links refer
    // to; the two need not agree. theading labels a link's text, nheading its number, and numbmask
    // sets how that number is shown.
    void type(int corder, const char* name, const char* compname, const char* contname, const char* id,
              const char* theading, const char* nheading, const char* numbmask) {
        insertRow(cx.db, "contactlist",
                  {{"corder", Value(corder)}, {"type", Value(name)}, {"compname", Value(compname)},
                   {"contname", Value(contname)}, {"contlistid", Value(id)}, {"theading", Value(theading)},
                   {"nheading", Value(nheading)}, {"numbmask", Value(numbmask)}});
    }
    // Leaves `id` empty, so these rows can be found by contactid but not by the older-key
    // routines.
    void contact(const char* id, const char* contlistid, const char* name, const char* company,
                 const char* warning = "") {
        insertRow(cx.db, "contacts",
                  {{"contactid", Value(id)}, {"contlistid", Value(contlistid)}, {"contact", Value(name)},
                   {"company", Value(company)}, {"warning", Value::memo(warning)}});
    }
    // Nothing here checks that the client or the contact exists, and the tests use that to make
    // links to a contact that is not on file.
    void link(const char* clientno, const char* contactid, const char* contlistid, const char* text, double number) {
        insertRow(cx.db, "clientcontact",
                  {{"clientno", Value(clientno)}, {"contactid", Value(contactid)}, {"contlistid", Value(contlistid)},
                   {"text", Value(text)}, {"number", Value(number)}});
    }
};

// ---------------------------------------------------------------- names

TEST_F(ContactsTest, InvoiceeNamesArePaddedOrCutToEighty) {
    // Joined, the two names take 60 + 2 + 50 = 112 characters. The cut at 80 leaves the whole
    // company, the comma and blank, and 18 letters of the person.
    contact("CL", "2", std::string(50, 'p').c_str(), std::string(60, 'c').c_str());
    struct Case {
        const char* name;
        const char* contactid;
        const char* clientno;
        std::string expected;
    };
    // A contact id takes precedence over a client number. A search that fails still answers 80
    // characters, either the message or blanks, and only when both keys are blank is the answer an
    // empty string.
    const Case cases[] = {
        {"company and person", "C1", "", padr("Elm Surgery, Dr Jones", 80)},
        {"a company alone, trimmed", "C2", "", padr("Acme Insurance", 80)},
        {"a person alone, as stored", "C3", "", padr("  Jane Doe", 80)},
        {"a long name is cut", "CL", "", std::string(60, 'c') + ", " + std::string(18, 'p')},
        {"no such contact", "NOPE", "", padr("**CONTACT NAME NOT FOUND**", 80)},
        {"a contact id that is the start of another", "C", "", padr("**CONTACT NAME NOT FOUND**", 80)},
        {"the client without a contact", "", kClient, padr("Mr John Smith", 80)},
        {"an unknown client", "", kOther, std::string(80, ' ')},
        {"a contact and a client: the contact", "C2", kClient, padr("Acme Insurance", 80)},
        {"neither", "", "", ""},
        {"blanks only", "   ", "   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getinvoicee(cx, c.contactid, false, c.clientno), c.expected);
    }
    // C2 has a warning on file, but these calls pass false for it, so no box may appear.
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ContactsTest, ThirdPartyNames) {
    EXPECT_EQ(get3rdparty(cx, "C1"), padr("Elm Surgery, Dr Jones", 80));
    EXPECT_EQ(get3rdparty(cx, "C3"), padr("  Jane Doe", 80));
    EXPECT_EQ(get3rdparty(cx, "NOPE"), padr("**CONTACT NAME NOT FOUND**", 80));
    // An empty id gives eighty blanks here, where getinvoicee with both keys empty gives "".
    EXPECT_EQ(get3rdparty(cx, ""), std::string(80, ' '));
}

TEST_F(ContactsTest, TheContactTypeIsLeftForTheCallerWhenFound) {
    // The type is written only when a contact is found. A caller that uses one variable for
    // several calls must reset it, or it will read the type of an earlier contact after a miss.
    std::string xcontlistid = "untouched";
    getinvoicee(cx, "", false, kClient, &xcontlistid);
    EXPECT_EQ(xcontlistid, "untouched");
    getinvoicee(cx, "NOPE", false, "", &xcontlistid);
    EXPECT_EQ(xcontlistid, "untouched");
    getinvoicee(cx, "C2", false, "", &xcontlistid);
    EXPECT_EQ(xcontlistid, "2");
    get3rdparty(cx, "C3", false, &xcontlistid);
    EXPECT_EQ(xcontlistid, "3");
}

TEST_F(ContactsTest, MemoryVariablesForTheCaller) {
    // Setting the variables first is what declares them: the routine fills those that already
    // exist, and what it creates itself is gone when it returns. "old" shows whether a value was
    // really replaced.
    cx.db.vars.set("contact", Value("old"));
    cx.db.vars.set("warning", Value("old"));
    getinvoicee(cx, "C2");
    EXPECT_EQ(cx.db.vars.get("contact").text(), "");
    EXPECT_EQ(cx.db.vars.get("warning").text(), "Pays slowly");
    EXPECT_FALSE(cx.db.vars.exists("company"));  // not declared: it ends with the routine
    // A contact that is not found empties the warning, so "Pays slowly" from the call before
    // cannot be taken for this one.
    getinvoicee(cx, "NOPE");
    EXPECT_EQ(cx.db.vars.get("warning").text(), "");

    cx.db.vars.set("fullname", Value(""));
    getinvoicee(cx, "", false, kClient);
    EXPECT_EQ(cx.db.vars.get("fullname").text(), "Mr John Smith");

    // C1 has neither value on file, so both must turn from "old" to empty. Skipping empty fields
    // would leave the caller with another contact's details.
    cx.db.vars.set("companyid", Value("old"));
    cx.db.vars.set("tel", Value("old"));
    getcontact(cx, "C1");
    EXPECT_EQ(cx.db.vars.get("contact").text(), "Dr Jones");
    EXPECT_EQ(cx.db.vars.get("companyid").text(), "");
    EXPECT_EQ(cx.db.vars.get("tel").text(), "");
    EXPECT_FALSE(cx.db.vars.exists("title"));
}

// ---------------------------------------------------------------- boxes

TEST_F(ContactsTest, InvoiceeBoxes) {
    // The links are made up front and each case picks one by its contact id. C5 has no name or
    // company, so its box has no heading line.
    link(kClient, "C1", "1", "943 476 5919", 1234.5);
    link(kClient, "C2", "2", "", 0);           // a link with nothing to show
    link(kClient, "C5", "1", "", 12.5);
    link(kClient, "C9", "9", "T9", 9);         // a type number no contact type has
    link(kClient, "C4", "0", "T0", 1);         // no contact type
    contact("CW", "1", "Dr Brown", "Oak Surgery", "  Check the referral  ");
    link(kClient, "CW", "1", "", 50);
    contact("CI", "2", "", "Beech Insurance");
    link(kClient, "CI", "2", "POL-1", 12.5);
    contact("CS", "3", "Mr Law", "");
    link(kClient, "CS", "3", "", 12.5);

    struct Case {
        const char* name;
        const char* contactid;
        bool showwarning;
        const char* clientno;
        // 16 is used whenever the box holds a warning, with or without details, and 48 when it
        // holds details alone.
        int flags;  // 0: no box
        std::string text;
    };
    // The heading puts the person before the company, the reverse of the returned name. The mask
    // shapes the number: "999,999.99" turns 1234.5 into 1,234.50, "9999" rounds 12.5 to 13, and
    // with no mask two decimals are shown. Details appear if either the text or the number is
    // filled, and then both headings are printed.
    const Case cases[] = {
        {"the link's details in an OK box", "C1", true, kClient, 48,
         "Dr Jones Elm Surgery\r\rClient Details - NHS No: 943 476 5919, Fee: \u00a31,234.50"},
        {"the mask's whole places, rounded", "CI", true, kClient, 48,
         "Beech Insurance\r\rClient Details - Policy: POL-1, Excess: \u00a313"},
        {"a type without a mask", "CS", true, kClient, 48,
         "Mr Law\r\rClient Details - Case: , Amount: \u00a312.50"},
        {"no heading line: the details alone", "C5", true, kClient, 48,
         "Client Details - NHS No: , Fee: \u00a312.50"},
        {"a warning and details in one stop box", "CW", true, kClient, 16,
         "Dr Brown Oak Surgery\r\rCheck the referral\r\rClient Details - NHS No: , Fee: \u00a350.00"},
        {"a warning without a link", "C2", true, kOther, 16, "Acme Insurance\r\rPays slowly"},
        {"a warning, the link empty", "C2", true, kClient, 16, "Acme Insurance\r\rPays slowly"},
        {"no client number: the warning alone", "CW", true, "", 16, "Dr Brown Oak Surgery\r\rCheck the referral"},
        {"no show-warning flag", "CW", false, kClient, 0, ""},
        {"a type number outside the list", "C9", true, kClient, 0, ""},
        {"type 0", "C4", true, kClient, 0, ""},
        {"no link to the client", "C1", true, kOther, 0, ""},
        {"no such contact", "NOPE", true, kClient, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The boxes pile up over the calls, so they are cleared for each case to make the count
        // below mean this call alone.
        ui.boxes.clear();
        getinvoicee(cx, c.contactid, c.showwarning, c.clientno);
        if (c.flags == 0) {
            EXPECT_TRUE(ui.boxes.empty());
            continue;
        }
        // ASSERT stops the test here, because the next lines would otherwise index a box that does
        // not exist.
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].flags, c.flags);
        EXPECT_EQ(ui.boxes[0].text, c.text);
    }
}

TEST_F(ContactsTest, ContactTypesAreFoundByTheirNumberNotTheirPlace) {
    // Types numbered out of their list order: position 1 holds type 7,
    // position 2 type 1; no type 2.
    cx.db.execute("DELETE FROM contactlist");
    // Only the types are replaced; the fixture's contacts keep their numbers. Taking the number as
    // a position would give C1, of type 1, the headings of the club: "Member No: N-1" in place of
    // "NHS No: N-1".
    type(1, "Club", "Club", "", "7", "Member No", "Dues", "9999.99");
    type(2, "GP", "Surgery", "Doctor", "1", "NHS No", "Fee", "999,999.99");
    loadaclientcontact(cx);
    contact("K7", "7", "", "Town Club");
    link(kClient, "K7", "7", "M-7", 15);
    link(kClient, "C1", "1", "N-1", 20);
    link(kClient, "C2", "2", "P-2", 30);

    getinvoicee(cx, "K7", true, kClient);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Town Club\r\rClient Details - Member No: M-7, Dues: \u00a315.00");
    ui.boxes.clear();
    getinvoicee(cx, "C1", true, kClient);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Dr Jones Elm Surgery\r\rClient Details - NHS No: N-1, Fee: \u00a320.00");
    // Type 2 is not in the list (position 2 is type 1): no details, and the
    // contact's warning alone.
    ui.boxes.clear();
    // Read as a position, type 2 would land on the GP entry and show "NHS No: P-2". The number is
    // not in the list, so the link's details are dropped although they are filled.
    getinvoicee(cx, "C2", true, kClient);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Acme Insurance\r\rPays slowly");
}

TEST_F(ContactsTest, ContactWarnings) {
    // C2 is on file without a person, so the answer is fifty blanks and not the message for a
    // missing contact. The second call below omits the flag and shows no box.
    EXPECT_EQ(getcontact(cx, "C2", true), padr("", 50));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].flags, 16);
    EXPECT_EQ(ui.boxes[0].text, "Acme Insurance\r\rPays slowly");
    ui.boxes.clear();
    EXPECT_EQ(getcontact(cx, "C2"), padr("", 50));
    EXPECT_EQ(get3rdparty(cx, "C2", false), padr("Acme Insurance", 80));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(get3rdparty(cx, "C2", true), padr("Acme Insurance", 80));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Acme Insurance\r\rPays slowly");
}

TEST_F(ContactsTest, ContactAndCompanyByContactId) {
    contact("CO", "2", "", "Head Office Ltd");
    EXPECT_EQ(getcontact(cx, "C1"), padr("Dr Jones", 50));
    // The message comes back at its own length here, while getinvoicee and get3rdparty pad theirs
    // to 80. Code that relies on the width of 50 or 60 must allow for that.
    EXPECT_EQ(getcontact(cx, "NOPE"), "**CONTACT NAME NOT FOUND**");
    EXPECT_EQ(getcompany(cx, "CO"), padr("Head Office Ltd", 60));
    EXPECT_EQ(getcompany(cx, "NOPE"), "**COMPANY NAME NOT FOUND**");
    // A row without a contact id (an older look-up entry) is never found by an empty id.
    insertRow(cx.db, "contacts", {{"id", Value("OLD1")}, {"contact", Value("Older")}, {"company", Value("Old Co")}});
    EXPECT_EQ(getcontact(cx, ""), "");
    EXPECT_EQ(getcompany(cx, "  "), "");
    EXPECT_EQ(getinvoicee(cx, "", true, ""), "");
    EXPECT_EQ(get3rdparty(cx, ""), std::string(80, ' '));
}

// client is opened and selected before the calls, while contacts and clientcontact are closed. The
// routines must therefore close what they open and go back to client, not to whichever area was
// used last.
TEST_F(ContactsTest, TheCallersWorkAreaIsSelectedAgain) {
    opendbf(cx, "client");
    int client = cx.db.selected();
    getinvoicee(cx, "C1", true, kClient);
    get3rdparty(cx, "C1");
    getcontact(cx, "C1");
    getcompany(cx, "C1");
    get3rdpartycontacts(cx, kClient);
    EXPECT_EQ(cx.db.selected(), client);
    EXPECT_FALSE(cx.db.used("contacts"));
    EXPECT_FALSE(cx.db.used("clientcontact"));
}

// ---------------------------------------------------------------- a client's third parties

TEST_F(ContactsTest, AClientsThirdParties) {
    link(kClient, "C1", "1", "943 476 5919", 12.5);
    link(kClient, "C2", "2", "", 0);
    link(kClient, "C3", "3", "Case 7", 0);
    link(kOther, "C1", "1", "Other client", 0);
    // No contact has this id. The link is still listed, with the type heading taken from the
    // link's own type number.
    link(kClient, "GONE", "2", "Kept", 1.23456);
    link("", "C1", "1", "No client", 0);
    // Each line is the type heading, the person, then the company, text and number where filled.
    // The person keeps its place even when empty, hence "Insurer: , Acme Insurance". A number of 0
    // is left out and others have four decimals, so 1.23456 becomes 1.2346.
    EXPECT_EQ(get3rdpartycontacts(cx, kClient),
              "Doctor/Surgery: Dr Jones, Elm Surgery, 943 476 5919, 12.5000\r\n"
              "Insurer: , Acme Insurance\r\n"
              "Solicitor: Jane Doe, Case 7\r\n"
              "Insurer: , Kept, 1.2346\r\n");
    // This number has no client row, yet its link is listed, so the list does not depend on the
    // client being on file.
    EXPECT_EQ(get3rdpartycontacts(cx, kOther), "Doctor/Surgery: Dr Jones, Elm Surgery, Other client\r\n");
    EXPECT_EQ(get3rdpartycontacts(cx, "00003ABC123"), "");
    EXPECT_EQ(get3rdpartycontacts(cx, "00001"), "");  // the start of a number is no number
    // An empty number names no client: the links without one are not listed.
    EXPECT_EQ(get3rdpartycontacts(cx, ""), "");
    EXPECT_FALSE(cx.db.used("sql3rdparty"));
}

TEST_F(ContactsTest, ContactTypeHeadings) {
    // Type "12" begins with "1", so a match on the start of the number could confuse the two. The
    // list is loaded again to take the new type in.
    type(4, "Employer", "Firm", "Manager", "12", "", "", "");
    loadaclientcontact(cx);
    struct Case {
        const char* id;
        int option;
        const char* heading;
    };
    // Options 0 and 1 join person and company headings with a slash, 2 gives the person's and 3
    // the company's, and 4 gives nothing. With both headings empty, option 1 falls back on the
    // type's name, as for "3": "Solicitor". Option 2 has no such fallback and answers "".
    const Case cases[] = {
        {"1", 1, "Doctor/Surgery"}, {"1", 0, "Doctor/Surgery"}, {"1", 2, "Doctor"}, {"1", 3, "Surgery"},
        {"1", 4, ""},               {"2", 1, "Insurer"},        {"3", 1, "Solicitor"}, {"3", 2, ""},
        {"12", 1, "Manager/Firm"},  {"1 ", 1, "Doctor/Surgery"}, {"5", 1, ""},     {"", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.id + "' option " + std::to_string(c.option));
        EXPECT_EQ(getcontactheader(cx, c.id, c.option), c.heading);
    }
    // The list's placeholder row (no types set up) names no type.
    cx.db.execute("DELETE FROM contactlist");
    loadaclientcontact(cx);
    EXPECT_EQ(getcontactheader(cx, "", 1), "");
    // Type 1 was found before the reload, so an empty answer shows that loading replaces the list
    // and does not add to it.
    EXPECT_EQ(getcontactheader(cx, "1", 1), "");
}

// ---------------------------------------------------------------- by the older key

class OlderKeyTest : public ContactsTest {
protected:
    // These rows are keyed by `id` and have no contactid. invoiceto decides what contactname
    // answers: 2 gives the name, as for G1, and 3 the company, as for K1. G10 begins like G1, to
    // catch a look-up that matches only the start of a key.
    OlderKeyTest() {
        insertRow(cx.db, "contacts",
                  {{"id", Value("G1")}, {"invoiceto", Value(2)}, {"name", Value("Dr Who")},
                   {"company", Value("Tardis Practice")}, {"address1", Value("1 High St")},
                   {"address3", Value("  Old Town ")}, {"postcode", Value("AB1 2CD")}, {"country", Value("UK")}});
        insertRow(cx.db, "contacts",
                  {{"id", Value("K1")}, {"invoiceto", Value(3)}, {"name", Value("Insurer Name")},
                   {"company", Value("")}});
        insertRow(cx.db, "contacts", {{"id", Value("G10")}, {"invoiceto", Value(2)}, {"name", Value("Dr Ten")}});
    }
};

TEST_F(OlderKeyTest, NamesAndCompanies) {
    EXPECT_EQ(contactname(cx, "G1"), padr("Dr Who", 50));
    // The width follows the field chosen: 60 for a company and 50 for a name. K1 has a name on
    // file, but it does not stand in for the empty company.
    EXPECT_EQ(contactname(cx, "K1"), std::string(60, ' '));  // the company, also when empty
    EXPECT_EQ(contactcompany(cx, "G1"), padr("Tardis Practice", 60));
    EXPECT_EQ(contactname(cx, "G"), "");
    // The fixture's other contacts all have an empty `id`, so without a check for an empty key
    // this could find one of them.
    EXPECT_EQ(contactname(cx, ""), "");
    EXPECT_EQ(contactcompany(cx, "NOPE"), "");
    EXPECT_FALSE(cx.db.used("contacts"));
}

TEST_F(OlderKeyTest, AddressBlock) {
    // G1 has the country UK on file, but it is not part of this block, unlike the one nameaddress
    // builds. The lines are trimmed and empty ones are left out.
    EXPECT_EQ(contactaddress(cx, "G1"), "Dr Who\r\nTardis Practice\r\n1 High St\r\nOld Town\r\nAB1 2CD\r\n");
    EXPECT_EQ(contactaddress(cx, "C1"), "");
    insertRow(cx.db, "contacts", {{"id", Value("E1")}, {"town", Value("Leeds")}});
    // The name is the exception: its line stays even when empty, so the block starts with a bare
    // line break.
    EXPECT_EQ(contactaddress(cx, "E1"), "\r\nLeeds\r\n");
}

TEST_F(OlderKeyTest, AnOpenContactsTableKeepsItsOrderAndRecord) {
    // The table is opened in the order the older-key routines do not search by. They have to
    // switch to `id` for the look-up and then switch back.
    opendbf(cx, "contacts", "contactid");
    runtime::WorkArea& wa = cx.db.selectedArea();
    ASSERT_TRUE(wa.seek(Value("C3")));
    int64_t c3 = wa.recno();
    opendbf(cx, "client");
    int client = cx.db.selected();

    EXPECT_EQ(contactname(cx, "G1"), padr("Dr Who", 50));
    EXPECT_EQ(cx.db.selected(), client);
    EXPECT_EQ(wa.order(), "contactid");
    EXPECT_EQ(wa.recno(), c3);
    EXPECT_EQ(contactcompany(cx, "G1"), padr("Tardis Practice", 60));
    EXPECT_EQ(wa.recno(), c3);
    // The address block leaves the record where its seek did.
    contactaddress(cx, "G1");
    // Only the order is put back here; the row is now G1 and no longer C3. A caller that needs its
    // own row must save the record number before asking for the address, which contactname and
    // contactcompany do not require.
    EXPECT_EQ(wa.order(), "contactid");
    EXPECT_EQ(wa.get("id").text(), "G1");
    EXPECT_TRUE(cx.db.used("contacts"));
}

}  // namespace
}  // namespace zor
