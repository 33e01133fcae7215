// Client merge values: address blocks from the client memory copy, the
// one-line forms, locations, letter phrases and dates in words.
#include "correspondence/client_values.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/tables.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;
using test::insertRow;

// Eleven characters, the full width of the clientno field in the cursors made below.
constexpr const char* kClient = "00001ABC123";

// A client memory copy: a home address, a postal address and the "c/o" person.
MergeContext clientCopy() {
    // The full name has blanks around it and address3 consists of blanks, so the expected texts
    // hold only if the getters trim values and leave out blank lines. The contact value 2 is what
    // brings in the "c/o" line with pname.
    MergeContext mc;
    auto set = [&](const char* f, Value v) { mc.vars.set(f, std::move(v)); };
    set("clientno", Value(kClient));
    set("fullname", Value(" Mrs Ann Smith  "));
    set("title", Value("Mrs"));
    set("surname", Value("Smith"));
    set("company", Value(""));
    set("address1", Value("1 High St "));
    set("address2", Value(""));
    set("address3", Value("   "));
    set("town", Value("Bath"));
    set("county", Value("Somerset"));
    set("postcode", Value("BA1 1AA"));
    set("country", Value("UK"));
    set("paddress1", Value("PO Box 5"));
    set("paddress2", Value(""));
    set("paddress3", Value(""));
    set("ptown", Value("Bristol"));
    set("pcounty", Value(""));
    set("ppostcode", Value("BS1 2BB"));
    set("pcountry", Value("Wales"));
    set("pname", Value("John Smith"));
    set("contact", Value(2));
    set("dob", Value(Date::fromYmd(1970, 4, 5)));
    return mc;
}

class ClientValuesTest : public test::DataSetTest {
protected:
    ClientValuesTest() {
        // The caller's own table, which every getter must leave selected.
        opendbf(cx, "charges");
        // Remembers the caller's work area, so each test can compare the selection after a getter
        // has opened or searched other tables.
        callers = cx.db.selected();
    }
    int callers = 0;
};

