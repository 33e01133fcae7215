// Date and time conversions: each routine's table of cases, and the round
// trips that the diary relies on.
#include "foundation/datetime.h"

#include <gtest/gtest.h>

namespace zor {
namespace {

using runtime::Date;

Date ymd(int y, int m, int d) { return Date::fromYmd(y, m, d); }

// A text and the text expected from it, shared by the 12-hour, 24-hour and month name tables.
struct TextCase {
    const char* in;
    const char* out;
};

// Seconds in the text are dropped, not rounded: "09:30:59" gives 570 minutes, and TIME2SECS gives
// 570 * 60 = 34200. Text that is not a time counts as 0. Blanks in place of leading zeros are
// fine: " 9: 5" is 9 * 60 + 5 = 545.
TEST(DateTimeConversion, TimeTextsToCounts) {
    struct Case {
        const char* time;
        int64_t mins, secs;
    } cases[] = {
        {"09:30", 570, 34200},   {"09:30:59", 570, 34200}, {"00:00", 0, 0},   {"23:59", 1439, 86340},
        {"9:30", 540, 32400},    // without its leading zero, the minutes are read from "0"
        {"ab:cd", 0, 0},         {"", 0, 0},               {" 9: 5", 545, 32700},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TIME2mins(c.time), c.mins) << c.time;
        EXPECT_EQ(TIME2SECS(c.time), c.secs) << c.time;
    }
}

// Hours do not wrap at midnight, so 1500 minutes is "25:00" and not "01:00".
TEST(DateTimeConversion, CountsToTimeTexts) {
    struct Case {
        int64_t n;
        const char* out;
    } mins[] = {{0, "00:00"}, {61, "01:01"}, {1439, "23:59"}, {1440, "24:00"}, {1500, "25:00"}, {5999, "99:59"}};
    for (const auto& c : mins) EXPECT_EQ(mins2time(c.n), c.out) << "mins2time " << c.n;

    // secs2time rounds to the nearest minute, with 30 seconds going up: 3569 is 59 minutes 29
    // seconds and stays "00:59", while 3599 becomes "01:00".
    struct DCase {
        double n;
        const char* out;
    } secs[] = {{0, "00:00"}, {29, "00:00"}, {30, "00:01"}, {3599, "01:00"}, {3569, "00:59"}, {5400, "01:30"}};
    for (const auto& c : secs) EXPECT_EQ(secs2time(c.n), c.out) << "secs2time " << c.n;

    // Unlike secs2time, secs2time2 cuts off the fraction of a second: 59.9 shows 59. 90061 is 25 *
    // 3600 + 60 + 1.
    DCase secs2[] = {{3660, "01:01:00"}, {3599, "00:59:59"}, {59.9, "00:00:59"}, {0, "00:00:00"}, {90061, "25:01:01"}};
    for (const auto& c : secs2) EXPECT_EQ(secs2time2(c.n), c.out) << "secs2time2 " << c.n;

    // The input is a fraction of a day. 0.99999 * 86400 is about 86399.1, which rounds down to the
    // last second of the day.
    DCase dec[] = {{0.5, "12:00:00"}, {0, "00:00:00"}, {0.75, "18:00:00"},
                   {59.5 / 86400.0, "00:01:00"},  // a half second goes up, and the field never shows 60
                   {0.99999, "23:59:59"}};
    for (const auto& c : dec) EXPECT_EQ(DEC2TIME(c.n), c.out) << "DEC2TIME " << c.n;

    // A part that is zero is left out, as in "1hr", except that 0 itself still gives "0mins".
    // Minutes are not padded: 125 is "2hr5min".
    struct HCase {
        int64_t n;
        const char* out;
    } hrs[] = {{0, "0mins"}, {45, "45mins"}, {59, "59mins"}, {60, "1hr"}, {90, "1hr30min"}, {125, "2hr5min"}};
    for (const auto& c : hrs) EXPECT_EQ(mins2hrs(c.n), c.out) << "mins2hrs " << c.n;
}

TEST(DateTimeConversion, TwelveAndTwentyFourHourTexts) {
    // The hour loses its leading zero and the minutes keep theirs. Hour 0 is written as 12 am and
    // hour 12 as 12 pm.
    TextCase to12[] = {{"00:00", "12:00 am"}, {"00:05", "12:05 am"}, {"09:30", "9:30 am"}, {"11:59", "11:59 am"},
                       {"12:00", "12:00 pm"}, {"12:45", "12:45 pm"}, {"13:05", "1:05 pm"}, {"23:59", "11:59 pm"}};
    for (const auto& c : to12) EXPECT_EQ(TIME12hour(c.in), c.out) << c.in;

    // Without a lower-case "am" the time is taken as afternoon and 12 is added, except to hour 12,
    // which stays as it is.
    TextCase to24[] = {{"9:05 am", "09:05"}, {"12:30 am", "00:30"}, {"12:15 pm", "12:15"}, {"1:05 pm", "13:05"},
                       {"9:05 AM", "21:05"},  // only a lower-case "am" marks the morning
                       {" 10:00 am", "10:00"}};
    for (const auto& c : to24) EXPECT_EQ(TIME24hour(c.in), c.out) << c.in;
}

TEST(DateTimeConversion, TwentyFourHourTextOfAnHourTooLongToRead) {
    // Parentheses are needed here: braces would make a string of two characters, not thirty nines.
    const std::string thirty(30, '9');
    struct Case {
        const char* name;
        // An hour that does not fit an int64_t gives an empty text. So does the largest one that
        // fits when it is pm, as adding 12 would overflow; 1000000000000000000 leaves room and
        // becomes 1000000000000000012.
        std::string in, out;
    } cases[] = {
        {"thirty digits, pm", thirty + ":05 pm", ""},
        {"thirty digits, am", thirty + ":05 am", ""},
        {"thirty digits without a colon", thirty, ""},
        {"thirty digits after blanks and a sign", "  -" + thirty + ":00 pm", ""},
        {"the largest hour an int64_t holds, pm", "9223372036854775807:00 pm", ""},
        {"nineteen digits that fit, pm", "1000000000000000000:00 pm", "1000000000000000012:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(TIME24hour(c.in), c.out) << c.name;
}

TEST(DateTimeConversion, TwelveHourTextsRoundTripEveryMinute) {
    for (int m = 0; m < 1440; ++m) {
        std::string t = mins2time(m);
        // ASSERT stops at the first bad minute instead of reporting up to 1440 of them.
        ASSERT_EQ(TIME24hour(TIME12hour(t)), t) << t;
    }
}

TEST(DateTimeConversion, MinuteStamps) {
    Date march1 = ymd(2024, 3, 1);
    // 1 March 2024 is 45350 days after 1 January 1900, which is day 0. 09:30 adds 570 minutes, and
    // seconds are ignored.
    EXPECT_EQ(DT2MINS(march1, "09:30"), 45350LL * 1440 + 570);
    EXPECT_EQ(DT2MINS(ymd(1900, 1, 1), "00:00"), 0);
    EXPECT_EQ(DT2MINS(march1, "09:30:59"), DT2MINS(march1, "09:30"));
    // The seconds are added as hundredths, not as a fraction of a minute: 45 seconds adds 0.45 and
    // not 0.75.
    EXPECT_DOUBLE_EQ(DT2MINS2(march1, "10:30:45"), static_cast<double>(DT2MINS(march1, "10:30")) + 0.45);

    int64_t stamp = DT2MINS(march1, "09:30");
    // With one argument MINS2DT gives the time text; with a second argument of 1 it gives the
    // date.
    EXPECT_EQ(MINS2DT(static_cast<double>(stamp)), "09:30");
    EXPECT_EQ(MINS2DT(static_cast<double>(stamp), 1), march1);
}

TEST(DateTimeConversion, MinuteStampsRoundTrip) {
    // The base day, a century's end, a leap day and a leap year's last day, each with the first
    // and last minute, where an error of one would tip into another day.
    const Date days[] = {ymd(1900, 1, 1), ymd(1999, 12, 31), ymd(2000, 2, 29), ymd(2024, 12, 31)};
    const char* times[] = {"00:00", "00:01", "12:00", "23:59"};
    for (Date d : days)
        for (const char* t : times) {
            double v = static_cast<double>(DT2MINS(d, t));
            EXPECT_EQ(MINS2DT(v, 1), d) << runtime::toBritish(d) << " " << t;
            EXPECT_EQ(MINS2DT(v), t) << runtime::toBritish(d) << " " << t;
        }
}

TEST(DateTimeConversion, DayCountsFromTheYear100) {
    EXPECT_EQ(JULDATE(ymd(100, 1, 1)), 0);
    EXPECT_EQ(JULDATE(ymd(100, 1, 2)), 1);
    for (Date d : {ymd(100, 1, 1), ymd(1752, 9, 14), ymd(2024, 2, 29), ymd(9999, 12, 31)})
        EXPECT_EQ(DATEJUL(JULDATE(d)), d) << runtime::toBritish(d);
    // Counts 29 February, 1 March and 2 March, so the leap day is included.
    EXPECT_EQ(JULDATE(ymd(2024, 3, 2)) - JULDATE(ymd(2024, 2, 28)), 3);
    EXPECT_DOUBLE_EQ(DT2DEC(ymd(2024, 3, 1), "12:00"), static_cast<double>(JULDATE(ymd(2024, 3, 1))) + 0.5);
}

// THISMONDAY goes back to the Monday on or before the date. nextsunday is strictly later: Sunday 7
// January gives the 14th, not itself.
TEST(DateTimeConversion, WeekArithmetic) {
    struct Case {
        Date in, monday, sunday;
    } weeks[] = {
        {ymd(2024, 1, 7), ymd(2024, 1, 1), ymd(2024, 1, 14)},   // a Sunday
        {ymd(2024, 1, 8), ymd(2024, 1, 8), ymd(2024, 1, 14)},   // a Monday
        {ymd(2024, 1, 13), ymd(2024, 1, 8), ymd(2024, 1, 14)},  // a Saturday
        {ymd(2024, 3, 1), ymd(2024, 2, 26), ymd(2024, 3, 3)},
    };
    for (const auto& c : weeks) {
        EXPECT_EQ(THISMONDAY(c.in), c.monday) << runtime::toBritish(c.in);
        EXPECT_EQ(nextsunday(c.in), c.sunday) << runtime::toBritish(c.in);
    }
    EXPECT_EQ(firstofmonth(ymd(2024, 2, 29)), ymd(2024, 2, 1));

    // Week 1 holds 1 January and a new week starts each Monday. 2012 began on a Sunday, so week 1
    // was a single day and the other 365 days reach week 54.
    struct WCase {
        Date d;
        int week;
    } numbers[] = {{ymd(2023, 1, 1), 1},   {ymd(2023, 1, 2), 2},   {ymd(2012, 12, 31), 54},
                   {ymd(2024, 1, 1), 1},   {ymd(2024, 1, 7), 1},   {ymd(2024, 1, 8), 2},
                   {ymd(2024, 12, 31), 53}};
    for (const auto& c : numbers) EXPECT_EQ(weekno(c.d), c.week) << runtime::toBritish(c.d);

    Date monday = ymd(2024, 1, 8);
    // The day name must be in full and in capitals, though trailing blanks do not matter. Anything
    // else gives an empty date.
    EXPECT_EQ(wcmon2date(monday, "MONDAY"), monday);
    EXPECT_EQ(wcmon2date(monday, "WEDNESDAY "), ymd(2024, 1, 10));
    EXPECT_EQ(wcmon2date(monday, "SUNDAY"), ymd(2024, 1, 14));
    EXPECT_TRUE(wcmon2date(monday, "Monday").empty());
    EXPECT_TRUE(wcmon2date(monday, "MON").empty());
}

TEST(DateTimeConversion, TextsToDates) {
    // Texts are read day first. A date that does not exist, such as 31 February, gives an empty
    // date and does not roll over into March.
    struct Case {
        const char* text;
        Date d;
    } cases[] = {{"15/03/2024", ymd(2024, 3, 15)}, {" 5/ 3/2024", ymd(2024, 3, 5)}, {"31/02/2024", Date{}},
                 {"29/02/2023", Date{}},           {"", Date{}},                    {"ab/cd/efgh", Date{}}};
    for (const auto& c : cases) EXPECT_EQ(c2d(c.text), c.d) << c.text;

    // Four digits of year, then three for the day in the year: 60 is 31 + 29, so it falls on 29
    // February in a leap year.
    EXPECT_EQ(YEARJUL("2024060"), ymd(2024, 2, 29));
    EXPECT_EQ(YEARJUL("2023001"), ymd(2023, 1, 1));
    EXPECT_EQ(YEARJUL("2023365"), ymd(2023, 12, 31));
}

TEST(DateTimeConversion, MonthNames) {
    // Case is ignored and three letters are enough. A blank name gives two blanks, while a name
    // that is too short or unknown gives an empty text, so callers can tell the two apart.
    TextCase cases[] = {{"January", "01"}, {"jan", "01"}, {"june", "06"}, {"DECEMBER", "12"}, {"sep", "09"},
                        {"", "  "},        {"   ", "  "}, {"Ju", ""},      {"Smarch", ""}};
    for (const auto& c : cases) EXPECT_EQ(cmth2mth(c.in), c.out) << "'" << c.in << "'";
}

}  // namespace
}  // namespace zor
