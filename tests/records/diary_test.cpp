// Diary slots, working hours and room conflicts: the covering-period rule
// on one small diary week, the two room checks with their questions, the
// hours totals, the previous-appointment notice and time bands.
#include "records/diary.h"

#include <gtest/gtest.h>

#include "foundation/dataenv.h"
#include "foundation/datetime.h"
#include "foundation/tables.h"
#include "foundation/ui.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"
#include "support/table_rows.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;
using test::insertRow;

// The fixture's week: Monday 11/03/2024 to Sunday 17/03/2024; 15/03 is a Friday.
const Date kMonday = Date::fromYmd(2024, 3, 11);
// Rows for this day carry wcommdate kMonday and day FRIDAY, so a test that pairs kFriday with
// another week or weekday is checking that the row is not found.
const Date kFriday = Date::fromYmd(2024, 3, 15);

// Shared ground for the diary tests. The helpers write table rows directly, without going through
// the diary code, so a test decides exactly which rows a lookup can meet.
class DiaryTest : public test::DataSetTest {
protected:
    DiaryTest() {
        // This is the slot length that getslotminute falls back on, both when no period covers the
        // time and when the covering row stores 0. An expected 10 in the slot cases therefore says
        // nothing by itself about whether a period was found.
        cx.g.gslotminute = 10;
        // The room-check tests take their users from these four names. SMITH and SMITHSON in the
        // slot tests are not on the list, so the slot lookups do not depend on it.
        cx.db.vars.setArray("adiaryuser", {{Value("ANN")}, {Value("BOB")}, {Value("CAT")}, {Value("DAN")}});
    }

    // Writes one working period. An empty Date as the week makes it a default-week row, and
    // exactly one of user and room is filled in by the callers here, which decides whether the row
    // can be reached by user or by room.
    void period(const char* user, const char* room, Date week, const char* day, const char* start, const char* end,
                int slot = 0, const char* desc = "", const char* location = "") {
        insertRow(cx.db, "diarweek",
                  {{"diaryuser", Value(user)}, {"room", Value(room)}, {"wcommdate", Value(week)},
                   {"day", Value(day)}, {"starttime", Value(start)}, {"endtime", Value(end)},
                   {"slotminute", Value(slot)}, {"slotdesc", Value(desc)}, {"location", Value(location)}});
    }
    // Each call adds a settings row and replaces nothing, so a test that calls it twice has two
    // rows and the order of the calls matters.
    void rooms(int treatrooms) { insertRow(cx.db, "apptcfg", {{"treatrooms", Value(treatrooms)}}); }
    // Writes one appointment. The minute count datetimlog is worked out from the same date and
    // time as the row's other columns, so the two cannot disagree. The duration is in minutes:
    // 09:00 with 31 runs until 09:31, that end not included.
    void entry(const char* key, const char* user, Date date, const char* time, int duration,
               const char* apttype = "", const char* clientno = "", const char* clientname = "") {
        insertRow(cx.db, "appointm",
                  {{"aptindex", Value(key)}, {"diaryuser", Value(user)}, {"date", Value(date)},
                   {"time", Value(time)}, {"datetimlog", Value(static_cast<double>(DT2MINS(date, time)))},
                   {"duration", Value(duration)}, {"apttype", Value(apttype)}, {"clientno", Value(clientno)},
                   {"clientname", Value(clientname)}});
    }
    // The start is given both as text and as DT2MINS minutes, the same scale as the rows'
    // datetimlog, so that the booking and the stored entries can be compared directly.
    DiaryBooking booking(const char* user, const char* time, int duration, Date date = kFriday) {
        return {user, date, time, static_cast<double>(DT2MINS(date, time)), static_cast<double>(duration)};
    }
    // Opens appointm in the order aptindex on the entry `key` (as the
    // booking form stands on the entry being changed).
    void standOn(const char* key) {
        // The table stays selected after the helper returns. That is needed, because a check
        // called with "M" takes the current record as the one being changed.
        opendbf(cx, "appointm", "aptindex");
        // A failed fatal assertion leaves this helper but not the test that called it, so the test
        // would go on with the record pointer in the wrong place and report further failures.
        ASSERT_TRUE(cx.db.selectedArea().seek(Value(key)));
    }
};

// ---------------------------------------------------------------- covering period