// The postal address is used when one of its main fields is filled; otherwise the home address
// takes its place. A postal country alone does not count: with "Wales" left but the street, town
// and postcode empty, both postal getters return the home address.
TEST_F(ClientValuesTest, AddressBlocks) {
    const std::string home = "1 High St\r\nBath\r\nSomerset\r\nBA1 1AA\r\nUK\r\n";
    const std::string postal = "PO Box 5\r\nBristol\r\nBS1 2BB\r\nWales\r\n";
    struct Case {
        const char* name;
        std::function<void(MergeContext&)> change;
        // Expected results in the order the getters are called below. The "c/o" line belongs to
        // the postal block with the name, and never appears in the home address or in a block
        // without the name.
        std::string namepaddress, paddress, paddressLine, namefulladdress, fulladdress;
    };
    // Whether a country line is printed depends on the field country for both addresses: once it
    // is released, the postal block loses "Wales" as well, although pcountry is still set.
    const Case cases[] = {
        {"contact 2 with a postal address", [](MergeContext&) {}, "Mrs Ann Smith\r\nc/o John Smith\r\n" + postal,
         postal, "PO Box 5, Bristol, BS1 2BB, Wales", "Mrs Ann Smith\r\n" + home, home},
        {"contact 2, postal fields blank: c/o and the home address",
         [](MergeContext& mc) {
             for (const char* f : {"paddress1", "ptown", "ppostcode"}) mc.vars.set(f, Value(" "));
         },
         "Mrs Ann Smith\r\nc/o John Smith\r\n" + home, home, "1 High St, Bath, Somerset, BA1 1AA, UK",
         "Mrs Ann Smith\r\n" + home, home},
        {"contact not 2: no c/o, home; the postal getter still postal",
         [](MergeContext& mc) { mc.vars.set("contact", Value(1)); }, "Mrs Ann Smith\r\n" + home, postal,
         "PO Box 5, Bristol, BS1 2BB, Wales", "Mrs Ann Smith\r\n" + home, home},
        {"only the postal country: the home address for both",
         [](MergeContext& mc) {
             for (const char* f : {"paddress1", "ptown", "ppostcode"}) mc.vars.set(f, Value(""));
         },
         "Mrs Ann Smith\r\nc/o John Smith\r\n" + home, home, "1 High St, Bath, Somerset, BA1 1AA, UK",
         "Mrs Ann Smith\r\n" + home, home},
        {"no country field: no country line, the one line ends with a comma",
         [](MergeContext& mc) { mc.vars.release("country"); },
         "Mrs Ann Smith\r\nc/o John Smith\r\nPO Box 5\r\nBristol\r\nBS1 2BB\r\n", "PO Box 5\r\nBristol\r\nBS1 2BB\r\n",
         "PO Box 5, Bristol, BS1 2BB, ", "Mrs Ann Smith\r\n1 High St\r\nBath\r\nSomerset\r\nBA1 1AA\r\n",
         "1 High St\r\nBath\r\nSomerset\r\nBA1 1AA\r\n"},
        {"a company: its line first, in the one-line form too",
         [](MergeContext& mc) { mc.vars.set("company", Value(" Acme Ltd ")); },
         "Mrs Ann Smith\r\nc/o John Smith\r\nAcme Ltd\r\n" + postal, "Acme Ltd\r\n" + postal,
         "Acme Ltd\r\nPO Box 5, Bristol, BS1 2BB, Wales", "Mrs Ann Smith\r\nAcme Ltd\r\n" + home,
         "Acme Ltd\r\n" + home},
        {"an empty name keeps its empty first line",
         [](MergeContext& mc) {
             // A blank name still takes up its line, so the block begins with a bare CR LF. An
             // empty pname drops the whole "c/o" line even though contact is 2.
             mc.vars.set("fullname", Value("  "));
             mc.vars.set("pname", Value(""));
         },
         "\r\n" + postal, postal, "PO Box 5, Bristol, BS1 2BB, Wales", "\r\n" + home, home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a fresh copy, so a released or blanked field cannot reach the next
        // case.
        MergeContext mc = clientCopy();
        c.change(mc);
        EXPECT_EQ(getnamepaddress(cx, mc), c.namepaddress);
        EXPECT_EQ(getpaddress(cx, mc), c.paddress);
        // The third argument asks for the one-line form, joined with a comma and a blank and
        // without a closing line end. A company still stands on a line of its own before it.
        EXPECT_EQ(getpaddress(cx, mc, true), c.paddressLine);
        EXPECT_EQ(getnamefulladdress(cx, mc), c.namefulladdress);
        EXPECT_EQ(getfulladdress(cx, mc), c.fulladdress);
        EXPECT_EQ(getname(cx, mc), trim(mc.vars.get("fullname").text()));
        EXPECT_EQ(cx.db.selected(), callers);
    }
}

TEST_F(ClientValuesTest, CompanyLineNeedsTheWorkTablesCompanyField) {
    MergeContext mc = clientCopy();
    mc.vars.set("company", Value("Acme Ltd"));
    // The getter opens the client work table to look at its fields, and
    // selects the caller's table again.
    ASSERT_FALSE(cx.db.used("cclient"));
    EXPECT_EQ(getfulladdress(cx, mc), "Acme Ltd\r\n1 High St\r\nBath\r\nSomerset\r\nBA1 1AA\r\nUK\r\n");
    // The getter leaves the work table open after looking at its fields, which is why the test has
    // to close it before putting another in its place.
    EXPECT_TRUE(cx.db.used("cclient"));
    EXPECT_EQ(cx.db.selected(), callers);
    // A work table of an older structure, without the company field.
    cx.db.close("cclient");
    // This table does have a column named company, but it is numeric. The expected block has no
    // company line, so the name of the column alone is not enough.
    cx.db.createCursor("cclient", {{"clientno", 'C', 11, 0}, {"company", 'N', 5, 0}});
    // Selects the caller's table again after the new cursor, so the check below tells what the
    // getter did to the selection.
    cx.db.select(callers);
    EXPECT_EQ(getfulladdress(cx, mc), "1 High St\r\nBath\r\nSomerset\r\nBA1 1AA\r\nUK\r\n");
    EXPECT_EQ(cx.db.selected(), callers);
}

TEST_F(ClientValuesTest, NameAddressAndBirthDateOnOneLine) {
    struct Case {
        const char* name;
        // 0 gives name, address and date of birth, 1 leaves out the date of birth, and 2 gives the
        // address alone. The address is the home one, although the copy also has a postal address.
        int level;
        bool blankAddress;
        const char* text;
    };
    const Case cases[] = {
        {"level 0", 0, false, "Mrs Ann Smith, 1 High St, Bath, Somerset, BA1 1AA, UK, DOB: 05/04/1970. "},
        {"level 1", 1, false, "Mrs Ann Smith, 1 High St, Bath, Somerset, BA1 1AA, UK"},
        {"level 2", 2, false, "1 High St, Bath, Somerset, BA1 1AA, UK"},
        {"level 2, blank address", 2, true, ""},
        {"level 1, blank address", 1, true, "Mrs Ann Smith"},
        {"level 0, blank address", 0, true, "Mrs Ann Smith, DOB: 05/04/1970. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeContext mc = clientCopy();
        // address2 and address3 are blank already, so this empties the whole home address. The
        // separators must go with it: level 0 then gives "Mrs Ann Smith, DOB: 05/04/1970. "
        // without a doubled comma.
        if (c.blankAddress)
            for (const char* f : {"address1", "town", "county", "postcode", "country"}) mc.vars.set(f, Value(""));
        EXPECT_EQ(getnameadddob(cx, mc, c.level), c.text);
    }
}

TEST_F(ClientValuesTest, Locations) {
    // The address is stored with a leading blank and a closing line end. The getter must trim
    // both, and keep the line break between the street and the town.
    insertRow(cx.db, "location",
              {{"location", Value("Bath Clinic")},
               {"shortloc", Value("BTH")},
               {"locaddress", Value(" 1 Spa Rd\r\nBath \r\n")}});
    insertRow(
        cx.db, "location",
        {{"location", Value("Bristol")}, {"shortloc", Value("BRS")}, {"locaddress", Value("9 Quay St\r\nBristol")}});
    insertRow(cx.db, "client", {{"clientno", Value(kClient)}, {"location", Value("Bath Clinic")}});
    // "Bath" is the beginning of "Bath Clinic" but not a location itself. The lookup must compare
    // the whole name, or this client would get the other location's code and address.
    insertRow(cx.db, "client", {{"clientno", Value("00002ABC123")}, {"location", Value("Bath")}});
    // The global and the argument passed below both name Bristol, so the empty switch gives
    // Bristol's address whichever of the two is used.
    cx.db.vars.set("glocation", Value("Bristol"));
    MergeContext mc = clientCopy();
    struct Case {
        const char* name;
        const char* clientno;
        const char* switchArg;
        const char* shortcode;
        const char* address;
    };
    const Case cases[] = {
        {"the client's location", kClient, "x", "BTH", "1 Spa Rd\r\nBath"},
        // The switch only switches: the merge client answers, not the argument's client.
        {"any non-empty switch answers for m.clientno", kClient, "00002ABC123", "BTH", "1 Spa Rd\r\nBath"},
        {"an empty switch: the default location", kClient, "", "BTH", "9 Quay St\r\nBristol"},
        {"a location name that only begins another", "00002ABC123", "x", "", ""},
        {"an unknown client", "00009ABC123", "x", "", ""},
        {"an empty client number", "", "x", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mc.vars.set("clientno", Value(c.clientno));
        // The short code takes no switch and follows the client's own location. With an empty
        // switch the two getters therefore differ: BTH for the code, Bristol for the address.
        EXPECT_EQ(getlocationsc(cx, mc), c.shortcode);
        EXPECT_EQ(getlocationaddress(cx, mc, c.switchArg, "Bristol"), c.address);
        EXPECT_EQ(cx.db.selected(), callers);
    }
}

TEST_F(ClientValuesTest, SalutationFromTheSelectedRowOrTheCopy) {
    // Title and surname are stored with trailing blanks, which must not reach the salutation: the
    // result is "Dr Jones" with one blank.
    insertRow(cx.db, "client", {{"clientno", Value(kClient)}, {"title", Value("Dr ")}, {"surname", Value("Jones ")}});
    MergeContext mc = clientCopy();
    // The caller's table has no title or surname: the memory copy's values.
    EXPECT_EQ(getisalutation(cx, mc), "Mrs Smith");
    // An empty title leaves the joining blank in place, so the result begins with it.
    mc.vars.set("title", Value(""));
    EXPECT_EQ(getisalutation(cx, mc), " Smith");
    // Once the client table is selected, its row wins over the memory copy, whose title is still
    // empty and whose surname is Smith.
    opendbf(cx, "client");
    EXPECT_EQ(getisalutation(cx, mc), "Dr Jones");
}

// The word is "sincerely" only when the letter row has invoiceto 1 and a client number that is not
// blank. Any other row tried here, or no letter cursor at all, gives "faithfully".
TEST_F(ClientValuesTest, SignOffByWhoIsInvoiced) {
    MergeContext mc = clientCopy();
    EXPECT_EQ(getisignoff(cx, mc), "faithfully");  // no letter cursor
    auto& mail = cx.db.createCursor("mail", {{"invoiceto", 'N', 1, 0}, {"clientno", 'C', 11, 0}});
    struct Case {
        int invoiceto;
        const char* clientno;
        const char* word;
    };
    const Case cases[] = {{1, kClient, "sincerely"}, {1, " ", "faithfully"}, {2, kClient, "faithfully"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.invoiceto) + "/" + c.clientno);
        // Empties the cursor so that the appended row is the only one, and the getter cannot read
        // the row of the case before.
        mail.zap();
        mail.append({{"invoiceto", Value(c.invoiceto)}, {"clientno", Value(c.clientno)}});
        EXPECT_EQ(getisignoff(cx, mc), c.word);
    }
}

// The day has no leading zero, so the first of March is "1 March 2024", and the short form cuts
// the month to three letters. An empty date gives an empty text in both forms.
TEST_F(ClientValuesTest, DatesInWords) {
    struct Case {
        Date date;
        const char* full;
        const char* shortText;
    };
    const Case cases[] = {
        {Date::fromYmd(2024, 3, 1), "1 March 2024", "1 Mar 2024"},
        {Date::fromYmd(1999, 12, 31), "31 December 1999", "31 Dec 1999"},
        {Date{}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        EXPECT_EQ(fulldate(c.date), c.full);
        EXPECT_EQ(shortfulldate(c.date), c.shortText);
    }
    EXPECT_EQ(longdate(cx), "15 March 2024");  // the fixture's clock
}

}  // namespace
}  // namespace zor
