// Activity records: the vocabulary of the activity engine and the small
// rules its routines share.
//
// An activity is one row of `activity` keyed by `actindex`: a letter, e-mail,
// SMS or call to make, or a task, open while `completed` is empty and closed
// with an `outcome`. Its history is the memo `notes`, newest line first.
// Appointments have, per category 1 to 3, one header activity (its type names
// the category) and one channel activity per channel the client wants.
//
// Headers are found on the first ten characters of the stored type, padded
// with blanks to the field's width, so "APPT. DUE" stored is found by
// "APPT. DUE " and "APPT. DUES" is no header.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/date.h"
#include "runtime/memvars.h"
#include "runtime/session.h"

namespace zor {

struct Context;

namespace activity {

// Types (field `type`).
inline constexpr const char* kEmail = "E-MAIL";
inline constexpr const char* kSms = "SMS";
inline constexpr const char* kLetter = "LETTER";
inline constexpr const char* kTelephone = "TELEPHONE";
inline constexpr const char* kAction = "ACTION";
inline constexpr const char* kLabel = "LABEL";
inline constexpr const char* kContact = "CONTACT";
inline constexpr const char* kMessage = "MESSAGE";
// The header types as the scheduling stores them.
inline constexpr const char* kApptConf = "APPT. CONF";
inline constexpr const char* kApptDue = "APPT. DUE";
inline constexpr const char* kFollowUp = "FOLLOW UP";

// Categories (field `category`).
enum Category : int {
    kNoCategory = 0,
    kBookingConfirmation = 1,
    kAppointmentReminder = 2,
    kFollowUpReminder = 3,
    kMailShot = 4,
    kReferral = 5,
    kDischarge = 6,
    kGeneral = 7,
};
// The label under which the category menu offers a category ("" for 0 and
// any number outside 1 to 7).
std::string categoryLabel(int category);

// User values (field `user`) and the two choices of the settings that turn
// into them.
inline constexpr const char* kAllUsers = "{All Users}";
inline constexpr const char* kAnyUser = "{Any User}";
inline constexpr const char* kAnyone = "{Anyone}";
inline constexpr const char* kUserWhoCreatesIt = "{User who creates it}";

// Outcomes (field `outcome`); the two with a time are followed by "hh:mm:ss".
inline constexpr const char* kNotSentDna = "Not Sent: DNA";
inline constexpr const char* kNotSentPast = "Not Sent: Past Appt";
inline constexpr const char* kSentViaOutlook = "Sent via Outlook";
inline constexpr const char* kSentViaSmtp = "Sent via SMTP";
inline constexpr const char* kFastsent = "Fastsent";
inline constexpr const char* kSentViaFsSmtp = "Sent via fs SMTP";
inline constexpr const char* kFsSmtpFailed = "fs SMTP failed";
inline constexpr const char* kMessageSent = "Message Sent: ";
inline constexpr const char* kSmsSentViaEmail = "SMS Sent via email: ";
inline constexpr const char* kLetterPrinted = "Letter Printed";
inline constexpr const char* kCompleted = "Completed";
inline constexpr const char* kCopiedInFromOutlook = "Copied in from Outlook";

// The booking-confirmation template that means "only the appointment
// type's own template".
inline constexpr const char* kNoneBasedOnApptType = "{None - Based on Appt. Type}";

// The width of `activity.type`, over which the header test pads.
inline constexpr std::size_t kTypeWidth = 10;

}  // namespace activity

// The header type of a category as compared (ten characters): "APPT. CONF",
// "APPT. DUE ", "FOLLOW UP "; "" for any other category.
std::string headerType(int category);

// Whether a stored type is that header: its first ten characters, padded
// with blanks, equal `header10` (a value of headerType).
bool isHeaderType(std::string_view storedType, std::string_view header10);

// The SQL condition that `type` is the header bound as :<param> (ten
// characters), for the data layer's where texts.
std::string headerCondition(const std::string& param);

// A history line put in front of the notes: "dd/mm/yyyy hh:mm:ss " + text +
// CR (no line feed), then the old notes trimmed of leading and trailing
// blanks.
std::string notesline(Context& cx, std::string_view text, std::string_view oldnotes);

// Puts a notes line in front of the stored activity's notes through the
// data layer (keyed on actindex, stamped and audited). Answers the data
// layer's code (rows changed), or 0 when no activity has the key.
int addactivitynote(Context& cx, std::string_view actindex, std::string_view text);

// `months` calendar months after the date: the same day of the month, or
// the month's last day when the month is shorter. Empty stays empty.
runtime::Date addCalendarMonths(runtime::Date d, int months);

// The date `count` units after `from`, the unit tested upper-cased on its
// beginning: "DAY" days, "WEEK" weeks, "MONTH" calendar months, "YEAR" twelve
// calendar months. Any other unit: nullopt, or weeks when `otherIsWeeks`.
// Counts are whole (a fraction is dropped).
std::optional<runtime::Date> stepByUnit(runtime::Date from, double count, std::string_view unit, bool otherIsWeeks);

// The rows of `select fields from table where ... order by ...` through the
// data layer (callers' values bound), read into an array of the call's own;
// nullopt when the select failed. The engine's reads go through it.
std::optional<runtime::MemVars::Array> selectRows(Context& cx, const std::string& fields, const std::string& table,
                                                  const std::string& where, const std::string& order,
                                                  const runtime::Params& params);

}  // namespace zor
