// The client getters, the address blocks, the GP line, age and groupval:
// what each answers, and which work areas, orders and rows it leaves.
#include "records/clients.h"

#include <gtest/gtest.h>

#include "runtime/errors.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"
#include "support/table_rows.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;
using test::insertRow;

// The full stored form is eleven characters. Tests pass the first five alone, "00001", to show
// that part of a number does not match.
constexpr const char* kSmith = "00001ABC123";
constexpr const char* kJones = "00002ABC123";
constexpr const char* kBlack = "00003ABC123";

// The refs run 3, 2, 1 against the client numbers, so Smith is first by clientno but last by ref.
// A routine that left the wrong order or row behind would therefore show up in the tests that open
// the table by ref.
class ClientsTest : public test::DataSetTest {
protected:
    // The rows differ in what they leave out: Smith has phones, a home address and a gpid, Jones
    // little more than a status, and Black neither status nor address. The host is attached first
    // because getclientstatus writes its second result there.
    ClientsTest() {
        cx.host = &host;
        insertRow(cx.db, "client",
                  {{"clientno", Value(kSmith)}, {"fullname", Value("Mr John Smith")}, {"ref", Value("3")},
                   {"email", Value("john@example.org")}, {"telhome", Value("0113 496 0000")},
                   {"telwork", Value("0113 496 0001")}, {"telmobile", Value("07700 900123")},
                   {"status", Value("Deceased 12/01/2024")}, {"address1", Value("1 Main Street")},
                   {"town", Value("Leeds")}, {"postcode", Value("LS1 1AA")}, {"country", Value("England")},
                   {"gpid", Value("GP1")}});
        insertRow(cx.db, "client",
                  {{"clientno", Value(kJones)}, {"fullname", Value("Mrs Ann Jones")}, {"ref", Value("2")},
                   {"status", Value("Active")}});
        insertRow(cx.db, "client",
                  {{"clientno", Value(kBlack)}, {"fullname", Value("Ms Eve Black")}, {"ref", Value("1")}});
    }
    // Opens `client` as a caller would, on `clientno` in `order`, and
    // `appointm` after it so that another area is selected.
    runtime::WorkArea& openClientOn(const char* order, const char* clientno) {
        // The seek has to run while clientno is the active order. Setting the caller's order first
        // would look the client number up among, say, the ref values. Changing the order
        // afterwards keeps the row that was found.
        runtime::WorkArea& wa = cx.db.use("client", "client", false, "clientno");
        wa.seek(Value(clientno));
        wa.setOrder(order);
        cx.db.use("appointm");
        return wa;
    }
    // Runs one UPDATE for each field, with the column name joined into the text because a
    // parameter can stand for a value but not for a column. An empty row changes nothing, which
    // the plain home address case relies on.
    void setClient(const char* clientno, const test::Row& values) {
        for (const auto& [field, v] : values)
            cx.db.execute("UPDATE client SET " + field + " = :v WHERE clientno = :c",
                          {{"v", v}, {"c", Value(clientno)}});
    }

    test::RecordingHost host;
};

// ---------------------------------------------------------------- getters

TEST_F(ClientsTest, GettersAnswerTheFieldTrimmedOrPaddedAsStored) {
    // The getters share one signature, so a single table can drive them all. The name comes back
    // trimmed, the email 100 wide and the phones 30 wide. For a number not on file the padded
    // getters answer blanks of the same width, and the name getter an empty string.
    struct Case {
        const char* name;
        std::string (*getter)(Context&, std::string_view);
        const char* clientno;
        std::string expected;
    } cases[] = {
        {"fullname found", getfullname, kSmith, "Mr John Smith"},
        {"fullname not found", getfullname, "99999ABC123", ""},
        {"email found", getemailaddress, kSmith, padr("john@example.org", 100)},
        {"email not found", getemailaddress, "99999ABC123", std::string(100, ' ')},
        {"telhome found", gettelhome, kSmith, padr("0113 496 0000", 30)},
        {"telwork found", gettelwork, kSmith, padr("0113 496 0001", 30)},
        {"telmobile found", gettelmobile, kSmith, padr("07700 900123", 30)},
        {"telmobile not found", gettelmobile, "99999ABC123", std::string(30, ' ')},
        {"telmobile empty on file", gettelmobile, kJones, std::string(30, ' ')},
        // Client numbers compare exactly: a short number finds nobody.
        {"short number", getfullname, "00001", ""},
        {"short number padded", gettelmobile, "00001", std::string(30, ' ')},
        {"trailing blanks", getfullname, "00002ABC123  ", "Mrs Ann Jones"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.getter(cx, c.clientno), c.expected) << c.name;
        // Checked after each call, not once at the end, so that the next case also starts with the
        // table closed and its getter has to open it.
        EXPECT_FALSE(cx.db.used("client")) << c.name << ": the table it opened is closed again";
    }
}

