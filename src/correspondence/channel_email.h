// The e-mail channel of the activity processing: what PROCESSACTIVITY does
// with an activity of type "E-MAIL" between dispatch and completion.
//
// It settles the recipient (for categories other than 5 and 6 the client's
// current addresses replace the activity's, stored at once), takes subject,
// text, HTML file and attachment from the activity's template when the
// activity has no text yet, merges text and subject (CompileLetter, with
// prompts allowed), refuses a message that still shows merge problems, and
// sends it by the route `gsendmailvia` names: 1 the SMTP route (at once or,
// with `xfastsender`, through the mail queue, tagged "e" + the activity key),
// anything else the Outlook route. A direct HTML e-mail is kept as a letter
// file (string2letter) whose path the activity then holds as its text.
//
// HTML: a template HTML file (standardletters, possibly a sub-folder) is
// merged with its values HTML-escaped and written to a temporary ".htm"
// file of eight random characters in the template's own folder, created
// exclusively (which also proves the folder may be written; the working
// folder never changes), so the SMTP route resolves the template's images
// against that folder; the file is removed on every exit. A text that the
// SMTP route will take as HTML (bodyIsHtml) is merged with escaped values
// too. An activity whose text is the saved copy of an earlier direct HTML
// e-mail ("letters\...\*.htm*") sends that copy again, as it was merged,
// instead of the template's unmerged file.
//
// Refusals (no address, no template, HTML file missing, merge problems, no
// folder access, HTML by Outlook, Outlook failed, SMTP failed) answer
// NotSent: attended with an OK box, unattended with a notes line on the
// stored activity (no folder access has none). An address list with no
// address is "no address" in every category. Values settled before a
// refusal stay stored: replaced addresses, the template's attachment list
// and merged subject.
//
// Answers: Completed (outcome "Sent via SMTP" or "Sent via Outlook", and the
// fields text, email, subject and document, also put into the work copy so
// that a later call finds what is stored); Queued ("Fastsent", no fields) on
// the SMTP route with the queue flag. The Outlook route sends at once, so
// with the queue flag it completes too.
#pragma once

#include "correspondence/activity_processing.h"

namespace zor {

struct Context;

// The channel for the activity of `run`, the current row of `cactivity`.
ChannelResult emailchannel(Context& cx, ActivityRun& run);

}  // namespace zor
