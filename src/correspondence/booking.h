// Booking follow-ups: what the booking screens call once an appointment is
// saved, to schedule the communications that follow a booking through the
// activity engine.
//
//   apptconf              the booking confirmation to the client (header
//                         "APPT. CONF", then the host's form
//                         `activityprompt`), and after every booking with a
//                         client the three silent notices: to the treatment
//                         episode's third party (5 "BOOKING") and to the
//                         practitioner by e-mail and SMS (6 "BOOKING-E",
//                         6 "BOOKING-S")
//   apptphone             the appointment reminder ("APPT. DUE")
//   apptfollowupreminder  the follow-up reminder ("FOLLOW UP")
//
// Each reads the caller's memory variable m.clientno (empty: no client, and
// nothing is done), the clinic's settings and the booking client's
// preferences in the work table `cclient`; a communication is wanted when
// any of its four channel flags is on. Each answers "" whatever happens.
#pragma once

#include <string>
#include <string_view>

namespace zor {

struct Context;
class ActivityChannels;

std::string apptconf(Context& cx, ActivityChannels& channels, std::string_view aptindex);
// `xfromrepeat`: one of a series of repeat bookings; the success message is
// then not shown.
std::string apptphone(Context& cx, std::string_view aptindex, bool xfromrepeat = false);
std::string apptfollowupreminder(Context& cx, std::string_view aptindex);

inline constexpr const char* kConfirmationNotScheduled =
    "The Booking Confirmation could not be scheduled. Please check this and try again.";
inline constexpr const char* kReminderNotScheduled =
    "The appointment reminder could not be scheduled. Please check this and try again.";
inline constexpr const char* kFollowUpNotScheduled =
    "The Follow Up Appointment reminder for this Client could not be scheduled. Please check this and try again.";
inline constexpr const char* kFollowUpScheduled =
    "A Follow Up Appointment reminder for this Client has been scheduled.";
inline constexpr const char* kAskFollowUp = "Do you want to schedule a Follow Up Appointment reminder for this Client";

}  // namespace zor
