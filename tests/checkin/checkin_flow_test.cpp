// The check-in form's page flow on a real data set: scenarios of touches
// from the welcome page to the arrival row, the idle and closing-page
// timers, the shutdown surname, and the arrival row's fields and audit row.
#include <gtest/gtest.h>

#include <sstream>

#include "checkin/checkin_flow.h"
#include "checkin/checkin_test_data.h"
#include "foundation/datetime.h"
#include "runtime/errors.h"
#include "runtime/text.h"

namespace zor::checkin::testing {
namespace {

// Drives the check-in form without a window: textual steps are turned into calls on a CheckinFlow,
// and the results are read back from the flow, from the recording view and from the database. The
// constructor fills the client table, a test adjusts settings and hooks, makeFlow opens a form,
// and run plays the touches. The tests follow the path from a typed name through search,
// confirmation and reason to the arrival row, then what the timers, the shutdown surname and a
// failing write do to it. Rows stay in the data set when a new flow is made, so tests that loop
// over cases delete them.
class CheckinFlowTest : public CheckinDataTest {
protected:
    // The clients are chosen so that each search step has something to separate, and adding or
    // changing one can alter the match counts the scenarios rely on. The two Smiths differ by
    // first name and the two Joneses by one day in May. Of the three Tom Browns two are born in
    // June and one in September.
    CheckinFlowTest() {
        addClient("00001ABC123", "John", "Smith", Date::fromYmd(1980, 3, 5));
        addClient("00002ABC123", "Jane", "Smith", Date::fromYmd(1985, 7, 12));
        addClient("00003ABC123", "Mary", "O'Brien", Date::fromYmd(1990, 1, 20));
        addClient("00004ABC123", "Peter", "Jones", Date::fromYmd(1975, 5, 1));
        addClient("00005ABC123", "Anne", "Jones", Date::fromYmd(1975, 5, 2));
        addClient("00006ABC123", "Tom", "Brown", Date::fromYmd(1970, 6, 10));
        addClient("00007ABC123", "Tom", "Brown", Date::fromYmd(1982, 6, 15));
        addClient("00008ABC123", "Tom", "Brown", Date::fromYmd(1990, 9, 15));
        // With 00006 this leaves two Tom Browns after June is chosen, so the day page is needed:
        // day 15 picks this client, day 20 picks nobody.
        addClient("00009ABC123", "Sam", "Smithson", Date::fromYmd(1960, 2, 2));
        // No birthday is given here, so both Lees match on the surname, but choosing April leaves
        // 00011 as the single match.
        addClient("00010ABC123", "Kim", "Lee");
        addClient("00011ABC123", "Kate", "Lee", Date::fromYmd(1980, 4, 4));
    }

    // Replaces any earlier flow with a newly opened one. Settings and hooks are set before this
    // call, and the view is cleared before it where a test looks at recorded events, because
    // opening the form already records some.
    CheckinFlow& makeFlow() {
        flow = std::make_unique<CheckinFlow>(cx, settings, hooks, &view);
        flow->open();
        return *flow;
    }

    // Runs steps: "touch", "type:TEXT" (one key per character into the
    // page's name), "next", "back", "restart", "month:June", "day:15",
    // "yes", "no", "reason:Yes", "idle", "page7".
    void run(const std::vector<std::string>& steps) {
        // Each step is split at its first colon, so "month:June" gives the verb "month" and the
        // argument "June". A step without a colon is all verb and has an empty argument.
        for (const auto& step : steps) {
            auto colon = step.find(':');
            std::string verb = step.substr(0, colon);
            std::string arg = colon == std::string::npos ? "" : step.substr(colon + 1);
            if (verb == "touch") flow->touchWelcome();
            else if (verb == "type") {
                // The target follows the page showing at that moment: the first name on the
                // first-name page, the surname on every other page. A scenario therefore has to
                // reach page 3 before it types a first name.
                TypedName target = flow->page() == kFirstNamePage ? TypedName::Firstname : TypedName::Surname;
                // Keys go in one at a time, as from the on-screen keyboard, so a limit or a block
                // that acts on each key press is exercised too.
                for (char c : arg) flow->typeKey(target, std::string(1, c));
            } else if (verb == "next") flow->next();
            else if (verb == "back") flow->back();
            else if (verb == "restart") flow->restart();
            else if (verb == "month") flow->chooseMonth(arg);
            else if (verb == "day") flow->chooseDay(arg);
            else if (verb == "yes") flow->answerConfirmation(true);
            else if (verb == "no") flow->answerConfirmation(false);
            else if (verb == "reason") flow->chooseReason(arg);
            else if (verb == "idle") flow->idleTimerFired();
            else if (verb == "page7") flow->page7TimerFired();
            else FAIL() << "unknown step " << step;
        }
    }

