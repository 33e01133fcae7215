// Scheduling appointment activities: reminder due dates, the booking
// template, follow-up intervals, the notices to third parties and
// practitioners with their refusals, and which refusals show a box.
#include "correspondence/scheduling.h"

#include "activity_fixture.h"
#include "correspondence/activity_records.h"
#include "runtime/errors.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;
using test::insertRow;

// Calls scheduleactivity with a category, a type and an appointment key, then reads the new
// activity back through the key in the result. The category selects the rules: 1 confirms a
// booking, 2 reminds, 3 follows up, 5 and 6 notify the third party and the practitioner, and 7
// shows the plain case. A refusal leaves ok false and is told by a box, by a text in xschedmsg or
// by both, depending on the category and on unattended. Settings and recorded boxes last through a
// test, so loops set or clear them. This Monday is three days after the fixture's today, so one or
// two days before it is a weekend.
const Date kMonday = Date::fromYmd(2024, 3, 18);

class SchedulingTest : public test::ActivityTest {
protected:
    // Every appointment of these tests belongs to this one client, whose name the activities must
    // carry.
    SchedulingTest() { client(kClient, "Mr John Smith", {"e", "e", "e"}); }
};

TEST_F(SchedulingTest, ReminderDueDates) {
    // Without a reminder template the call would be refused, as the test of the template refusals
    // shows.
    cx.g.gremindlett = "Reminder";
    struct Case {
        const char* name;
        int days;
        bool notweekend, notsunday;
        int schedtime;
        Date due;
        const char* duetime;
    };
    // Days count back from the appointment on 18 March. Two days give Saturday the 16th, which the
    // weekend setting moves back to Friday the 15th. One day gives Sunday the 17th, moved to
    // Friday by the weekend setting or to Saturday by the Sunday setting alone. With both set the
    // weekend setting wins. A date is moved earlier, never later, so the reminder still comes
    // before the appointment.
    const Case cases[] = {
        {"reminder days 0 count as 1", 0, false, false, 0, Date::fromYmd(2024, 3, 17), "08:00"},
        {"a Monday, 2 days, not at weekends: the Friday", 2, true, false, 0, Date::fromYmd(2024, 3, 15), "08:00"},
        {"a Sunday, not at weekends: the Friday", 1, true, false, 0, Date::fromYmd(2024, 3, 15), "08:00"},
        {"a Sunday, not on Sundays: the Saturday", 1, false, true, 0, Date::fromYmd(2024, 3, 16), "08:00"},
        {"a Sunday, both settings: the Friday", 1, true, true, 0, Date::fromYmd(2024, 3, 15), "08:00"},
        {"a Saturday, not on Sundays only: stays", 2, false, true, 0, Date::fromYmd(2024, 3, 16), "08:00"},
        {"the appointment's time", 7, false, false, 2, Date::fromYmd(2024, 3, 11), "14:15"},
    };
    appointment(kAppt, kMonday, "14:15");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All four settings are written for each case because cx.g keeps the values of the case
        // before.
        cx.g.greminddays = c.days;
        cx.g.gnotweekend = c.notweekend;
        cx.g.gnotsunday = c.notsunday;
        cx.g.gschedtime = c.schedtime;
        // Every case schedules the same appointment again: an earlier reminder for it does not
        // stop a new one.
        ScheduleResult r = scheduleactivity(cx, 2, "APPT. DUE", kAppt);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(act(r.actindex, "duedate").date(), c.due);
        EXPECT_EQ(act(r.actindex, "duetime").text(), c.duetime);
    }
    // The fields below do not depend on the reminder settings, so one activity is enough to check
    // them.
    const std::string key = lastKey();
    EXPECT_EQ(act(key, "type").text(), "APPT. DUE");
    EXPECT_EQ(act(key, "subject").text(), "Appointment Reminder");
    // No reminder user is set in this test, and that means all users.
    EXPECT_EQ(act(key, "user").text(), "{All Users}");
    EXPECT_EQ(act(key, "lettername").text(), "Reminder");
    EXPECT_EQ(act(key, "category").number(), 2);
    EXPECT_EQ(act(key, "clientno").text(), kClient);
    EXPECT_EQ(act(key, "fullname").text(), "Mr John Smith");
    EXPECT_EQ(act(key, "practitner").text(), "DR BROWN");
    EXPECT_TRUE(act(key, "ontasklist").logical());
    EXPECT_EQ(act(key, "notes").text(), "A reminder about appointment on " + phrase(kMonday, "Monday", "14:15") + "\r");
    // The initials of whoever added the activity, kept apart from the user it is meant for.
    EXPECT_EQ(act(key, "adduser").text(), "JD");
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(SchedulingTest, TheUserOfRemindersAndFollowUps) {
    cx.g.gremindlett = "Reminder";
    appointment(kAppt, kMonday, "14:15");
    // An empty setting and {Anyone} both become {All Users}. {User who creates it} is replaced by
    // the full name of the current user, and a plain name such as Sam is stored unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"", "{All Users}"}, {"{Anyone}", "{All Users}"}, {"{User who creates it}", "Jane Doe"}, {"Sam", "Sam"}};
    for (const auto& [setting, user] : cases) {
        SCOPED_TRACE(setting);
        cx.g.greminduser = setting;
        ScheduleResult r = scheduleactivity(cx, 2, "APPT. DUE", kAppt);
        EXPECT_EQ(act(r.actindex, "user").text(), user);
    }
}

