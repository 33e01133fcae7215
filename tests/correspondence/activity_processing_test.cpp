// Processing an activity: the appointment guard, scheduling on demand, the
// work copy, dispatch by type through the channels (a recording double),
// the completion with its header check and follow-up, and the client
// context the channels merge with.
#include "correspondence/activity_processing.h"

#include "activity_fixture.h"
#include "foundation/tables.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;
using test::insertRow;

// Drives PROCESSACTIVITY against real rows in the activity, appointment and contact tables, with
// recording doubles standing in for the channels, the user's boxes and the host. A test inserts
// its rows through the fixture helpers, makes the call, and then reads the activity again by key
// to see what was written back. What the channel answers is set beforehand in `channels.results`,
// and `channels.during` runs code inside the channel call, where the run's merge context can be
// seen. This date has to agree with the fixture's clock, because the expected notes lines are
// stamped 15/03/2024 09:30:00.
const Date kToday = Date::fromYmd(2024, 3, 15);

// John Smith is both on file and loaded as the current client before each test. The client context
// tests depend on this: they process an activity of somebody else and check that his values do not
// leak into it.
class ProcessingTest : public test::ActivityTest {
protected:
    ProcessingTest() {
        client(kClient, "Mr John Smith", {"e", "e", "e"}, {{"email", Value("john@example.test")}});
        loadCurrentClient(kClient);
    }
    // An appointment of today at a time, and its reminder's e-mail "R".
    void reminderFor(const std::string& time, bool dna = false, const std::string& rfna = "") {
        // The rfna text is what the guard puts after "DNA: " in the notes line and in the box.
        appointment(kAppt, kToday, time, {{"dna", Value(dna)}, {"rfna", Value(rfna)}});
        // The header shares the appointment, client and category of "R", so the check made when
        // "R" is completed can find it and complete it too.
        activityRow("HDR", {{"type", Value("APPT. DUE")}, {"category", Value(2)}, {"aptindex", Value(kAppt)},
                            {"clientno", Value(kClient)}});
        // The blanks in front and the carriage return at the end are deliberate. A refusal trims
        // the old notes before putting its line in front, while a sent e-mail leaves them exactly
        // so, and the two can be told apart.
        activityRow("R", {{"type", Value("E-MAIL")}, {"category", Value(2)}, {"aptindex", Value(kAppt)},
                          {"clientno", Value(kClient)}, {"notes", Value::memo("  scheduled\r")}});
    }
};

TEST_F(ProcessingTest, TheGuardRefusesAMissedAppointment) {
    // The reason is given with blanks around it; the notes and the box below show it trimmed.
    reminderFor("14:00", true, " Ill ");
    // Category 2 and the appointment are passed as arguments here, and the unattended flag is left
    // out, so the refusal also shows a box.
    EXPECT_FALSE(PROCESSACTIVITY(cx, channels, "R", 2, std::nullopt, kAppt));
    EXPECT_TRUE(channels.calls.empty());
    EXPECT_EQ(act("R", "outcome").text(), "Not Sent: DNA");
    // A refusal still closes the activity: it gets a completion date and initials like one that
    // was sent, and only the outcome tells them apart.
    EXPECT_EQ(act("R", "completed").date(), kToday);
    EXPECT_EQ(act("R", "compinits").text(), "JD");
    EXPECT_EQ(act("R", "notes").text(),
              "15/03/2024 09:30:00 Activity Not Processed - this appointment is marked as DNA: Ill\rscheduled");
    // The header check ran: the client's one reminder channel is done.
    EXPECT_EQ(act("HDR", "outcome").text(), "Completed");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "Mr John Smith: The Reminder for this appointment will not be sent - this appointment is marked as DNA: "
              "Ill");
    // The work copy must be closed on the refusal path as well, not only after a send.
    EXPECT_FALSE(cx.db.used("cactivity"));
}

// The same missed appointment, but the call names only the activity. The row itself carries
// category 2 and the appointment, yet the guard does not act on them, and the e-mail goes out.
TEST_F(ProcessingTest, TheGuardDependsOnTheArguments) {
    reminderFor("14:00", true, "Ill");
    EXPECT_TRUE(PROCESSACTIVITY(cx, channels, "R"));
    ASSERT_EQ(channels.calls.size(), 1u);
    EXPECT_EQ(act("R", "outcome").text(), "Sent via SMTP");
}

