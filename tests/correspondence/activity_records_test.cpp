// Activity records: the header test on the first ten characters, the notes
// line, and the calendar steps of due dates.
#include "correspondence/activity_records.h"

#include "activity_fixture.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;

// Checks the helpers that activity processing builds on: recognising a header activity by its type
// text, putting a stamped line into the notes, and moving a date by a number of units. The header
// rule exists twice, as a comparison in C++ and as an SQL condition, and both are tested so that
// they keep agreeing. Tests that need rows or the fixed clock use this class; the others are plain
// functions of their arguments.
class ActivityRecordsTest : public test::ActivityTest {};

TEST(ActivityHeaderTest, TheFirstTenCharactersPaddedDecide) {
    struct Case {
        const char* stored;
        int category;
        bool header;
    };
    const Case cases[] = {
        {"APPT. DUE", 2, true},     // stored without its tenth blank
        {"APPT. DUE ", 2, true},
        {"APPT. DUES", 2, false},   // differs in the tenth character
        {"APPT. DU", 2, false},
        {"APPT. CONF", 1, true},
        {"APPT. CONFIRMED", 1, true},  // a longer text: only ten characters count
        {"FOLLOW UP", 3, true},
        {"FOLLOW-UP ", 3, false},
        {"FOLLOW UP", 2, false},
        {"E-MAIL", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Both sides count as ten characters: "APPT. DUE" is padded to equal "APPT. DUE ", and
        // "APPT. CONFIRMED" is cut to "APPT. CONF".
        EXPECT_EQ(isHeaderType(c.stored, headerType(c.category)), c.header);
    }
    EXPECT_EQ(headerType(2), "APPT. DUE ");
    // Categories without a header give an empty text, and that must match no activity, as the
    // E-MAIL case shows.
    EXPECT_EQ(headerType(0), "");
    EXPECT_EQ(headerType(4), "");
}

TEST_F(ActivityRecordsTest, TheSqlHeaderTestMatchesTheSameRows) {
    for (const char* t : {"APPT. DUE", "APPT. DUES", "FOLLOW-UP", "FOLLOW UP"})
        activityRow(std::string("K-") + t, {{"type", Value(t)}});
    // Of the four rows, category 2 may find only "APPT. DUE" and category 3 only "FOLLOW UP".
    for (int category : {2, 3}) {
        auto n = cx.db.scalar("SELECT count(*) FROM activity WHERE " + headerCondition("h"),
                              {{"h", Value(headerType(category))}});
        EXPECT_EQ(n->number(), 1) << "category " << category;
    }
}

TEST_F(ActivityRecordsTest, ANotesLineGoesInFrontOfTheTrimmedNotes) {
    EXPECT_EQ(notesline(cx, "Sent", "   old line\r  "), "15/03/2024 09:30:00 Sent\rold line");
    // The carriage return is added even when there are no older notes.
    EXPECT_EQ(notesline(cx, "Sent", ""), "15/03/2024 09:30:00 Sent\r");

    activityRow("A1", {{"notes", Value::memo("  earlier\r")}});
    // The result is the number of rows changed, so 0 means no such activity.
    EXPECT_EQ(addactivitynote(cx, "A1", "Failed"), 1);
    EXPECT_EQ(act("A1", "notes").text(), "15/03/2024 09:30:00 Failed\rearlier");
    EXPECT_EQ(act("A1", "moduser").text(), "JD");  // through the data layer, stamped
    EXPECT_EQ(addactivitynote(cx, "A", "Failed"), 0);  // a key that is the start of another
    EXPECT_EQ(addactivitynote(cx, "", "Failed"), 0);
}

// A day missing from the target month becomes its last: three months from 30 November 2024 is 28
// February 2025. Units are accepted in singular or plural and in either case.
TEST(ActivityDueDateTest, CalendarStepsKeepTheDayOrTakeTheMonthsLast) {
    struct Case {
        const char* name;
        Date from;
        double count;
        const char* unit;
        // When set, an unknown unit counts as weeks, so 2 "Fortnight" is 14 days, from 15 to 29
        // March; otherwise there is no date.
        bool otherIsWeeks;
        std::optional<Date> due;
    };
    const Case cases[] = {
        {"a month from 31 January", Date::fromYmd(2023, 1, 31), 1, "Months", false, Date::fromYmd(2023, 2, 28)},
        {"a month from 31 January of a leap year", Date::fromYmd(2024, 1, 31), 1, "MONTH", false,
         Date::fromYmd(2024, 2, 29)},
        {"a year from 29 February", Date::fromYmd(2024, 2, 29), 1, "Years", false, Date::fromYmd(2025, 2, 28)},
        {"across the year's end", Date::fromYmd(2024, 11, 30), 3, "Month", false, Date::fromYmd(2025, 2, 28)},
        {"days", Date::fromYmd(2024, 3, 15), 10, "Days", false, Date::fromYmd(2024, 3, 25)},
        {"weeks", Date::fromYmd(2024, 3, 15), 2, "Weeks", false, Date::fromYmd(2024, 3, 29)},
        {"an unknown unit", Date::fromYmd(2024, 3, 15), 2, "Fortnight", false, std::nullopt},
        {"an unknown unit counting as weeks", Date::fromYmd(2024, 3, 15), 2, "Fortnight", true,
         Date::fromYmd(2024, 3, 29)},
        {"lower case", Date::fromYmd(2024, 3, 15), 1, "day", false, Date::fromYmd(2024, 3, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stepByUnit(c.from, c.count, c.unit, c.otherIsWeeks), c.due);
    }
}

}  // namespace
}  // namespace zor
