// Report field getters: client details, the GP, provider codes and the
// practitioner's title and registration number.
#include "correspondence/report_getters.h"

#include <gtest/gtest.h>

#include "foundation/tables.h"
#include "runtime/text.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;
using test::insertRow;

// Fills a small data set with clients, a GP, provider codes and user profiles, then calls the
// report getters by key and compares what they return. The keys are chosen so that one is the
// start of another, which shows that lookups compare whole values. The getters run while the
// tables of cases are being built, and the loops after them only compare. Most tests end by
// checking that the table the caller had selected is still selected and that no work area of the
// getters stays open.
constexpr const char* kClient = "00001ABC123";  // an address of two lines
constexpr const char* kFull = "00002ABC123";    // every address line
constexpr const char* kNoInsurer = "00003ABC123";

class ReportGettersTest : public test::DataSetTest {
protected:
    // Values with blanks around them, such as " Mrs Ann Smith " and " UK ", are there so that the
    // tests can tell the getters that trim from those that return a field as stored.
    ReportGettersTest() {
        // All rows go in under one transaction and are committed before charges is opened.
        runtime::Transaction fixture(cx.db.conn());
        insertRow(cx.db, "client",
                  {{"clientno", Value(kClient)},
                   {"fullname", Value(" Mrs Ann Smith ")},
                   {"address1", Value("1 High St ")},
                   {"postcode", Value("BA1 1AA")},
                   {"dob", Value(Date::fromYmd(1970, 4, 5))},
                   {"field1", Value("Blue")},
                   {"ref", Value("R-1")},
                   {"policyno", Value("POL9")},
                   {"gpid", Value("GP1")},
                   {"insid", Value("INS1")}});
        // Has no gpid, which makes it the client without a GP. Its insurer INS2 has no provider
        // code, only the longer INS2X has.
        insertRow(cx.db, "client",
                  {{"clientno", Value(kFull)},
                   {"address1", Value("Flat 2")},
                   {"address2", Value("3 Low St")},
                   {"address3", Value("Widcombe")},
                   {"town", Value("Bath")},
                   {"county", Value("Somerset")},
                   {"postcode", Value("BA2 4AA")},
                   {"country", Value(" UK ")},
                   {"insid", Value("INS2")}});
        insertRow(cx.db, "client", {{"clientno", Value(kNoInsurer)}});
        insertRow(cx.db, "contacts", {{"id", Value("GP1")}, {"name", Value(" Dr Who ")}, {"invoiceto", Value(2)}});
        insertRow(cx.db, "provcode",
                  {{"practitner", Value("ANN")}, {"contactid", Value("INS1")}, {"provcode", Value(" P-ANN ")}});
        // ANNA shares the insurer with ANN, so a comparison by the start of the name could return
        // the wrong code.
        insertRow(cx.db, "provcode",
                  {{"practitner", Value("ANNA")}, {"contactid", Value("INS1")}, {"provcode", Value("P-ANNA")}});
        insertRow(cx.db, "provcode",
                  {{"practitner", Value("ANN")}, {"contactid", Value("INS2X")}, {"provcode", Value("P-X")}});
        // A row kept without an insurer, which no client without one may find.
        insertRow(cx.db, "provcode",
                  {{"practitner", Value("ANN")}, {"contactid", Value("")}, {"provcode", Value("P-BLANK")}});
        insertRow(
            cx.db, "uprofile",
            {{"user_name", Value("ANN")}, {"user_title", Value(" Physiotherapist ")}, {"registerno", Value("HCPC1 ")}});
        insertRow(cx.db, "uprofile", {{"user_name", Value("ANNA")}, {"user_title", Value("Osteopath")}});
        fixture.commit();
        opendbf(cx, "charges");  // the caller's own table
        // Remembered after the open, as the selection that every getter has to restore.
        callers = cx.db.selected();
    }
    // Must run after the getters. It catches both a changed selection and a work area with a
    // zor_rg_ alias left open.
    void expectCallersTableSelected() {
        EXPECT_EQ(cx.db.selected(), callers);
        for (auto* wa : cx.db.areas()) EXPECT_FALSE(startsWith(wa->alias(), "zor_rg_")) << wa->alias();
    }
    int callers = 0;
};