TEST_F(SchedulingTest, TheBookingConfirmationTemplate) {
    // Present only to be missed: an appointment of type "Initial" would get "Assessment Conf" if
    // names were compared by their start.
    insertRow(cx.db, "appttype", {{"appttype", Value("Initial Assessment")}, {"btemplate", Value("Assessment Conf")}});
    insertRow(cx.db, "appttype", {{"appttype", Value("Physio")}, {"btemplate", Value("Physio Conf")}});
    // A listed type with no template of its own, so the choice falls to the clinic's default.
    insertRow(cx.db, "appttype", {{"appttype", Value("Massage")}});
    struct Case {
        const char* name;
        const char* appttype;
        const char* gbtemplate;
        bool inserted;
        const char* lettername;
    };
    // The type's own template is taken first, whatever the default says. The default counts only
    // when the type has none, and the {None} text then means that no confirmation is wanted, which
    // is different from a default that is not set at all.
    const Case cases[] = {
        {"the type's own template", "Physio", "Default Conf", true, "Physio Conf"},
        {"the type's own over {None}", "Physio", "{None - Based on Appt. Type}", true, "Physio Conf"},
        {"a type without one: the default", "Massage", "Default Conf", true, "Default Conf"},
        {"a type without one and {None}: nothing", "Massage", "{None - Based on Appt. Type}", false, ""},
        {"no type: the default", "", "Default Conf", true, "Default Conf"},
        // "Initial" is not "Initial Assessment": names compare whole.
        {"a type that is the start of another", "Initial", "Default Conf", true, "Default Conf"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new key for each case, so that no case can pick up the type of an appointment
        // scheduled earlier.
        const std::string key = "APPT" + std::to_string(++n);
        appointment(key, kMonday, "10:00", {{"appttype", Value(c.appttype)}});
        cx.g.gbtemplate = c.gbtemplate;
        // Counted before the call because the activities of earlier cases are still in the table.
        const int before = activityCount();
        ScheduleResult r = scheduleactivity(cx, 1, "APPT. CONF", key);
        // Also true when nothing was inserted: having no confirmation to send is not a refusal. A
        // caller that needs the activity must look at actindex and not at ok alone.
        EXPECT_TRUE(r.ok);
        EXPECT_FALSE(r.xschedmsg);
        EXPECT_EQ(activityCount(), before + (c.inserted ? 1 : 0));
        if (!c.inserted) {
            EXPECT_EQ(r.actindex, "");  // the caller's key stays empty
            continue;
        }
        EXPECT_EQ(act(r.actindex, "lettername").text(), c.lettername);
        EXPECT_EQ(act(r.actindex, "type").text(), "APPT. CONF");
        EXPECT_EQ(act(r.actindex, "subject").text(), "Appointment Booking Confirmation");
        EXPECT_EQ(act(r.actindex, "duetime").text(), "09:30:00");  // the time of scheduling
        EXPECT_EQ(act(r.actindex, "user").text(), "Jane Doe");
        EXPECT_EQ(act(r.actindex, "notes").text(),
                  "Confirming appointment booked for " + phrase(kMonday, "Monday", "10:00") + "\r");
    }
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(SchedulingTest, TemplateRefusalsOfCategoriesOneAndTwoShowTheirBoxAlsoUnattended) {
    // Neither a booking nor a reminder template is set in this test, and that alone causes both
    // refusals.
    appointment(kAppt, kMonday, "10:00");
    struct Case {
        int category;
        const char* type;
        const char* box;
    };
    const Case cases[] = {{1, "APPT. CONF", kNoBookingTemplate}, {2, "APPT. DUE", kNoReminderTemplate}};
    for (const Case& c : cases) {
        for (bool unattended : {false, true}) {
            SCOPED_TRACE(std::string(c.type) + (unattended ? " unattended" : " attended"));
            // Cleared before each call, so that the count of one below belongs to this call.
            ui.boxes.clear();
            ScheduleResult r = scheduleactivity(cx, c.category, c.type, kAppt, unattended);
            EXPECT_FALSE(r.ok);
            // These two refusals tell the user through the box only. The caller gets no text,
            // unlike in the other categories.
            EXPECT_FALSE(r.xschedmsg);
            // Has to stop the test on failure, since the next lines read the first box.
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].text, c.box);
            EXPECT_EQ(ui.boxes[0].flags, 48);
        }
    }
    EXPECT_EQ(activityCount(), 0);
}

