// Header completion and reminder moves: when an appointment's header closes
// (every wanted channel's first activity completed), what it clears, and
// how a reminder follows its appointment to another day.
#include "correspondence/activity_headers.h"

#include "activity_fixture.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;

// Drives CheckActivityCategoryCompleted and movereminder through tables of cases, all against one
// client and one appointment made by the fixture. Each case empties the activity table, inserts
// its own rows, makes one call and reads the rows back by key. The client and the appointment
// outlive a case, so the closing test also puts their flags back before each call. This date must
// equal the day of the fixture's clock, because closed headers are expected to carry it.
const Date kToday = Date::fromYmd(2024, 3, 15);

class HeadersTest : public test::ActivityTest {
protected:
    HeadersTest() {
        client(kClient, "Mr John Smith");
        appointment(kAppt, Date::fromYmd(2024, 3, 18), "10:00", {{"tobeconf", Value(true)}});
    }
    // Writes all four letters, true or false, so flags left by an earlier case are cleared too:
    // wants(2, "es") sets e and s and clears l and t. The update has no WHERE clause, which is
    // fine while the fixture holds a single client.
    void wants(int category, const std::string& letters) {
        for (char c : std::string("lest"))
            cx.db.execute("UPDATE client SET xcontact" + std::to_string(category) + c + " = :v",
                          {{"v", Value(letters.find(c) != std::string::npos)}});
    }
    // Dereferences the result unchecked, so the appointment made in the constructor must still
    // exist.
    bool tobeconf() {
        return cx.db.scalar("SELECT tobeconf FROM appointm WHERE aptindex = :k", {{"k", Value(kAppt)}})->logical();
    }
};

