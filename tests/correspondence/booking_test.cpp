// Booking follow-ups: when a saved booking schedules its confirmation,
// reminder and follow-up reminder, what it asks and tells, the three silent
// notices, and the road of a booking confirmation to its closed header.
#include "correspondence/booking.h"

#include "activity_fixture.h"
#include "correspondence/activity_headers.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;
using test::insertRow;

// The clock in these tests stands at 15 March 2024, as the closing date in the last test shows, so
// the booking lies three days ahead and a reminder two days before it falls on 16 March, still to
// come.
const Date kMonday = Date::fromYmd(2024, 3, 18);

// The constructor leaves everything in place for a confirmation, a reminder and a follow-up to be
// scheduled. Each test then takes away or changes the one thing it is about, so a new setting
// needed by the booking code belongs here.
class BookingTest : public test::ActivityTest {
protected:
    BookingTest() {
        // The three strings are the channel letters wanted for categories 1, 2 and 3: "es" asks
        // for confirmations by e-mail and SMS, while reminders and follow-ups go by e-mail.
        client(kClient, "Mr John Smith", {"es", "e", "e"});
        loadCurrentClient(kClient);
        appointment(kAppt, kMonday, "10:00", {{"tobeconf", Value(true)}, {"treatid", Value("T1")},
                                              {"diaryuser", Value("DR FULL")}});
        // The booking functions take their client from this variable, not from the appointment.
        // Blank or released, it makes all three of them do nothing, as the first test shows.
        cx.db.vars.set("clientno", Value(kClient));
        cx.g.gcontact1x = cx.g.gcontact2x = cx.g.gcontact3x = true;
        cx.g.gbtemplate = "Booked";
        cx.g.gremindlett = "Reminder";
        cx.g.greminddays = 2;
        // Setting 1 schedules without a question, so tests that don't queue an answer in
        // ui.answers are not held up by one.
        cx.g.gcontact2p = cx.g.gcontact3p = 1;
        insertRow(cx.db, "appttype", {{"appttype", Value("Physio")}, {"remindunit", Value(6)},
                                      {"unitfreq", Value("Weeks")}, {"lettername", Value("Recall")},
                                      {"isactive", Value(true)}});
        // The appointment was stored without a type. It has to name the Physio row, or the
        // follow-up reminder cannot be scheduled.
        cx.db.execute("UPDATE appointm SET appttype = 'Physio'");
        // Comes after the insert and the update, so that what it loads already reflects the Physio
        // type.
        loadappttype(cx);
    }
    // The notices' addressees: the episode's third party and the practitioner.
    void noticeAddressees() {
        // The notices reach this contact by way of the treatment row: the appointment's treatid T1
        // leads to bcontactid C1, and that to the contact's e-mail address.
        insertRow(cx.db, "contacts", {{"contactid", Value("C1")}, {"company", Value("Acme")},
                                      {"bemail", Value::memo("book@acme.test")}, {"btemplate", Value("Acme Booked")}});
        insertRow(cx.db, "treatment",
                  {{"treatid", Value("T1")}, {"clientno", Value(kClient)}, {"bcontactid", Value("C1")}});
        // The name matches the appointment's diaryuser. With both an e-mail address and a mobile
        // number filled in, the practitioner gets two notices, which makes three in all with the
        // third party's.
        insertRow(cx.db, "uprofile", {{"user_name", Value("DR FULL")}, {"email", Value::memo("dr@clinic.test")},
                                      {"telmobile", Value("07700 900004")}, {"aptnotify3", Value(true)},
                                      {"btemplate", Value("Pr Booked")}});
    }
    std::vector<std::string> typesStored() {
        std::vector<std::string> out;
        // Sorting by rowid gives the order of insertion, so a comparison with the expected list
        // checks the sequence of the activities as well as their types.
        auto st = cx.db.prepare("SELECT type FROM activity ORDER BY rowid");
        while (st.step()) out.push_back(st.column(0, 'C').text());
        return out;
    }
    std::vector<std::string> channelsCalled() {
        std::vector<std::string> out;
        for (const auto& c : channels.calls) out.push_back(c.channel + " " + std::to_string(c.category));
        return out;
    }
};

TEST_F(BookingTest, ABookingWithoutAClientDoesNothing) {
    // The addressees are present on purpose: if nothing is sent, the missing client is the cause
    // and not a lack of recipients.
    noticeAddressees();
    cx.db.vars.set("clientno", Value(""));
    EXPECT_EQ(apptconf(cx, channels, kAppt), "");
    EXPECT_EQ(apptphone(cx, kAppt), "");
    EXPECT_EQ(apptfollowupreminder(cx, kAppt), "");
    // A variable that doesn't exist is a different case from one that is blank, and must be just
    // as quiet.
    cx.db.vars.release("clientno");
    apptconf(cx, channels, kAppt);
    EXPECT_EQ(activityCount(), 0);
    EXPECT_TRUE(channels.calls.empty());
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(host.count("openform"), 0);
}

