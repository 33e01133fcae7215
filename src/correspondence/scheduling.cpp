// Scheduling appointment activities (see scheduling.h).
#include "correspondence/scheduling.h"

#include "correspondence/activity_records.h"
#include "correspondence/client_values.h"
#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/dataenv.h"
#include "foundation/ids.h"
#include "foundation/msgbox.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "runtime/value.h"

namespace zor {

using runtime::Date;
using runtime::Value;

namespace {

// Indexed by the day number less one: day 1 is Sunday and day 7 is Saturday, the numbering the
// weekend rules of the reminder also use.
const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The appointment as the scheduling reads it.
struct Appointment {
    std::string aptindex, clientno, clientname, time, diaryuser, appttype, rfna, treatid;
    Date date;
};

// The row being built, in the insert's field order.
struct NewActivity {
    std::string type, subject, lettername, notes;
    Date duedate;
    std::string clientno, fullname, user, practitner, aptindex;
    int category = 0;
    std::string duetime;
    std::string email, telephone;
};

// A refusal: its text handed back (or none), its box.
enum class Box { None, OkAttended, StopAttended, OkAlways };

// Builds the answer of a refusal, with no `actindex`, and shows its box. The box shows `shown`, or
// the returned text when `shown` is empty. A caller can pass nullopt with a `shown` text: the user
// then sees a box while `xschedmsg` stays without a message. OkAlways ignores `xnoprompt`, so it
// appears in unattended runs too.
ScheduleResult refuse(Context& cx, bool xnoprompt, std::optional<std::string> text, Box box,
                      std::string shown = {}) {
    if (shown.empty() && text) shown = *text;
    switch (box) {
        case Box::None: break;
        case Box::OkAttended: if (!xnoprompt) OKbox(cx, shown); break;
        case Box::StopAttended: if (!xnoprompt) stopbox(cx, shown); break;
        case Box::OkAlways: OKbox(cx, shown); break;
    }
    ScheduleResult r;
    r.xschedmsg = std::move(text);
    return r;
}

// "{Anyone}" or empty: every user; "{User who creates it}": the logged-in
// user; otherwise the setting's user.
std::string userOf(Context& cx, const std::string& setting) {
    if (blank(setting) || trim(setting) == activity::kAnyone) return activity::kAllUsers;
    if (trim(setting) == activity::kUserWhoCreatesIt) return cx.g.uname;
    return setting;
}

// A failed read, no rows and a missing column all give "", so callers need just one blank test to
// decide that there is no value.
std::string textOf(const std::optional<runtime::MemVars::Array>& rows, std::size_t column) {
    if (!rows || rows->empty() || (*rows)[0].size() <= column) return "";
    return rtrim((*rows)[0][column].text());
}

// The first row of a whole-name look-up, or nullopt when there is none (a
// failed read counts as none).
std::optional<std::vector<Value>> firstRow(Context& cx, const std::string& fields, const std::string& table,
                                           const std::string& where, const runtime::Params& params) {
    auto rows = selectRows(cx, fields, table, where, "rowid", params);
    if (!rows || rows->empty()) return std::nullopt;
    return rows->front();
}

// The appointment of the key, from `cappointm` (refilled unless it holds
// the key already). On failure `refusal` holds the refusal.
std::optional<Appointment> loadAppointment(Context& cx, const std::string& key, bool xnoprompt,
                                           ScheduleResult& refusal) {
    opencursor(cx, "cappointm");
    runtime::WorkArea* wa = cx.db.area("cappointm");
    if (wa->eof() || blank(key) || rtrim(wa->get("aptindex").text()) != key) {
        // A blank key runs no select: n stays 0 and the cursor is emptied below, which leads to
        // the not-found refusal instead of leaving an earlier appointment in place.
        int n = blank(key) ? 0 : dosqlselect(cx, "*", "appointm", "TABLE", "cappointm", "aptindex = :zor_key", "", "",
                                             "", {{"zor_key", Value(key)}});
        if (blank(key)) wa->zap();
        // A negative count is an error code. It is put at the end of the message, so the user can
        // quote it.
        if (n < 0) {
            std::string text = kApptReadFailed + std::to_string(n);
            refusal = refuse(cx, xnoprompt, text, Box::OkAttended);
            return std::nullopt;
        }
        // The area is fetched again because the select may have rebuilt the cursor, and the
        // earlier pointer must not be relied on after that.
        wa = cx.db.area("cappointm");
        if (wa) wa->goTop();
        if (n == 0 || !wa || wa->eof()) {
            refusal = refuse(cx, xnoprompt, std::string(kApptNotFound), Box::StopAttended);
            return std::nullopt;
        }
    }
    Appointment a;
    // Trailing blanks of the stored fields are cut here once, so the later blank tests, look-up
    // parameters and texts work with the bare values.
    a.aptindex = rtrim(wa->get("aptindex").text());
    a.clientno = rtrim(wa->get("clientno").text());
    a.clientname = rtrim(wa->get("clientname").text());
    a.date = wa->get("date").date();
    a.time = rtrim(wa->get("time").text());
    a.diaryuser = rtrim(wa->get("diaryuser").text());
    a.appttype = rtrim(wa->get("appttype").text());
    a.rfna = rtrim(wa->get("rfna").text());
    a.treatid = rtrim(wa->get("treatid").text());
    return a;
}

// The active appointment type of that whole name in the list `aappttype`:
// (interval count, unit, template); nullopt when the list has none.
struct TypeFollowUp {
    double count = 0;
    std::string unit, lettername;
};
std::optional<TypeFollowUp> activeTypeFollowUp(Context& cx, const std::string& appttype) {
    if (blank(appttype)) return std::nullopt;
    const runtime::MemVars::Array* list = cx.db.vars.findArray("aappttype");
    if (!list) return std::nullopt;
    for (const auto& row : *list) {
        // Columns 0 to 3 hold the name, count, unit and template. Shorter rows are skipped because
        // all four are read, and the first matching row wins.
        if (row.size() < 4 || !textEqualsExact(row[0].text(), appttype)) continue;
        return TypeFollowUp{row[1].number(), rtrim(row[2].text()), rtrim(row[3].text())};
    }
    return std::nullopt;
}

std::string nowText(Context& cx) { return runtime::timeText(cx.db.clock().now()); }

}  // namespace

// A day number outside 1 to 7 gives no weekday name, and the phrase then begins with a blank.
std::string appointmentphrase(Date date, std::string_view time, std::string_view diaryuser) {
    int dow = date.dayOfWeek();
    std::string weekday = dow >= 1 && dow <= 7 ? kWeekdays[dow - 1] : "";
    return weekday + " " + fulldate(date) + " at " + std::string(time) + " with " + trim(diaryuser);
}

// Loads the appointment, fills a row with defaults, lets the case of `xwhichone` override them or
// refuse, and inserts the row at the end. Each refusal returns before the insert, so nothing is
// stored for it. For referral and discharge notices `xtype` also picks the notice by its
// beginning: BOOKING, DNA or COMPLETE.
ScheduleResult scheduleactivity(Context& cx, int xwhichone, std::string_view xtype, std::string_view xaptindex,
                                bool xnoprompt) {
    runtime::ProcFrame frame(cx.db, "SCHEDULEACTIVITY");
    // Puts the caller's work area back on whichever return is taken, since loading the appointment
    // and the look-ups may select others.
    runtime::SelectedAreaGuard keep(cx.db);
    // Trailing blanks must go: the "-S" and "-E" endings are tested on `type`, and `key` is
    // compared with a trimmed field.
    const std::string type = rtrim(xtype);
    const std::string key = rtrim(xaptindex);

    ScheduleResult refusal;
    auto appt = loadAppointment(cx, key, xnoprompt, refusal);
    if (!appt) return refusal;
    const Appointment& a = *appt;
    const std::string phrase = appointmentphrase(a.date, a.time, a.diaryuser);

    NewActivity row;
    row.type = type;
    // Defaults for the cases below: due today, at the start of the clinic's day, for the logged-in
    // user. A case sets only what differs.
    row.duedate = cx.db.clock().today();
    row.duetime = cx.g.gdaystart;
    row.clientno = a.clientno;
    row.fullname = a.clientname;
    row.user = cx.g.uname;
    row.practitner = a.diaryuser;
    row.aptindex = key;
    row.category = xwhichone;

    switch (xwhichone) {
        case activity::kBookingConfirmation: {
            row.subject = "Appointment Booking Confirmation";
            std::string templ;
            // The template of the appointment type comes first, then the clinic's general one.
            // With neither, the box appears even when `xnoprompt` is set, but no message is handed
            // back.
            if (!blank(a.appttype))
                templ = textOf(selectRows(cx, "btemplate", "appttype", "appttype = :zor_type", "rowid",
                                          {{"zor_type", Value(a.appttype)}}),
                               0);
            if (blank(templ)) templ = rtrim(cx.g.gbtemplate);
            if (blank(templ)) return refuse(cx, xnoprompt, std::nullopt, Box::OkAlways, kNoBookingTemplate);
            // This setting means that such a type wants no confirmation. The answer is ok with no
            // row stored and an empty `actindex`, so ok alone does not prove that an activity
            // exists.
            if (trim(templ) == activity::kNoneBasedOnApptType) {
                ScheduleResult none;
                none.ok = true;
                return none;
            }
            // A confirmation is due at once, not at the start of the day.
            row.duetime = nowText(cx);
            row.lettername = templ;
            row.notes = "Confirming appointment booked for " + phrase + "\r";
            break;
        }
        case activity::kAppointmentReminder: {
            row.user = userOf(cx, cx.g.greminduser);
            row.subject = "Appointment Reminder";
            row.notes = "A reminder about appointment on " + phrase + "\r";
            row.lettername = rtrim(cx.g.gremindlett);
            if (blank(row.lettername))
                return refuse(cx, xnoprompt, std::nullopt, Box::OkAlways, kNoReminderTemplate);
            // A lead of zero or less counts as one day, so the reminder falls at least a day
            // before the appointment. For an appointment on the 10th, a lead of 2 gives the 8th
            // and a lead of 0 gives the 9th.
            int lead = cx.g.greminddays > 0 ? cx.g.greminddays : 1;
            row.duedate = a.date.plusDays(-lead);
            // Setting 2 keeps the appointment's own time of day; otherwise the start of the day
            // stands.
            if (cx.g.gschedtime == 2) row.duetime = a.time;
            // Saturday goes back one day and Sunday two, both to Friday. A Monday appointment with
            // a lead of 1 first lands on Sunday and ends on Friday. Moving back, not forward,
            // keeps the reminder ahead of the appointment.
            if (cx.g.gnotweekend) {
                if (row.duedate.dayOfWeek() == 7) row.duedate = row.duedate.plusDays(-1);
                else if (row.duedate.dayOfWeek() == 1) row.duedate = row.duedate.plusDays(-2);
            }
            // With the weekend rule on, no Sunday is left for this test. On its own it moves
            // Sunday to Saturday.
            if (cx.g.gnotsunday && row.duedate.dayOfWeek() == 1) row.duedate = row.duedate.plusDays(-1);
            break;
        }
        case activity::kFollowUpReminder: {
            row.user = userOf(cx, cx.g.gfollowuser);
            row.subject = blank(a.rfna) ? "Appointment Follow-up Reminder" : "DNA Follow-up Reminder";
            row.notes = "Following up appointment on " + phrase + "\r";
            double count = 0;
            std::string unit;
            // A filled `rfna` marks a missed appointment: its follow-up details come from the
            // `rfna` table. Otherwise they come from the list of active appointment types.
            if (!blank(a.rfna)) {
                row.notes += "Reason for Non-Attendance: " + trim(a.rfna) + "\r";
                if (auto r = firstRow(cx, "remindunit, unitfreq, lettername", "rfna", "rfna = :zor_rfna",
                                      {{"zor_rfna", Value(a.rfna)}})) {
                    // The first column, `remindunit`, is read as the number of steps and the
                    // second, `unitfreq`, as the unit, whatever their names suggest.
                    count = (*r)[0].number();
                    unit = rtrim((*r)[1].text());
                    row.lettername = rtrim((*r)[2].text());
                }
                // Today's default is dropped, so a period that stepByUnit cannot step leaves the
                // due date empty. In the branch below, today stays in that case.
                row.duedate = Date{};
                if (auto d = stepByUnit(a.date, count, unit, false)) row.duedate = *d;
            } else {
                if (auto t = activeTypeFollowUp(cx, a.appttype)) {
                    row.lettername = t->lettername;
                    count = t->count;
                    unit = t->unit;
                    if (count != 0 && !blank(unit))
                        if (auto d = stepByUnit(a.date, count, unit, false)) row.duedate = *d;
                }
                row.notes += "Reason for Appointment: " + trim(a.appttype) + "\r";
            }
            const std::string tail = std::string("\r\r") + "The follow up will NOT be scheduled.";
            // Both sources end in the same two checks. When no details were found, template and
            // count are both empty, and the template's refusal is the one given.
            if (blank(row.lettername))
                return refuse(cx, xnoprompt,
                              "This client normally has a follow up reminder but there are no follow up details "
                              "associated with this appointment." + tail,
                              Box::OkAttended);
            if (count == 0)
                return refuse(cx, xnoprompt,
                              "This client normally has a follow up reminder but there is no follow up period "
                              "associated with this appointment." + tail,
                              Box::OkAttended);
            break;
        }
        case activity::kReferral: {
            // Refusals of this case hand back their reason without a box, whether or not
            // `xnoprompt` is set.
            auto text = [&](const char* t) { return refuse(cx, xnoprompt, std::string(t), Box::None); };
            if (blank(a.treatid)) return text("No Treatment Episode Associated with this appointment");
            // The third party is found in steps: the appointment names its treatment episode, the
            // episode's `bcontactid` names the contact, and the contact supplies addresses and
            // templates.
            std::string party = textOf(selectRows(cx, "bcontactid", "treatment", "treatid = :zor_treat", "rowid",
                                                  {{"zor_treat", Value(a.treatid)}}),
                                       0);
            if (blank(party)) return text("No Third Party Associated with this Treatment Episode");
            // Three outcomes are kept apart: no cross-reference row leaves this empty and the
            // contact's own template is used; a row with a template overrides the contact's; a row
            // with a blank template refuses the notice, without falling back.
            std::optional<std::string> xref;
            if (startsWith(type, "BOOKING") && !blank(a.appttype)) {
                if (auto r = firstRow(cx, "btemplate", "contactbxref", "contactid = :zor_c AND appttype = :zor_t",
                                      {{"zor_c", Value(party)}, {"zor_t", Value(a.appttype)}})) {
                    xref = rtrim((*r)[0].text());
                    if (blank(*xref)) return text("Blank Template selected for this Appointment Type.");
                }
            } else if (startsWith(type, "DNA") && !blank(a.rfna)) {
                if (auto r = firstRow(cx, "dtemplate", "contactdxref", "contactid = :zor_c AND rfna = :zor_r",
                                      {{"zor_c", Value(party)}, {"zor_r", Value(a.rfna)}})) {
                    xref = rtrim((*r)[0].text());
                    if (blank(*xref)) return text("Blank Template selected for this RFNA.");
                }
            }
            std::string company, bemail, cemail, btemplate, dtemplate, ctemplate;
            // When the contact has no row these stay empty, and the checks on address or template
            // below refuse the notice.
            if (auto r = firstRow(cx, "company, bemail, cemail, btemplate, dtemplate, ctemplate", "contacts",
                                  "contactid = :zor_c", {{"zor_c", Value(party)}})) {
                company = rtrim((*r)[0].text());
                bemail = trim((*r)[1].text());
                cemail = trim((*r)[2].text());
                btemplate = rtrim((*r)[3].text());
                dtemplate = rtrim((*r)[4].text());
                ctemplate = rtrim((*r)[5].text());
            }
            row.telephone = company;
            std::string address, templ;
            // Booking notices go to `bemail`; missed and completed ones go to `cemail`.
            if (startsWith(type, "BOOKING")) {
                address = bemail;
                if (blank(address)) return text("No E-Mail address assigned for the Third Party");
                row.subject = "Appointment has been Booked";
                templ = xref ? *xref : btemplate;
                if (blank(templ)) return text("No Booking Confirmation Template assigned for the Third Party");
                row.notes = "Confirming appointment booked for " + phrase + "\r";
            } else if (startsWith(type, "DNA")) {
                address = cemail;
                if (blank(address)) return text("No E-Mail address assigned for the Third Party");
                row.subject = "Missed Appointment";
                templ = xref ? *xref : dtemplate;
                if (blank(templ)) return text("No DNA Template assigned for the Third Party");
                row.notes = "Appointment Missed: " + trim(a.rfna) + " : for " + phrase + "\r";
            } else if (startsWith(type, "COMPLETE")) {
                address = cemail;
                row.subject = "Treatment is Complete";
                templ = ctemplate;
                if (blank(templ)) return text("No Treatment Completed Template assigned for the Third Party");
                row.notes = "Confirming appointment booked for " + phrase + "\r";
            } else {
                // A type with none of the three beginnings is refused with neither box nor
                // message.
                return refuse(cx, xnoprompt, std::nullopt, Box::None);
            }
            // The incoming type has done its work of choosing the notice; the stored row carries
            // the type of its channel, here e-mail.
            row.type = activity::kEmail;
            row.email = address;
            row.duetime = nowText(cx);
            row.lettername = templ;
            break;
        }
        case activity::kDischarge: {
            // As for referrals, the reason is handed back and no box is shown.
            auto text = [&](const char* t) { return refuse(cx, xnoprompt, std::string(t), Box::None); };
            if (blank(a.diaryuser)) return text("No Practitioner Associated with this appointment");
            std::string email, mobile, btemplate, dtemplate;
            bool notify = false;
            // A practitioner without a profile row leaves `notify` false, so the notice is refused
            // by one of the checks that follow.
            if (auto r = firstRow(cx, "email, telmobile, btemplate, dtemplate, aptnotify3", "uprofile",
                                  "user_name = :zor_u", {{"zor_u", Value(a.diaryuser)}})) {
                email = trim((*r)[0].text());
                mobile = rtrim((*r)[1].text());
                btemplate = rtrim((*r)[2].text());
                dtemplate = rtrim((*r)[3].text());
                notify = (*r)[4].logical();
            }
            row.email = email;
            row.telephone = mobile;
            // The ending picks the channel: "BOOKING-S" is stored as an SMS and needs a mobile
            // number, "BOOKING-E" as an e-mail and needs an address.
            const bool bySms = endsWith(type, "-S");
            if (endsWith(type, "-E") && blank(email)) return text("No E-Mail address assigned for the Practitioner");
            if (bySms && blank(mobile)) return text("No Mobile Telephone No assigned for the Practitioner");
            // This test stands after the address checks and before the template checks, so when
            // several things are missing the caller hears of the address first.
            if (!notify) return text("Practitioner not set to receive confirmations from ZOR");
            std::string templ;
            if (startsWith(type, "BOOKING")) {
                row.subject = "Appointment has been Booked";
                templ = btemplate;
                if (blank(templ)) return text("No Booking Confirmation Template assigned for the Practitioner");
                row.notes = "Confirming appointment booked for " + phrase + "\r";
            } else if (startsWith(type, "DNA")) {
                row.subject = "Missed Appointment";
                templ = dtemplate;
                if (blank(templ)) return text("No DNA Template assigned for the Practitioner");
                row.notes = "Appointment Missed: " + trim(a.rfna) + " : for " + phrase + "\r";
            } else if (startsWith(type, "COMPLETE")) {
                // The practitioner record holds no treatment-complete
                // template, so this notice always refuses.
                return text("No Treatment Completed Template assigned for the Practitioner");
            } else {
                return refuse(cx, xnoprompt, std::nullopt, Box::None);
            }
            row.type = bySms ? activity::kSms : activity::kEmail;
            row.duetime = nowText(cx);
            row.lettername = templ;
            break;
        }
        // Other categories are stored with the defaults alone: due today, with no subject,
        // template or notes.
        default:
            break;
    }

    ScheduleResult result;
    // The key is drawn only once the case has accepted the activity, so a refusal uses none up.
    result.actindex = uniqueid(cx);
    UpdateList fields = {
        {"type", Value(row.type)},
        {"subject", Value(row.subject)},
        {"lettername", Value(row.lettername)},
        {"notes", Value::memo(row.notes)},
        {"duedate", Value(row.duedate)},
        {"clientno", Value(row.clientno)},
        {"fullname", Value(row.fullname)},
        {"user", Value(row.user)},
        {"practitner", Value(row.practitner)},
        {"aptindex", Value(row.aptindex)},
        {"category", Value(row.category)},
        {"duetime", Value(row.duetime)},
        {"ontasklist", Value(true)},
        {"email", Value(row.email)},
        {"telephone", Value(row.telephone)},
    };
    // Zero rows counts as failure just as an error code does. The answer then still carries the
    // drawn `actindex` although no row has it, so callers must go by `ok` or the message, not by
    // the key.
    if (dosqlinsert(cx, "activity", fields, "actindex", result.actindex) <= 0) {
        result.xschedmsg = kActivityNotAdded;
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace zor