class SlotTest : public DiaryTest {
protected:
    // Each row beyond SMITH's morning and afternoon is there to catch one wrong match. Most have a
    // slot length of their own, so a wrong pick shows up in the returned minutes as well as in the
    // description.
    SlotTest() {
        period("SMITH", "", kMonday, "FRIDAY", "09:00", "12:00", 15, "Morning", "Main");
        period("SMITH", "", kMonday, "FRIDAY", "13:00", "17:00", 0, "Afternoon", "Annexe");
        // This period lies wholly inside the 13:00 to 17:00 one, so 14:30 is covered twice. The
        // earlier start wins in getslotminute, while slotexists can still reach this row when
        // asked for location Main.
        period("SMITH", "", kMonday, "FRIDAY", "14:00", "15:00", 20, "Clinic", "Main");
        // The name begins with SMITH and the hours span the day. A lookup that matched on the
        // start of the name would answer 45 at 06:30, where SMITH must get the fallback of 10.
        period("SMITHSON", "", kMonday, "FRIDAY", "06:00", "23:00", 45, "Long day", "Main");
        period("SMITH", "", Date{}, "FRIDAY", "18:00", "20:00", 30, "Default week", "Main");
        period("SMITH", "", kMonday.plusDays(7), "FRIDAY", "07:00", "08:00", 30, "Next week", "Main");
        period("SMITH", "", kMonday, "THURSDAY", "07:00", "08:00", 30, "Thursday", "Main");
        // The user is blank here, so a lookup with an empty user could land on this row if blanks
        // were allowed to match. The cases require that it finds nothing.
        period("", "Room 1", kMonday, "FRIDAY", "10:00", "11:00", 25, "Room slot", "Main");
        cx.host = &host;
    }
    test::RecordingHost host;
};

// A period covers its start but not its end: 09:00 and 11:59 are in, 12:00 is out. Overlap is set
// when start plus duration goes past the end, so 11:30 with 30 minutes reaches 12:00 and is fine,
// while 45 minutes reaches 12:15 and is flagged.
TEST_F(SlotTest, CoveringPeriodCases) {
    struct Case {
        const char* name;
        const char* user;
        Date date;
        const char* time;
        int duration;
        // With 2 the name passed is looked up as a room; with 1, or with no form, it is looked up
        // as a user.
        std::optional<int> roomuser;  // the diary form's layout; nullopt: no diary form
        int minute;
        bool found, overlap;
        const char* desc;
    };
    const Date none{};
    const Case cases[] = {
        {"start of a period", "SMITH", kFriday, "09:00", 0, std::nullopt, 15, true, false, "Morning"},
        {"a minute before its end", "SMITH", kFriday, "11:59", 0, std::nullopt, 15, true, false, "Morning"},
        {"its end is not covered", "SMITH", kFriday, "12:00", 0, std::nullopt, 10, false, false, ""},
        {"a booking that ends at the period's end", "SMITH", kFriday, "11:30", 30, std::nullopt, 15, true, false,
         "Morning"},
        {"a booking that runs past it", "SMITH", kFriday, "11:30", 45, std::nullopt, 15, true, true, "Morning"},
        {"slot length 0 takes the clinic's", "SMITH", kFriday, "13:30", 0, std::nullopt, 10, true, false,
         "Afternoon"},
        {"the first covering period in start order", "SMITH", kFriday, "14:30", 0, std::nullopt, 10, true, false,
         "Afternoon"},
        {"by user when the form's roomuser is 1", "SMITH", kFriday, "09:00", 0, 1, 15, true, false, "Morning"},
        {"a user padded as stored", "SMITH                         ", kFriday, "09:00", 0, std::nullopt, 15,
         true, false, "Morning"},
        {"default-week rows are no date's periods", "SMITH", kFriday, "18:30", 0, std::nullopt, 10, false, false,
         ""},
        {"another week's rows", "SMITH", kFriday, "07:30", 0, std::nullopt, 10, false, false, ""},
        {"the date's own weekday", "SMITH", kFriday.plusDays(-1), "07:30", 0, std::nullopt, 30, true, false,
         "Thursday"},
        {"the start of a longer user's name finds nothing", "SMIT", kFriday, "09:00", 0, std::nullopt, 10, false,
         false, ""},
        {"a user is not the start of a longer one", "SMITH", kFriday, "06:30", 0, std::nullopt, 10, false, false,
         ""},
        {"an empty user finds no room's period", "", kFriday, "10:30", 0, std::nullopt, 10, false, false, ""},
        {"an empty date", "SMITH", none, "09:00", 0, std::nullopt, 10, false, false, ""},
        {"by room", "Room 1", kFriday, "10:30", 0, 2, 25, true, false, "Room slot"},
        {"by room, a user's name", "SMITH", kFriday, "09:00", 0, 2, 10, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lookups below take no layout argument and read it from the host, so it has to be set
        // again for each case or the previous case's layout would carry over.
        host.roomuser = c.roomuser;
        // The flags must be new for each case. getslotminute does not clear them, so a true left
        // from an earlier case would make the not-found cases fail.
        SlotFlags flags;
        EXPECT_EQ(getslotminute(cx, c.user, c.date, c.time, c.duration, flags), c.minute);
        EXPECT_EQ(flags.xslotfound, c.found);
        EXPECT_EQ(flags.xslotoverlap, c.overlap);
        // The description comes back padded to its column width and is trimmed for the comparison.
        // When nothing covers the time it is empty, which also shows that both functions settle on
        // the same row.
        EXPECT_EQ(rtrim(getslotdesc(cx, c.user, c.date, c.time)), c.desc);
    }
}

// Nothing covers 12:00, yet both flags stay true. A caller that wants the result of a single call
// must clear them first; one that makes several calls can gather the results in one pair.
TEST_F(SlotTest, FlagsAreOnlyEverSet) {
    SlotFlags flags{true, true};
    getslotminute(cx, "SMITH", kFriday, "12:00", 0, flags);
    EXPECT_TRUE(flags.xslotfound);
    EXPECT_TRUE(flags.xslotoverlap);
}

TEST_F(SlotTest, DescriptionAndLocationAreAsStored) {
    EXPECT_EQ(getslotdesc(cx, "SMITH", kFriday, "09:00"), padr("Morning", 30));
    EXPECT_EQ(getslotlocation(cx, "SMITH", kFriday, "13:30"), padr("Annexe", 30));
    // 12:30 falls in the gap between the morning and the afternoon. The result is then an empty
    // string, not 30 blanks, so a caller can tell it from a stored value by its length.
    EXPECT_EQ(getslotlocation(cx, "SMITH", kFriday, "12:30"), "");
}

// Unlike getslotminute, the search does not stop at the first covering period when a location is
// given. At 14:30 the Annexe row is passed over and the 14:00 to 15:00 row at Main answers; at
// 13:30 only the Annexe row covers, so Main is not found.
TEST_F(SlotTest, SlotExistsWithAndWithoutALocation) {
    struct Case {
        const char* name;
        const char* user;
        const char* time;
        int locuser;
        const char* location;
        bool exists;
    };
    const Case cases[] = {
        {"any location", "SMITH", "14:30", 1, "", true},
        {"a covering period of another location is passed over", "SMITH", "14:30", 1, "Main", true},
        {"no covering period has the location", "SMITH", "13:30", 1, "Main", false},
        {"a location is not the start of another", "SMITH", "13:30", 1, "Annex", false},
        {"by room", "Room 1", "10:30", 2, "", true},
        {"a room name by user", "Room 1", "10:30", 1, "", false},
        {"nothing covers the time", "SMITH", "12:30", 1, "", false},
    };
    host.roomuser = 1;  // slotexists takes the layout as its argument, not from the form
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(slotexists(cx, c.user, kFriday, c.time, c.locuser, c.location), c.exists);
    }
}