// The guard compares whole minutes with the clock at 09:30, so 09:29 is past and 09:30 is not. An
// appointment at 09:00 that was also missed gets the DNA outcome alone, which shows that the DNA
// check comes first and ends the guard. With no reason stored, its notes line keeps the blank
// after "DNA:".
TEST_F(ProcessingTest, TheMinuteBoundaryAndDnaBeforePast) {
    struct Case {
        const char* name;
        const char* time;
        bool dna;
        bool result;
        const char* outcome;
        const char* note;
    };
    const Case cases[] = {
        {"began one minute ago: past", "09:29", false, false, "Not Sent: Past Appt",
         "15/03/2024 09:30:00 Activity Not Processed - this appointment is in the past: 15/03/2024 09:29\r"
         "scheduled"},
        {"begins this minute: not past", "09:30", false, true, "Sent via SMTP", "  scheduled\r"},
        {"missed and past: only the DNA outcome", "09:00", true, false, "Not Sent: DNA",
         "15/03/2024 09:30:00 Activity Not Processed - this appointment is marked as DNA: \rscheduled"},
    };
    for (const Case& c : cases) {
        // Running unattended may change only whether a box is shown; the result, outcome and notes
        // have to be the same both ways.
        for (bool unattended : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (unattended ? " unattended" : ""));
            // The cases reuse the keys "R", "HDR" and the appointment's, so the rows of the
            // previous pass have to go first.
            cx.db.execute("DELETE FROM activity");
            cx.db.execute("DELETE FROM appointm");
            ui.boxes.clear();
            channels.calls.clear();
            reminderFor(c.time, c.dna);
            EXPECT_EQ(PROCESSACTIVITY(cx, channels, "R", 2, std::nullopt, kAppt, unattended), c.result);
            EXPECT_EQ(act("R", "outcome").text(), c.outcome);
            EXPECT_EQ(act("R", "notes").text(), c.note);
            EXPECT_EQ(channels.calls.size(), c.result ? 1u : 0u);
            EXPECT_EQ(ui.boxes.size(), !c.result && !unattended ? 1u : 0u);
        }
    }
}

// With an empty key, the category, type and appointment say what to schedule, and the new activity
// is then processed within the same call.
TEST_F(ProcessingTest, SchedulingAndSendingANoticeInOneCall) {
    // Scheduling finds the recipient by a chain of keys: the appointment's treatid leads to the
    // episode, whose bcontactid leads to this contact with its booking address and template.
    insertRow(cx.db, "contacts", {{"contactid", Value("C1")}, {"company", Value("Acme")},
                                  {"bemail", Value::memo("book@acme.test")}, {"btemplate", Value("Acme Booked")}});
    insertRow(cx.db, "treatment",
              {{"treatid", Value("T1")}, {"clientno", Value(kClient)}, {"bcontactid", Value("C1")}});
    appointment(kAppt, kToday.plusDays(3), "10:00", {{"treatid", Value("T1")}});
    EXPECT_TRUE(PROCESSACTIVITY(cx, channels, "", 5, std::string("BOOKING"), kAppt, true));
    ASSERT_EQ(channels.calls.size(), 1u);
    const auto& call = channels.calls[0];
    EXPECT_EQ(call.channel, "E-MAIL");
    // The caller gave no key, so the channel must have received the one just created.
    EXPECT_EQ(call.actindex, lastKey());
    EXPECT_EQ(call.category, 5);
    EXPECT_EQ(call.type, "BOOKING");
    EXPECT_EQ(call.mcAptindex, kAppt);
    EXPECT_TRUE(call.xnoprompt);
    EXPECT_EQ(act(call.actindex, "outcome").text(), "Sent via SMTP");
    EXPECT_EQ(act(call.actindex, "completed").date(), kToday);

    // A refusal of the scheduling: false, nothing written or sent.
    channels.calls.clear();
    const int before = activityCount();
    // This appointment has no treatid, so the chain to a contact breaks at its first step.
    appointment("NOEPISODE", kToday.plusDays(3), "11:00");
    EXPECT_FALSE(PROCESSACTIVITY(cx, channels, "", 5, std::string("BOOKING"), "NOEPISODE", true));
    EXPECT_EQ(activityCount(), before);
    EXPECT_TRUE(channels.calls.empty());
    EXPECT_TRUE(ui.boxes.empty());
    // Attended, the refusal is told.
    EXPECT_FALSE(PROCESSACTIVITY(cx, channels, "", 5, std::string("BOOKING"), "NOEPISODE", false));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kCouldNotSchedule);
}

