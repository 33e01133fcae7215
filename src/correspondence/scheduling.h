// Scheduling appointment activities: `scheduleactivity` makes the one
// activity an appointment needs in a category, from the appointment, the
// clinic's settings and the addressee's records, and inserts it into
// `activity`. It sends nothing.
//
//   category 1  header "APPT. CONF" of the booking confirmation
//   category 2  header "APPT. DUE" of the reminder, due `greminddays` before
//   category 3  header "FOLLOW UP" of the follow-up reminder
//   category 5  an e-mail notice ("BOOKING", "DNA", "COMPLETE") to the
//               treatment episode's third party
//   category 6  a notice to the appointment's practitioner, by e-mail
//               ("BOOKING-E" ...) or SMS ("BOOKING-S" ...)
//   any other   a bare row with the defaults
//
// The appointment comes from the work table `cappointm`, refilled from
// `appointm` unless its current row already is the appointment (a booking
// screen's edited copy is used as it stands). Names compare whole: template
// names, appointment types and reasons for non-attendance never match by
// their beginning.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/date.h"

namespace zor {

struct Context;

// What scheduleactivity hands back: the result, the new key (`actindex`;
// empty when nothing was inserted, set already when the insert itself
// failed) and the refusal text (`xschedmsg`) of the refusals that hand one
// back (nullopt for the others).
struct ScheduleResult {
    bool ok = false;
    std::string actindex;
    std::optional<std::string> xschedmsg;
};

// Makes the activity of category `xwhichone` and type `xtype` for the
// appointment `xaptindex`. `xnoprompt` (unattended) suppresses the boxes
// that may be suppressed; the template refusals of categories 1 and 2 show
// their box in every run. Answers ok true when the row was inserted, or
// when category 1 resolves to "{None - Based on Appt. Type}" (nothing
// inserted, no key). Leaves the caller's selected work area selected.
ScheduleResult scheduleactivity(Context& cx, int xwhichone, std::string_view xtype, std::string_view xaptindex,
                                bool xnoprompt = false);

// The appointment phrase of the notes: the weekday in full, a blank, the
// date in words (fulldate), " at ", the time text, " with ", the diary user
// trimmed.
std::string appointmentphrase(runtime::Date date, std::string_view time, std::string_view diaryuser);

// Refusal texts handed back.
inline constexpr const char* kApptNotFound =
    "This appointment cannot be located. Please refresh this page and try again.";
inline constexpr const char* kApptReadFailed =
    "An error has occured while locating the appointment record. The error code is ";
inline constexpr const char* kNoBookingTemplate =
    "The Booking Confirmation cannot be processed because you do not have an Activity Template selected for "
    "Booking Confirmations.";
inline constexpr const char* kNoReminderTemplate =
    "The Appointment Reminder cannot be processed because you do not have an Activity Template selected for "
    "Appointment Reminders.";
inline constexpr const char* kActivityNotAdded = "Activity Record could not be added";

}  // namespace zor