TEST_F(ClientsTest, EmptyNumberAnswersEmptyWithoutOpeningTheTable) {
    // Blanks count as empty here. The answer has no width at all, unlike an unknown number:
    // gettelmobile gives "" for "   " but thirty blanks for "99999ABC123".
    for (const char* empty : {"", "   "}) {
        EXPECT_EQ(getfullname(cx, empty), "");
        EXPECT_EQ(gettelmobile(cx, empty), "");
        EXPECT_EQ(getemailaddress(cx, empty), "");
        EXPECT_EQ(clientpaddress(cx, empty), "");
        EXPECT_EQ(getgps(cx, empty), "");
        EXPECT_FALSE(cx.db.used("client"));
        EXPECT_FALSE(cx.db.used("clookup"));
    }
    // A client row with an empty number is never found by an empty number.
    insertRow(cx.db, "client", {{"clientno", Value("")}, {"fullname", Value("Nobody")}});
    // With that row on file a look-up by an empty key would have something to match, so the test
    // for an empty number must come before the search.
    EXPECT_EQ(getfullname(cx, ""), "");
}

// The answer is -1 or 0, not 1 or 0, so callers must not compare it with 1. The word counts in any
// case but only at the very start: "Not deceased" gives 0.
TEST_F(ClientsTest, ClientStatusDeceasedInAnyCase) {
    struct Case {
        const char* status;
        int answer;
    } cases[] = {
        {"Deceased 12/01/2024", -1},
        {"DECEASED", -1},
        {"deceased - do not contact", -1},
        {"Active", 0},
        {"", 0},
        {"Not deceased", 0},
    };
    for (const auto& c : cases) {
        setClient(kSmith, {{"status", Value(c.status)}});
        // A marker that no case uses as a status. It proves that the call replaces the host's
        // value even when the answer is 0 and the status on file is empty.
        host.currentClientstatus = "before";
        EXPECT_EQ(getclientstatus(cx, kSmith), c.answer) << c.status;
        EXPECT_EQ(host.currentClientstatus, trim(c.status)) << c.status;
    }
    // The two results treat blanks differently. The comparison uses the status as stored, so the
    // leading blanks make the answer 0, while the host receives the trimmed text and still reads
    // "Deceased".
    setClient(kSmith, {{"status", Value("  Deceased  ")}});
    EXPECT_EQ(getclientstatus(cx, kSmith), 0) << "the status must begin with the word";
    EXPECT_EQ(host.currentClientstatus, "Deceased");
}

// After an unknown number the host still holds the status of an earlier client, so a caller cannot
// take it as belonging to the number just asked for. The empty call comes second, so that it has a
// value to clear.
TEST_F(ClientsTest, ClientStatusNotFoundLeavesTheStatusAndEmptyNumberClearsIt) {
    host.currentClientstatus = "Deceased";
    EXPECT_EQ(getclientstatus(cx, "99999ABC123"), 0);
    EXPECT_EQ(host.currentClientstatus, "Deceased");
    EXPECT_EQ(getclientstatus(cx, ""), 0);
    EXPECT_EQ(host.currentClientstatus, "");
}

TEST_F(ClientsTest, GetterGivesAnOpenClientBackInItsOrderOnItsRow) {
    runtime::WorkArea& wa = openClientOn("ref", kJones);
    // Row and selection are noted before the calls because wa is the live area, which the getter
    // itself moves while it looks up the other client.
    int64_t row = wa.recno();
    int selected = cx.db.selected();
    EXPECT_EQ(getfullname(cx, kBlack), "Ms Eve Black");
    EXPECT_EQ(gettelhome(cx, kSmith), padr("0113 496 0000", 30));
    ASSERT_TRUE(cx.db.used("client"));
    EXPECT_EQ(wa.order(), "ref");
    EXPECT_EQ(wa.recno(), row);
    EXPECT_EQ(wa.get("clientno").text(), kJones);
    EXPECT_EQ(cx.db.selected(), selected);
}