TEST_F(HeadersTest, ClosingHeaders) {
    struct Act {
        const char* key;
        const char* type;
        int category;
        bool done;
        // Defaults to the appointment under test, so most cases can leave it out.
        const char* aptindex = kAppt;
        const char* outcome = "";
    };
    struct Case {
        const char* name;
        const char* letters;  // the channels the client wants in the category
        int category;
        std::vector<Act> acts;
        // Kept apart from the key stored in the activities, so a case can ask with an empty or
        // shortened key while its rows belong to the real appointment.
        const char* argAppt;
        const char* argClient;
        bool result;
        // Lists each activity with a completion date, channel ones included, in the order of acts.
        // Where result is true the header has to come first, as the checks below take the front
        // entry for it.
        std::vector<std::string> closed;  // headers completed afterwards
        // Turns false just where a category 1 header closes; closing one in category 2 or 3 leaves
        // it set.
        bool tobeconf;                    // the appointment's flag afterwards
    };
    const Case cases[] = {
        {"e-mail and SMS wanted, only the e-mail sent: stays open", "es", 2,
         {{"H", "APPT. DUE", 2, false}, {"E", "E-MAIL", 2, true}, {"S", "SMS", 2, false}}, kAppt, kClient, false,
         {"E"}, true},
        {"e-mail and SMS wanted, both sent: closed", "es", 2,
         {{"H", "APPT. DUE", 2, false}, {"E", "E-MAIL", 2, true}, {"S", "SMS", 2, true}}, kAppt, kClient, true,
         {"H", "E", "S"}, true},
        {"no channel wanted: closed at the first check", "", 3, {{"H", "FOLLOW UP", 3, false}}, kAppt, kClient, true,
         {"H"}, true},
        {"the first of two e-mails open: stays open", "e", 1,
         {{"H", "APPT. CONF", 1, false}, {"E1", "E-MAIL", 1, false}, {"E2", "E-MAIL", 1, true}}, kAppt, kClient,
         false, {"E2"}, true},
        {"a confirmation closed clears tobeconf", "l", 1, {{"H", "APPT. CONF", 1, false}, {"L", "LETTER", 1, true}},
         kAppt, kClient, true, {"H", "L"}, false},
        {"two open headers: only the first closes", "", 1,
         {{"H1", "APPT. CONF", 1, false}, {"H2", "APPT. CONF", 1, false}}, kAppt, kClient, true, {"H1"}, false},
        {"a refused channel counts as done", "t", 2,
         {{"H", "APPT. DUE", 2, false}, {"T", "TELEPHONE", 2, true, kAppt, "Not Sent: DNA"}}, kAppt, kClient, true,
         {"H", "T"}, true},
        {"a wanted channel without an activity: stays open", "lt", 2,
         {{"H", "APPT. DUE", 2, false}, {"L", "LETTER", 2, true}}, kAppt, kClient, false, {"L"}, true},
        {"the client number from the header", "e", 2, {{"H", "APPT. DUE", 2, false}, {"E", "E-MAIL", 2, true}},
         kAppt, "", true, {"H", "E"}, true},
        {"a closed header is not closed again", "", 2, {{"H", "APPT. DUE", 2, true}}, kAppt, kClient, false, {"H"},
         true},
        {"a header of another category is not closed", "", 2, {{"H", "FOLLOW UP", 3, false}}, kAppt, kClient, false,
         {}, true},
        {"category 0 has no header", "", 0, {{"H", "APPT. DUE", 0, false}}, kAppt, kClient, false, {}, true},
        // An empty key matches no appointment: the header of another
        // appointment with nothing left to do stays open.
        {"an empty appointment key closes nothing", "", 2, {{"H", "APPT. DUE", 2, false}}, "", kClient, false, {},
         true},
        {"a key that is the start of the appointment's", "", 2, {{"H", "APPT. DUE", 2, false}}, "ABC123", kClient,
         false, {}, true},
        {"an unknown client", "", 2, {{"H", "APPT. DUE", 2, false}}, kAppt, "00009ABC123", false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cx.db.execute("DELETE FROM activity");
        // A closed confirmation in an earlier case clears this flag, so without the reset later
        // cases would start from false.
        cx.db.execute("UPDATE appointm SET tobeconf = 1");
        for (int k = 1; k <= 3; ++k) wants(k, "");
        // The flag columns are numbered from 1, so the case with category 0 borrows category 1 for
        // its letters.
        wants(c.category == 0 ? 1 : c.category, c.letters);
        // Finished activities are dated yesterday, so a header stamped today can be told from one
        // that was already complete. An empty date stands for open.
        for (const Act& a : c.acts)
            activityRow(a.key, {{"type", Value(a.type)},
                                {"category", Value(a.category)},
                                {"aptindex", Value(a.aptindex)},
                                {"clientno", Value(kClient)},
                                {"completed", Value(a.done ? kToday.plusDays(-1) : Date{})},
                                {"outcome", Value(a.outcome)}});
        EXPECT_EQ(CheckActivityCategoryCompleted(cx, c.argAppt, c.category, c.argClient), c.result);
        std::vector<std::string> closed;
        // Reads the table instead of trusting the return value, so a header closed by mistake is
        // caught even when the call answers false.
        for (const Act& a : c.acts)
            if (!act(a.key, "completed").date().empty()) closed.push_back(a.key);
        EXPECT_EQ(closed, c.closed);
        EXPECT_EQ(tobeconf(), c.tobeconf);
        // A closed header carries the outcome, today's date and the initials JD, which the fixture
        // gave the current user.
        if (c.result) {
            const std::string header = c.closed.front();
            EXPECT_EQ(act(header, "outcome").text(), "Completed");
            EXPECT_EQ(act(header, "completed").date(), kToday);
            EXPECT_EQ(act(header, "compinits").text(), "JD");
            EXPECT_EQ(act(header, "moduser").text(), "JD");
        }
    }
}

// The reminder shifts by the same number of days as the appointment: from the 10th to the 7th is
// -3, so a due date of 8 April becomes 5 April.
TEST_F(HeadersTest, MovingReminders) {
    const Date d10 = Date::fromYmd(2024, 4, 10), d7 = Date::fromYmd(2024, 4, 7), d13 = Date::fromYmd(2024, 4, 13);
    struct Act {
        const char* key;
        const char* type;
        Date due;
        bool done = false;
    };
    struct Case {
        const char* name;
        std::vector<Act> acts;
        const char* aptindex;
        Date from, to;
        // One date for each entry of acts, including those that must stay where they are.
        std::vector<Date> dues;  // of the activities afterwards, in order
        const char* box;         // "" for none
    };
    // The type must match exactly, so "APPT. DUES" does not count as a header. With two matching
    // headers neither is moved and no message appears.
    const Case cases[] = {
        {"moved back three days", {{"H", "APPT. DUE", d10.plusDays(-2)}}, kAppt, d10, d7, {d10.plusDays(-5)},
         "The reminder for this appointment has been moved back by 3 days."},
        {"moved to the same day", {{"H", "APPT. DUE", d10}}, kAppt, d10, d10, {d10},
         "The reminder for this appointment has been moved forward by 0 days."},
        // 06/04/2024 is a Saturday: the weekend settings do not move it on.
        {"forward onto a Saturday; channel activities keep their dates",
         {{"H", "APPT. DUE", d10.plusDays(-7)}, {"E", "E-MAIL", d10.plusDays(-7)}}, kAppt, d10, d13,
         {d10.plusDays(-4), d10.plusDays(-7)}, "The reminder for this appointment has been moved forward by 3 days."},
        {"a completed header moves too", {{"H", "APPT. DUE", d10, true}}, kAppt, d10, d7, {d7},
         "The reminder for this appointment has been moved back by 3 days."},
        {"two headers: nothing moves", {{"H1", "APPT. DUE", d10}, {"H2", "APPT. DUE", d10}}, kAppt, d10, d7,
         {d10, d10}, ""},
        {"no header: nothing", {{"H", "APPT. DUES", d10}}, kAppt, d10, d7, {d10}, ""},
        {"an empty key", {{"H", "APPT. DUE", d10}}, "", d10, d7, {d10}, ""},
        {"an empty old date", {{"H", "APPT. DUE", d10}}, kAppt, Date{}, d7, {d10}, ""},
        {"an empty new date", {{"H", "APPT. DUE", d10}}, kAppt, d10, Date{}, {d10}, ""},
    };
    // Both weekend settings are on to show that they have no effect here: the completed header
    // lands on 7 April 2024, a Sunday, and stays there.
    cx.g.gnotweekend = true;
    cx.g.gnotsunday = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cx.db.execute("DELETE FROM activity");
        // The boxes pile up over the calls, so they are emptied for the count of one below to hold
        // in each case.
        ui.boxes.clear();
        for (const Act& a : c.acts)
            activityRow(a.key, {{"type", Value(a.type)}, {"category", Value(2)}, {"aptindex", Value(kAppt)},
                                {"duedate", Value(a.due)}, {"duetime", Value("08:00")},
                                {"completed", Value(a.done ? kToday : Date{})}});
        movereminder(cx, c.aptindex, c.from, c.to);
        std::vector<Date> dues;
        for (const Act& a : c.acts) dues.push_back(act(a.key, "duedate").date());
        EXPECT_EQ(dues, c.dues);
        // Moving the day must leave the time of day alone.
        EXPECT_EQ(act(c.acts.front().key, "duetime").text(), "08:00");
        // The message goes with a move: cases that shift nothing must stay silent, while a move of
        // 0 days still reports itself.
        if (std::string(c.box).empty()) {
            EXPECT_TRUE(ui.boxes.empty());
        } else {
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].text, c.box);
        }
    }
}

}  // namespace
}  // namespace zor
