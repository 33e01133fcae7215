// The summary panel's on-duty and waiting lists and the who-to-see display,
// read from a real data set and on-duty file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "checkin/checkin_test_data.h"
#include "checkin/waiting_room.h"

namespace zor::checkin::testing {
namespace {

// Seeds users, an on-duty file and appointment rows, then compares what dosummary and heretosee
// return with exact names, captions and pixel positions. Each fixture test puts its rows and file
// in place before the call, because the result is built from them at that moment. The plain tests
// further down leave the database out: they hand made-up practitioners to whoToSeeAssessment,
// fitWhoToSeeToHeight and the width helpers, so the geometry is checked apart from the choice of
// people.
class WaitingRoomTest : public CheckinDataTest {
protected:
    std::string onDuty() { return onDutyFilePath(ds->root); }

    // With the trailing flags left at false, an arrived row dated today belongs on the waiting
    // list. The flags go by position, so setting dna means spelling out beingseen and complete
    // before it.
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
    // Raised before use, so the rows get K1, K2 and so on. GoogleTest builds a new fixture object
    // for each test, which starts the count again.
    int keys = 0;
    // Has to be the day the code under test takes as today, or the waiting list test would find
    // its arrivals missing.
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
    // The file's keys differ from the user names in case and outer blanks ("zoe", "  Alan ") and
    // must still match. "1 yes" counts as on duty as well, while "0" does not.
    writeOnDuty({{"zoe", "1"}, {"  Alan ", "1 yes"}, {"BOB OSTEO", "1"}, {"CHRIS", "1"}, {"SALLY", "1"},
                 {"MIXED", "1"}, {"NURSE", "1"}, {"OFFDUTY", "0"}});