// These types answer true without reaching a channel. The empty moddate shows that the row was not
// even saved, and no work copy is left open.
TEST_F(ProcessingTest, TypesThatNeedNoSendingAnswerTrueUntouched) {
    for (const char* type : {"ACTION", "APPT. DUE", "MESSAGE"}) {
        SCOPED_TRACE(type);
        activityRow(type, {{"type", Value(type)}, {"category", Value(2)}, {"aptindex", Value(kAppt)}});
        EXPECT_TRUE(PROCESSACTIVITY(cx, channels, type));
        EXPECT_TRUE(act(type, "moddate").date().empty());
        EXPECT_EQ(act(type, "outcome").text(), "");
    }
    EXPECT_TRUE(channels.calls.empty());
    EXPECT_FALSE(cx.db.used("cactivity"));
}

// The form receives the activity's key and takes over from there, so the activity stays open: true
// here does not mean completed.
TEST_F(ProcessingTest, ATelephoneCallGoesToTheTelephoneForm) {
    activityRow("T", {{"type", Value("TELEPHONE")}, {"lettername", Value("Call")}});
    EXPECT_TRUE(PROCESSACTIVITY(cx, channels, "T"));
    auto forms = host.callsOf("openform");
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].args, (FormArgs{Value("telephone"), Value("T")}));
    EXPECT_TRUE(act("T", "completed").date().empty());
    EXPECT_TRUE(channels.calls.empty());
}