// With the form's layout at 2, getslotminute would look for a room called SMITH. inscheduledtime
// must ignore the layout: it finds the user and does not find Room 1.
TEST_F(SlotTest, ScheduledTimeIsAlwaysByUser) {
    host.roomuser = 2;
    EXPECT_TRUE(inscheduledtime(cx, "SMITH", kFriday, "09:00"));
    EXPECT_FALSE(inscheduledtime(cx, "Room 1", kFriday, "10:30"));
    EXPECT_FALSE(inscheduledtime(cx, "SMITH", kFriday, "12:00"));
}

// The lookups work in an area of their own, cdiarwk, and leave it open. Callers can rely on their
// own selected area afterwards, and can read further columns of the period found from cdiarwk
// until the next lookup moves it.
TEST_F(SlotTest, TheCallersWorkAreaIsSelectedAgainAndTheWeekStandsOnThePeriod) {
    opendbf(cx, "client");
    int client = cx.db.selected();
    SlotFlags flags;
    EXPECT_EQ(getslotminute(cx, "SMITH", kFriday, "13:30", 0, flags), 10);
    EXPECT_EQ(cx.db.selected(), client);
    runtime::WorkArea* week = cx.db.area("cdiarwk");
    ASSERT_NE(week, nullptr);
    EXPECT_EQ(week->order(), "day");
    EXPECT_EQ(week->get("slotdesc").text(), "Afternoon");
    // The lookup by room reuses the same area and switches it from order day to order room. Code
    // that works in cdiarwk must set the order it needs instead of assuming the last one.
    EXPECT_TRUE(slotexists(cx, "Room 1", kFriday, "10:30", 2));
    EXPECT_EQ(cx.db.selected(), client);
    EXPECT_EQ(week->order(), "room");
}

// The opening time belongs to the clinic's hours and the closing time does not, the same rule as
// for periods.
TEST_F(DiaryTest, ClinicHours) {
    cx.g.gdaystart = "08:00";
    cx.g.gdayend = "18:00";
    struct Case {
        const char* time;
        bool in;
    };
    for (const Case& c : {Case{"07:59", false}, Case{"08:00", true}, Case{"17:59", true}, Case{"18:00", false}}) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(inclinichours(cx, c.time), c.in);
    }
}

// ---------------------------------------------------------------- booking conflict

