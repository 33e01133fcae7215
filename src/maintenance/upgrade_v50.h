// The upgrade steps 4.0.50 to 4.0.52, the first of the driver's own steps:
//
//   4.0.50  the backup offer; the clinical-notes symbol tables `symbolh` and
//           `symbold` brought from the stock tables of the data folder's
//           `update` folder; the two old notes dictionaries (`trtitms`,
//           `noteitms`) turned into symbol sets; the six sections of every
//           plain-text consultation note merged into the first under their
//           headings; nine columns.
//   4.0.51  columns with their first values: the forms' first four answers
//           as memos trimmed, the descriptions of the five user lists with
//           their look-up rows, the configuration's report heading.
//   4.0.52  columns with their first values: the cash-desk payment setting,
//           the favourites' three flags moved to their new columns, the
//           completed-appointment flag, the last backup as a date-time.
//
// They follow the pattern of the earlier steps (upgrade_pre50.h): each column
// through sqlmodifytable (-1 ends the run, 1 starts the conversion tied to
// that very column), conversions as whole-table statements without stamp
// fields or audit rows, a table that does not exist leaving its conversion
// nothing to do.
//
// A stock table in `update` is a table file (the runtime's one-table file,
// Session::createTableFile) named after the table with the extension ".dbf"
// (found whatever its letter case, as the folder is):
// `update/symbolh.dbf` and `update/symbold.dbf`. When the data set has no
// `symbolh` and `update/symbolh.dbf` is there, each stock table the data set
// lacks comes in whole, inside the step's transaction: its columns, its rows
// with their record numbers, and the catalogue's tags of the table. A stock
// file that is missing or cannot be read is passed over.
//
// The notes merge puts heading 1 before every plain note, so it must run
// once per data set: it runs only while the stored version is below
// "4.0.50" (the steps below store at most "4.0.49", and this step commits
// together with "4.0.50"), also where the re-run rule runs the step again.
// The host's form `summarydetails`, which finishes the merge, opens after the
// step has committed, since a form may not run while the step's transaction
// holds the database.
#pragma once

#include <functional>
#include <string>

#include "maintenance/upgrade_steps.h"

namespace zor {

struct Context;

// What the steps call outside the upgrade. Empty members open the host's
// forms by name (nothing without a host).
struct V50Services {
    // The host's form `backup`, opened without arguments; its result is not read.
    std::function<void(Context&)> backup;
    // The host's form `summarydetails`, opened with "Convert", 0, 0: the
    // second part of the notes merge.
    std::function<void(Context&)> summarydetails;
};

// Adds the steps 4.0.50, 4.0.51 and 4.0.52 to `steps`, in order (the
// registry must hold no step at or above 4.0.50 yet).
Status addV50Steps(UpgradeSteps& steps, V50Services services = {});

// The backup offer of step 4.0.50.
std::string backupQuestion();
// The progress caption of the notes merge.
inline constexpr const char* kNotesMergeCaption = "Please Wait - Updating Clinical Notes - step 1 of 2";

}  // namespace zor