// A setting of 2 asks before the follow-up is scheduled and 1 schedules it silently. Only
// categories with a prompt setting can ask; 5 and 0 schedule at once even with both settings at 2.
TEST_F(ProcessingTest, TheFollowUpIsAskedOrNotByThePromptSetting) {
    templ("Recall", {{"dofollow", Value(true)}, {"followtype", Value(3)}, {"weeks", Value(2)},
                     {"interval", Value("Weeks")}});
    struct Case {
        const char* name;
        int category;
        int setting;
        bool asked;
        bool scheduled;  // answering No when asked
    };
    const Case cases[] = {
        {"category 3, setting 1: without asking", 3, 1, false, true},
        {"category 3, setting 2: asked", 3, 2, true, false},
        {"category 1, its e-mail setting 2: asked", 1, 2, true, false},
        {"category 5: never asked", 5, 2, false, true},
        {"no category: never asked", 0, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cx.db.execute("DELETE FROM activity");
        ui.boxes.clear();
        // Both settings take the case's value, so a case need not say which of them its category
        // reads.
        cx.g.gcontact3pe = c.setting;
        cx.g.gcontact1pe = c.setting;
        // A key of its own: the work copy keeps the last activity's row.
        const std::string key = std::string("M") + c.name;
        activityRow(key, {{"type", Value("E-MAIL")}, {"category", Value(c.category)}, {"lettername", Value("Recall")},
                          {"clientno", Value(kClient)}, {"duedate", Value(kToday)}});
        // The answer is No throughout, so a follow-up that appears can only have been scheduled
        // without asking.
        ui.answers = {ui::kNo};
        EXPECT_TRUE(PROCESSACTIVITY(cx, channels, key));
        EXPECT_EQ(ui.boxes.size(), c.asked ? 1u : 0u) << (ui.boxes.empty() ? "" : ui.boxes[0].text);
        // Two rows are the activity and its follow-up; one row means the follow-up was declined.
        EXPECT_EQ(activityCount(), c.scheduled ? 2 : 1);
        ui.answers.clear();
    }
}

// The result's kind decides what is written: a queued one stores its outcome and fields but no
// completion, an empty one stores nothing and answers false, and a sent one completes the
// activity.
TEST_F(ProcessingTest, WhatTheChannelMadeOfIt) {
    templ("Recall", {{"dofollow", Value(true)}, {"followtype", Value(3)}, {"weeks", Value(2)},
                     {"interval", Value("Weeks")}});
    // With no category the follow-up would be scheduled unasked, so the count of one further down
    // is due to the queued result alone.
    activityRow("Q", {{"type", Value("E-MAIL")}, {"lettername", Value("Recall")}});
    ChannelResult queued;
    queued.kind = ChannelResult::Kind::Queued;
    queued.outcome = "Fastsent";
    queued.fields = {{"email", Value("john@example.test")}};
    channels.results = {queued};
    EXPECT_TRUE(PROCESSACTIVITY(cx, channels, "Q", 0, std::nullopt, "", true));
    EXPECT_EQ(act("Q", "outcome").text(), "Fastsent");
    EXPECT_EQ(act("Q", "email").text(), "john@example.test");
    EXPECT_TRUE(act("Q", "completed").date().empty());  // open until the queue reports
    EXPECT_EQ(activityCount(), 1);                      // no follow-up for a queued e-mail

    activityRow("N", {{"type", Value("SMS")}, {"lettername", Value("Recall")}});
    channels.results = {ChannelResult{}};
    EXPECT_FALSE(PROCESSACTIVITY(cx, channels, "N", 0, std::nullopt, "", true));
    EXPECT_EQ(act("N", "outcome").text(), "");
    EXPECT_TRUE(act("N", "moddate").date().empty());
    // The two rows are "Q" and "N"; the failed SMS brought no follow-up either.
    EXPECT_EQ(activityCount(), 2);

    // A letter printed, with the channel's own field; a completed activity
    // may be processed again.
    activityRow("L", {{"type", Value("LETTER")},
                      {"outcome", Value("Letter Printed")},
                      {"completed", Value(kToday.plusDays(-9))}});
    ChannelResult printed = test::RecordingChannels::sent("Letter Printed");
    printed.fields = {{"plabel", Value(true)}};
    channels.results = {printed};
    EXPECT_TRUE(PROCESSACTIVITY(cx, channels, "L", 0, std::nullopt, "", true));
    // The earlier completion date, 6 March, is replaced by today's.
    EXPECT_EQ(act("L", "completed").date(), kToday);
    EXPECT_TRUE(act("L", "plabel").logical());
}

TEST_F(ProcessingTest, LoadingTheWorkCopy) {
    EXPECT_FALSE(PROCESSACTIVITY(cx, channels, "NOSUCH", 0, std::nullopt, "", true));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_FALSE(PROCESSACTIVITY(cx, channels, "NOSUCH"));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kCouldNotProcess);
    EXPECT_FALSE(PROCESSACTIVITY(cx, channels, ""));  // no key and nothing to schedule

    // A row that already is the activity is used as the caller left it.
    activityRow("W", {{"type", Value("SMS")}, {"aptindex", Value(kAppt)}});
    // The caller loads row "W" into the work copy and changes its type there only, so the table
    // still says SMS. Dispatch as LETTER proves that the copy was not read again.
    opencursor(cx, "cactivity");
    dosqlselect(cx, "*", "activity", "TABLE", "cactivity", "actindex = 'W'");
    cx.db.area("cactivity")->replace("type", Value("LETTER"));
    host.timer = 500;
    EXPECT_TRUE(PROCESSACTIVITY(cx, channels, "W", 0, std::nullopt, "", true));
    ASSERT_EQ(channels.calls.size(), 1u);
    EXPECT_EQ(channels.calls[0].channel, "LETTER");
    EXPECT_EQ(channels.calls[0].mcAptindex, kAppt);  // the activity's own appointment
    EXPECT_EQ(channels.calls[0].timerInterval, std::optional<int>(500));
    // The work copy is closed at the end even though the caller opened it.
    EXPECT_FALSE(cx.db.used("cactivity"));
}