TEST_F(SchedulingTest, AnAppointmentThatCannotBeFound) {
    for (bool unattended : {false, true}) {
        // Cleared once for both keys, so an attended run collects two boxes.
        ui.boxes.clear();
        // An empty key is refused in the same way as one that matches no appointment.
        for (const char* key : {"NOSUCHAPPT", ""}) {
            ScheduleResult r = scheduleactivity(cx, 7, "ACTION", key, unattended);
            EXPECT_FALSE(r.ok);
            // The text comes back in both modes; unattended only suppresses the box.
            EXPECT_EQ(r.xschedmsg, std::optional<std::string>(kApptNotFound));
        }
        if (unattended) {
            EXPECT_TRUE(ui.boxes.empty());
        } else {
            ASSERT_EQ(ui.boxes.size(), 2u);
            EXPECT_EQ(ui.boxes[0].flags, 16);  // a stop box
        }
    }
    EXPECT_EQ(activityCount(), 0);
}

TEST_F(SchedulingTest, TheWorkCopyOfTheAppointmentIsUsedWhenItHoldsTheKey) {
    appointment(kAppt, kMonday, "10:00");
    ScheduleResult first = scheduleactivity(cx, 7, "ACTION", kAppt);
    // The booking screen edits its copy: the next scheduling sees the edit.
    cx.db.area("cappointm")->replace("time", Value("11:45"));
    // This test adds no rows to rfna or appttype, so a follow-up has no details to work from and
    // is refused with a text.
    ScheduleResult second = scheduleactivity(cx, 3, "FOLLOW UP", kAppt);
    EXPECT_FALSE(second.ok);
    ASSERT_TRUE(second.xschedmsg);
    appointment("OTHER", kMonday.plusDays(1), "12:00");
    // The work copy holds another key now, so the appointment has to be fetched anew. Without that
    // the activity would carry the first appointment's key.
    ScheduleResult third = scheduleactivity(cx, 7, "ACTION", "OTHER");
    EXPECT_EQ(act(third.actindex, "aptindex").text(), "OTHER");
    EXPECT_EQ(act(third.actindex, "practitner").text(), "DR BROWN");
    EXPECT_EQ(act(first.actindex, "type").text(), "ACTION");  // any other category: the bare row
    EXPECT_EQ(act(first.actindex, "subject").text(), "");
    EXPECT_EQ(act(first.actindex, "duetime").text(), "08:00");
    // The fixture's today, not a date worked out from the appointment on the 18th.
    EXPECT_EQ(act(first.actindex, "duedate").date(), Date::fromYmd(2024, 3, 15));
}

