// Booking follow-ups (see booking.h).
#include "correspondence/booking.h"

#include "correspondence/activity_processing.h"
#include "correspondence/scheduling.h"
#include "foundation/context.h"
#include "foundation/dataenv.h"
#include "foundation/host.h"
#include "foundation/msgbox.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

namespace {

// The caller's m.clientno ("" when it has none).
std::string bookingClient(Context& cx) {
    auto v = cx.db.vars.find("clientno");
    return v ? rtrim(v->text()) : std::string();
}

// Whether the booking client (`cclient`) wants any channel of the category.
bool wantsCategory(Context& cx, int category) {
    // Puts the caller's selected area back on every return below, including the early one.
    runtime::SelectedAreaGuard keep(cx.db);
    opencursor(cx, "cclient");
    runtime::WorkArea* c = cx.db.area("cclient");
    // With no `cclient` table or no current row the client counts as wanting nothing, so the
    // caller schedules nothing for the category.
    if (!c || c->eof()) return false;
    // The field name joins category and channel letter: category 2 reads xcontact2l, xcontact2e,
    // xcontact2s and xcontact2t, stopping at the first that is on.
    for (char channel : {'l', 'e', 's', 't'})
        if (c->get("xcontact" + std::to_string(category) + channel).logical()) return true;
    return false;
}

}  // namespace

std::string apptconf(Context& cx, ActivityChannels& channels, std::string_view aptindex) {
    runtime::ProcFrame frame(cx.db, "APPTCONF");
    if (blank(bookingClient(cx))) return "";
    const std::string key = rtrim(aptindex);
    // This condition covers the client's confirmation only; the three notices further down run
    // even when it is false or scheduling fails.
    if (cx.g.gcontact1x && wantsCategory(cx, 1)) {
        ScheduleResult s = scheduleactivity(cx, 1, "APPT. CONF", key);
        if (!s.ok) OKbox(cx, kConfirmationNotScheduled);
        else if (!blank(s.actindex) && cx.host) cx.host->activityprompt(s.actindex, 1, key);
    }
    (void)PROCESSACTIVITY(cx, channels, "", 5, std::string("BOOKING"), key, true);
    (void)PROCESSACTIVITY(cx, channels, "", 6, std::string("BOOKING-E"), key, true);
    (void)PROCESSACTIVITY(cx, channels, "", 6, std::string("BOOKING-S"), key, true);
    return "";
}

std::string apptphone(Context& cx, std::string_view aptindex, bool xfromrepeat) {
    runtime::ProcFrame frame(cx.db, "APPTPHONE");
    // `wantsCategory` stands last so that `cclient` is opened only once the settings allow a
    // reminder. A day count of zero or less, or a `gcontact2p` of 3, ends here without a message.
    if (blank(bookingClient(cx)) || cx.g.greminddays <= 0 || !cx.g.gcontact2x || cx.g.gcontact2p == 3 ||
        !wantsCategory(cx, 2))
        return "";
    const std::string days = std::to_string(cx.g.greminddays);
    if (cx.g.gcontact2p == 2 &&
        !yesnobox(cx, "Do you want to schedule an appointment reminder for " + days + " days before the appointment?"))
        return "";
    // The day count is not passed on; `days` only words the question and the success message.
    ScheduleResult s = scheduleactivity(cx, 2, "APPT. DUE", rtrim(aptindex));
    // `xfromrepeat` silences success alone, so a failure is still reported for each booking of a
    // series.
    if (!s.ok) OKbox(cx, kReminderNotScheduled);
    else if (!xfromrepeat)
        OKbox(cx, "A reminder for this appointment has been scheduled for " + days + " days before the appointment.");
    return "";
}

std::string apptfollowupreminder(Context& cx, std::string_view aptindex) {
    runtime::ProcFrame frame(cx.db, "APPTFOLLOWUPREMINDER");
    // Unlike `apptphone`, no day count is tested here, so `greminddays` of 0 does not stop a
    // follow-up.
    if (blank(bookingClient(cx)) || !cx.g.gcontact3x || cx.g.gcontact3p == 3 || !wantsCategory(cx, 3)) return "";
    // 2 asks first, as for reminders.
    if (cx.g.gcontact3p == 2 && !yesnobox(cx, kAskFollowUp)) return "";
    ScheduleResult s = scheduleactivity(cx, 3, "FOLLOW UP", rtrim(aptindex));
    OKbox(cx, s.ok ? kFollowUpScheduled : kFollowUpNotScheduled);
    return "";
}

}  // namespace zor