TEST_F(ProcessingTest, TheClientContextOfTheChannels) {
    client("00002ABC123", "Mrs Ann Other", {}, {{"email", Value("ann@example.test")}});
    insertRow(cx.db, "contacts", {{"contactid", Value("C1")}, {"company", Value("Acme")}, {"contact", Value("Ann")}});
    insertRow(cx.db, "clientcontact",
              {{"clientno", Value("00002ABC123")}, {"contactid", Value("C1")}, {"contlistid", Value("3")}});
    activityRow("E", {{"type", Value("E-MAIL")}, {"clientno", Value("00002ABC123")}, {"contactid", Value("C1")}});
    activityRow("X", {{"type", Value("LETTER")}});  // no client
    std::vector<MergeContext> seen;
    // The merge context is copied out while the channel call is running. The third argument is
    // true only for "X", the letter.
    channels.during = [&](Context& c, ActivityRun& run) {
        buildclientcontext(c, run, run.actindex == "X");
        seen.push_back(run.mc);
    };
    EXPECT_TRUE(PROCESSACTIVITY(cx, channels, "E", 0, std::nullopt, "", true));
    EXPECT_TRUE(PROCESSACTIVITY(cx, channels, "X", 0, std::nullopt, "", true));
    ASSERT_EQ(seen.size(), 2u);
    // `cclient` held another client: the activity's was made current.
    auto made = host.callsOf("setcurrentclient");
    // One call for two activities: the one without a client does not ask the host to switch.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].args, (FormArgs{Value("00002ABC123"), Value(true)}));
    EXPECT_EQ(seen[0].vars.get("fullname").text(), "Mrs Ann Other");
    EXPECT_EQ(seen[0].vars.get("email").text(), "ann@example.test");
    EXPECT_EQ(seen[0].contactid, std::optional<std::string>("C1"));
    ASSERT_TRUE(seen[0].acontact && seen[0].acontact->size() == 1);
    EXPECT_EQ(rtrim((*seen[0].acontact)[0][4].text()), "Acme");
    ASSERT_TRUE(seen[0].amergeclientcontact);
    EXPECT_EQ(*seen[0].amergeclientcontact,
              (runtime::MemVars::Array{{Value("3"), Value("C1"), Value(false)}}));
    // Without a client: blank values, the letter's "*" contact, one empty link.
    EXPECT_EQ(seen[1].vars.get("fullname").text(), "");
    EXPECT_EQ(seen[1].contactid, std::optional<std::string>("*"));
    EXPECT_EQ(*seen[1].amergeclientcontact,
              (runtime::MemVars::Array{{Value(""), Value(""), Value(false)}}));
}

TEST_F(ProcessingTest, AClientTheHostDidNotMakeCurrentIsNotCopied) {
    client("00002ABC123", "Mrs Ann Other");
    host.onSetcurrentclient = nullptr;  // the host leaves `cclient` as it was
    activityRow("E", {{"type", Value("E-MAIL")}, {"clientno", Value("00002ABC123")}});
    MergeContext mc;
    channels.during = [&](Context& c, ActivityRun& run) {
        buildclientcontext(c, run);
        mc = run.mc;
    };
    EXPECT_TRUE(PROCESSACTIVITY(cx, channels, "E", 0, std::nullopt, "", true));
    EXPECT_EQ(mc.vars.get("fullname").text(), "");  // not Mr John Smith's
    // The number comes from the activity itself, so it is filled although the name stays blank.
    EXPECT_EQ(mc.vars.get("clientno").text(), "00002ABC123");
}

// The same failure is told in a box when somebody is there, leaving the notes alone, and written
// to the notes when xnoprompt is set. Either way the activity stays open.
TEST_F(ProcessingTest, AChannelFailureIsAnOkBoxOrANotesLine) {
    activityRow("F", {{"type", Value("SMS")}, {"notes", Value::memo("old")}});
    ActivityRun run;
    run.actindex = "F";
    activityfailure(cx, run, "No mobile number");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(act("F", "notes").text(), "old");
    run.xnoprompt = true;
    activityfailure(cx, run, "No mobile number");
    // Still the one box from the attended call.
    EXPECT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(act("F", "notes").text(), "15/03/2024 09:30:00 No mobile number\rold");
    EXPECT_TRUE(act("F", "completed").date().empty());
}

}  // namespace
}  // namespace zor