TEST_F(SchedulingTest, FollowUpIntervals) {
    insertRow(cx.db, "rfna", {{"rfna", Value("Ill")}, {"remindunit", Value(2)}, {"unitfreq", Value("Weeks")},
                              {"lettername", Value("Missed")}});
    // "Fortn" is a unit the code does not know. The row is found and its count is not 0, so only
    // the due date suffers.
    insertRow(cx.db, "rfna", {{"rfna", Value("Late")}, {"remindunit", Value(3)}, {"unitfreq", Value("Fortn")},
                              {"lettername", Value("Missed")}});
    insertRow(cx.db, "appttype", {{"appttype", Value("Physio")}, {"remindunit", Value(1)}, {"unitfreq", Value("Month")},
                                  {"lettername", Value("Recall")}, {"isactive", Value(true)}});
    insertRow(cx.db, "appttype", {{"appttype", Value("Massage")}, {"remindunit", Value(10)},
                                  {"unitfreq", Value("")}, {"lettername", Value("Recall")}, {"isactive", Value(true)}});
    // Called after the appttype rows are in, since the follow-up looks types up in the list loaded
    // here.
    loadappttype(cx);
    // Chosen because February has no 31st: one month on must end at the 29th, 2024 being a leap
    // year.
    const Date jan31 = Date::fromYmd(2024, 1, 31);
    struct Case {
        const char* name;
        Date date;
        const char* appttype;
        const char* rfna;
        Date due;
        const char* subject;
        const char* reasonLine;
    };
    // Intervals run from the appointment's date: 18 March and two weeks give 1 April, and 31
    // January and a month give 29 February, which stands although it is before today. An unknown
    // unit gives an empty date, but a blank one gives today, with the count of 10 ignored. In both
    // cases the activity is still added. A reason for non-attendance makes it a DNA follow-up;
    // without one the appointment type supplies the interval.
    const Case cases[] = {
        {"a reason: two weeks", kMonday, "", "Ill", kMonday.plusDays(14), "DNA Follow-up Reminder",
         "Reason for Non-Attendance: Ill\r"},
        {"a reason with an unknown unit: no due date", kMonday, "", "Late", Date{}, "DNA Follow-up Reminder",
         "Reason for Non-Attendance: Late\r"},
        {"one month from 31 January", jan31, "Physio", "", Date::fromYmd(2024, 2, 29),
         "Appointment Follow-up Reminder", "Reason for Appointment: Physio\r"},
        {"a count without a unit: today", kMonday, "Massage", "", Date::fromYmd(2024, 3, 15),
         "Appointment Follow-up Reminder", "Reason for Appointment: Massage\r"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = "APPT" + std::to_string(++n);
        appointment(key, c.date, "10:00", {{"appttype", Value(c.appttype)}, {"rfna", Value(c.rfna)}});
        ScheduleResult r = scheduleactivity(cx, 3, "FOLLOW UP", key);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(act(r.actindex, "duedate").date(), c.due);
        EXPECT_EQ(act(r.actindex, "subject").text(), c.subject);
        EXPECT_EQ(act(r.actindex, "duetime").text(), "08:00");
        EXPECT_EQ(act(r.actindex, "type").text(), "FOLLOW UP");
        // The notes name the weekday, and 31 January 2024 was a Wednesday.
        const std::string weekday = c.date == jan31 ? "Wednesday" : "Monday";
        EXPECT_EQ(act(r.actindex, "notes").text(),
                  "Following up appointment on " + phrase(c.date, weekday, "10:00") + "\r" + c.reasonLine);
    }
}

TEST_F(SchedulingTest, FollowUpRefusals) {
    insertRow(cx.db, "rfna", {{"rfna", Value("Ill")}, {"remindunit", Value(2)}, {"unitfreq", Value("Weeks")},
                              {"lettername", Value("Missed")}});
    // The row exists but its count is 0, which must give the text about the missing period and not
    // the one about missing details.
    insertRow(cx.db, "rfna", {{"rfna", Value("Away")}, {"remindunit", Value(0)}, {"unitfreq", Value("Weeks")},
                              {"lettername", Value("Missed")}});
    insertRow(cx.db, "appttype", {{"appttype", Value("Initial Assessment")}, {"remindunit", Value(1)},
                                  {"unitfreq", Value("Month")}, {"lettername", Value("Recall")},
                                  {"isactive", Value(true)}});
    // Complete except for isactive, so nothing but the inactive state can cause its refusal.
    insertRow(cx.db, "appttype", {{"appttype", Value("Closed")}, {"remindunit", Value(1)},
                                  {"unitfreq", Value("Month")}, {"lettername", Value("Recall")}});  // not active
    loadappttype(cx);
    // Used when no row is found for the reason or the type. The text below is for a row that is
    // found but has no count.
    const std::string noDetails =
        "This client normally has a follow up reminder but there are no follow up details associated with this "
        "appointment.\r\rThe follow up will NOT be scheduled.";
    const std::string noPeriod =
        "This client normally has a follow up reminder but there is no follow up period associated with this "
        "appointment.\r\rThe follow up will NOT be scheduled.";
    struct Case {
        const char* name;
        const char* appttype;
        const char* rfna;
        // A reference to one of the two strings above, which must therefore be declared before the
        // table and outlive it.
        const std::string& text;
    };
    // With a reason given, the reason's row decides. With none, the type must be found whole and
    // active, so "Initial" fails although "Initial Assessment" is listed.
    const Case cases[] = {
        {"a reason without a row", "", "Ill health", noDetails},  // "Ill" is not "Ill health"
        {"a reason whose count is 0", "", "Away", noPeriod},
        {"a type that is the start of a listed one", "Initial", "", noDetails},
        {"an inactive type", "Closed", "", noDetails},
        {"no type", "", "", noDetails},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (bool unattended : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (unattended ? " unattended" : ""));
            const std::string key = "APPT" + std::to_string(++n);
            appointment(key, kMonday, "10:00", {{"appttype", Value(c.appttype)}, {"rfna", Value(c.rfna)}});
            ui.boxes.clear();
            ScheduleResult r = scheduleactivity(cx, 3, "FOLLOW UP", key, unattended);
            EXPECT_FALSE(r.ok);
            // Both modes hand back the same text, so an unattended caller can still report why
            // nothing was scheduled.
            EXPECT_EQ(r.xschedmsg, std::optional<std::string>(c.text));
            if (unattended) {
                EXPECT_TRUE(ui.boxes.empty());
            } else {
                ASSERT_EQ(ui.boxes.size(), 1u);
                EXPECT_EQ(ui.boxes[0].text, c.text);
            }
        }
    }
    // Checked once at the end: ten refused calls, five cases in two modes, must not have left a
    // single row.
    EXPECT_EQ(activityCount(), 0);
}