    int64_t appointments() { return count("SELECT count(*) FROM main.appointm"); }
    // Reads without a WHERE clause, so it suits tests that have one arrival in the table. With no
    // row the answer is a default Value. The name goes into the SQL as it stands and must be a
    // column or an expression.
    Value appointmField(const std::string& field) {
        auto v = cx.db.scalar("SELECT " + field + " FROM main.appointm");
        return v ? *v : Value();
    }

    FormHooks hooks;
    RecordingView view;
    // Declared after the view whose address it is given, so it is destroyed before it.
    std::unique_ptr<CheckinFlow> flow;
};

// One row of the scenario table: the steps to play on a fresh form and the state expected
// afterwards.
struct Scenario {
    const char* name;
    std::vector<std::string> steps;
    int page;                // the page showing at the end
    // Three outcomes are told apart: nullptr for no arrival, an empty string for an arrival filed
    // without a client, and a number for an identified client.
    const char* clientno;    // the arrival's client number; nullptr: no arrival written
    // Compared just when clientno is not nullptr.
    const char* clientname;  // the arrival's client name
    int confirmations;       // confirmation forms opened
};

// Runs each scenario on a new form with an empty arrival table. For example BROWN, TOM, June, 15
// goes from three matches to two and then to one. That one match opens the single confirmation,
// and "yes" followed by a reason writes the row for 00007ABC123.
TEST_F(CheckinFlowTest, Scenarios) {
    const Scenario cases[] = {
        {"surname alone matches one client, confirmed; pages 3 to 5 skipped",
         {"touch", "type:O'BRIEN", "next", "yes", "reason:Yes"}, kWhoToSeePage, "00003ABC123",
         "Mr Mary O'Brien", 1},
        {"single match declined on page 2: page 3; declined again: unidentified",
         {"touch", "type:O'BRIEN", "next", "no"}, kFirstNamePage, nullptr, nullptr, 1},
        {"declined after page 3: page 6, checked in under the typed names",
         {"touch", "type:O'BRIEN", "next", "no", "type:MARY", "next", "no", "reason:No"}, kWhoToSeePage, "",
         "Mary O'brien", 2},
        {"two clients share the surname; the first name picks one",
         {"touch", "type:SMITH", "next", "type:JANE", "next", "yes", "reason:Yes"}, kWhoToSeePage, "00002ABC123",
         "Mr Jane Smith", 1},
        {"a typed beginning of a longer surname matches nobody else",
         {"touch", "type:SMIT", "next"}, kFirstNamePage, nullptr, nullptr, 0},
        {"surname, month and day narrow to one",
         {"touch", "type:JONES", "next", "next", "month:May", "day:2", "yes", "reason:Yes"}, kWhoToSeePage,
         "00005ABC123", "Mr Anne Jones", 1},
        {"surname, first name, month and day narrow to one",
         {"touch", "type:BROWN", "next", "type:TOM", "next", "month:June", "day:15", "yes", "reason:No"},
         kWhoToSeePage, "00007ABC123", "Mr Tom Brown", 1},
        {"a day none of them has: unidentified",
         {"touch", "type:BROWN", "next", "type:TOM", "next", "month:June", "day:20", "reason:Yes"}, kWhoToSeePage,
         "", "Tom Brown", 0},
        {"declined on the month page: straight to page 6",
         {"touch", "type:BROWN", "next", "type:TOM", "next", "month:September", "no"}, kReasonPage, nullptr,
         nullptr, 1},
        {"a month nobody has: page 6",
         {"touch", "type:BROWN", "next", "type:TOM", "next", "month:December"}, kReasonPage, nullptr, nullptr, 0},
        {"no match on surname and first name: unidentified, first name first",
         {"touch", "type:ZED", "next", "type:XAVIER", "next", "reason:Yes"}, kWhoToSeePage, "", "Xavier Zed", 0},
        {"no first name typed: the surname alone",
         {"touch", "type:ZED", "next", "next", "reason:Yes"}, kWhoToSeePage, "", "Zed", 0},
        {"Next with nothing typed returns to the welcome page", {"touch", "next"}, kWelcomePage, nullptr, nullptr, 0},
        {"Restart on page 2", {"touch", "type:SMITH", "restart"}, kWelcomePage, nullptr, nullptr, 0},
        {"Back on the day page keeps the month for page 3's next search",
         {"touch", "type:BROWN", "next", "type:TOM", "next", "month:June", "back", "next"}, kMonthPage, nullptr,
         nullptr, 0},
        {"a client without a birthday no longer matches once a month is chosen",
         {"touch", "type:LEE", "next", "next", "month:April", "yes", "reason:Yes"}, kWhoToSeePage, "00011ABC123",
         "Mr Kate Lee", 1},
        // A new search clears the identity an earlier one confirmed.
        {"confirmed, Back, then a declined match: filed unidentified",
         {"touch", "type:O'BRIEN", "next", "yes", "back", "type:MARY", "next", "no", "reason:Yes"}, kWhoToSeePage,
         "", "Mary O'brien", 2},
        {"confirmed, Back, then no match: filed unidentified",
         {"touch", "type:O'BRIEN", "next", "yes", "back", "type:ANN", "next", "reason:Yes"}, kWhoToSeePage, "",
         "Ann O'brien", 1},
        // The confirmation does not outlive the idle time.
        {"idle time-out with the confirmation open abandons the check-in",
         {"touch", "type:O'BRIEN", "next", "idle", "yes", "reason:Yes"}, kWelcomePage, nullptr, nullptr, 1},
        {"closing page: its timer returns to the welcome page, the row written",
         {"touch", "type:O'BRIEN", "next", "yes", "reason:Yes", "page7"}, kWelcomePage, "00003ABC123",
         "Mr Mary O'Brien", 1},
        {"closing page: Restart", {"touch", "type:ZED", "next", "next", "reason:No", "restart"}, kWelcomePage, "",
         "Zed", 0},
    };
    for (const Scenario& c : cases) {
        SCOPED_TRACE(c.name);
        // The row of the previous scenario would otherwise be counted here. Visit events and audit
        // rows are left in place, since this test does not count them.
        cx.db.execute("DELETE FROM main.appointm");
        // Assigning a fresh value clears the counters while the object keeps its address, which
        // earlier and later flows are given.
        view = RecordingView{};
        makeFlow();
        run(c.steps);
        EXPECT_EQ(flow->page(), c.page);
        EXPECT_EQ(view.confirmations, c.confirmations);
        EXPECT_FALSE(flow->confirmationOpen());
        // A scenario that ends without an arrival must have left the table empty, and there are no
        // fields to compare.
        if (!c.clientno) {
            EXPECT_EQ(appointments(), 0);
            continue;
        }
        // The field checks below read the table without a key, so exactly one row has to be there
        // first.
        ASSERT_EQ(appointments(), 1);
        EXPECT_EQ(appointmField("clientno").text(), c.clientno);
        EXPECT_EQ(appointmField("clientname").text(), c.clientname);
        // An arrival counts as a new client exactly when it was filed without a client number.
        EXPECT_EQ(appointmField("newclient").logical(), std::string(c.clientno).empty());
    }
}

// Saying no drops the matched client's number and name, while the surname the patient typed stays
// for the next search.
TEST_F(CheckinFlowTest, DeclinedMatchLeavesTheIdentityEmpty) {
    makeFlow();
    run({"touch", "type:O'BRIEN", "next"});
    // The next line dereferences the client of the open confirmation, so the test has to stop here
    // if none is open.
    ASSERT_TRUE(flow->confirmationOpen());
    EXPECT_EQ(flow->confirmationClient()->clientno, "00003ABC123");
    run({"no"});
    EXPECT_EQ(flow->clientno(), "");
    EXPECT_EQ(flow->fullname(), "");
    EXPECT_EQ(flow->surnameLine(), "Surname: O'BRIEN");
}

// The first "next" moves to the first-name page and then finds one match, so the confirmation lies
// over page 3. Had a later touch got through, X would be in the first name, or "back" or "restart"
// would have left the page.
TEST_F(CheckinFlowTest, TouchesAreIgnoredWhileTheConfirmationIsOpen) {
    makeFlow();
    run({"touch", "type:O'BRIEN", "next", "type:X", "back", "next", "restart"});
    EXPECT_TRUE(flow->confirmationOpen());
    EXPECT_EQ(flow->page(), kFirstNamePage);
    EXPECT_EQ(flow->firstname(), "");
}

// Abandons a check-in at each stage, checks that nothing typed or chosen is left, and then lets
// another patient use the same form.
TEST_F(CheckinFlowTest, IdleTimeOutOnEachPageAbandonsTheCheckIn) {
    const struct {
        const char* name;
        std::vector<std::string> steps;
        int pageBefore;
    } cases[] = {
        {"surname page", {"touch", "type:SMI"}, kSurnamePage},
        {"first-name page", {"touch", "type:SMITH", "next", "type:JA"}, kFirstNamePage},
        {"month page", {"touch", "type:JONES", "next", "next"}, kMonthPage},
        {"day page", {"touch", "type:JONES", "next", "next", "month:May"}, kDayPage},
        {"reason page", {"touch", "type:ZED", "next", "next"}, kReasonPage},
        {"confirmation on the day page", {"touch", "type:JONES", "next", "next", "month:May", "day:1"}, kDayPage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeFlow();
        run(c.steps);
        // Confirms that the steps reached the intended page; otherwise the time-out would be
        // tested somewhere else.
        ASSERT_EQ(flow->page(), c.pageBefore);
        run({"idle"});
        EXPECT_EQ(flow->page(), kWelcomePage);
        EXPECT_FALSE(flow->confirmationOpen());
        EXPECT_EQ(flow->surname(), "");
        EXPECT_EQ(flow->firstname(), "");
        EXPECT_EQ(flow->surnameLabel(), "");
        EXPECT_EQ(flow->birthdaymonth(), "");
        EXPECT_EQ(flow->birthdayday(), "");
        EXPECT_EQ(flow->clientno(), "");
        EXPECT_EQ(appointments(), 0);
        // The next patient starts afresh.
        run({"touch", "type:ZED", "next", "next", "reason:Yes"});
        // No new flow is made before this second check-in, so leftovers would show. In the
        // first-name case a kept "JA" would be filed in front of the surname instead of plain
        // "Zed".
        EXPECT_EQ(flow->page(), kWhoToSeePage);
        EXPECT_EQ(appointmField("clientname").text(), "Zed");
        // The next case expects no arrivals after its time-out, so the second patient's row has to
        // go.
        cx.db.execute("DELETE FROM main.appointm");
    }
}

TEST_F(CheckinFlowTest, IdleTimerIsSetOnPageActivationAndAfterSearchesNotByKeys) {
    settings.gtimeout = 25;
    makeFlow();
    EXPECT_EQ(view.events.front(), "idle 60000");  // the form opens with 60 s
    // The setting is in seconds and the timer in milliseconds: 25 becomes 25000.
    EXPECT_EQ(flow->tinterval(), 25000);
    run({"touch"});
    EXPECT_EQ(view.idleMs, 25000);
    // Opening the form and activating the surname page have set the timer already, so the checks
    // below count from here.
    int sets = flow->idleSets();
    run({"type:SMITH"});
    EXPECT_EQ(flow->idleSets(), sets) << "key presses do not set the idle timer";
    run({"next"});  // page 3's activation, then the search (2 matches)
    EXPECT_EQ(flow->idleSets(), sets + 2);
    run({"type:JANE", "next"});  // one match: set only once the confirmation closed
    EXPECT_EQ(flow->idleSets(), sets + 2);
    run({"yes"});  // after the confirmation, then page 6's activation
    // In total four sets since the surname page: two for the first "next", none while the
    // confirmation was open, and two after "yes".
    EXPECT_EQ(flow->idleSets(), sets + 4);
    EXPECT_EQ(view.idleMs, 25000);
}

// A time-out of 0 reaches the view as an interval of 0, which stands for no running timer.
TEST_F(CheckinFlowTest, ZeroTimeoutStopsTheIdleTimer) {
    settings.gtimeout = 0;
    makeFlow();
    run({"touch"});
    EXPECT_EQ(view.idleMs, 0);
    EXPECT_EQ(flow->idleInterval(), 0);
}

// The closing page has its own timer beside the idle timer, and whichever way the page is left,
// that timer has to be stopped.
TEST_F(CheckinFlowTest, ClosingPageTimers) {
    makeFlow();
    run({"touch", "type:ZED", "next", "next", "reason:Yes"});
    EXPECT_EQ(view.page7Ms, kPage7Ms);
    // The order on the closing page: the display, the row, the summary, the page.
    std::vector<std::string> tail(view.events.end() - 4, view.events.end());
    // The last two entries look alike: "page 7" is the change of page and "page7 10000" the start
    // of its timer. The page is shown after the summary is refreshed, so a failure before that
    // point cannot leave it on the screen.
    EXPECT_EQ(tail, (std::vector<std::string>{"whotosee", "summary", "page 7", "page7 10000"}));
    run({"restart"});
    EXPECT_EQ(view.page7Ms, 0);
    EXPECT_EQ(flow->page(), kWelcomePage);

    // The idle timer can return the closing page first; the closing page's
    // timer is then stopped, so it cannot cut short the next patient.
    run({"touch", "type:ZED", "next", "next", "reason:Yes", "idle"});
    EXPECT_EQ(flow->page(), kWelcomePage);
    EXPECT_EQ(view.page7Ms, 0);
    run({"touch", "type:SM"});
    // A closing-page timer that fires while the next patient is typing must change nothing: the
    // page and the typed "SM" both stay.
    run({"page7"});
    EXPECT_EQ(flow->page(), kSurnamePage);
    EXPECT_EQ(flow->surname(), "SM");
}

TEST_F(CheckinFlowTest, PageTexts) {
    makeFlow();
    run({"touch", "type:JONES", "next"});
    EXPECT_EQ(flow->surnameLine(), "Surname: JONES");
    run({"next"});
    EXPECT_EQ(flow->page(), kMonthPage);
    run({"month:May"});
    EXPECT_EQ(flow->daySelectedLine(), "You selected May, now please");
    // Back on the day page leads to the first-name page, not to the month page, and the chosen
    // month is kept.
    run({"back"});
    EXPECT_EQ(flow->birthdaymonth(), "May");
    EXPECT_EQ(flow->page(), kFirstNamePage);
}

// Types 34 letters, the alphabet and then A to H. The first 30 are kept, so the text ends in ABCD,
// and one press of the back key leaves 29, ending in ABC.
TEST_F(CheckinFlowTest, KeysStopAtThirtyCharacters) {
    makeFlow();
    run({"touch", "type:ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH"});
    EXPECT_EQ(flow->surname(), "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD");
    flow->backKey(TypedName::Surname);
    EXPECT_EQ(flow->surnameLabel(), "ABCDEFGHIJKLMNOPQRSTUVWXYZABC");
}

struct ShutdownCase {
    const char* name;
    const char* setting;  // gshutdownsurname as the settings file gave it
    const char* typed;
    bool asked;           // shutdowncheckin ran
    // Has no effect in the cases where the question is not asked.
    bool answer;          // what it answered
    int page;             // page afterwards
};

// The setting is compared without regard to case or surrounding blanks, and the whole name has to
// match. A confirmed match closes the form on the surname page without a search; a declined one
// goes on as an ordinary surname.
TEST_F(CheckinFlowTest, ShutdownSurname) {
    const ShutdownCase cases[] = {
        {"lower case with blanks in the settings, confirmed", "  closeme ", "CLOSEME", true, true, kSurnamePage},
        {"declined: searched as a surname", "CLOSEME", "CLOSEME", true, false, kFirstNamePage},
        {"a longer typed name does not match", "CLOSEME", "CLOSEMEX", false, true, kFirstNamePage},
        {"a shorter typed name does not match", "CLOSEME", "CLOSEM", false, true, kFirstNamePage},
        {"no shutdown surname set", "", "CLOSEME", false, true, kFirstNamePage},
        {"a real client's surname as shutdown surname, confirmed: no search", "O'Brien", "O'BRIEN", true, true,
         kSurnamePage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.gshutdownsurname = c.setting;
        int asked = 0;
        // The hook refers to this pass's counter and case, so each pass installs its own before it
        // makes a flow.
        hooks.shutdowncheckin = [&] {
            ++asked;
            return c.answer;
        };
        view = RecordingView{};
        makeFlow();
        run({"touch", std::string("type:") + c.typed, "next"});
        EXPECT_EQ(asked, c.asked ? 1 : 0);
        EXPECT_EQ(flow->page(), c.page);
        EXPECT_EQ(flow->closing(), c.asked && c.answer);
        // In the last case O'BRIEN is a client's surname and a search would open a confirmation,
        // so a count of zero shows that no search ran.
        EXPECT_EQ(view.confirmations, 0);
        if (flow->closing()) {
            run({"next", "touch", "type:A"});  // nothing more happens
            // The second "next" must not ask again, and the typed A must not be added to the
            // surname.
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(flow->surname(), upper(trim(c.typed)));
        }
    }
}

// Compares the field list handed to the insert with the stored row, then follows its event id to
// the visit event and its key to the audit trail.
TEST_F(CheckinFlowTest, ArrivalRowFieldsAndItsOneAuditRow) {
    makeFlow();
    run({"touch", "type:O'BRIEN", "next", "yes", "reason:Yes"});
    ASSERT_EQ(appointments(), 1);
    ASSERT_TRUE(flow->lastArrival());
    const Arrival& a = *flow->lastArrival();
    std::vector<std::string> order;
    for (const auto& f : a.fields) order.push_back(f.first);
    EXPECT_EQ(order, (std::vector<std::string>{"diaryuser", "clientno", "clientname", "date", "time", "datetimlog",
                                               "arrived", "tarrived", "apttype", "appttype", "newclient",
                                               "eventid"}));
    EXPECT_EQ(a.aptindex.size(), 22u);
    // The 14 characters are ABC123 followed by the date 2024-03-15 as eight digits.
    EXPECT_EQ(a.aptindex.substr(0, 14), "ABC12320240315");

    // Looks the row up by the arrival's own key and dereferences the answer, so the row must
    // exist.
    auto field = [&](const std::string& f) {
        return *cx.db.scalar("SELECT " + f + " FROM main.appointm WHERE aptindex = :k", {{"k", Value(a.aptindex)}});
    };
    EXPECT_EQ(field("diaryuser").text(), "");
    EXPECT_EQ(field("clientno").text(), "00003ABC123");
    EXPECT_EQ(field("clientname").text(), "Mr Mary O'Brien");
    EXPECT_EQ(field("date").date(), Date::fromYmd(2024, 3, 15));
    EXPECT_EQ(field("time").text(), "09:30:00");
    // The log value has to agree with the row's own date and time columns, so it is worked out
    // here from the same two values.
    EXPECT_EQ(field("datetimlog").number(),
              static_cast<double>(DT2MINS(Date::fromYmd(2024, 3, 15), "09:30:00")));
    EXPECT_EQ(field("arrived").number(), 1);
    EXPECT_EQ(field("tarrived").text().size(), 8u);
    EXPECT_EQ(field("apttype").text(), "W");
    EXPECT_EQ(field("appttype").text(), "Assessment");
    EXPECT_EQ(field("newclient").number(), 0);
    // The stamp columns are not in the field list checked above; they are filled in while the row
    // is written.
    EXPECT_EQ(field("adduser").text(), "SERVER");
    EXPECT_EQ(field("adddate").date(), Date::fromYmd(2024, 3, 15));

    std::string eventid = field("eventid").text();
    ASSERT_EQ(eventid.size(), 22u);
    EXPECT_EQ(count("SELECT count(*) FROM main.eventid WHERE eventid = :e AND clientno = '00003ABC123' AND "
                    "date = '2024-03-15'",
                    {{"e", Value(eventid)}}),
              1);
    // Counting first without and then with the detailed conditions shows that the one audit row is
    // the matching INSERT and that no second row stands beside it. The column name is quoted
    // because TABLE is an SQL keyword.
    EXPECT_EQ(count("SELECT count(*) FROM main.audit WHERE upper(\"table\") = 'APPOINTM'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM main.audit WHERE upper(\"table\") = 'APPOINTM' AND action = 'INSERT' AND "
                    "indexkey = :k AND clientno = '00003ABC123'",
                    {{"k", Value(a.aptindex)}}),
              1);
}

// With no client matched, the name is built from what was typed, first name first. Just the first
// letter of each name is a capital, so MC-DONALD becomes "Mc-donald". The reason "No" gives
// "Routine", where "Yes" gives "Assessment".
TEST_F(CheckinFlowTest, UnidentifiedArrivalGetsAnEventWithoutClient) {
    makeFlow();
    run({"touch", "type:MC-DONALD", "next", "type:ANNE-MARIE", "next", "reason:No"});
    EXPECT_EQ(appointmField("clientname").text(), "Anne-marie Mc-donald");
    EXPECT_EQ(appointmField("appttype").text(), "Routine");
    EXPECT_EQ(appointmField("newclient").number(), 1);
    EXPECT_EQ(count("SELECT count(*) FROM main.eventid WHERE clientno = '' AND eventid = (SELECT eventid FROM "
                    "main.appointm)"),
              1);
}

// Leaves the form on the reason page with a trigger that refuses the arrival row, so the next
// chooseReason fails. The trigger is on appointm alone, so the visit event can still be written
// and its removal can be checked.
class FailedArrivalTest : public CheckinFlowTest {
protected:
    FailedArrivalTest() {
        cx.db.execute(
            "CREATE TRIGGER main.refuse_arrivals BEFORE INSERT ON appointm BEGIN SELECT RAISE(ABORT, 'refused'); END");
        makeFlow();
        run({"touch", "type:ZED", "next", "next"});
    }
};

// With no trap armed the refused insert comes out of chooseReason as an exception. The form stays
// on the reason page, the summary is not refreshed, and the event and its audit row are rolled
// back.
TEST_F(FailedArrivalTest, WithoutATrapTheErrorReachesTheCaller) {
    try {
        flow->chooseReason("Yes");
        FAIL() << "no error raised";
    } catch (const runtime::RuntimeError& e) {
        EXPECT_NE(e.message().find("dosqlinsert answered -1"), std::string::npos) << e.message();
    }
    EXPECT_EQ(flow->page(), kReasonPage);
    EXPECT_EQ(view.summaryRefreshes, 0);
    EXPECT_EQ(appointments(), 0);
    EXPECT_EQ(count("SELECT count(*) FROM main.eventid"), 0) << "the visit event went with the arrival";
    EXPECT_EQ(count("SELECT count(*) FROM main.audit"), 0);
}

// A trap that answers Reset turns the error into a ResetToTop exception, which leaves chooseReason
// before the closing page is shown.
TEST_F(FailedArrivalTest, TheArmedTrapGetsItAndResetsInsteadOfTakeASeat) {
    std::vector<runtime::ErrorEvent> seen;
    cx.db.traps.arm([&](const runtime::ErrorEvent& ev) {
        seen.push_back(ev);
        return runtime::TrapAction::Reset;
    });
    EXPECT_THROW(flow->chooseReason("Yes"), runtime::ResetToTop);
    ASSERT_EQ(seen.size(), 1u);
    // The arrival is written as part of the closing page's activation, so the error carries that
    // name although the touch was on the reason page.
    EXPECT_EQ(seen[0].procedure, "CHECKIN.PAGEFRAME1.PAGE7.ACTIVATE");
    EXPECT_NE(flow->page(), kWhoToSeePage);
    // Starting the closing page's timer would have recorded 10000 and stopping it 0, so this value
    // shows that neither happened.
    EXPECT_EQ(view.page7Ms, -1);
    // The trap refers to the local list of events, so it is disarmed before that list goes out of
    // scope.
    cx.db.traps.disarm();
}

TEST_F(FailedArrivalTest, ARetryThatSucceedsGoesOn) {
    int calls = 0;
    cx.db.traps.arm([&](const runtime::ErrorEvent&) {
        // Removing the trigger on the first call lets the retried insert succeed, so the trap is
        // called once.
        if (++calls == 1) cx.db.execute("DROP TRIGGER main.refuse_arrivals");
        return runtime::TrapAction::Retry;
    });
    flow->chooseReason("Yes");
    cx.db.traps.disarm();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(flow->page(), kWhoToSeePage);
    // The retry repeats the whole check-in and not just the refused insert: one arrival, one event
    // and one audit row for each remain.
    EXPECT_EQ(appointments(), 1);
    EXPECT_EQ(count("SELECT count(*) FROM main.eventid"), 1) << "the first attempt's event went with it";
    EXPECT_EQ(count("SELECT count(*) FROM main.audit"), 2) << "the event's and the arrival's";
}

// A check-in stopped between its visit event and its arrival row (here by
// a failure inside the arrival's write) leaves neither.
TEST_F(CheckinFlowTest, ACheckInStoppedAfterItsVisitEventLeavesNothing) {
    // Records each changed table before it raises, so the failing table is in the list as well.
    // Unlike the trigger, which refuses the row beforehand, this fails after the arrival's change
    // was made, and the rollback has to remove that too.
    struct FailTheArrival : WriteObserver {
        std::vector<std::string> seen;
        void afterChange(std::string_view table) override {
            seen.emplace_back(table);
            if (table == "appointm") runtime::raise(runtime::err::kWriteError, "stopped");
        }
    } fail;
    cx.writeObserver = &fail;
    makeFlow();
    run({"touch", "type:ZED", "next", "next"});
    EXPECT_THROW(flow->chooseReason("Yes"), runtime::RuntimeError);
    // The observer is a local object, so the context must let go of it before the test ends.
    cx.writeObserver = nullptr;
    EXPECT_EQ(fail.seen, (std::vector<std::string>{"eventid", "appointm"})) << "the event was written first";
    EXPECT_EQ(appointments(), 0);
    EXPECT_EQ(count("SELECT count(*) FROM main.eventid"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM main.audit"), 0);
    ASSERT_TRUE(flow->lastArrival());
    // The failed attempt is still kept as the last arrival. A result of 1 means a written row, so
    // callers have to look at the result and not just at whether an arrival is there.
    EXPECT_LT(flow->lastArrival()->insertResult, 1);
}

}  // namespace
}  // namespace zor::checkin::testing