TEST_F(DiaryTest, BookingConflictCountsOtherUsersAgainstTheRooms) {
    rooms(2);
    entry("A1", "ANN", kFriday, "09:00", 31);  // 09:00-09:30: one minute into a 09:30 booking
    entry("B1", "BOB", kFriday, "09:59", 10);  // its last minute 10:08, first 09:59: inside
    entry("C1", "CAT", kFriday, "10:00", 30);  // starts at the booking's end
    ui.answers.push_back(ui::kNo);
    // ANN runs until 09:31 and BOB starts at 09:59, so both meet 09:30 to 10:00, while CAT at
    // 10:00 does not. With DAN that makes three users for two rooms, and the question is asked.
    // The queued No makes the check return false.
    EXPECT_FALSE(checkfullconflict(cx, "", booking("DAN", "09:30", 30)));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "There are now more diary users with conflicting appointments between 09:30 and 10:00 than the "
              "number of treatment rooms. Is this OK?");
    EXPECT_EQ(ui.boxes[0].flags, 292);

    // The check returns what the user decides: the same conflict passes once Yes is given.
    ui.answers.push_back(ui::kYes);
    EXPECT_TRUE(checkfullconflict(cx, "", booking("DAN", "09:30", 30)));

    // With only one other user busy, two rooms are enough: no question.
    ui.boxes.clear();
    // ANN is finished at 09:31 and CAT starts when this booking ends, so BOB and DAN fill exactly
    // two rooms. The question needs more users than rooms, not as many.
    EXPECT_TRUE(checkfullconflict(cx, "", booking("DAN", "09:50", 10)));  // B1 only
    EXPECT_TRUE(ui.boxes.empty());
    // The booking check leaves appointm selected and in its own order. A caller working in another
    // area or order has to restore it.
    EXPECT_EQ(cx.db.selectedArea().alias(), "appointm");
    EXPECT_EQ(cx.db.selectedArea().order(), "chdatetiml");
}

