// Upgrade step 4.0.55, the largest single step of the structure upgrade: 87
// columns in 25 tables and the data changes that come with them. Tied to a
// just-added (or changed) column: the client-list favourites' shown columns
// move on `myandor`; every symbol set, template, appointment type (with the
// type list's five-line `browseexpr`) and charge becomes in use or active;
// `gappttreat` true in every `apptcfg` row; episodes without a name become
// "Routine Treatment" and take their add date as start date; every old
// group event shows its attendees; the library questions get their merge
// codes, and the old group events become group appointments (attendees on
// `haptindex`, headers on `maxattend`), both through V55Services. At every
// run of the step: the captions of the source-of-introduction look-up list,
// the standard invoice layout copied from the data folder's `update` folder
// into both data sets, and the repair of appointments linked to another
// client's treatment episode.
//
// The step follows the calling rule of every step (upgrade_pre50.h): -1
// ends the run with false, except the one untested call (the width of a
// text `introsourc.descriptn`), whose failure is told after the step while
// the step goes on. Conversions work on whole tables with statements,
// without stamps or audit rows; a conversion whose table the data set lacks
// has nothing to do. Each column and its conversion commit together with
// the step or not at all, so a run stopped part-way (a failed column, the
// header conversion's false) makes them again at the next run.
#pragma once

#include <functional>
#include <string>

#include "maintenance/upgrade_steps.h"

namespace zor {

struct Context;

// What step 4.0.55 calls outside itself. Each default does nothing (the
// header conversion's default answers true).
struct V55Services {
    // The question merge codes of the custom-form library (`zorfield`),
    // made when `zorfield.mergefield` was just added or changed.
    std::function<void(Context&)> questionmergecodes;
    // The first group-event conversion: the events' attendees as diary rows,
    // run when `appointm.haptindex` was just added or changed.
    std::function<void(Context&, UpgradeRun&)> eventAttendees;
    // The second group-event conversion: the events' headers, run when
    // `appointm.maxattend` was just added or changed; false ends the run
    // with false (the step rolls back whole).
    std::function<bool(Context&, UpgradeRun&)> eventHeaders;
};

// Adds step 4.0.55 to `steps` (the registry must hold no step at or above
// 4.0.55 yet).
Status addV55Steps(UpgradeSteps& steps, V55Services services = {});

// The layout table of the standard invoice layout, as shipped in the data
// folder's `update` folder and used from each data set's `invoicelayouts`
// folder (one table file holds the whole layout).
inline constexpr const char* kStandardInvoiceLayout = "standard invoice layout.frx";

// The `browseexpr` texts the step writes into `lookups`: lines joined by a
// carriage return, none after the last.
std::string introsourcBrowseExpression();
std::string appttypeBrowseExpression();

}  // namespace zor
