// The SMS channel of the activity processing: reads the clinic's account at
// the SMS gateway (the first row of `sms`), settles the mobile number, takes
// the text from the activity's template when the activity has none, merges
// it, builds the gateway request (`buildsmsxml`) and either posts it to the
// gateway's web service (senddirectsms, the installation's https address)
// or mails it as an attached file to the gateway's mailbox (an installation
// setting), by the account's `sendvia`.
//
// The `sms` table is optional: a data set without it has no SMS account set
// up, and the channel says so in every run. An empty table refuses quietly.
//
// The mailed request holds the account password, so its file is made
// exclusively with mode 0600 in a private folder (mode 0700) of its own,
// attached under the name "sms.xml" and removed with its folder on every
// exit of the send, also when the sender raises.
#pragma once

#include <string>

#include "correspondence/activity_processing.h"
#include "correspondence/sms_post.h"

namespace zor {

struct Context;

struct SmsChannelOptions {
    SmsPostOptions post;  // the direct post's certificates and time-outs
    // Where the private folder of a mailed request is made; "" = the system's temporary folder.
    std::string tempRoot;
};

// The gateway request: nine lines, each ended by CR LF, without an XML
// declaration. Each value is trimmed of leading and trailing blanks, loses
// the characters that XML does not allow (controls other than tab, LF and
// CR, U+FFFE, U+FFFF, bytes that are not UTF-8) and has "&", "<" and ">"
// written as entity references. The text keeps its own line breaks.
std::string buildsmsxml(const std::string& xaccountid, const std::string& xpassword, const std::string& xtelephone,
                        const std::string& xtext, bool xnotification);

// The channel for the activity in the work copy `cactivity`. Completed
// with "Message Sent: hh:mm:ss" (posted) or "SMS Sent via email: hh:mm:ss"
// (mailed) and the fields `text` (the merged text) and `telephone` (the
// number as sent); NotSent after a refusal, which shows its OK box
// (attended) or writes its notes line (unattended), and, with nothing
// shown or written, for an empty account table or a `sendvia` other than
// 1 or 2. A number taken from the client and a template subject are stored
// at once and stay stored after a refusal.
ChannelResult smschannel(Context& cx, ActivityRun& run, const SmsChannelOptions& options);
ChannelResult smschannel(Context& cx, ActivityRun& run);

inline constexpr const char* kSmsNotSetUp =
    "Your SMS account is not yet set up. Please use the Tools menu under System Setup to set up your SMS account.";

}  // namespace zor