    SummaryData s = dosummary(cx, onDuty());
    EXPECT_EQ(s.onduty[0], "ALAN, ZOE");  // user-name order, ", " between
    EXPECT_EQ(s.onduty[1], "BOB OSTEO");
    EXPECT_EQ(s.onduty[2], "CHRIS");
    EXPECT_EQ(s.onduty[3], "SALLY");
    // The summary must not leave its tables open behind it.
    EXPECT_FALSE(cx.db.used("uprofile"));
    EXPECT_FALSE(cx.db.used("appointm"));
}

TEST_F(WaitingRoomTest, NobodyOnDutyWithoutTheFile) {
    addUser("ZOE", "YES", "Physio");
    SummaryData s = dosummary(cx, onDuty());
    // No file was written in this test, so a user who would otherwise qualify still appears in
    // none of the boxes.
    for (const auto& box : s.onduty) EXPECT_EQ(box, "");
    WhoToSee v = heretosee(cx, "Assessment", 880, onDuty());
    EXPECT_TRUE(v.buttons.empty());
    ASSERT_EQ(v.lines.size(), 2u);
    EXPECT_EQ(v.lines[0].text, "Sorry, there are no therapists available for assessment.");
    EXPECT_EQ(v.lines[1].text, "Please check with one of the team on duty");
    EXPECT_EQ(v.lines[1].top, 200);
}

// Each row that must be left out fails on one condition alone, so a dropped condition shows up as
// one extra name. The later arrival is inserted first, with a trailing blank and a time with
// seconds, to prove both the sorting and the trimming.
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
    // A carriage return follows each name, the last one included.
    EXPECT_EQ(s.waitingListText(), "Early Arrival\rLate Arrival\r");
    EXPECT_FALSE(cx.db.used("appointm"));
}

TEST_F(WaitingRoomTest, NoWaitingPatients) {
    EXPECT_TRUE(dosummary(cx, onDuty()).waiting.empty());
    // An empty list gives empty text, without a lone carriage return.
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
    // The panel keeps 40 pixels free on either side: 880 - 2 * 40 = 800.
    EXPECT_EQ(v.panelLeft, 40);
    EXPECT_EQ(v.panelWidth, 800);
    ASSERT_EQ(v.buttons.size(), 3u);
    EXPECT_EQ(v.buttons[0].name, "physio1");
    EXPECT_EQ(v.buttons[0].caption, "ALAN\r(Physiotherapist)");
    // The caption takes the first word of the user name, so "BOB SMITH" shows as BOB.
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
    // The first button ends at 213 1/3, the "or" stands 20 further on at 233 1/3, and the second
    // button starts 80 after the first one's end, at 293 1/3.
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
    // Still three, not six: the second call builds its display anew instead of adding to the
    // first.
    EXPECT_EQ(again.buttons.size(), 3u);
    EXPECT_FALSE(cx.db.used("uprofile"));
}

TEST_F(WaitingRoomTest, WhoToSeeOnePractitionerAndOnlySportsTherapists) {
    addUser("SALLY", "YES", "Sports Therapy");
    writeOnDuty({{"SALLY", "1"}});
    // A sports therapist on duty gives no button here, although the summary panel lists that
    // discipline.
    EXPECT_TRUE(heretosee(cx, "Assessment", 880, onDuty()).buttons.empty());

    addUser("ZOE", "YES", "Physio");
    writeOnDuty({{"SALLY", "1"}, {"ZOE", "1"}});
    WhoToSee v = heretosee(cx, "Assessment", 880, onDuty());
    ASSERT_EQ(v.buttons.size(), 1u);
    // A lone button has no gaps to give up, so it takes the full 800.
    EXPECT_DOUBLE_EQ(v.buttons[0].width, 800);
    EXPECT_TRUE(v.ors.empty());
}

TEST_F(WaitingRoomTest, RoutineDisplayReadsNothing) {
    // No users and no on-duty file are set up, yet both reasons must give the three thank-you
    // lines and not the apology, so this display cannot depend on who is on duty.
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

// Rows of buttons: as few as hold the buttons at 150 pixels, shared out
// evenly; each row laid out on its own by the one-row formula, with an "or"
// only between two buttons of that row.
TEST(WhoToSeeLayout, ManyPractitionersWrapOntoRowsEachLaidOutAsOneRow) {
    // The panel here is the inner width passed straight to whoToSeeAssessment, without the side
    // margins heretosee takes off. At 1200 a row holds at most five, so eleven need three rows; 11
    // / 3 leaves two over, which go to the upper rows: 4, 4, 3.
    const struct {
        const char* name;
        int n, panel;
        std::vector<int> perRow;  // buttons in each row, top row first
    } cases[] = {
        {"five fit one row at 176", 5, 1200, {5}},
        {"six: two rows of three", 6, 1200, {3, 3}},
        {"seven: four and three", 7, 1200, {4, 3}},
        {"eight: four and four", 8, 1200, {4, 4}},
        {"eleven: three rows", 11, 1200, {4, 4, 3}},
        {"three fit 800 at 213", 3, 800, {3}},
        {"four on 800: two and two", 4, 800, {2, 2}},
        {"a panel too narrow for one button: one a row", 3, 120, {1, 1, 1}},
        {"one practitioner on a narrow panel", 1, 120, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OnDutyPractitioner> p;
        for (int i = 0; i < c.n; ++i) p.push_back({"P" + std::to_string(i + 1), Discipline::Physio});
        WhoToSee v = whoToSeeAssessment(p, c.panel);
        ASSERT_EQ(v.buttons.size(), static_cast<std::size_t>(c.n));
        const int rows = static_cast<int>(c.perRow.size());
        // A row of m buttons has m - 1 gaps, so the total is n minus the number of rows: eleven
        // buttons in three rows have 8.
        ASSERT_EQ(v.ors.size(), static_cast<std::size_t>(c.n - rows)) << "an \"or\" only inside a row";

        // k counts buttons and o counts "or" labels across all rows. They drift apart by one at
        // each row's end, so neither can stand in for the other.
        std::size_t k = 0, o = 0;
        for (int row = 0; row < rows; ++row) {
            const int m = c.perRow[static_cast<std::size_t>(row)];
            // Each gap takes 80 pixels. Four buttons on 1200 get (1200 - 240) / 4 = 240 each.
            const double w = (c.panel - 80.0 * (m - 1)) / m;
            for (int col = 0; col < m; ++col, ++k) {
                const WhoToSeeButton& b = v.buttons[k];
                SCOPED_TRACE(b.name);
                EXPECT_EQ(b.name, "physio" + std::to_string(k + 1));
                EXPECT_EQ(b.caption, "P" + std::to_string(k + 1) + "\r(Physiotherapist)") << "user-name order kept";
                EXPECT_EQ(b.top, 140 + row * 100);
                EXPECT_NEAR(b.width, std::max(1.0, w), 1e-9);
                // A panel under the minimum width cannot give even a single button that much, so
                // the 120-pixel cases skip this check.
                if (c.panel >= kWhoToSeeMinButtonWidth) {
                    EXPECT_GE(b.width, kWhoToSeeMinButtonWidth);
                }
                if (col == 0) {
                    EXPECT_DOUBLE_EQ(b.left, 0);
                }
                if (col == m - 1) {
                    EXPECT_NEAR(b.left + b.width, std::max<double>(c.panel, 1.0), 1e-9) << "the row ends at the right edge";
                    // The last button of a row has no "or" after it. The loop header still
                    // advances k, so the next row starts at the right button.
                    continue;
                }
                // The "or" between this button and the next one of its row.
                ASSERT_LT(o, v.ors.size());
                const WhoToSeeOr& r = v.ors[o++];
                // The label takes the number of the button on its left, so numbers are skipped at
                // row ends: with rows of four and three they run 1, 2, 3, 5, 6.
                EXPECT_EQ(r.name, "physioor" + std::to_string(k + 1));
                EXPECT_EQ(r.top, b.top + 20);
                EXPECT_NEAR(r.left, b.left + b.width + 20, 1e-9);
                EXPECT_NEAR(v.buttons[k + 1].left, r.left + kWhoToSeeOrWidth + 20, 1e-9);
            }
        }
        EXPECT_EQ(v.lines.back().text, "Please take a seat");
        // Each further row pushes the closing line down by 100, so three rows put it at 480.
        EXPECT_EQ(v.lines.back().top, 280 + (rows - 1) * 100);
    }
}

// A display taller than its panel shrinks alike to the panel's height; one
// that fits is left as designed.
TEST(WhoToSeeLayout, FitsAPanelTooLowForIt) {
    auto practitioners = [](int n) {
        return std::vector<OnDutyPractitioner>(static_cast<std::size_t>(n), {"X", Discipline::Osteo});
    };
    // The 446 case pins the boundary: a panel exactly as high as the display counts as fitting. A
    // height of 0 must leave the display as designed, since scaling to it would flatten
    // everything.
    const struct {
        const char* name;
        WhoToSee display;
        int panelHeight;
        bool shrinks;
    } cases[] = {
        {"one row on a tall panel", whoToSeeAssessment(practitioners(3), 1200), 494, false},
        {"two rows on a tall panel", whoToSeeAssessment(practitioners(8), 1200), 494, false},
        {"exactly as high as the display", whoToSeeAssessment(practitioners(8), 1200), 446, false},
        {"no height known yet", whoToSeeAssessment(practitioners(8), 1200), 0, false},
        {"three rows on a tall panel", whoToSeeAssessment(practitioners(12), 1200), 494, true},
        {"two rows on a small screen", whoToSeeAssessment(practitioners(8), 944), 238, true},
        {"one row on a small screen", whoToSeeAssessment(practitioners(3), 944), 238, true},
        {"the apology on a small screen", whoToSeeAssessment({}, 944), 238, true},
        {"the routine display on a small screen", whoToSeeRoutine(), 238, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WhoToSee f = fitWhoToSeeToHeight(c.display, c.panelHeight);
        ASSERT_EQ(f.lines.size(), c.display.lines.size());
        ASSERT_EQ(f.buttons.size(), c.display.buttons.size());
        ASSERT_EQ(f.ors.size(), c.display.ors.size());
        if (!c.shrinks) {
            EXPECT_EQ(f.scale, 1.0);
            for (std::size_t i = 0; i < f.buttons.size(); ++i) EXPECT_EQ(f.buttons[i].top, c.display.buttons[i].top);
            for (std::size_t i = 0; i < f.lines.size(); ++i) EXPECT_EQ(f.lines[i].top, c.display.lines[i].top);
            continue;
        }
        // The scale comes from the untouched display; the fitted one has already been shrunk.
        const double expected = static_cast<double>(c.panelHeight) / whoToSeeBottom(c.display);
        EXPECT_NEAR(f.scale, expected, 1e-9);
        // Tops are whole pixels, so the fitted bottom may fall slightly short of the panel. Up to
        // two pixels are allowed, but none beyond the edge.
        EXPECT_LE(whoToSeeBottom(f), c.panelHeight);
        EXPECT_GE(whoToSeeBottom(f), c.panelHeight - 2) << "no more shrinking than needed";
        // Everything keeps its order and stands clear of the next row or line.
        const int lineH = static_cast<int>(std::floor(kWhoToSeeLineHeight * f.scale));
        const int buttonH = static_cast<int>(std::floor(kWhoToSeeButtonHeight * f.scale));
        for (std::size_t i = 0; i + 1 < f.lines.size(); ++i) EXPECT_LE(f.lines[i].top + lineH, f.lines[i + 1].top);
        // The apology and the routine display have no buttons, so for them this loop does nothing
        // and the line check above carries the case.
        for (std::size_t i = 0; i < f.buttons.size(); ++i) {
            EXPECT_GE(f.buttons[i].top, f.lines.front().top + lineH);
            EXPECT_LE(f.buttons[i].top + buttonH, f.lines.back().top);
            EXPECT_EQ(f.buttons[i].left, c.display.buttons[i].left) << "widths and lefts stay";
            // Neighbours in one row share a top; a differing top marks the start of a new row, and
            // just there must the upper button end first.
            if (i + 1 < f.buttons.size() && f.buttons[i + 1].top != f.buttons[i].top) {
                EXPECT_LE(f.buttons[i].top + buttonH, f.buttons[i + 1].top);
            }
        }
        for (const auto& o : f.ors) EXPECT_GT(o.top, f.lines.front().top);
    }
}

TEST(WhoToSeeLayout, ButtonWidthAndButtonsInARow) {
    const struct {
        int panel, inRow;
        // Width is (panel - 80 * (inRow - 1)) / inRow, so 1200 with five gives 880 / 5 = 176.
        // Three on 100 would come to -20 and is held at 1.
        double width;
    } widths[] = {{800, 1, 800}, {800, 3, 640.0 / 3}, {1200, 5, 176}, {1200, 3, 1040.0 / 3}, {100, 3, 1}};
    for (const auto& c : widths)
        EXPECT_NEAR(whoToSeeButtonWidth(c.panel, c.inRow), c.width, 1e-9) << c.inRow << " on " << c.panel;
    const struct {
        int panel, most;
    } most[] = {{149, 0}, {150, 1}, {379, 1}, {380, 2}, {800, 3}, {1200, 5}, {1070, 5}, {1069, 4}};
    for (const auto& c : most) EXPECT_EQ(maxButtonsInRow(c.panel), c.most) << "panel " << c.panel;
}

}  // namespace
}  // namespace zor::checkin::testing
