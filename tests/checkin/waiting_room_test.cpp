// The summary panel's on-duty and waiting lists and the who-to-see display,
// read from a real data set and on-duty file.
#include <gtest/gtest.h>

#include <cmath>

#include "checkin/checkin_test_data.h"
#include "checkin/waiting_room.h"

namespace zor::checkin::testing {
namespace {

class WaitingRoomTest : public CheckinDataTest {
protected:
    std::string onDuty() { return onDutyFilePath(ds->root); }

    void addAppointment(const std::string& name, Date date, const std::string& time, bool arrived,
                        bool beingseen = false, bool complete = false, bool dna = false) {
        cx.db.execute(
            "INSERT INTO main.appointm (aptindex, clientname, date, time, arrived, beingseen, complete, dna) "
            "VALUES (:k, :n, :d, :t, :a, :b, :c, :x)",
            {{"k", Value("K" + std::to_string(++keys))},
             {"n", Value(name)},
             {"d", Value(date)},
             {"t", Value(time)},
             {"a", Value(arrived)},
             {"b", Value(beingseen)},
             {"c", Value(complete)},
             {"x", Value(dna)}});
    }
    int keys = 0;
    Date today = Date::fromYmd(2024, 3, 15);
};

TEST_F(WaitingRoomTest, OnDutyListsByDiscipline) {
    addUser("ZOE", "YES", "Physiotherapy");
    addUser("ALAN", "YES", "physiotherapist");
    addUser("BOB OSTEO", "YES", "Osteopath");
    addUser("CHRIS", "YES", "CHIROPRACTOR");
    addUser("SALLY", "YES", "Sports Therapist");
    addUser("MIXED", "Yes", "Physio");        // not "YES" in capitals
    addUser("NURSE", "YES", "Nursing");       // no listed discipline
    addUser("OFFDUTY", "YES", "Physio");
    addUser("ABSENT", "YES", "Physio");       // no key in the file
    writeOnDuty({{"zoe", "1"}, {"  Alan ", "1 yes"}, {"BOB OSTEO", "1"}, {"CHRIS", "1"}, {"SALLY", "1"},
                 {"MIXED", "1"}, {"NURSE", "1"}, {"OFFDUTY", "0"}});

    SummaryData s = dosummary(cx, onDuty());
    EXPECT_EQ(s.onduty[0], "ALAN, ZOE");  // user-name order, ", " between
    EXPECT_EQ(s.onduty[1], "BOB OSTEO");
    EXPECT_EQ(s.onduty[2], "CHRIS");
    EXPECT_EQ(s.onduty[3], "SALLY");
    EXPECT_FALSE(cx.db.used("uprofile"));
    EXPECT_FALSE(cx.db.used("appointm"));
}

TEST_F(WaitingRoomTest, NobodyOnDutyWithoutTheFile) {
    addUser("ZOE", "YES", "Physio");
    SummaryData s = dosummary(cx, onDuty());
    for (const auto& box : s.onduty) EXPECT_EQ(box, "");
    WhoToSee v = heretosee(cx, "Assessment", 880, onDuty());
    EXPECT_TRUE(v.buttons.empty());
    ASSERT_EQ(v.lines.size(), 2u);
    EXPECT_EQ(v.lines[0].text, "Sorry, there are no therapists available for assessment.");
    EXPECT_EQ(v.lines[1].text, "Please check with one of the team on duty");
    EXPECT_EQ(v.lines[1].top, 200);
}

TEST_F(WaitingRoomTest, WaitingListIsTodaysArrivedNotSeenInTimeOrder) {
    addAppointment("Late Arrival ", today, "11:00:00", true);
    addAppointment("Early Arrival", today, "09:05", true);
    addAppointment("Not Arrived", today, "09:00", false);
    addAppointment("Being Seen", today, "09:10", true, true);
    addAppointment("Complete", today, "09:11", true, false, true);
    addAppointment("Did Not Attend", today, "09:12", true, false, false, true);
    addAppointment("Yesterday", today.plusDays(-1), "09:00", true);
    cx.db.use("appointm");  // open before: closed after all the same
    SummaryData s = dosummary(cx, onDuty());
    EXPECT_EQ(s.waiting, (std::vector<std::string>{"Early Arrival", "Late Arrival"}));
    EXPECT_EQ(s.waitingListText(), "Early Arrival\rLate Arrival\r");
    EXPECT_FALSE(cx.db.used("appointm"));
}

TEST_F(WaitingRoomTest, NoWaitingPatients) {
    EXPECT_TRUE(dosummary(cx, onDuty()).waiting.empty());
    EXPECT_EQ(dosummary(cx, onDuty()).waitingListText(), "");
}

TEST_F(WaitingRoomTest, WhoToSeeOffersPhysioOsteoChiroInUserNameOrder) {
    addUser("CHRIS", "YES", "Chiropractic");
    addUser("BOB SMITH", "YES", "OSTEOPATHY");
    addUser("ALAN", "YES", "Physio");
    addUser("AARON", "YES", "Sports");   // only on the summary panel
    addUser("DAVE", "YES", "Podiatry");  // listed nowhere
    writeOnDuty({{"CHRIS", "1"}, {"BOB SMITH", "1"}, {"ALAN", "1"}, {"AARON", "1"}, {"DAVE", "1"}});

    WhoToSee v = heretosee(cx, "Assessment", 880, onDuty());
    EXPECT_EQ(v.panelLeft, 40);
    EXPECT_EQ(v.panelWidth, 800);
    ASSERT_EQ(v.buttons.size(), 3u);
    EXPECT_EQ(v.buttons[0].name, "physio1");
    EXPECT_EQ(v.buttons[0].caption, "ALAN\r(Physiotherapist)");
    EXPECT_EQ(v.buttons[1].caption, "BOB\r(Osteopath)");
    EXPECT_EQ(v.buttons[2].caption, "CHRIS\r(Chiropractor)");
    ASSERT_EQ(v.ors.size(), 2u);
    EXPECT_EQ(v.ors[0].name, "physioor1");
    EXPECT_EQ(v.ors[1].name, "physioor2");
    // 800 wide: buttons (800 - 160) / 3 = 213 1/3; the third ends at the right edge.
    for (const auto& b : v.buttons) {
        EXPECT_NEAR(b.width, 640.0 / 3, 1e-9);
        EXPECT_EQ(b.top, 140);
    }
    EXPECT_DOUBLE_EQ(v.buttons[0].left, 0);
    EXPECT_NEAR(v.ors[0].left, 640.0 / 3 + 20, 1e-9);
    EXPECT_NEAR(v.buttons[1].left, 640.0 / 3 + 80, 1e-9);
    EXPECT_NEAR(v.buttons[2].left + v.buttons[2].width, 800, 1e-9);
    EXPECT_EQ(v.ors[0].top, 160);
    ASSERT_EQ(v.lines.size(), 2u);
    EXPECT_EQ(v.lines[0].text, "You should see");
    EXPECT_EQ(v.lines[0].top, 0);
    EXPECT_EQ(v.lines[1].text, "Please take a seat");
    EXPECT_EQ(v.lines[1].top, 280);

    // A repeated refresh shows the same display.
    WhoToSee again = heretosee(cx, "Assessment", 880, onDuty());
    EXPECT_EQ(again.buttons.size(), 3u);
    EXPECT_FALSE(cx.db.used("uprofile"));
}

TEST_F(WaitingRoomTest, WhoToSeeOnePractitionerAndOnlySportsTherapists) {
    addUser("SALLY", "YES", "Sports Therapy");
    writeOnDuty({{"SALLY", "1"}});
    EXPECT_TRUE(heretosee(cx, "Assessment", 880, onDuty()).buttons.empty());

    addUser("ZOE", "YES", "Physio");
    writeOnDuty({{"SALLY", "1"}, {"ZOE", "1"}});
    WhoToSee v = heretosee(cx, "Assessment", 880, onDuty());
    ASSERT_EQ(v.buttons.size(), 1u);
    EXPECT_DOUBLE_EQ(v.buttons[0].width, 800);
    EXPECT_TRUE(v.ors.empty());
}

TEST_F(WaitingRoomTest, RoutineDisplayReadsNothing) {
    for (const char* reason : {"Routine", ""}) {
        WhoToSee v = heretosee(cx, reason, 880, onDuty());
        ASSERT_EQ(v.lines.size(), 3u) << reason;
        EXPECT_EQ(v.lines[0].text, "Thank you");
        EXPECT_EQ(v.lines[1].text, "Please take a seat and see the");
        EXPECT_EQ(v.lines[1].top, 160);
        EXPECT_EQ(v.lines[2].name, "physioany2");
        EXPECT_EQ(v.lines[2].text, "next available therapist");
        EXPECT_EQ(v.lines[2].top, 250);
        EXPECT_TRUE(v.buttons.empty());
    }
}

TEST(WhoToSeeLayout, ManyPractitionersWrapOntoRowsAtTheMinimumWidth) {
    const struct {
        int n, panel, rows;
    } cases[] = {
        {5, 1200, 1},   // (1200 - 320) / 5 = 176: one row as laid out
        {6, 1200, 2},   // (1200 - 400) / 6 = 133: rows of 5
        {9, 1200, 2},
        {12, 1200, 3},
        {3, 200, 3},    // a panel narrower than one button and its "or": one a row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " on " + std::to_string(c.panel));
        std::vector<OnDutyPractitioner> p(static_cast<std::size_t>(c.n), {"X", Discipline::Physio});
        WhoToSee v = whoToSeeAssessment(p, c.panel);
        ASSERT_EQ(v.buttons.size(), static_cast<std::size_t>(c.n));
        ASSERT_EQ(v.ors.size(), static_cast<std::size_t>(c.n - 1));
        int rows = (v.buttons.back().top - 140) / 100 + 1;
        EXPECT_EQ(rows, c.rows);
        for (std::size_t i = 0; i < v.buttons.size(); ++i) {
            const auto& b = v.buttons[i];
            EXPECT_LE(b.left + b.width, c.panel + 1e-9);
            if (c.panel >= 230) {
                EXPECT_GE(b.width, kWhoToSeeMinButtonWidth);
            }
            if (i + 1 < v.buttons.size()) {
                EXPECT_EQ(v.ors[i].top, b.top + 20);  // each "or" beside the button it follows
                EXPECT_LE(v.ors[i].left + kWhoToSeeOrWidth, c.panel + 1e-9);
            }
        }
        EXPECT_EQ(v.lines.back().top, 280 + (rows - 1) * 100);
    }
}

}  // namespace
}  // namespace zor::checkin::testing