TEST_F(SchedulingTest, AFailedInsertHandsBackItsTextAndTheKey) {
    appointment(kAppt, kMonday, "10:00");
    // Raises an error after the change to activity has been made and leaves the other tables
    // alone, so the failure comes at the last step, when the key and the fields are ready.
    struct FailTheInsert : WriteObserver {
        void afterChange(std::string_view table) override {
            if (table == "activity") runtime::raise(runtime::err::kWriteError, "stopped");
        }
    } fail;
    cx.writeObserver = &fail;
    // Answers the raised error with Resume, so that the call can go on to its return and its
    // result can be checked.
    runtime::TrapScope resume(cx.db, [](const runtime::ErrorEvent&) { return runtime::TrapAction::Resume; });
    ScheduleResult r = scheduleactivity(cx, 7, "ACTION", kAppt);
    // Taken out before the expectations, because fail is a local object and cx must not keep a
    // pointer to it.
    cx.writeObserver = nullptr;
    EXPECT_FALSE(r.ok);
    // The caller learns of the failure from this text alone, as no box is shown.
    EXPECT_EQ(r.xschedmsg, std::optional<std::string>(kActivityNotAdded));
    // A key in the result therefore does not prove that the row exists; ok has to be checked
    // first.
    EXPECT_EQ(r.actindex.size(), 22u);  // the key was made before the insert
    // The observer ran after the change, so the row must have been taken back.
    EXPECT_EQ(activityCount(), 0);
    EXPECT_TRUE(ui.boxes.empty());
}