// With a single room, one other user who counts is enough to bring up the question, so each case
// turns on whether its one entry meets the booking. An entry from 09:00 for 30 minutes ends at
// 09:30: it misses a booking at 09:30 and meets one at 09:29.
TEST_F(DiaryTest, BookingConflictCases) {
    rooms(1);
    struct Case {
        const char* name;
        const char* otherTime;
        int otherDuration;
        // The apttype of the other entry. Blank, W and E take up a room in these cases; A, U and N
        // do not, even at exactly the booking's time.
        const char* kind;
        const char* bookingTime;
        int bookingDuration;
        bool asks;
    };
    const Case cases[] = {
        {"an entry ending as the booking starts", "09:00", 30, "", "09:30", 30, false},
        {"an entry's last minute inside the booking", "09:00", 30, "", "09:29", 30, true},
        {"an entry starting as the booking ends", "10:00", 30, "", "09:30", 30, false},
        {"an entry inside the booking", "09:40", 5, "", "09:30", 30, true},
        {"a booking inside an entry", "09:00", 120, "", "09:30", 30, true},
        {"a walk-in counts", "09:30", 30, "W", "09:30", 30, true},
        {"a group header counts", "09:30", 30, "E", "09:30", 30, true},
        {"an attendee does not", "09:30", 30, "A", "09:30", 30, false},
        {"unavailable time does not", "09:30", 30, "U", "09:30", 30, false},
        {"kind N does not", "09:30", 30, "N", "09:30", 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries left from earlier cases would count as neighbours of this booking, so the table
        // is emptied first.
        cx.db.execute("DELETE FROM appointm");
        entry("A1", "ANN", kFriday, c.otherTime, c.otherDuration, c.kind);
        ui.boxes.clear();
        // Asked, the user answers No (the default button).
        EXPECT_EQ(checkfullconflict(cx, "", booking("DAN", c.bookingTime, c.bookingDuration)), !c.asks);
        EXPECT_EQ(ui.boxes.size(), c.asks ? 1u : 0u);
    }
}

TEST_F(DiaryTest, BookingConflictLooksAtNeighboursOnTheBookingsDateOnly) {
    rooms(1);
    // The same minutes a day earlier, and the booking's own user: neither counts.
    entry("A1", "ANN", kFriday.plusDays(-1), "09:30", 30);
    // DAN's own entry at the very same time raises no question, because the check counts other
    // users and DAN is already in the count through the booking.
    entry("D1", "DAN", kFriday, "09:30", 30);
    EXPECT_TRUE(checkfullconflict(cx, "", booking("DAN", "09:30", 30)));
    EXPECT_TRUE(ui.boxes.empty());
    // Only the entry just before the start and the first at or after it are
    // looked at: a long entry with a shorter one after it is not seen.
    entry("B1", "BOB", kFriday, "09:00", 120);
    // B2 starts nearer to 10:00 than B1 but is over at 09:20. B1 runs until 11:00 and would meet
    // the booking, yet it lies behind B2 and is not reached, so no question is expected.
    entry("B2", "BOB", kFriday, "09:10", 10);
    EXPECT_TRUE(checkfullconflict(cx, "", booking("DAN", "10:00", 30)));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(DiaryTest, ChangingAnEntryNeverCountsItAgainstItself) {
    rooms(1);
    // ANN's entry at 10:00 is being moved to BOB at the same time.
    entry("A1", "ANN", kFriday, "10:00", 30);
    entry("X1", "CAT", kFriday, "12:00", 30);
    // Mode "M" has no argument for the entry being changed; the check takes it from the current
    // record. Without this step it would not know to leave A1 out.
    standOn("A1");
    // The check moves through appointm while looking for neighbours, so the record number is kept
    // to show that it returns to the starting entry.
    int64_t a1 = cx.db.selectedArea().recno();
    // Were A1 counted, ANN and BOB would be two users for one room and the question would come up.
    // Leaving it out leaves BOB alone.
    EXPECT_TRUE(checkfullconflict(cx, "M", booking("BOB", "10:00", 30)));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(cx.db.selectedArea().recno(), a1);  // back on the entry being changed
    // A new booking at the same moment does meet ANN's entry.
    EXPECT_FALSE(checkfullconflict(cx, "", booking("BOB", "10:00", 30)));
    EXPECT_EQ(ui.boxes.size(), 1u);
}

// Zero means that rooms are not checked, not that there are none to use. Taken as a limit, it
// would make both of these calls ask, since ANN overlaps DAN in each.
TEST_F(DiaryTest, NoRoomsSwitchesBothChecksOff) {
    rooms(0);
    entry("A1", "ANN", kFriday, "09:30", 30);
    period("ANN", "", kMonday, "FRIDAY", "09:00", "12:00");
    EXPECT_TRUE(checkfullconflict(cx, "", booking("DAN", "09:30", 30)));
    EXPECT_TRUE(checkdiaryconflict(cx, "", {"DAN", "09:00", "12:00", "friday", kMonday}));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(DiaryTest, TheRoomCountComesFromTheFirstSettingsRow) {
    rooms(0);
    rooms(5);  // a stray second row is not read
    entry("A1", "ANN", kFriday, "09:30", 30);
    EXPECT_TRUE(checkfullconflict(cx, "", booking("DAN", "09:30", 30)));
    // The check opened the settings table itself and so closes it again. The steps below cover the
    // other case, a table that was open beforehand.
    EXPECT_FALSE(cx.db.used("apptcfg"));
    // A settings table the caller has open stays open on its record.
    opendbf(cx, "apptcfg");
    runtime::WorkArea& cfg = cx.db.selectedArea();
    // The pointer is put on the second row on purpose: the check reads the first row, so finding
    // the pointer still here shows that it was put back.
    cfg.goBottom();
    int64_t second = cfg.recno();
    EXPECT_TRUE(checkdiaryconflict(cx, "", {"DAN", "09:00", "12:00", "FRIDAY", kMonday}));
    ASSERT_TRUE(cx.db.used("apptcfg"));
    EXPECT_EQ(cx.db.area("apptcfg")->recno(), second);
    EXPECT_TRUE(ui.boxes.empty());
}

// Called without a booking, the check builds one from these five m. variables, which must all be
// set beforehand. ANN's entry lasts until 10:00 and so meets the 09:45 start.
TEST_F(DiaryTest, BookingFromMemoryVariables) {
    rooms(1);
    entry("A1", "ANN", kFriday, "09:30", 30);
    cx.db.vars.set("m.diaryuser", Value("DAN"));
    cx.db.vars.set("m.date", Value(kFriday));
    cx.db.vars.set("m.time", Value("09:45"));
    cx.db.vars.set("m.datetimlog", Value(static_cast<double>(DT2MINS(kFriday, "09:45"))));
    cx.db.vars.set("m.duration", Value(60));
    EXPECT_FALSE(checkfullconflict(cx, ""));
    ASSERT_EQ(ui.boxes.size(), 1u);
    // The end in the message is worked out from start and duration: 09:45 plus 60 minutes gives
    // 10:45.
    EXPECT_NE(ui.boxes[0].text.find("between 09:45 and 10:45 than"), std::string::npos);
}

// ---------------------------------------------------------------- working-period conflict

TEST_F(DiaryTest, PeriodConflictCases) {
    rooms(1);
    struct Case {
        const char* name;
        const char* start;
        const char* end;
        Date week;
        const char* day;
        bool asks;
    };
    const Case cases[] = {
        {"periods that only touch", "12:00", "15:00", kMonday, "FRIDAY", false},
        {"ending as the other starts", "07:00", "09:00", kMonday, "FRIDAY", false},
        {"overlapping the other's end", "11:00", "13:00", kMonday, "FRIDAY", true},
        {"overlapping the other's start", "08:00", "09:30", kMonday, "FRIDAY", true},
        {"inside the other", "10:00", "11:00", kMonday, "FRIDAY", true},
        {"around the other", "08:00", "13:00", kMonday, "friday", true},
        {"another weekday", "10:00", "11:00", kMonday, "THURSDAY", false},
        {"another week", "10:00", "11:00", kMonday.plusDays(7), "FRIDAY", false},
        {"the default week", "10:00", "11:00", Date{}, "FRIDAY", false},
    };
    period("ANN", "", kMonday, "FRIDAY", "09:00", "12:00");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        EXPECT_EQ(checkdiaryconflict(cx, "", {"DAN", c.start, c.end, c.day, c.week}), !c.asks);
        // This has to be a fatal assertion, because the text of the first box is read next and
        // that would be out of range if none had been shown.
        ASSERT_EQ(ui.boxes.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(ui.boxes[0].text, std::string("This slot will mean that the number of diary users with a "
                                                    "conflicting slot between ") +
                                            c.start + " and " + c.end +
                                            " is more than the number of treatment rooms available. Is this OK?");
        }
    }
    // Here the working area itself stays selected, whereas the slot lookups go back to the
    // caller's area.
    EXPECT_EQ(cx.db.selectedArea().alias(), "cdiarwk");
    EXPECT_EQ(cx.db.selectedArea().order(), "day");
}

TEST_F(DiaryTest, PeriodConflictCountsEachUserOnceAgainstTheRooms) {
    rooms(2);
    period("ANN", "", kMonday, "FRIDAY", "09:00", "10:00");
    period("ANN", "", kMonday, "FRIDAY", "10:00", "11:00");
    period("BOB", "", kMonday, "FRIDAY", "09:30", "12:00");
    // This row overlaps both of DAN's checks below but must not add a user. In the last one BOB
    // and DAN make two for two rooms; counting DAN's stored period as well would make three and
    // bring up the question.
    period("DAN", "", kMonday, "FRIDAY", "09:30", "12:00");  // the user's own period
    EXPECT_FALSE(checkdiaryconflict(cx, "", {"CAT", "09:00", "10:00", "FRIDAY", kMonday}));  // ANN, BOB, DAN
    ASSERT_EQ(ui.boxes.size(), 1u);
    ui.boxes.clear();
    EXPECT_FALSE(checkdiaryconflict(cx, "", {"DAN", "10:30", "11:00", "FRIDAY", kMonday}));  // ANN, BOB
    EXPECT_EQ(ui.boxes.size(), 1u);
    ui.boxes.clear();
    EXPECT_TRUE(checkdiaryconflict(cx, "", {"DAN", "11:00", "11:30", "FRIDAY", kMonday}));  // BOB only
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(DiaryTest, ChangingAPeriodNeverCountsItAgainstItself) {
    rooms(1);
    period("ANN", "", kMonday, "FRIDAY", "09:00", "12:00");  // being given to BOB
    // The period check with "M" likewise takes the current record as the one being changed, here
    // in cdiarwk, so the cursor must be open and standing on ANN's period before the call.
    opencursor(cx, "cdiarwk");
    runtime::WorkArea& week = cx.db.selectedArea();
    week.goTop();
    int64_t self = week.recno();
    // The row still belongs to ANN. If it were counted, ANN and BOB would be two users for one
    // room; the call without "M" below does count it and asks.
    EXPECT_TRUE(checkdiaryconflict(cx, "M", {"BOB", "09:00", "12:00", "FRIDAY", kMonday}));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(cx.db.selectedArea().recno(), self);
    EXPECT_FALSE(checkdiaryconflict(cx, "", {"BOB", "09:00", "12:00", "FRIDAY", kMonday}));
    EXPECT_EQ(ui.boxes.size(), 1u);
}

// ---------------------------------------------------------------- hours totals

TEST_F(DiaryTest, OpeningHoursOfTheClinicsWeek) {
    auto open = [&](const char* day, const char* start, const char* end) {
        insertRow(cx.db, "workweek", {{"day", Value(day)}, {"starttime", Value(start)}, {"endtime", Value(end)}});
    };
    open("MONDAY", "09:00", "12:30");
    open("MONDAY", "13:30", "17:00");
    open("FRIDAY", "09:00", "13:00");
    // Monday gives 3.5 + 3.5 hours and Friday 4, so the week gives 11. Both end dates are
    // included: two weeks give 22, and Friday to Friday gives 4. A range that runs backwards or
    // has an empty date gives 0.
    EXPECT_DOUBLE_EQ(defaweekhours(cx, kMonday, kMonday.plusDays(6)), 11.0);
    EXPECT_DOUBLE_EQ(defaweekhours(cx, kMonday, kMonday.plusDays(13)), 22.0);
    EXPECT_DOUBLE_EQ(defaweekhours(cx, kFriday, kFriday), 4.0);
    EXPECT_DOUBLE_EQ(defaweekhours(cx, kFriday, kMonday), 0.0);
    EXPECT_DOUBLE_EQ(defaweekhours(cx, Date{}, kFriday), 0.0);
    EXPECT_FALSE(cx.db.used("workweek"));
}

// The choice between the week's own rows and the default rows is made for each weekday, not for
// the whole week. In week W Monday takes its own 3 hours and not the default 8, while Tuesday has
// no row of its own and takes the default 2.
TEST_F(DiaryTest, UserHoursTakeTheWeeksRowsElseTheDefaultWeek) {
    period("ANN", "", kMonday, "MONDAY", "09:00", "12:00");      // week W: 3 h on Monday
    period("ANN", "", kMonday, "FRIDAY", "09:00", "10:30");      // 1.5 h on Friday
    period("ANN", "", Date{}, "MONDAY", "09:00", "17:00");       // default: 8 h
    period("ANN", "", Date{}, "TUESDAY", "09:00", "11:00");      // default: 2 h
    period("ANNA", "", kMonday, "MONDAY", "09:00", "10:00");     // another user
    const Date nextMonday = kMonday.plusDays(7);
    struct Case {
        const char* name;
        Date from, to;
        const char* user;
        double hours;
    };
    const Case cases[] = {
        {"week W: its own rows; Tuesday from the default week", kMonday, kMonday.plusDays(6), "ANN", 3 + 2 + 1.5},
        {"another week: the default rows", nextMonday, nextMonday.plusDays(6), "ANN", 8 + 2},
        {"both weeks", kMonday, nextMonday.plusDays(6), "ANN", 6.5 + 10},
        {"without a user: every row of the weekday, whatever its user and week", kMonday, kMonday, "",
         3 + 8 + 1},
        {"an empty date", Date{}, kMonday, "ANN", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(userhours(cx, c.from, c.to, c.user), c.hours);
        // Checked after each case, so it also holds for the early exit on an empty date: the
        // cursor is not left open.
        EXPECT_FALSE(cx.db.used("cdiarwk"));
    }
}

TEST_F(DiaryTest, BookedAndUnavailableHours) {
    entry("A1", "ANN", kMonday, "09:00", 30);
    entry("A2", "ANN", kFriday, "10:00", 45, "W");
    entry("A3", "ANN", kFriday, "12:00", 60, "U", "", "Lunch");
    entry("A4", "ANN", kMonday, "12:00", 30, "U", "", "Lunch");
    entry("A5", "ANN", kMonday, "16:00", 90, "U", "", "Lunch break");
    entry("A6", "ANN", kMonday.plusDays(7), "09:00", 600);  // after the range
    entry("S1", "ANNA", kMonday, "09:00", 600);             // another user
    const Date sunday = kMonday.plusDays(6);
    // A1 and A2 give 30 + 45 = 75 minutes. The U entries are left for undiaryhours, and the two
    // 600-minute rows would show at once if the date range or the user's name were matched too
    // loosely.
    EXPECT_DOUBLE_EQ(diaryhours(cx, kMonday, sunday, "ANN"), 75.0 / 60.0);
    EXPECT_FALSE(cx.db.used("appointm"));
    // An empty user gives 0 here, whereas userhours takes it to mean the rows of all users.
    EXPECT_DOUBLE_EQ(diaryhours(cx, kMonday, sunday, ""), 0.0);
    EXPECT_DOUBLE_EQ(diaryhours(cx, Date{}, sunday, "ANN"), 0.0);

    // The caller passes each array with one {None} row. The first reason found takes its place,
    // which is why two reasons leave two rows and not three.
    HoursArray aunavail = {{Value("{None}"), Value(0)}};
    HoursArray aunavailt = {{Value("{None}"), Value(0)}};
    // The entries give 60 + 30 + 90 = 180 minutes. Lunch collects A3 and A4 into 1.5 hours; Lunch
    // break is a reason of its own although its name begins the same way.
    EXPECT_DOUBLE_EQ(undiaryhours(cx, kMonday, sunday, "ANN", aunavail, aunavailt), 3.0);
    ASSERT_EQ(aunavail.size(), 2u);
    EXPECT_EQ(aunavail[0][0].text(), "ANN - Lunch");
    EXPECT_DOUBLE_EQ(aunavail[0][1].number(), 1.5);
    EXPECT_EQ(aunavail[1][0].text(), "ANN - Lunch break");
    EXPECT_DOUBLE_EQ(aunavail[1][1].number(), 1.5);
    ASSERT_EQ(aunavailt.size(), 2u);
    EXPECT_EQ(aunavailt[0][0].text(), "Lunch");
    EXPECT_DOUBLE_EQ(aunavailt[0][1].number(), 1.5);
    EXPECT_EQ(aunavailt[1][0].text(), "Lunch break");

    // A second user adds to the same arrays.
    entry("B1", "BOB", kFriday, "12:00", 30, "U", "", "Lunch");
    // The result covers BOB alone, while the arrays keep building up. The first array is kept by
    // user and reason and gains a row; the second is kept by reason alone, so Lunch goes from 1.5
    // to 2.0.
    EXPECT_DOUBLE_EQ(undiaryhours(cx, kMonday, sunday, "BOB", aunavail, aunavailt), 0.5);
    ASSERT_EQ(aunavail.size(), 3u);
    EXPECT_EQ(aunavail[2][0].text(), "BOB - Lunch");
    EXPECT_DOUBLE_EQ(aunavailt[0][1].number(), 2.0);
}

// A table that was open already is not closed, and the caller's area is selected again, but its
// order is changed from aptindex to appdate. A caller that needs the old order must set it again.
TEST_F(DiaryTest, AnOpenAppointmTableIsLeftOpenInDateOrder) {
    entry("A1", "ANN", kMonday, "09:00", 30);
    opendbf(cx, "appointm", "aptindex");
    opendbf(cx, "client");
    int client = cx.db.selected();
    EXPECT_DOUBLE_EQ(diaryhours(cx, kMonday, kMonday, "ANN"), 0.5);
    EXPECT_EQ(cx.db.selected(), client);
    ASSERT_TRUE(cx.db.used("appointm"));
    EXPECT_EQ(cx.db.area("appointm")->order(), "appdate");
}

// ---------------------------------------------------------------- previous appointment

TEST_F(DiaryTest, PreviousAppointmentCases) {
    // Q1 below has this number without its last character. Matched on the start of the number,
    // DAN's 09:30 entry would be taken as the latest before 10:00 in place of ANN's.
    const char* c1 = "00001ABC123";
    entry("P1", "BOB", kFriday.plusDays(-3), "15:00", 30, "", c1);
    entry("P2", "BOB", kFriday, "08:00", 30, "", c1);
    entry("P3", "ANN", kFriday, "09:00", 30, "", c1);
    entry("P4", "CAT", kFriday, "10:00", 30, "", c1);      // at the given time: not before it
    entry("Q1", "DAN", kFriday, "09:30", 30, "", "00001ABC12");  // another client, a shorter number
    struct Case {
        const char* name;
        const char* user;
        Date date;
        const char* time;
        const char* shown;  // "" for no box
    };
    // The latest entry strictly before the given moment decides, and a box appears only if it
    // belongs to another user. For ANN at 10:00 that is ANN's own 09:00 entry, so nothing is shown
    // although BOB saw the client at 08:00; at 09:00 sharp BOB's entry is the latest.
    const Case cases[] = {
        {"last seen that day by the same user, earlier by another", "ANN", kFriday, "10:00", ""},
        {"last seen that day by another user", "CAT", kFriday, "10:00", "This client was last seen by ANN"},
        {"the entry a minute before counts", "CAT", kFriday, "09:01", "This client was last seen by ANN"},
        {"an entry at the same time does not", "ANN", kFriday, "09:00", "This client was last seen by BOB"},
        {"nothing that day: the latest earlier day", "ANN", kFriday.plusDays(-1), "18:00",
         "This client was last seen by BOB"},
        {"no earlier entry", "ANN", kFriday.plusDays(-3), "15:00", ""},
        {"an empty user", "", kFriday, "10:00", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        checkprevappointment(cx, c1, c.user, c.date, c.time);
        if (*c.shown) {
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].text, c.shown);
        } else {
            EXPECT_TRUE(ui.boxes.empty());
        }
    }
    ui.boxes.clear();
    checkprevappointment(cx, "", "ANN", kFriday, "10:00");
    // The client's one entry is at 09:30, after this time. BOB's entry three days earlier has the
    // longer number and must not be taken for this client's.
    checkprevappointment(cx, "00001ABC12", "ANN", kFriday, "08:00");  // no entry of that client before
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(cx.db.used("appointm"));
}

// ---------------------------------------------------------------- time bands

TEST_F(DiaryTest, TimeBandWithABand) {
    struct Case {
        const char* time;
        double band;
        const char* start;
    };
    // The time is rounded down to a multiple of the band, counted from midnight: 10:44 is minute
    // 644, which holds 42 whole bands of 15, giving 630 or 10:30. A band of zero or less gives
    // 00:00.
    const Case cases[] = {
        {"10:45", 60, "10:00"}, {"10:45", 15, "10:45"}, {"10:44", 15, "10:30"}, {"23:59", 1440, "00:00"},
        {"00:00", 60, "00:00"}, {"10:45", 0, "00:00"},  {"10:45", -15, "00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.time) + " / " + std::to_string(c.band));
        EXPECT_EQ(timeband(cx, c.time, c.band), c.start);
    }
    // A band passed as an argument serves that call alone. Storing it would stop a later call
    // without a band from asking the user.
    EXPECT_FALSE(cx.g.gband.has_value());
}

TEST_F(DiaryTest, TimeBandAsksOnceForTheRunsBand) {
    test::RecordingHost host;
    cx.host = &host;
    // One answer is queued for two calls. The first stores 15 in gband and the second uses it:
    // 10:50 is minute 650 and goes down to 645, 11:07 is 667 and goes down to 660.
    host.answers["getvalue"].push_back(Value("15"));
    EXPECT_EQ(timeband(cx, "10:50"), "10:45");
    EXPECT_EQ(timeband(cx, "11:07"), "11:00");
    ASSERT_EQ(host.count("getvalue"), 1);
    const FormArgs args = host.callsOf("getvalue")[0].args;
    EXPECT_EQ(args.at(0).text(), "Time Band Breakdown");
    EXPECT_EQ(args.at(1).text(), "Please enter the number of minutes breakdown required");
    EXPECT_EQ(args.at(2).text(), "60");
    EXPECT_EQ(cx.g.gband, 15);
}

TEST_F(DiaryTest, TimeBandOfZeroIsTheWholeDay) {
    test::RecordingHost host;
    cx.host = &host;
    host.answers["getvalue"].push_back(Value("0"));
    EXPECT_EQ(timeband(cx, "10:50"), "00:00");
    // Zero is stored as 1440, the minutes of a day, so every time rounds down to 00:00 and the
    // next call finds a band already set and does not ask again.
    EXPECT_EQ(cx.g.gband, 1440);
    EXPECT_EQ(timeband(cx, "23:50"), "00:00");
    EXPECT_EQ(host.count("getvalue"), 1);
}

TEST_F(DiaryTest, TimeBandKeepsTheDefaultWhenTheFormIsClosed) {
    test::RecordingHost host;  // no answer queued: the form leaves the answer as it was
    cx.host = &host;
    EXPECT_EQ(timeband(cx, "10:50"), "10:00");
    // The 60 offered in the form is kept as the band for the run, so closing the form counts as
    // accepting it: minute 650 goes down to 600, or 10:00.
    EXPECT_EQ(cx.g.gband, 60);
}

}  // namespace
}  // namespace zor