TEST_F(ClientsTest, GetterOnTheCurrentRowReadsItWithoutMoving) {
    runtime::WorkArea& wa = openClientOn("ref", kSmith);
    EXPECT_EQ(getfullname(cx, kSmith), "Mr John Smith");
    EXPECT_EQ(wa.get("clientno").text(), kSmith);
    EXPECT_EQ(wa.order(), "ref");
}

TEST_F(ClientsTest, GetterLeavesACallerAtEndOfFileWhereTheSeekLeftIt) {
    runtime::WorkArea& wa = openClientOn("ref", kJones);
    // By ref the bottom row is Smith, with ref 3. One skip from there passes the last row and sets
    // end of file.
    wa.goBottom();
    wa.skip();
    ASSERT_TRUE(wa.eof());
    EXPECT_EQ(getfullname(cx, kBlack), "Ms Eve Black");
    EXPECT_EQ(wa.order(), "ref");
    // At end of file there is no row to go back to, so the order is restored but the position
    // stays on the client looked up. A loop that waits for eof cannot count on it surviving a
    // getter call.
    EXPECT_FALSE(wa.eof());
    EXPECT_EQ(wa.get("clientno").text(), kBlack);
}

// ---------------------------------------------------------------- blocks

TEST_F(ClientsTest, ClientAddressBlockChoosesThePostalAddressByItsLines) {
    // The postal address wins as soon as one of its lines other than the country is filled, and
    // then it is used alone. With just a postal postcode the block is name and postcode, with no
    // home lines mixed in.
    struct Case {
        const char* name;
        test::Row postal;
        std::string block;
    } cases[] = {
        {"home address", {}, "Mr John Smith\r\n1 Main Street\r\nLeeds\r\nLS1 1AA\r\nEngland\r\n"},
        {"only the postal country: still the home address",
         {{"pcountry", Value("Wales")}},
         "Mr John Smith\r\n1 Main Street\r\nLeeds\r\nLS1 1AA\r\nEngland\r\n"},
        {"only the postal postcode", {{"ppostcode", Value("CF10 1AA")}}, "Mr John Smith\r\nCF10 1AA\r\n"},
        {"postal postcode and country",
         {{"ppostcode", Value("CF10 1AA")}, {"pcountry", Value("Wales")}},
         "Mr John Smith\r\nCF10 1AA\r\nWales\r\n"},
        {"postal lines trimmed, empty ones left out",
         {{"paddress1", Value("  Flat 2 ")}, {"paddress3", Value("Old Town")}, {"ptown", Value("York")}},
         "Mr John Smith\r\nFlat 2\r\nOld Town\r\nYork\r\n"},
    };
    for (const auto& c : cases) {
        // The cases share Smith's row, so the postal fields are emptied before each one. Otherwise
        // "Wales" from the second case would add a line to the third, which expects just the name
        // and CF10 1AA.
        setClient(kSmith, {{"paddress1", Value("")}, {"paddress3", Value("")}, {"ptown", Value("")},
                           {"ppostcode", Value("")}, {"pcountry", Value("")}});
        setClient(kSmith, c.postal);
        EXPECT_EQ(clientpaddress(cx, kSmith), c.block) << c.name;
    }
    // A client on file yields at least the name line, so an empty block means that nobody was
    // found.
    EXPECT_EQ(clientpaddress(cx, kBlack), "Ms Eve Black\r\n") << "a client without an address";
    EXPECT_EQ(clientpaddress(cx, "99999ABC123"), "");
    EXPECT_EQ(clientpaddress(cx, "00001"), "") << "a short number finds nobody";
    EXPECT_FALSE(cx.db.used("client"));
}

TEST_F(ClientsTest, ClientAddressBlockLeavesAnOpenClientOnTheClientLookedUp) {
    runtime::WorkArea& wa = openClientOn("ref", kJones);
    int selected = cx.db.selected();
    EXPECT_EQ(clientpaddress(cx, kBlack), "Ms Eve Black\r\n");
    // Unlike the getters, this routine puts back the selected area but neither the order nor the
    // row. A caller with client open must save both itself, and after an unknown number it stands
    // at end of file.
    EXPECT_EQ(wa.order(), "clientno");
    EXPECT_EQ(wa.get("clientno").text(), kBlack);
    EXPECT_EQ(cx.db.selected(), selected);
    EXPECT_EQ(clientpaddress(cx, "99999ABC123"), "");
    EXPECT_TRUE(wa.eof());
}