// The third parties and practitioners of the notices.
class NoticeTest : public SchedulingTest {
protected:
    // Each party and each user below lacks one particular thing, so that every refusal can be
    // reached by itself. Filling in a blank here would turn a refusal into a notice.
    NoticeTest() {
        auto contact = [&](const char* id, const char* company, const char* bemail, const char* cemail,
                           const char* btemplate, const char* dtemplate, const char* ctemplate) {
            insertRow(cx.db, "contacts",
                      {{"contactid", Value(id)}, {"company", Value(company)}, {"bemail", Value::memo(bemail)},
                       {"cemail", Value::memo(cemail)}, {"btemplate", Value(btemplate)},
                       {"dtemplate", Value(dtemplate)}, {"ctemplate", Value(ctemplate)}});
        };
        // Has separate addresses for bookings and for missed appointments, so a test can see which
        // of the two was used.
        contact("CFULL", "Acme Insurance", "book@acme.test", "care@acme.test", "Acme Booked", "Acme Missed",
                "Acme Done");
        contact("CNOMAIL", "Bare Ltd", "", "", "Bare Booked", "Bare Missed", "Bare Done");
        contact("CNOTEMPL", "Plain Ltd", "book@plain.test", "care@plain.test", "", "", "");
        // Without cemail but with a template for completed treatment, the one combination that
        // shows a completion notice needs no address.
        contact("CNOCEMAIL", "Half Ltd", "book@half.test", "", "", "", "Half Done");
        // Links an appointment to its third party: the appointment names the episode, and
        // bcontactid names the contact.
        auto episode = [&](const char* treatid, const char* party) {
            insertRow(cx.db, "treatment", {{"treatid", Value(treatid)}, {"clientno", Value(kClient)},
                                           {"bcontactid", Value(party)}});
        };
        episode("TFULL", "CFULL");
        // An episode that exists but names nobody. TMISSING, used further down, has no row at all
        // and is refused with the same text.
        episode("TNONE", "");
        episode("TNOMAIL", "CNOMAIL");
        episode("TNOTEMPL", "CNOTEMPL");
        episode("TNOCEMAIL", "CNOCEMAIL");
        // A cross-reference with a blank template is a choice of its own: no notice for this type.
        // It must not fall back to the party's default.
        insertRow(cx.db, "contactbxref",
                  {{"contactid", Value("CFULL")}, {"appttype", Value("Physio")}, {"btemplate", Value("")}});
        insertRow(cx.db, "contactbxref",
                  {{"contactid", Value("CFULL")}, {"appttype", Value("Sports Massage")},
                   {"btemplate", Value("Acme Sports")}});
        // The same rule for a reason of non-attendance: "Ill" is listed with a blank template,
        // "Forgot" with one of its own.
        insertRow(cx.db, "contactdxref",
                  {{"contactid", Value("CFULL")}, {"rfna", Value("Ill")}, {"dtemplate", Value("")}});
        insertRow(cx.db, "contactdxref",
                  {{"contactid", Value("CFULL")}, {"rfna", Value("Forgot")}, {"dtemplate", Value("Acme Forgot")}});
        auto user = [&](const char* name, const char* email, const char* mobile, bool notify, const char* btemplate,
                        const char* dtemplate) {
            insertRow(cx.db, "uprofile",
                      {{"user_name", Value(name)}, {"email", Value::memo(email)}, {"telmobile", Value(mobile)},
                       {"aptnotify3", Value(notify)}, {"btemplate", Value(btemplate)},
                       {"dtemplate", Value(dtemplate)}});
        };
        user("DR BARE", "", "", true, "Pr Booked", "Pr Missed");
        // Has both addresses and both templates, so only the notify switch stands in the way.
        user("DR QUIET", "quiet@clinic.test", "07700 900001", false, "Pr Booked", "Pr Missed");
        user("DR PLAIN", "plain@clinic.test", "07700 900002", true, "", "");
        // Has a mobile number and no e-mail address, so it can be reached by SMS only.
        user("DR TEXT", "", "07700 900003", true, "Pr Booked", "Pr Missed");
        user("DR FULL", "full@clinic.test", "07700 900004", true, "Pr Booked", "Pr Missed");
    }

    // Adds the appointment and returns its key, so that the call can stand directly in the
    // arguments of scheduleactivity.
    std::string notice(const std::string& key, const char* diaryuser, const char* treatid, const char* appttype = "",
                       const char* rfna = "") {
        appointment(key, kMonday, "10:00",
                    {{"diaryuser", Value(diaryuser)}, {"treatid", Value(treatid)}, {"appttype", Value(appttype)},
                     {"rfna", Value(rfna)}});
        return key;
    }
};

