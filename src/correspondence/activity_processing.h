// Processing an activity: `PROCESSACTIVITY` carries one activity through
// to its result. It finds the activity (or first makes it through
// scheduleactivity), refuses a booking confirmation or reminder whose
// appointment was not attended or has begun, hands the activity to its
// channel by type, and after a channel that sent records the outcome and
// completion, closes the appointment's header (CheckActivityCategoryCompleted)
// and schedules the template's follow-up (followupletter).
//
// The channels (e-mail, SMS, letter) sit behind ActivityChannels; each gets
// the run's state (ActivityRun) with the work copy `cactivity` holding the
// activity as its one row, and answers what became of it. The telephone
// goes to the host's form `telephone`; every other type needs no sending.
//
// Unattended (`xnoprompt`) runs show no box of their own: a failure is
// written as a notes line in front of the activity's notes and the activity
// stays open. Nothing here changes the process's working folder (the mail
// queue runs threads of its own); the host timer's interval is noted for
// the letter channel, which puts it back on its failure exits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/merge_context.h"
#include "foundation/updatelist.h"

namespace zor {

struct Context;

// The state of one processing run that the channels share.
struct ActivityRun {
    std::string actindex;   // the activity (the row of `cactivity`)
    int category = 0;       // the category argument, else the activity's
    std::string type;       // the type argument, else the activity's
    std::string aptindex;   // the appointment argument, else the activity's
    bool xnoprompt = false; // unattended: the senders read it too
    bool xfastsender = false;  // hand SMTP e-mails to the mail queue
    // The merge context of the channels' merges; its `xaptindex` is the
    // activity's appointment, so appointment codes refer to it.
    MergeContext mc;
    // The host timer's interval when the processing began (nullopt: no timer).
    std::optional<int> timerInterval;
};

// What a channel made of the activity.
struct ChannelResult {
    enum class Kind {
        NotSent,    // refused or failed: the channel showed its box or wrote its notes line
        Completed,  // sent or printed: the processing writes the completion
        Queued,     // handed to the mail queue: the outcome is written, the activity stays open
    };
    Kind kind = Kind::NotSent;
    std::string outcome;   // "Sent via SMTP", "Fastsent", "Letter Printed" ...
    UpdateList fields;     // the channel's own fields, written with the outcome
};

// The channels of the processing; the e-mail, SMS and letter sending of the
// correspondence subsystem implement it, tests a recording double.
class ActivityChannels {
public:
    virtual ~ActivityChannels();
    virtual ChannelResult email(Context& cx, ActivityRun& run) = 0;
    virtual ChannelResult sms(Context& cx, ActivityRun& run) = 0;
    virtual ChannelResult letter(Context& cx, ActivityRun& run) = 0;
};

// Processes the activity `xactindex`; with an empty key and category, type
// and appointment given, schedules it first. Answers true when the activity
// was sent, queued, printed, handed to the telephone form, or needs no
// sending; false when it was not processed. `xtype` nullopt: the activity's
// own type. The work copy `cactivity` is closed on every exit and keeps its
// row, so a later call for the same activity uses that row as it stands.
bool PROCESSACTIVITY(Context& cx, ActivityChannels& channels, std::string_view xactindex = {}, int xwhichone = 0,
                     std::optional<std::string> xtype = std::nullopt, std::string_view xaptindex = {},
                     bool xnoprompt = false, bool xfastsender = false);

// The client context of the channels' merges, built into run.mc: the
// activity's client made current in `cclient` (the host's setcurrentclient
// when `cclient` is at its end or holds another client), its row copied
// into the context's variables (blank values without a client, or when
// `cclient` still holds another client), `contactid` the activity's third
// party ("*" for the letter channel, which matches no contact) loaded into
// the contact cache, and `amergeclientcontact` the client's contact links
// (one row of two empty texts and false when there are none).
void buildclientcontext(Context& cx, ActivityRun& run, bool forLetter = false);

// The current client's full name in `cclient`, trimmed ("" when it holds
// no client); the channels' boxes begin with it.
std::string currentClientName(Context& cx);

// A channel failure: attended, the OK box with `text`; unattended, the
// notes line with `text` on the stored activity (which stays open).
void activityfailure(Context& cx, const ActivityRun& run, const std::string& text);

// The completion of a channel that sent: outcome, `completed` today,
// `compinits` and the channel's fields in one update; then the header
// check; then the follow-up with the channel word ("E-MAIL", "SMS",
// "LETTER"), asked or not by the prompt setting gcontact<k>p<c> (1: not
// asked; categories 0 and 4 to 7 are never asked). Answers the update's code.
int completeactivity(Context& cx, const ActivityRun& run, const ChannelResult& result, const std::string& channel);

inline constexpr const char* kCouldNotSchedule = "Could not schedule this activity record - please try again";
inline constexpr const char* kCouldNotProcess = "could not Process this activity record - Please try again";

}  // namespace zor
