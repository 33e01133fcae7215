// The kiosk's client look-up: whole-name, case-blind matching with bound
// values, the birthday narrowing, and the confirmation texts.
#include <gtest/gtest.h>

#include "checkin/checkin_test_data.h"
#include "checkin/client_search.h"

namespace zor::checkin::testing {
namespace {

// Loads six clients into a fresh data set before each fixture test, chosen so that near matches
// show up. The tests search them through findClients, either directly or through numbers(), which
// reduces the matches to client numbers so that a result compares as a plain list. The month and
// day conversions at the end are plain functions and run without the fixture.
class ClientSearchTest : public CheckinDataTest {
protected:
    ClientSearchTest() {
        addClient("00001ABC123", "Mary", "O'Brien", Date::fromYmd(1990, 1, 20));
        addClient("00002ABC123", "Anne-Marie", "Smith-Jones", Date::fromYmd(1984, 11, 3));
        addClient("00003ABC123", "John", "Smith", Date::fromYmd(1980, 3, 5));
        // Sam Smithson shares John Smith's birthday, so a search for SMITH in March that matched
        // beginnings would return both clients instead of 00003ABC123 alone.
        addClient("00004ABC123", "Sam", "Smithson", Date::fromYmd(1980, 3, 5));
        // No date is passed, so the empty default Date is stored; the two LEE cases depend on it.
        addClient("00005ABC123", "Kim", "Lee");
        addClient("00006ABC123", "X", "A\"B; DROP TABLE client; --");
    }
    std::vector<std::string> numbers(const SearchInputs& in) {
        std::vector<std::string> out;
        for (const auto& m : findClients(cx, in)) out.push_back(m.clientno);
        return out;
    }
};

TEST_F(ClientSearchTest, Matches) {
    using V = std::vector<std::string>;
    // The inputs are surname, first name, month and day, in that order. An empty one does not
    // narrow the search.
    const struct {
        const char* name;
        SearchInputs in;
        V found;
    } cases[] = {
        {"an apostrophe in the typed name is a plain character", {"O'BRIEN", "", "", ""}, V{"00001ABC123"}},
        {"hyphens in both names", {"SMITH-JONES", "ANNE-MARIE", "", ""}, V{"00002ABC123"}},
        {"case does not matter", {"o'brien", "", "", ""}, V{"00001ABC123"}},
        {"the whole name, never a beginning", {"SMITH", "", "", ""}, V{"00003ABC123"}},
        {"a beginning matches nothing", {"SMIT", "", "", ""}, V{}},
        {"the first name narrows", {"SMITH", "JANE", "", ""}, V{}},
        {"month of birth", {"SMITH", "", "March", "", }, V{"00003ABC123"}},
        {"a wrong month", {"SMITH", "", "April", ""}, V{}},
        {"month and day", {"SMITH", "JOHN", "MARCH", "5"}, V{"00003ABC123"}},
        {"a wrong day", {"SMITH", "JOHN", "March", "6"}, V{}},
        {"no birthday: found on the name", {"LEE", "", "", ""}, V{"00005ABC123"}},
        {"no birthday: not found once a month is chosen", {"LEE", "", "January", ""}, V{}},
        {"SQL in the typed name is only text", {"A\"B; DROP TABLE CLIENT; --", "", "", ""}, V{"00006ABC123"}},
        {"a quote that would close a literal", {"X' OR '1'='1", "", "", ""}, V{}},
    };
    for (const auto& c : cases) EXPECT_EQ(numbers(c.in), c.found) << c.name;
    // Counted after all the searches: the table still exists and holds its six rows, so the typed
    // SQL was never executed.
    EXPECT_EQ(count("SELECT count(*) FROM main.client"), 6);
}

TEST_F(ClientSearchTest, ClientTableOpenBeforeIsClosedAfter) {
    // Opening the table first makes the later check meaningful: findClients has to close a table
    // that was already in use, and leave ctemp closed too.
    cx.db.use("client");
    ASSERT_TRUE(cx.db.used("client"));
    EXPECT_EQ(findClients(cx, {"SMITH", "", "", ""}).size(), 1u);
    EXPECT_FALSE(cx.db.used("client"));
    EXPECT_FALSE(cx.db.used("ctemp"));
}

TEST_F(ClientSearchTest, MatchRowAndConfirmationTexts) {
    auto found = findClients(cx, {"O'BRIEN", "", "", ""});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].fullname, "Mr Mary O'Brien");
    EXPECT_EQ(confirmationName(found[0]), "Mary O'Brien");
    EXPECT_EQ(confirmationBirthday(found[0].dob), "Birthday: 20 January");
    // The day is written without a leading zero and the year is left out; the empty date below
    // gives an empty text.
    EXPECT_EQ(confirmationBirthday(Date::fromYmd(1980, 3, 5)), "Birthday: 5 March");
    EXPECT_EQ(confirmationBirthday(Date{}), "");
}

TEST(BirthNumbers, MonthAndDay) {
    EXPECT_EQ(birthMonthNumber("January"), 1);
    EXPECT_EQ(birthMonthNumber("december"), 12);
    // Zero stands for no month or day, whether the text is empty or unknown.
    EXPECT_EQ(birthMonthNumber(""), 0);
    EXPECT_EQ(birthMonthNumber("Smarch"), 0);
    EXPECT_EQ(birthDayNumber("31"), 31);
    EXPECT_EQ(birthDayNumber(""), 0);
    EXPECT_EQ(birthDayNumber("x"), 0);
}

}  // namespace
}  // namespace zor::checkin::testing