TEST_F(NoticeTest, EveryRefusalHandsItsTextBackWithoutABox) {
    struct Case {
        int category;
        const char* type;
        const char* diaryuser;
        const char* treatid;
        const char* appttype;
        const char* rfna;
        std::optional<std::string> text;
    };
    // TFULL with Physio is refused although the party has a default booking template, because the
    // blank cross-reference decides. A practitioner without a profile, DR NOBODY, gets the text
    // for a missing e-mail address. Even DR FULL has no template for completed treatment. REFERRAL
    // and REFERRAL-E are refused without a text, so a caller cannot count on xschedmsg being set
    // when ok is false.
    const Case cases[] = {
        {5, "BOOKING", "DR FULL", "", "", "", "No Treatment Episode Associated with this appointment"},
        {5, "BOOKING", "DR FULL", "TNONE", "", "", "No Third Party Associated with this Treatment Episode"},
        {5, "BOOKING", "DR FULL", "TMISSING", "", "", "No Third Party Associated with this Treatment Episode"},
        {5, "BOOKING", "DR FULL", "TFULL", "Physio", "", "Blank Template selected for this Appointment Type."},
        {5, "DNA", "DR FULL", "TFULL", "", "Ill", "Blank Template selected for this RFNA."},
        {5, "BOOKING", "DR FULL", "TNOMAIL", "", "", "No E-Mail address assigned for the Third Party"},
        {5, "BOOKING", "DR FULL", "TNOTEMPL", "", "", "No Booking Confirmation Template assigned for the Third Party"},
        {5, "DNA", "DR FULL", "TNOMAIL", "", "Ill", "No E-Mail address assigned for the Third Party"},
        {5, "DNA", "DR FULL", "TNOTEMPL", "", "", "No DNA Template assigned for the Third Party"},
        {5, "COMPLETE", "DR FULL", "TNOTEMPL", "", "", "No Treatment Completed Template assigned for the Third Party"},
        {5, "REFERRAL", "DR FULL", "TFULL", "", "", std::nullopt},
        {6, "BOOKING-E", "", "", "", "", "No Practitioner Associated with this appointment"},
        {6, "BOOKING-E", "DR BARE", "", "", "", "No E-Mail address assigned for the Practitioner"},
        {6, "BOOKING-S", "DR BARE", "", "", "", "No Mobile Telephone No assigned for the Practitioner"},
        {6, "BOOKING-E", "DR NOBODY", "", "", "", "No E-Mail address assigned for the Practitioner"},
        {6, "BOOKING-E", "DR QUIET", "", "", "", "Practitioner not set to receive confirmations from ZOR"},
        {6, "BOOKING-E", "DR PLAIN", "", "", "", "No Booking Confirmation Template assigned for the Practitioner"},
        {6, "DNA-E", "DR PLAIN", "", "", "Ill", "No DNA Template assigned for the Practitioner"},
        {6, "COMPLETE-E", "DR FULL", "", "", "", "No Treatment Completed Template assigned for the Practitioner"},
        {6, "REFERRAL-E", "DR FULL", "", "", "", std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Both modes must behave alike here: these categories show no box even when someone is at
        // the screen.
        for (bool unattended : {false, true}) {
            SCOPED_TRACE(std::to_string(c.category) + " " + c.type + " " + c.diaryuser + " " + c.treatid + " " +
                         c.appttype + c.rfna + (unattended ? " unattended" : ""));
            const std::string key = notice("APPT" + std::to_string(++n), c.diaryuser, c.treatid, c.appttype, c.rfna);
            ScheduleResult r = scheduleactivity(cx, c.category, c.type, key, unattended);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.xschedmsg, c.text);
            // Refused before a key was made, unlike a failed insert, which hands its key back.
            EXPECT_EQ(r.actindex, "");
        }
    }
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(activityCount(), 0);
}

