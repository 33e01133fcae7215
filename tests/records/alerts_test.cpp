// The client alerts and the due-activity offer: which rows each alert lists,
// what the alert form is opened with, the due-moment rule and the question's
// wording.
#include "records/alerts.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/mexit.h"
#include "foundation/ui.h"
#include "runtime/sqlite.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"
#include "support/recording_host.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;

using test::insertRow;

// Keeps, at each opening of the alert form, the selected cursor's rows.
class AlertHost : public test::RecordingHost {
public:
    // The form call passes no session, so the host keeps a reference to the one whose selected
    // area it is to read.
    explicit AlertHost(runtime::Session& db) : db_(db) {}
    // Takes its copy while the form is open, because the alert closes its cursor once this call
    // returns and a test could no longer look at the rows.
    void openform(std::string_view name, const FormArgs& args) override {
        RecordingHost::openform(name, args);
        // Emptied first, so the rows are those of the latest opening, whereas the recorded calls
        // keep adding up.
        shown.clear();
        runtime::WorkArea& wa = db_.selectedArea();
        selectedAlias = wa.alias();
        // An unset variable falls back to an empty value, so a test can read the field without
        // checking that the variable exists.
        selectVar = db_.vars.find("select").value_or(Value()).number();
        widths.clear();
        for (const auto& f : wa.fields()) widths[f.name] = f.width;
        // Leaves the cursor past its last row, hence the second goTop before the status is
        // written.
        for (wa.goTop(); !wa.eof(); wa.skip()) {
            std::map<std::string, std::string> row;
            for (const auto& f : wa.fields()) row[f.name] = wa.get(f.name).text();
            shown.push_back(row);
        }
        // The form writes into the status column: what it writes there.
        statusWritten.clear();
        wa.goTop();
        // Replacing needs a current row and the column, so an empty cursor or one without a status
        // is left alone.
        if (!wa.eof() && wa.field("status")) {
            wa.replace("status", Value(statusToWrite));
            // Read back from the cursor and not taken from the input, so a column that is too
            // narrow shows up as a shortened text.
            statusWritten = wa.get("status").text();
        }
    }
    std::vector<std::map<std::string, std::string>> shown;
    std::map<std::string, int> widths;
    // statusToWrite is set by the test before the alert runs; statusWritten is what the column
    // kept of it.
    std::string statusToWrite, statusWritten;
    std::string selectedAlias;
    double selectVar = 0;

private:
    // Not owned: the session has to outlive the host.
    runtime::Session& db_;
};

// Runs the alerts against the recording form host, with ANN as the signed-in user and the
// fixture's clock as the current time.
class AlertsTest : public test::DataSetTest {
protected:
    // The context belongs to the base class and is therefore complete before the host takes a
    // reference to its session.
    AlertsTest() : host(cx.db) {
        cx.host = &host;
        cx.g.uname = "ANN";
    }
    Date today() { return clock.today(); }
    // Returns one column of the rows last shown, in the order listed. A column the cursor lacks
    // makes at() throw, so a misspelt name fails the test and does not pass as empty.
    std::vector<std::string> shownColumn(const char* field) {
        std::vector<std::string> out;
        for (const auto& r : host.shown) out.push_back(r.at(field));
        return out;
    }
    // dna marks a missed appointment and rfna gives the reason; together they make up the status
    // text. treatid links the entry to an episode.
    void addAppointment(const char* key, Date date, const char* time, const char* treatid = "", bool dna = false,
                        const char* rfna = "") {
        insertRow(cx.db, "appointm",
                  {{"aptindex", Value(key)}, {"clientno", Value("00001ABC123")}, {"date", Value(date)},
                   {"time", Value(time)}, {"diaryuser", Value("SMITH")}, {"treatid", Value(treatid)},
                   {"dna", Value(dna)}, {"rfna", Value(rfna)}});
    }
    // An activity is open while its completed date is empty, which is the default here. The
    // subject is derived from the key, so a row can be recognised by either.
    void addActivity(const char* key, const char* type, const char* user, Date due, const char* duetime,
                     Date completed = {}, const char* clientno = "00001ABC123") {
        insertRow(cx.db, "activity",
                  {{"actindex", Value(key)}, {"clientno", Value(clientno)}, {"type", Value(type)},
                   {"user", Value(user)}, {"duedate", Value(due)}, {"duetime", Value(duetime)},
                   {"completed", Value(completed)}, {"subject", Value(std::string("Subject ") + key)}});
    }