TEST_F(BookingTest, TheConfirmationAndTheThreeSilentNotices) {
    noticeAddressees();
    EXPECT_EQ(apptconf(cx, channels, kAppt), "");
    // The confirmation's header is stored before the notices: first the third party's e-mail, then
    // the practitioner's e-mail and SMS.
    EXPECT_EQ(typesStored(), (std::vector<std::string>{"APPT. CONF", "E-MAIL", "E-MAIL", "SMS"}));
    // Category 5 is the notice to the third party and 6 the one to the practitioner. The header is
    // missing here because it goes to the activity prompt form, not to a channel.
    EXPECT_EQ(channelsCalled(), (std::vector<std::string>{"E-MAIL 5", "E-MAIL 6", "SMS 6"}));
    for (const auto& c : channels.calls) EXPECT_TRUE(c.xnoprompt);
    auto forms = host.callsOf("openform");
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].args, (FormArgs{Value("activityprompt"), Value(activityKeys()[0]), Value(1), Value(kAppt)}));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(BookingTest, ConfirmationsNotWantedStillSendTheNotices) {
    noticeAddressees();
    struct Case {
        const char* name;
        bool on;
        const char* letters;
        const char* gbtemplate;
    };
    // Each row spoils one of the three conditions for a confirmation and leaves the other two met,
    // so each is shown to be enough by itself.
    const Case cases[] = {
        {"confirmations not in use", false, "es", "Booked"},
        {"the client wants no confirmation", true, "", "Booked"},
        {"the template in force is {None}", true, "es", "{None - Based on Appt. Type}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database and one recorder, so what the previous case left must go
        // before the counts below mean anything.
        cx.db.execute("DELETE FROM activity");
        channels.calls.clear();
        cx.g.gcontact1x = c.on;
        cx.g.gbtemplate = c.gbtemplate;
        // Sets the four fields xcontact1l, e, s and t: "es" turns on e and s and turns off l and
        // t, "" turns off all four. The change is made in the loaded cclient area, so loading the
        // client again would undo it.
        for (char ch : std::string("lest"))
            cx.db.area("cclient")->replace(std::string("xcontact1") + ch,
                                           Value(std::string(c.letters).find(ch) != std::string::npos));
        apptconf(cx, channels, kAppt);
        EXPECT_EQ(typesStored(), (std::vector<std::string>{"E-MAIL", "E-MAIL", "SMS"}));
        EXPECT_EQ(channelsCalled().size(), 3u);
    }
    EXPECT_EQ(host.count("openform"), 0);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(BookingTest, AConfirmationThatCannotBeScheduled) {
    // A blank template is a failure and is reported, unlike the {None} template of the test above,
    // which quietly means that no confirmation is wanted.
    cx.g.gbtemplate = "";
    apptconf(cx, channels, kAppt);
    ASSERT_EQ(ui.boxes.size(), 2u);  // the engine's own box, then the booking's
    EXPECT_EQ(ui.boxes[1].text, kConfirmationNotScheduled);
    EXPECT_EQ(host.count("openform"), 0);
    EXPECT_TRUE(channels.calls.empty());  // the notices had nothing to go to
}

TEST_F(BookingTest, ReminderAndFollowUpSettings) {
    struct Case {
        const char* name;
        int setting;
        int answer;  // to the question, when asked
        bool asked, scheduled;
    };
    const Case cases[] = {
        {"1: without asking", 1, ui::kNo, false, true},
        {"2: asked, Yes", 2, ui::kYes, true, true},
        {"2: asked, No", 2, ui::kNo, true, false},
        {"3: never", 3, ui::kYes, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int which : {2, 3}) {
            cx.db.execute("DELETE FROM activity");
            ui.boxes.clear();
            // The answer is queued even where no question is expected, and cleared after the call,
            // so an unused one cannot answer a question in the next round.
            ui.answers = {c.answer};
            cx.g.gcontact2p = cx.g.gcontact3p = c.setting;
            if (which == 2) apptphone(cx, kAppt);
            else apptfollowupreminder(cx, kAppt);
            ui.answers.clear();
            EXPECT_EQ(activityCount(), c.scheduled ? 1 : 0) << "category " << which;
            std::vector<std::string> texts;
            for (const auto& b : ui.boxes) texts.push_back(b.text);
            std::vector<std::string> expected;
            // The question comes before the report: setting 2 with Yes gives both texts, with No
            // just the question, setting 1 just the report, and setting 3 an empty list.
            if (c.asked)
                expected.push_back(which == 2 ? "Do you want to schedule an appointment reminder for 2 days before "
                                                "the appointment?"
                                              : kAskFollowUp);
            if (c.scheduled)
                expected.push_back(which == 2 ? "A reminder for this appointment has been scheduled for 2 days before "
                                                "the appointment."
                                              : kFollowUpScheduled);
            EXPECT_EQ(texts, expected) << "category " << which;
        }
    }
}

TEST_F(BookingTest, RemindersThatAreNotWanted) {
    struct Case {
        const char* name;
        int days;
        bool on;
        const char* letters;
    };
    const Case cases[] = {
        {"no reminder channel wanted", 2, true, ""},
        {"reminder days 0", 0, true, "e"},
        {"reminders not in use", 2, false, "e"},
    };
    // With setting 2 an empty list of boxes also proves that these conditions are checked before
    // the user is asked.
    cx.g.gcontact2p = 2;  // would ask
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cx.g.greminddays = c.days;
        cx.g.gcontact2x = c.on;
        for (char ch : std::string("lest"))
            cx.db.area("cclient")->replace(std::string("xcontact2") + ch,
                                           Value(std::string(c.letters).find(ch) != std::string::npos));
        apptphone(cx, kAppt);
    }
    // Nothing is cleared between the cases, so these two checks cover all three of them.
    EXPECT_EQ(activityCount(), 0);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(BookingTest, ARepeatBookingsReminder) {
    // The last argument marks a repeat booking: the reminder is stored, but the box that setting 1
    // otherwise shows afterwards is left out.
    apptphone(cx, kAppt, true);
    EXPECT_EQ(activityCount(), 1);
    EXPECT_TRUE(ui.boxes.empty());
    // The flag silences success, not failure: without a reminder template the engine's box and the
    // booking's own still appear.
    cx.g.gremindlett = "";
    apptphone(cx, kAppt, true);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].text, kReminderNotScheduled);
}

