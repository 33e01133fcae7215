// Follow-up activities: after a letter, e-mail or SMS activity made from a
// template has been processed, `followupletter` schedules the template's
// follow-up (another template, or for a telephone call possibly none) as a
// new open activity of the same client, appointment and assignment, due a
// set time after the processed activity's due date.
//
// Template names compare whole: a follow-up named "Recall" is the template
// "Recall" only, never "Recall 2".
#pragma once

#include <string_view>

namespace zor {

struct Context;

// `xlettername` the processed activity's template, `xtype` its type text
// ("E-MAIL", "SMS", "LETTER") for the question and the notes, `xnoprompt`
// take the follow-up without asking and stay silent, `xactindex` the
// processed activity. Asks (Yes/No, No the default) unless `xnoprompt`.
// The due date counts from the processed activity's due date, or from today
// when it has none. Failures after the template read end silently.
void followupletter(Context& cx, std::string_view xlettername, std::string_view xtype, bool xnoprompt,
                    std::string_view xactindex);

inline constexpr const char* kTemplatesNotRead =
    "The Activity Templates file could not be accessed. Please check if this activity requires a follow up.";

}  // namespace zor