TEST_F(ReportGettersTest, ClientDetails) {
    struct Case {
        const char* name;
        std::string got, want;
    };
    // In the two-line address the five blanks are one after the comma and one for each of the four
    // empty fields address2, address3, town and county. The empty country still gets its
    // separator, hence the ", " at the end. The name is trimmed, but field1, ref and policyno keep
    // their full width, and an unknown client's field3 is 50 blanks rather than an empty text.
    const Case cases[] = {
        {"name", getcname(cx, kClient), "Mrs Ann Smith"},
        {"two lines, an empty country field", getaddress(cx, kClient), "1 High St,     BA1 1AA, "},
        {"every line", getaddress(cx, kFull), "Flat 2, 3 Low St, Widcombe, Bath, Somerset, BA2 4AA, UK"},
        {"field1 as stored", getfield1(cx, kClient), padr("Blue", 50)},
        {"field2 empty", getfield2(cx, kClient), std::string(50, ' ')},
        {"ref", getref(cx, kClient), padr("R-1", 20)},
        {"policy", getpol(cx, kClient), padr("POL9", 30)},
        {"the GP", getgpn(cx, kClient), "Dr Who"},
        {"no GP", getgpn(cx, kFull), ""},
        {"unknown client", getcname(cx, "00009ABC123"), ""},
        {"unknown client's address", getaddress(cx, "00009ABC123"), ""},
        {"unknown client's field", getfield3(cx, "00009ABC123"), std::string(50, ' ')},
        {"a shorter number is another client", getcname(cx, "00001ABC12"), ""},
        {"an empty client number", getcname(cx, ""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
    EXPECT_EQ(getdob(cx, kClient), Date::fromYmd(1970, 4, 5));
    // An empty client number gives an empty date, not an error.
    EXPECT_EQ(getdob(cx, ""), Date{});
    expectCallersTableSelected();
}

TEST_F(ReportGettersTest, AddressWithoutACountryField) {
    // This closes the table the fixture selected, so the check of the caller's selection does not
    // apply in this test.
    cx.db.close("charges");
    cx.db.conn().exec("ALTER TABLE main.client DROP COLUMN country");
    // Without the column the separator before it goes too: the text ends at the postcode, where
    // the same client otherwise ends in ", ". The blanks for the empty fields in between stay.
    EXPECT_EQ(getaddress(cx, kClient), "1 High St,     BA1 1AA");
    EXPECT_EQ(getaddress(cx, kFull), "Flat 2, 3 Low St, Widcombe, Bath, Somerset, BA2 4AA");
}

TEST_F(ReportGettersTest, FieldByName) {
    struct Case {
        const char* field;
        Value want;
    };
    // Names match in either case and with blanks around them. The value keeps the type of its
    // field, so dob comes back as a date and field1 at its padded width, while a name that is not
    // a field gives an empty text.
    const Case cases[] = {
        {"FIELD1", Value(padr("Blue", 50))},
        {" dob ", Value(Date::fromYmd(1970, 4, 5))},
        {"nosuchfield", Value("")},
        {"", Value("")},
        // A name is looked up among the fields, never run as SQL.
        {"fullname FROM client --", Value("")},
        {"1", Value("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(getfield(cx, kClient, c.field), c.want);
    }
    expectCallersTableSelected();
}

TEST_F(ReportGettersTest, ProviderCodesAndPractitioners) {
    struct Case {
        const char* name;
        std::string got, want;
    };
    // AN finds nothing although ANN and ANNA both begin with it, and INS2 does not find the row of
    // INS2X. The client without an insurer must get "" and not P-BLANK, so an empty insurer cannot
    // be looked up like any other id.
    const Case cases[] = {
        {"the practitioner with the insurer", getprovcode(cx, "ANN", kClient), "P-ANN"},
        {"a name that begins with another's", getprovcode(cx, "ANNA", kClient), "P-ANNA"},
        {"a name that is the start of another's", getprovcode(cx, "AN", kClient), ""},
        {"an insurer id that begins another", getprovcode(cx, "ANN", kFull), ""},
        {"a client without an insurer", getprovcode(cx, "ANN", kNoInsurer), ""},
        {"no practitioner", getprovcode(cx, "", kClient), ""},
        {"title", getprtitle(cx, "ANN"), "Physiotherapist"},
        {"title of the longer name", getprtitle(cx, "ANNA"), "Osteopath"},
        {"registration", getprreg(cx, "ANN"), "HCPC1"},
        {"unknown user", getprtitle(cx, "AN"), ""},
        {"empty user", getprreg(cx, ""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
    expectCallersTableSelected();
}

}  // namespace
}  // namespace zor