    AlertHost host;
};

// ---------------------------------------------------------------- client alerts

TEST_F(AlertsTest, AppointmentsAfterTheDateLeavingOutTheGivenEntry) {
    // Lies on the given date itself. The list begins after that date, so this entry is missing
    // from each expected list below.
    addAppointment("A1", today(), "16:00");
    addAppointment("A2", today().plusDays(1), "09:00");
    addAppointment("A3", today().plusDays(2), "10:00", "EPISODE1", true, "Illness");
    addAppointment("A4", today().plusDays(3), "11:00", "EPISODE2");
    struct Case {
        const char* name;
        // The key of an entry to leave out, compared in full; an empty key leaves nothing out.
        const char* leaveOut;
        const char* treatid;
        std::vector<std::string> listed;
        const char* episodeText;
    };
    const Case cases[] = {
        {"later days only", "", "", {"A2", "A3", "A4"}, ""},
        {"the given entry is left out", "A3", "", {"A2", "A4"}, ""},
        {"a key that is only the start of another leaves nothing out", "A", "", {"A2", "A3", "A4"}, ""},
        {"only the episode's", "", "EPISODE1", {"A3"}, " for this Treatment Episode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host keeps its calls from case to case, and the count below is meant for this one.
        host.calls.clear();
        checkappointments(cx, "00001ABC123", "", today(), c.leaveOut, c.treatid);
        // Stops here when no form was opened, since the next line takes the first recorded call.
        ASSERT_EQ(host.count("openform"), 1);
        const FormArgs args = host.callsOf("openform")[0].args;
        ASSERT_EQ(args.size(), 3u);
        EXPECT_EQ(args[0].text(), "checkclient");
        EXPECT_EQ(args[1].text(), "APPOINTMENT");
        EXPECT_EQ(args[2].text(), c.episodeText);
        EXPECT_EQ(shownColumn("aptindex"), c.listed);
        // The form works on whatever area is selected, so the alert's own cursor has to be the
        // selected one at that moment.
        EXPECT_EQ(host.selectedAlias, "curcheck");
        EXPECT_EQ(host.selectVar, 1);
        // The cursor is closed once the form returns, which also leaves the alias free for the
        // next alert.
        EXPECT_FALSE(cx.db.used("curcheck"));
    }
    checkappointments(cx, "00001ABC123", "", today(), "", "EPISODE1");
    // The episode narrows the list to one row: A3 was missed for a reason, A4 was kept and shows
    // an empty status.
    EXPECT_EQ(host.shown.at(0).at("status"), "DNA: Illness");
    checkappointments(cx, "00001ABC123", "", today(), "", "EPISODE2");
    EXPECT_EQ(host.shown.at(0).at("status"), "");
}

// The status column is as wide as its definition, not as its first values:
// "DNA: " and a 35-character reason fit whole, and so does any later write.
TEST_F(AlertsTest, StatusColumnHasItsDefinedWidth) {
    // With the five characters of "DNA: " this makes exactly 40, the full width of the appointment
    // status.
    const std::string reason35(35, 'R');
    struct Case {
        const char* name;
        // Held as a function because the rows must be added after the loop has emptied the tables,
        // not while the array is being built.
        std::function<void()> alert;
        int width;
        std::string listed;  // the first row's status as listed
    } cases[] = {
        {"appointments, every one missed for a short reason",
         [&] {
             addAppointment("A1", today().plusDays(1), "09:00", "", true, "Ill");
             addAppointment("A2", today().plusDays(2), "09:00", "", true, "Away");
             checkappointments(cx, "00001ABC123", "", today());
         },
         40, "DNA: Ill"},
        {"appointments, none missed",
         [&] {
             addAppointment("A3", today().plusDays(1), "09:00");
             checkappointments(cx, "00001ABC123", "", today());
         },
         40, ""},
        {"activities",
         [&] {
             addActivity("T1", "CALL", "ANN", today(), "09:00");
             checkreminder(cx, "00001ABC123");
         },
         20, ""},
        {"holding list",
         [&] {
             insertRow(cx.db, "holding", {{"holdindex", Value("H1")}, {"clientno", Value("00001ABC123")}});
             checkholdinglist(cx, "00001ABC123");
         },
         20, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The three tables are emptied so that the first row shown comes from this case.
        cx.db.execute("DELETE FROM appointm");
        cx.db.execute("DELETE FROM activity");
        cx.db.execute("DELETE FROM holding");
        // As long as the expected width: a column one character narrower would cut it, and the
        // comparison after the write would fail.
        host.statusToWrite = std::string(static_cast<std::size_t>(c.width), 'S');
        c.alert();
        // The checks below read the first row, so an alert that opened no form has to stop the
        // test here.
        ASSERT_FALSE(host.shown.empty());
        EXPECT_EQ(host.widths.at("status"), c.width);
        EXPECT_EQ(host.shown.at(0).at("status"), c.listed);
        EXPECT_EQ(host.statusWritten, host.statusToWrite) << "a write of the full width is kept whole";
    }
    // The longest reason is listed whole.
    cx.db.execute("DELETE FROM appointm");
    addAppointment("A1", today().plusDays(1), "09:00", "", true, "Ill");
    // The long reason is on the second row, behind a short one. A column sized from its first
    // value would hold eight characters and cut this text.
    addAppointment("A2", today().plusDays(2), "09:00", "", true, reason35.c_str());
    // Written after the rows have been copied, so it does not affect the statuses compared below.
    host.statusToWrite = "x";
    checkappointments(cx, "00001ABC123", "", today());
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(host.shown[1].at("status"), "DNA: " + reason35);
}

// The one row is an appointment of today, which is not after the given date, and the other two
// tables are empty. The work cursor has to be closed on this path too, although no form was
// opened.
TEST_F(AlertsTest, NothingFoundOpensNoForm) {
    addAppointment("A1", today(), "16:00");
    checkappointments(cx, "00001ABC123", "", today());
    checkholdinglist(cx, "00001ABC123");
    checkreminder(cx, "00001ABC123");
    EXPECT_EQ(host.count("openform"), 0);
    EXPECT_FALSE(cx.db.used("curcheck"));
}

// A plain comparison with an empty number would match rows whose client is empty, so the alerts
// have to stop before they search. Blanks must be treated in the same way.
TEST_F(AlertsTest, AnEmptyClientNumberListsNothingThatBelongsToNoClient) {
    // Rows of no client: a staff task, a blocked diary entry, a holding entry.
    addActivity("T1", "ACTION", "ANN", today(), "09:00", {}, "");
    insertRow(cx.db, "appointm",
              {{"aptindex", Value("B1")}, {"clientno", Value("")}, {"date", Value(today().plusDays(1))}});
    insertRow(cx.db, "holding", {{"holdindex", Value("H1")}, {"clientno", Value("")}, {"date", Value(today())}});
    struct Case {
        const char* name;
        const char* clientno;
    } cases[] = {{"empty", ""}, {"blanks", "   "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        checkreminder(cx, c.clientno);
        checkappointments(cx, c.clientno, "", today());
        checkholdinglist(cx, c.clientno);
        // The calls are not cleared between the cases, so a form opened by the first would fail
        // the second as well.
        EXPECT_EQ(host.count("openform"), 0);
        EXPECT_FALSE(cx.db.used("curcheck"));
    }
}

// T2 is the client's but completed, and T3 is open but another client's, so each of the two
// conditions has a row that it alone removes.
TEST_F(AlertsTest, OpenActivitiesOfTheClient) {
    addActivity("T1", "LETTER", "ANN", today(), "09:00");
    addActivity("T2", "E-MAIL", "BOB", today(), "09:00", today());
    addActivity("T3", "SMS", "", today(), "09:00", {}, "00002ABC123");
    checkreminder(cx, "00001ABC123", "diary", "ANN");
    ASSERT_EQ(host.count("openform"), 1);
    EXPECT_EQ(host.callsOf("openform")[0].args.at(1).text(), "ACTIVITY");
    EXPECT_EQ(shownColumn("actindex"), std::vector<std::string>{"T1"});
    EXPECT_EQ(host.shown[0].at("subject"), "Subject T1");
    // The activity table rows are written without a status, yet the form expects the column, so
    // the cursor has to supply it.
    EXPECT_EQ(host.shown[0].count("status"), 1u);
}

// An empty purpose and an empty diary user are shown as wording, while filled ones are listed
// unchanged.
TEST_F(AlertsTest, HoldingListFillsInAnyAppointmentAndAnyDiaryUser) {
    insertRow(cx.db, "holding",
              {{"holdindex", Value("H1")}, {"clientno", Value("00001ABC123")}, {"date", Value(today())},
               {"holdingfor", Value("")}, {"diaryuser", Value("")}});
    insertRow(cx.db, "holding",
              {{"holdindex", Value("H2")}, {"clientno", Value("00001ABC123")}, {"date", Value(today())},
               {"holdingfor", Value("Assessment")}, {"diaryuser", Value("SMITH")}});
    checkholdinglist(cx, "00001ABC123", "ANN");
    ASSERT_EQ(host.count("openform"), 1);
    EXPECT_EQ(host.callsOf("openform")[0].args.at(1).text(), "HOLDING");
    EXPECT_EQ(shownColumn("holdingfor"), (std::vector<std::string>{"Holding for Any Appointment", "Assessment"}));
    EXPECT_EQ(shownColumn("diaryuser"), (std::vector<std::string>{"With Any Diary User", "SMITH"}));
    // The table itself is unchanged.
    EXPECT_EQ(cx.db.scalar("SELECT diaryuser FROM holding WHERE holdindex = 'H1'")->text(), "");
}

// ---------------------------------------------------------------- due activities

TEST_F(AlertsTest, DueMomentAndWhoTheActivityIsFor) {
    // Now is 15/03/2024 09:30:00.
    struct Case {
        const char* name;
        const char* type;
        const char* user;
        // Counted from the clock's today, with negative numbers for days gone by.
        int dueInDays;
        const char* duetime;
        bool completed;
        bool counted;
    };
    // The date is weighed before the time: 23:59 yesterday is due although the clock shows 09:30.
    // A time without seconds stands for the full minute, so 09:30 is due now and 09:30:01 is not.
    // Names are compared whole, which keeps ANNE apart from ANN.
    const Case cases[] = {
        {"today, earlier", "LETTER", "ANN", 0, "09:00", false, true},
        {"today, later", "LETTER", "ANN", 0, "10:00", false, false},
        {"today, this minute", "LETTER", "ANN", 0, "09:30", false, true},
        {"today, a second later", "LETTER", "ANN", 0, "09:30:01", false, false},
        {"yesterday, late", "E-MAIL", "ANN", -1, "23:59", false, true},
        {"tomorrow, early", "E-MAIL", "ANN", 1, "00:00", false, false},
        {"empty user counts for everyone", "SMS", "", 0, "08:00", false, true},
        {"any user", "TELEPHONE", "{Any User}", 0, "08:00", false, true},
        {"all users", "TELEPHONE", "{All Users}", 0, "08:00", false, true},
        {"another user's", "TELEPHONE", "BOB", 0, "08:00", false, false},
        {"a longer name that begins with the user's", "TELEPHONE", "ANNE", 0, "08:00", false, false},
        {"messages never count", "MESSAGE", "ANN", -5, "08:00", false, false},
        {"completed", "LETTER", "ANN", -5, "08:00", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cx.db.execute("DELETE FROM activity");
        addActivity("K1", c.type, c.user, today().plusDays(c.dueInDays), c.duetime,
                    c.completed ? today() : Date{});
        ui.boxes.clear();
        // Queued for every case, because the question would need an answer if it came up.
        ui.answers.push_back(ui::kNo);
        // True means that the user may go. It is returned both after a No and when nothing is due,
        // so the number of boxes is what tells the cases apart.
        EXPECT_TRUE(remindersdue(cx));
        EXPECT_EQ(ui.boxes.size(), c.counted ? 1u : 0u);
        // A case without a question leaves its answer in the queue, where the next case would pick
        // it up.
        ui.answers.clear();
    }
    // Checked after the loop, since a No must not start the processing in any of the cases.
    EXPECT_EQ(host.count("launchmenuoption"), 0);
    EXPECT_FALSE(cx.db.used("curremind"));
}

// With one activity the verb, the noun and the closing pronoun all change, so the singular is a
// sentence of its own.
TEST_F(AlertsTest, QuestionWording) {
    EXPECT_EQ(remindersDueQuestion(1), "There is 1 activity waiting to be processed, do you want to process it now?");
    EXPECT_EQ(remindersDueQuestion(3),
              "There are 3 activities waiting to be processed, do you want to process them now?");
}

TEST_F(AlertsTest, YesOpensActivityProcessingAndKeepsTheUserIn) {
    addActivity("K1", "LETTER", "ANN", today(), "08:00");
    // Three days late and for no named user, so it counts with K1 and brings the question to its
    // plural form.
    addActivity("K2", "LETTER", "", today().plusDays(-3), "08:00");
    ui.answers.push_back(ui::kYes);
    // False holds back the exit, so that the processing just opened is not closed under the user.
    EXPECT_FALSE(remindersdue(cx));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "There are 2 activities waiting to be processed, do you want to process them now?");
    ASSERT_EQ(host.count("launchmenuoption"), 1);
    EXPECT_EQ(host.callsOf("launchmenuoption")[0].args.at(0).text(), "processactivity");
}

// A failed count must not keep the user from leaving: the answer is true, with a notice in place
// of the question.
TEST_F(AlertsTest, FailedCountShowsTheNoticeAndLetsTheUserGo) {
    bool outerCalled = false;
    // Stands for a trap set by the caller. The routine has to handle the failure with its own
    // trap, so this one must stay silent until it is called by hand below.
    cx.db.traps.arm([&](const runtime::ErrorEvent&) {
        outerCalled = true;
        return runtime::TrapAction::Resume;
    });
    // Makes the counting query fail, as the table it reads is gone.
    cx.db.conn().exec("DROP TABLE main.activity");
    EXPECT_TRUE(remindersdue(cx));
    EXPECT_EQ(ui.notices, std::vector<std::string>{kRemindersCheckFailed});
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_FALSE(outerCalled);
    // The caller's trap is in force again.
    ASSERT_TRUE(cx.db.traps.armed());
    runtime::ErrorEvent ev;
    // Calling the trap directly shows that it is the caller's own that was put back, where the
    // check before it proves only that some trap is armed.
    cx.db.traps.current()(ev);
    EXPECT_TRUE(outerCalled);
}

TEST_F(AlertsTest, ExitRoutineWithTheInstalledOffer) {
    // The start-up's connection of the offer, then the exit routine itself.
    installRemindersDueOffer(cx);
    // Installing the offer again must not double it: the exit still shows two boxes, the exit
    // question and one offer.
    installRemindersDueOffer(cx);
    addActivity("K1", "LETTER", "ANN", today(), "08:00");
    cx.g.gxmsgonexit = true;
    cx.g.appin = true;
    struct Case {
        const char* name;
        int answer;   // to the due-activities question
        bool leaves;
    } cases[] = {{"process them now: stays in", ui::kYes, false}, {"later: leaves", ui::kNo, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        host.calls.clear();
        // Answered in the order asked, first the exit question and then the due activities.
        ui.answers = {ui::kOk, c.answer};
        mexit(cx);
        ASSERT_EQ(ui.boxes.size(), 2u);
        EXPECT_EQ(ui.boxes[0].text, "OK to Exit System ?");
        EXPECT_EQ(ui.boxes[1].text, remindersDueQuestion(1));
        EXPECT_EQ(host.count("launchmenuoption"), c.leaves ? 0 : 1);
        // The exit is written to the audit table only when the user really leaves.
        EXPECT_EQ(cx.db.scalar("SELECT count(*) FROM audit")->number(), c.leaves ? 1 : 0);
        EXPECT_EQ(cx.g.dropdead, c.leaves);
        EXPECT_EQ(cx.g.appin, !c.leaves);
    }
}

TEST_F(AlertsTest, TheOfferBelongsToTheContextItWasInstalledOn) {
    installRemindersDueOffer(cx);
    // Shares the session and so sees the same due activity. What differs is the offer, which is
    // held by the context and not by the session.
    Context other(cx.db);  // another run's context, never given the offer
    other.ui = cx.ui;
    other.g.gxmsgonexit = true;
    other.g.uname = cx.g.uname;
    addActivity("K1", "LETTER", "ANN", today(), "08:00");
    ui.boxes.clear();
    // One answer is enough, because the due activity must not lead to a second question here.
    ui.answers = {ui::kOk};
    mexit(other);
    ASSERT_EQ(ui.boxes.size(), 1u) << "only the exit question: no offer without an installed one";
    EXPECT_TRUE(other.g.dropdead);
    // The exit of the other context leaves the offer on this one in place.
    EXPECT_TRUE(static_cast<bool>(cx.remindersDue));
}

TEST_F(AlertsTest, ExitRoutineOffersTheDueActivitiesOnceInstalled) {
    installRemindersDueOffer(cx);
    ASSERT_TRUE(static_cast<bool>(cx.remindersDue));
    addActivity("K1", "LETTER", "ANN", today(), "08:00");
    ui.answers.push_back(ui::kYes);
    // Calls the installed function directly, without the exit routine, and gets the same false for
    // a Yes that keeps the user in.
    EXPECT_FALSE(cx.remindersDue(cx));
    EXPECT_EQ(ui.lastBox().text, remindersDueQuestion(1));
}

}  // namespace
}  // namespace zor
