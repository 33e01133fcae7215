// Tests of the runtime's plain values: the two text comparisons, British
// dates with the two-digit year rollover and their storage texts, decimal
// rounding half away from zero, number formatting, and the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runtime/clock.h"
#include "runtime/date.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"
#include "runtime/value.h"
#include "runtime_fixture.h"

namespace zor::runtime {
namespace {

using testing::at;

// One stored and search pair with the answer each comparison must give. Prefix is not just a
// looser form of exact: two empty texts are equal exactly, yet an empty or blank search matches
// nothing as a prefix.
struct CompareCase {
    const char* name;
    const char* stored;
    const char* search;
    bool exact;
    bool prefix;
};

TEST(TextCompare, ExactAndPrefixTables) {
    // A stored text counts as padded with blanks, and a blank in the search must meet a blank
    // there. So "SMITH " matches SMITH, whose padding supplies the sixth character, but not
    // SMITHSON, which has an S in that place.
    const CompareCase cases[] = {
        {"same", "SMITH", "SMITH", true, true},
        {"trailing blanks on stored", "SMITH   ", "SMITH", true, true},
        {"trailing blanks on search", "SMITH", "SMITH  ", true, true},
        {"shorter search", "SMITHSON", "SMITH", false, true},
        {"search blank against a longer name", "SMITHSON", "SMITH ", false, false},
        {"search blank against the padding", "SMITH", "SMITH ", true, true},
        {"search padded past the stored value", "AB", "AB      ", true, true},
        {"longer search", "SMITH", "SMITHSON", false, false},
        {"leading blank counts", " SMITH", "SMITH", false, false},
        {"case counts", "smith", "SMITH", false, false},
        {"empty search against value", "SMITH", "", false, false},
        {"blank search against value", "SMITH", "   ", false, false},
        {"empty against empty", "", "", true, false},
        {"blank against empty", "   ", "", true, false},
        {"inner blank", "AB CD", "AB", false, true},
        {"apostrophe", "O'BRIEN", "O'B", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textEqualsExact(c.stored, c.search), c.exact) << c.name;
        EXPECT_EQ(textEqualsPrefix(c.stored, c.search), c.prefix) << c.name;
    }
}

TEST(TextHelpers, ProperTrimPad) {
    // Words are separated by blanks only, as the platform's PROPER has it.
    EXPECT_EQ(proper("mary-jane o'neill"), "Mary-jane O'neill");
    // The letters after the first are lowered as well, so text in capitals changes too.
    EXPECT_EQ(proper("JOHN SMITH"), "John Smith");
    EXPECT_EQ(rtrim("  ab  "), "  ab");
    // Unlike rtrim above, trim works on both ends and takes tabs and line ends along with blanks.
    EXPECT_EQ(trim(" \t ab\r\n"), "ab");
    EXPECT_EQ(padr("abc", 5), "abc  ");
    // padr also cuts, so the result has the asked length whether the text was shorter or longer.
    EXPECT_EQ(padr("abcdef", 3), "abc");
    EXPECT_EQ(padl("7", 3, '0'), "007");
}

// Cuts of outside text to a field's width (in bytes): no more than a UTF-8
// character that the cut would split is dropped, and bytes that are not
// UTF-8 (Windows-1252 text) are characters of one byte each.
TEST(TextHelpers, CutsToAFieldsWidth) {
    // The two results differ where the kept text ends short of the width. With ABCDE and a
    // two-byte character at width 6, the cut would fall between its bytes, so it moves back to 5:
    // stored is "ABCDE" and padded is "ABCDE " with one blank. When adding rows, mind that a hex
    // escape runs on through any hex digit after it, so a letter A to F must not follow one
    // directly.
    struct Case {
        const char* name;
        std::string in;
        int width;
        std::string stored;  // coerceForField to C(width): cut, then trailing blanks gone
        std::string padded;  // padr to width
    } cases[] = {
        {"ascii", "ABCDEFGH", 6, "ABCDEF", "ABCDEF"},
        {"fits", "ABC", 6, "ABC", "ABC   "},
        {"whole two-byte character at the end", "ABCD\xC3\xA9", 6, "ABCD\xC3\xA9", "ABCD\xC3\xA9"},
        {"two-byte character split", "ABCDE\xC3\xA9", 6, "ABCDE", "ABCDE "},
        {"three-byte character split after one byte", "ABCDE\xE2\x82\xAC", 6, "ABCDE", "ABCDE "},
        {"three-byte character split after two bytes", "ABCD\xE2\x82\xAC", 6, "ABCD", "ABCD  "},
        {"four-byte character split after three bytes", "ABC\xF0\x9F\x98\x80", 6, "ABC", "ABC   "},
        {"Windows-1252 quotes keep their six bytes", "   \x91\x91\x91\x91", 6, "   \x91\x91\x91",
         "   \x91\x91\x91"},
        {"Windows-1252 letter and quote", "ABCD\xE9\x91X", 6, "ABCD\xE9\x91", "ABCD\xE9\x91"},
        {"a lone lead byte at the cut", "ABCDE\xC3X", 6, "ABCDE\xC3", "ABCDE\xC3"},
        {"an overlong form is no character", "ABCDE\xC0\xAF", 6, "ABCDE\xC0", "ABCDE\xC0"},
        {"a surrogate is no character", "ABCD\xED\xA0\x80", 6, "ABCD\xED\xA0", "ABCD\xED\xA0"},
        {"blanks before the cut go", "AB    CD", 6, "AB", "AB    "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(coerceForField(Value(c.in), 'C', c.width, 0).text(), c.stored) << c.name;
        EXPECT_EQ(padr(c.in, static_cast<std::size_t>(c.width)), c.padded) << c.name;
        // The width is in bytes, so a dropped partial character has to be made up with blanks.
        EXPECT_EQ(padr(c.in, static_cast<std::size_t>(c.width)).size(), static_cast<std::size_t>(c.width)) << c.name;
        // A four-byte character can have three bytes before the cut, which is the largest loss
        // allowed: the row with ABC before such a character cuts at 3, and 3 + 3 reaches 6. The
        // literal 6 is the width of each row above and has to change along with them.
        EXPECT_GE(cutPoint(c.in, static_cast<std::size_t>(c.width)) + 3, std::min<std::size_t>(c.in.size(), 6))
            << c.name << ": never more than a partial character is dropped";
    }
}

// A zero year marks input that parses to the empty date. That differs from rejected input, for
// which the parser gives no value at all.
struct BritishCase {
    const char* input;
    int y, m, d;  // 0,0,0: the empty date
    const char* shown;
};

TEST(Dates, BritishInputWithRollover) {
    // The rows for years 49 and 50 stand on either side of the rollover: 49 becomes 2049 and 50
    // becomes 1950.
    const BritishCase cases[] = {
        {"15/03/2024", 2024, 3, 15, "15/03/2024"},
        {"1/2/2003", 2003, 2, 1, "01/02/2003"},
        {"01/01/00", 2000, 1, 1, "01/01/2000"},
        {"31/12/49", 2049, 12, 31, "31/12/2049"},
        {"01/01/50", 1950, 1, 1, "01/01/1950"},
        {"5/6/99", 1999, 6, 5, "05/06/1999"},
        {"29/02/2024", 2024, 2, 29, "29/02/2024"},
        {"  /  /    ", 0, 0, 0, "  /  /    "},
        {"", 0, 0, 0, "  /  /    "},
    };
    for (const auto& c : cases) {
        auto d = parseBritishDate(c.input);
        ASSERT_TRUE(d.has_value()) << c.input;
        if (c.y == 0) {
            EXPECT_TRUE(d->empty()) << c.input;
        } else {
            EXPECT_EQ(*d, Date::fromYmd(c.y, c.m, c.d)) << c.input;
        }
        // Output has the full form whatever was typed, so 1/2/2003 comes back as 01/02/2003, and
        // even the empty string is shown as blanks between slashes.
        EXPECT_EQ(toBritish(*d), c.shown) << c.input;
    }
}

TEST(Dates, BritishInputRejectsNonDates) {
    // The reasons differ: no leap day in 2023, day 32, month 13, a missing year, letters, and a
    // character left over after a complete date.
    for (const char* bad : {"29/02/2023", "32/01/2024", "13/13/2024", "1/2", "ab/cd/efgh", "12/03/2024x"})
        EXPECT_FALSE(parseBritishDate(bad).has_value()) << bad;
}

TEST(Dates, MonthFirstIsNotAccepted) {
    // 03/15/2024 would be month 15 in British order.
    EXPECT_FALSE(parseBritishDate("03/15/2024").has_value());
    // Both numbers could be a month here, so the result shows which is taken as the day.
    EXPECT_EQ(*parseBritishDate("03/04/2024"), Date::fromYmd(2024, 4, 3));
}

TEST(Dates, StorageTextRoundTrips) {
    // The empty date is among them: its storage text must read back as a present but empty date,
    // not as a failure.
    const Date dates[] = {Date::fromYmd(1900, 1, 1), Date::fromYmd(1999, 12, 31), Date::fromYmd(2000, 2, 29),
                          Date::fromYmd(2024, 3, 15), Date::fromYmd(9999, 12, 31), Date{}};
    for (Date d : dates) {
        auto text = toStorageText(d);
        auto back = dateFromStorageText(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(*back, d) << text;
    }
    EXPECT_EQ(toStorageText(Date::fromYmd(2024, 3, 5)), "2024-03-05");
    EXPECT_EQ(dtos(Date::fromYmd(2024, 3, 5)), "20240305");
    // Eight blanks are as long as 20240305 and sort before any digits, so an empty date keeps its
    // place in a text key.
    EXPECT_EQ(dtos(Date{}), "        ");

    // The third value is 45296789 milliseconds after midnight, which is 12:34:56.789, so the round
    // trip also covers a fraction of a second.
    const DateTime times[] = {at(2024, 3, 15, 0, 0, 0), at(2024, 3, 15, 23, 59, 59),
                              DateTime{Date::fromYmd(2024, 3, 15), 45296789}, DateTime{}};
    for (DateTime t : times) {
        auto text = toStorageText(t);
        auto back = dateTimeFromStorageText(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(*back, t) << text;
    }
    EXPECT_EQ(toStorageText(at(2024, 3, 15, 9, 5, 7)), "2024-03-15 09:05:07");
    EXPECT_EQ(toBritish(at(2024, 3, 15, 9, 5, 7)), "15/03/2024 09:05:07");
    EXPECT_FALSE(dateFromStorageText("2024-02-30").has_value());
    // Hour 24 is refused, not carried over to the start of the next day.
    EXPECT_FALSE(dateTimeFromStorageText("2024-02-03 24:00:00").has_value());
}

TEST(Dates, DayOfWeekSundayIsOne) {
    // For the 1899 row a count of days from 1970 is negative, and the remainder operator of C++
    // would then give a negative result, so that row guards the arithmetic as well as the
    // calendar.
    struct {
        int y, m, d, dow;
    } cases[] = {
        {2024, 3, 17, 1},  // Sunday
        {2024, 3, 18, 2},  // Monday
        {2024, 3, 15, 6},  // Friday
        {2024, 3, 16, 7},  // Saturday
        {1970, 1, 1, 5},   // Thursday
        {2000, 2, 29, 3},  // Tuesday
        {1899, 12, 31, 1}, // Sunday, before the epoch
    };
    for (const auto& c : cases)
        EXPECT_EQ(Date::fromYmd(c.y, c.m, c.d).dayOfWeek(), c.dow) << c.y << "-" << c.m << "-" << c.d;
    // Zero lies outside the 1 to 7 of real days, so callers can tell an empty date by it.
    EXPECT_EQ(Date{}.dayOfWeek(), 0);
    EXPECT_EQ(Date::fromYmd(2024, 2, 28).plusDays(2), Date::fromYmd(2024, 3, 1));
    // Adding days to an empty date leaves it empty, and it sorts before the first day of year 1.
    EXPECT_TRUE(Date{}.plusDays(3).empty());
    EXPECT_LT(Date{}, Date::fromYmd(1, 1, 1));
}

struct RoundCase {
    double x;
    int decimals;
    const char* text;
};

TEST(Decimal, RoundsHalfAwayFromZeroInDecimal) {
    // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
    // 2.67; the wanted 2.68 comes from rounding the decimal digits. 1.4999 gives 1 because it is
    // rounded once, not first to 1.5. A negative that rounds to zero loses its sign, as -0.004
    // shows.
    const RoundCase cases[] = {
        {2.675, 2, "2.68"},      {4.16625, 4, "4.1663"},  {-2.675, 2, "-2.68"},  {-4.16625, 4, "-4.1663"},
        {1.005, 2, "1.01"},      {0.125, 2, "0.13"},      {-0.125, 2, "-0.13"},  {2.5, 0, "3"},
        {-2.5, 0, "-3"},         {0.5, 0, "1"},           {1.4999, 0, "1"},      {9.995, 2, "10.00"},
        {-9.995, 2, "-10.00"},   {0.004, 2, "0.00"},      {-0.004, 2, "0.00"},   {0, 2, "0.00"},
        {123456789.125, 2, "123456789.13"},               {1e-7, 4, "0.0000"},   {12, 3, "12.000"},
        {0.1 + 0.2, 2, "0.30"},  {1.15, 1, "1.2"},        {2.345, 2, "2.35"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatNumber(c.x, c.decimals), c.text) << c.x << " to " << c.decimals;
        // Formatting a value that is already rounded must not move it a second time.
        EXPECT_EQ(formatNumber(roundDecimal(c.x, c.decimals), c.decimals), c.text) << c.x << " to " << c.decimals;
    }
    EXPECT_DOUBLE_EQ(roundDecimal(2.675, 2), 2.68);
    EXPECT_DOUBLE_EQ(roundDecimal(-2.675, 2), -2.68);
}

TEST(Decimal, FormatWidthsAndOverflow) {
    // The width includes the sign and the point, and is checked after rounding: 999.995 becomes
    // 1000.00, seven characters, so a width of 6 gives asterisks.
    const struct {
        double x;
        int width, decimals;
        const char* text;
    } cases[] = {
        {12.5, 8, 2, "   12.50"}, {-12.5, 8, 2, "  -12.50"}, {12.5, 5, 2, "12.50"},
        {123.5, 5, 2, "*****"},   {-1.5, 4, 2, "****"},      {42, 3, 0, " 42"},
        {999.995, 6, 2, "******"}, {0, 4, 2, "0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.x, c.width, c.decimals), c.text) << c.x << " in " << c.width << "," << c.decimals;
}

TEST(Decimal, ExtremeMagnitudesFormat) {
    // 1e20 is beyond the range of a 64-bit integer, so the digits cannot come from a cast to one.
    EXPECT_EQ(formatNumber(1e20, 0), "100000000000000000000");
    EXPECT_EQ(formatNumber(1e300, 0).size(), 301u);
    EXPECT_EQ(formatNumber(-1e-300, 2), "0.00");
    // Even the smallest positive double is written out with leading zeros, without an exponent.
    EXPECT_EQ(shortestDecimal(5e-324).substr(0, 4), "0.00");
}

TEST(Values, EmptyAndLenientReaders) {
    for (char t : std::string("CNFIYLDTMGW")) EXPECT_TRUE(Value::emptyOf(t).isEmpty()) << t;
    EXPECT_TRUE(Value("   ").isEmpty());
    EXPECT_FALSE(Value("x").isEmpty());
    // The date reader takes both the storage form and the British form.
    EXPECT_EQ(Value("2024-03-15").date(), Date::fromYmd(2024, 3, 15));
    EXPECT_EQ(Value("15/03/2024").date(), Date::fromYmd(2024, 3, 15));
    EXPECT_DOUBLE_EQ(Value(" 12.50 ").number(), 12.5);
    EXPECT_EQ(Value(2.5).text(), "2.5");
    EXPECT_EQ(Value(true).text(), ".T.");
}

TEST(FakeClockTest, AdvancesAcrossMidnightAndBack) {
    FakeClock c(at(2024, 2, 28, 23, 59, 30));
    // 45 seconds after 23:59:30 is 00:00:15, and 2024 being a leap year the day is 29 February.
    c.advanceMs(45000);
    EXPECT_EQ(c.now(), at(2024, 2, 29, 0, 0, 15));
    c.advanceMs(int64_t{86400000} * 2);
    EXPECT_EQ(c.now(), at(2024, 3, 2, 0, 0, 15));
    // Going back 20 seconds from 00:00:15 crosses midnight the other way and lands on 1 March.
    c.advanceMs(-20000);
    EXPECT_EQ(c.now(), at(2024, 3, 1, 23, 59, 55));
    // A sleep on the fake clock moves its time forward and is added to a total, so code that waits
    // can be checked by what it asked for.
    c.sleepMs(500);
    EXPECT_EQ(c.totalSleptMs(), 500);
    EXPECT_EQ(c.now().msec, at(2024, 3, 1, 23, 59, 55).msec + 500);
    EXPECT_EQ(c.today(), Date::fromYmd(2024, 3, 1));
}

}  // namespace
}  // namespace zor::runtime