TEST_F(BookingTest, AFollowUpThatCannotBeScheduled) {
    // The follow-up depends on the appointment type's row, and no row has this name, so there is
    // nothing to schedule it from.
    cx.db.execute("UPDATE appointm SET appttype = 'Unlisted'");
    apptfollowupreminder(cx, kAppt);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].text, kFollowUpNotScheduled);
    EXPECT_EQ(activityCount(), 0);
}

TEST_F(BookingTest, TheRoadOfABookingConfirmation) {
    // No addressees are set up here, so the header is the one activity stored and no notices mix
    // with the channel calls counted at the end.
    apptconf(cx, channels, kAppt);
    ASSERT_EQ(activityCount(), 1);
    const std::string header = activityKeys()[0];
    EXPECT_EQ(act(header, "type").text(), "APPT. CONF");
    EXPECT_EQ(act(header, "category").number(), 1);
    auto forms = host.callsOf("openform");
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].args, (FormArgs{Value("activityprompt"), Value(header), Value(1), Value(kAppt)}));

    // The activity prompt makes one channel activity per wanted channel.
    for (const char* type : {"E-MAIL", "SMS"})
        activityRow(std::string("CONF-") + type,
                    {{"type", Value(type)}, {"category", Value(1)}, {"aptindex", Value(kAppt)},
                     {"clientno", Value(kClient)}, {"lettername", Value("Booked")}});
    EXPECT_TRUE(PROCESSACTIVITY(cx, channels, "CONF-E-MAIL", 1, std::nullopt, kAppt, true));
    EXPECT_TRUE(act(header, "completed").date().empty());  // the SMS is still to go
    EXPECT_TRUE(cx.db.scalar("SELECT tobeconf FROM appointm")->logical());
    // With the last channel activity of this appointment done, the header is closed and the
    // appointment's tobeconf mark, set in the constructor, is taken off.
    EXPECT_TRUE(PROCESSACTIVITY(cx, channels, "CONF-SMS", 1, std::nullopt, kAppt, true));
    EXPECT_EQ(act(header, "outcome").text(), "Completed");
    EXPECT_EQ(act(header, "completed").date(), Date::fromYmd(2024, 3, 15));
    EXPECT_FALSE(cx.db.scalar("SELECT tobeconf FROM appointm")->logical());
    EXPECT_EQ(channelsCalled(), (std::vector<std::string>{"E-MAIL 1", "SMS 1"}));
    for (const auto& c : channels.calls) EXPECT_EQ(c.mcAptindex, kAppt);
}

}  // namespace
}  // namespace zor