TEST_F(NoticeTest, NoticesToTheThirdParty) {
    struct Case {
        const char* name;
        const char* type;
        const char* treatid;
        const char* appttype;
        const char* rfna;
        const char* email;
        const char* lettername;
        const char* subject;
    };
    // A cross-reference overrides the default only when the whole name matches: "Sports Massage"
    // gives "Acme Sports", while "Sports" falls back to "Acme Booked". Bookings go to bemail and
    // missed appointments to cemail. Completion is accepted with an empty address, where the other
    // two would be refused.
    const Case cases[] = {
        {"booking: the type's cross-reference", "BOOKING", "TFULL", "Sports Massage", "", "book@acme.test",
         "Acme Sports", "Appointment has been Booked"},
        {"booking without a type: the default", "BOOKING", "TFULL", "", "", "book@acme.test", "Acme Booked",
         "Appointment has been Booked"},
        // "Sports" is not "Sports Massage": no cross-reference, the default.
        {"booking, a type that is the start of another", "BOOKING", "TFULL", "Sports", "", "book@acme.test",
         "Acme Booked", "Appointment has been Booked"},
        {"missed: the reason's cross-reference", "DNA", "TFULL", "", "Forgot", "care@acme.test", "Acme Forgot",
         "Missed Appointment"},
        {"missed without a reason: the default", "DNA", "TFULL", "", "", "care@acme.test", "Acme Missed",
         "Missed Appointment"},
        {"complete without cemail", "COMPLETE", "TNOCEMAIL", "", "", "", "Half Done", "Treatment is Complete"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = notice("APPT" + std::to_string(++n), "DR FULL", c.treatid, c.appttype, c.rfna);
        ScheduleResult r = scheduleactivity(cx, 5, c.type, key, true);
        ASSERT_TRUE(r.ok);
        // BOOKING, DNA and COMPLETE only select the template, address and subject; the stored
        // activity is an e-mail.
        EXPECT_EQ(act(r.actindex, "type").text(), "E-MAIL");
        EXPECT_EQ(act(r.actindex, "email").text(), c.email);
        EXPECT_EQ(act(r.actindex, "lettername").text(), c.lettername);
        EXPECT_EQ(act(r.actindex, "subject").text(), c.subject);
        EXPECT_EQ(act(r.actindex, "duetime").text(), "09:30:00");
        EXPECT_EQ(act(r.actindex, "category").number(), 5);
    }
    // The fourth case, the missed appointment with the reason Forgot. The index holds only while
    // every case before it adds exactly one activity, so a new case belongs after it.
    const std::string key = activityKeys()[3];
    EXPECT_EQ(act(key, "telephone").text(), "Acme Insurance");  // the company
    // The reason stands in the notes before the appointment, and the practitioner's name comes
    // from diaryuser.
    EXPECT_EQ(act(key, "notes").text(),
              "Appointment Missed: Forgot : for " + phrase(kMonday, "Monday", "10:00", "DR FULL") + "\r");
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(NoticeTest, NoticesToThePractitioner) {
    // The ending of the type selects the channel: -S needs the mobile number and -E the e-mail
    // address. DR TEXT has no address, which does not hinder an SMS.
    ScheduleResult sms = scheduleactivity(cx, 6, "BOOKING-S", notice("A1", "DR TEXT", ""), true);
    ASSERT_TRUE(sms.ok);
    EXPECT_EQ(act(sms.actindex, "type").text(), "SMS");
    EXPECT_EQ(act(sms.actindex, "telephone").text(), "07700 900003");
    EXPECT_EQ(act(sms.actindex, "email").text(), "");
    EXPECT_EQ(act(sms.actindex, "lettername").text(), "Pr Booked");

    // The reason Forgot has a template for the third party, but the practitioner's notice takes
    // "Pr Missed" from the user's own profile.
    ScheduleResult mail = scheduleactivity(cx, 6, "DNA-E", notice("A2", "DR FULL", "", "", "Forgot"), true);
    ASSERT_TRUE(mail.ok);
    EXPECT_EQ(act(mail.actindex, "type").text(), "E-MAIL");
    EXPECT_EQ(act(mail.actindex, "email").text(), "full@clinic.test");
    // The mobile number is stored with an e-mail notice too, so a filled telephone field does not
    // mark an SMS; the type does.
    EXPECT_EQ(act(mail.actindex, "telephone").text(), "07700 900004");
    EXPECT_EQ(act(mail.actindex, "lettername").text(), "Pr Missed");
    EXPECT_EQ(act(mail.actindex, "subject").text(), "Missed Appointment");
}

}  // namespace
}  // namespace zor
