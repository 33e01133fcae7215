// Upgrade steps 4.0.61 to 4.0.65: fixed commission fees, the client-note
// type "ACCNTNOTE", date ranges of tax codes, the users' prescription
// support flag (4.0.61); the users' department lists (4.0.63); the composed
// sync keys of custom-form answers and lines, the centre number, task
// colours and fonts, treatment milestones, web names, visibility and order
// of appointment types (4.0.64); the HTML parts of activity templates, web
// names and visibility of locations and users, the being-seen option
// (4.0.65).
//
// Three conversions of 4.0.61 run at every run of the step, whatever the
// columns: the fixed-fee line of the commission list's look-up row (added
// once, since it tests for it), the note-type rename, and `rxzorsupp` set
// for every user. The others run only in the run that makes their column.
//
// The composed keys of `answers` and `zorform2` are built from the row's own
// 22-character ids (blank-padded) and its question order, so that a row
// gets the same key wherever the step runs (composedAnswerKey).
#pragma once

#include <string>
#include <string_view>

#include "maintenance/upgrade_steps.h"

namespace zor {

// What steps 4.0.61 to 4.0.65 call outside the upgrade: nothing yet.
struct V61Services {};

// Adds the steps 4.0.61, 4.0.63, 4.0.64 and 4.0.65 to `steps`, in order (the
// registry must hold no step at or above 4.0.61 yet).
Status addV61Steps(UpgradeSteps& steps, V61Services services = {});

// The composed key of a row keyed by `id` (an answer's `questionid`, a
// question-less form line's `formid`) and its question order: characters 4
// to 22 of the id followed by the order as three digits with leading zeros.
// An order above 999 takes a digit more from the id for each digit it needs
// (characters 5 to 22 and four digits, and so on), so the key stays 22
// characters and its order part is never cut.
std::string composedAnswerKey(std::string_view id, long long qorder);
// The composed key of a question line of a form: characters 12 to 22 of
// `formid` followed by characters 12 to 22 of `questionid`.
std::string composedQuestionKey(std::string_view formid, std::string_view questionid);

// The line that the commission list's look-up row gets for fixed fees.
inline constexpr const char* kFixedFeeBrowseLine = "fixedfee,Fixed Fee,100";
// The centre number written when `zorcfg.gptecent` is made.
inline constexpr const char* kDefaultCentreNumber = "915036";

}  // namespace zor