// nameaddress takes no key: it reads the current row of whatever table is selected, so the caller
// must select and position it first. The name comes from `name` where the table has that field,
// otherwise from `fullname`.
TEST_F(ClientsTest, NameAddressOfTheSelectedRow) {
    insertRow(cx.db, "contacts",
              {{"contactid", Value("C1")}, {"name", Value("Dr Who")}, {"address1", Value(" 1 Surgery Row ")},
               {"county", Value("Kent")}, {"country", Value(" ")}});
    cx.db.use("contacts");
    // contacts has `name`: the stored name, padded to its width, untrimmed.
    EXPECT_EQ(nameaddress(cx), padr("Dr Who", 50) + "\r\n1 Surgery Row\r\nKent\r\n");
    cx.db.use("client", "client", false, "clientno");
    cx.db.area("client")->seek(Value(kSmith));
    int64_t row = cx.db.area("client")->recno();
    EXPECT_EQ(nameaddress(cx), "Mr John Smith\r\n1 Main Street\r\nLeeds\r\nLS1 1AA\r\nEngland\r\n");
    EXPECT_EQ(cx.db.area("client")->recno(), row);
    EXPECT_EQ(cx.db.selectedArea().alias(), "client");
}

TEST_F(ClientsTest, NameAddressOfAReportCursorWithoutCountry) {
    // The country field may be missing, and its line is then left out. The other address fields
    // must exist, as the second cursor shows.
    cx.db.selectIntoCursor("rep", "SELECT fullname, address1, address2, address3, town, county, postcode FROM client "
                           "WHERE clientno = :c", {{"c", Value(kSmith)}}, false);
    EXPECT_EQ(nameaddress(cx), "Mr John Smith\r\n1 Main Street\r\nLeeds\r\nLS1 1AA\r\n");
    cx.db.selectIntoCursor("bad", "SELECT fullname FROM client", {}, false);
    try {
        nameaddress(cx);
        FAIL() << "a table without the address fields is the caller's error";
    } catch (const runtime::RuntimeError& e) {
        EXPECT_EQ(e.number(), runtime::err::kVariableNotFound);
    }
}

// ---------------------------------------------------------------- GP line

TEST_F(ClientsTest, GpLineKeepsABlankForEachEmptyPart) {
    // The GP is found by matching the client's gpid with the contact's `id`, here GP1, and not
    // with its contactid.
    insertRow(cx.db, "contacts",
              {{"contactid", Value("C1")}, {"id", Value("GP1")}, {"company", Value("Riverside Surgery ")},
               {"address1", Value("1 High St")}, {"town", Value("Leeds")}, {"postcode", Value("LS1 1AA")}});
    cx.db.use("appointm");
    int selected = cx.db.selected();
    // Each of the six parts before the postcode adds one blank, and a comma only if it is filled.
    // After "1 High St," come three blanks: its own and those of the two empty address lines.
    // After "Leeds," come two, the second for the empty county.
    EXPECT_EQ(getgps(cx, kSmith), "Riverside Surgery, 1 High St,   Leeds,  " + padr("LS1 1AA", 10));
    EXPECT_EQ(cx.db.selected(), selected);
    EXPECT_FALSE(cx.db.used("clookup"));
    EXPECT_FALSE(cx.db.used("cgp"));
}

TEST_F(ClientsTest, GpLineOfBlanksWithoutAGp) {
    // A contact with an empty id must not pass for the GP of a client without one.
    insertRow(cx.db, "contacts", {{"contactid", Value("C2")}, {"id", Value("")}, {"company", Value("Not a GP")}});
    // One blank for each of the six parts, then the postcode at its full width of ten: sixteen
    // characters and no comma. An empty client number gives "" instead.
    const std::string blanks(6 + 10, ' ');
    EXPECT_EQ(getgps(cx, kJones), blanks) << "no gpid";
    setClient(kJones, {{"gpid", Value("GP9")}});
    EXPECT_EQ(getgps(cx, kJones), blanks) << "gpid not on file";
    EXPECT_EQ(getgps(cx, "99999ABC123"), blanks) << "client not on file";
}

// getgps works under aliases of its own, so the caller's client area does not move and nothing in
// it needs restoring.
TEST_F(ClientsTest, GpLineUsesSecondCopiesAndLeavesTheCallersTablesAlone) {
    insertRow(cx.db, "contacts", {{"contactid", Value("C1")}, {"id", Value("GP1")}, {"company", Value("S")}});
    runtime::WorkArea& wa = openClientOn("ref", kJones);
    int64_t row = wa.recno();
    EXPECT_EQ(getgps(cx, kSmith).substr(0, 3), "S, ");
    EXPECT_EQ(wa.recno(), row);
    EXPECT_EQ(wa.order(), "ref");
}

// ---------------------------------------------------------------- age, groupval

TEST(Age, CalendarYears) {
    auto d = [](int y, int m, int day) { return Date::fromYmd(y, m, day); };
    // Whole calendar years are counted, and a part year is dropped towards zero. From 31/12/1980
    // to 15/03/2024 the years differ by 44, less one because the birthday is still to come: 43. A
    // birth date seventeen days ahead gives 0, not -1.
    struct Case {
        const char* name;
        Date dob, today;
        int years;
    } cases[] = {
        {"third birthday", d(2021, 3, 15), d(2024, 3, 15), 3},
        {"day before the third birthday", d(2021, 3, 15), d(2024, 3, 14), 2},
        {"third birthday, no leap day between", d(2017, 6, 1), d(2020, 6, 1), 3},
        {"same day", d(2024, 3, 15), d(2024, 3, 15), 0},
        {"later in the year", d(1980, 12, 31), d(2024, 3, 15), 43},
        {"born 29 February, 28 February", d(2020, 2, 29), d(2021, 2, 28), 0},
        {"born 29 February, 1 March", d(2020, 2, 29), d(2021, 3, 1), 1},
        {"born 29 February, 29 February", d(2020, 2, 29), d(2024, 2, 29), 4},
        {"empty date", Date{}, d(2024, 3, 15), 0},
        {"a year ahead", d(2025, 3, 15), d(2024, 3, 15), -1},
        {"days ahead", d(2024, 4, 1), d(2024, 3, 15), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ageOn(c.dob, c.today), c.years) << c.name;
}

TEST_F(ClientsTest, AgeCountsToTheSessionsToday) {
    // The two dates lie either side of the birthday, so a one-day slip in today's date would
    // change one of the answers.
    EXPECT_EQ(age(cx, Date::fromYmd(2021, 3, 15)), 3);  // the fixture's today is 15/03/2024
    EXPECT_EQ(age(cx, Date::fromYmd(2021, 3, 16)), 2);
    EXPECT_EQ(age(cx, Date{}), 0);
}

TEST_F(ClientsTest, GroupvalReadsANamedFieldOfTheSelectedTable) {
    setClient(kSmith, {{"dob", Value(Date::fromYmd(1970, 5, 1))}});
    cx.db.use("client", "client", false, "clientno");
    cx.db.area("client")->seek(Value(kSmith));
    EXPECT_EQ(groupval(cx, "fullname").text(), "Mr John Smith");
    // The part before the dot is not checked against the open tables: "other" is no alias here,
    // yet the field is read from the selected table. Upper and lower case do not matter.
    EXPECT_EQ(groupval(cx, "other.FULLNAME").text(), "Mr John Smith") << "the alias part is dropped";
    Value dob = groupval(cx, "client.dob");
    EXPECT_TRUE(dob.isDate());
    EXPECT_EQ(dob.date(), Date::fromYmd(1970, 5, 1));
    // The argument is taken as a field name and not evaluated, so "1+1" is an error and not 2.
    // "client." fails because nothing is left once the alias is dropped.
    for (const char* notAField : {"nosuchfield", "1+1", "upper(fullname)", "client.", ""}) {
        try {
            groupval(cx, notAField);
            // ADD_FAILURE lets the loop go on to the remaining names, where FAIL would leave the
            // test at the first one.
            ADD_FAILURE() << "'" << notAField << "' is not a field";
        } catch (const runtime::RuntimeError& e) {
            EXPECT_EQ(e.number(), runtime::err::kVariableNotFound) << notAField;
        }
    }
}

}  // namespace
}  // namespace zor
