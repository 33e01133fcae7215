// The data-folder checks of the clinic program's log-in:
//
//   CheckFolderStructure  the folder layout of the data location and of the
//                         selected data set (some folders made on the spot);
//   datafilelist          the loose files every data set must hold;
//   CheckAllDataFiles     the data set is complete, brought up to the running
//                         version by the structure upgrade, and every listed
//                         table opens; missing tags and damaged tables get
//                         one repair each (the single-table reindex);
//   check4backup          the reminders of an overdue reindex or backup.
//
// In our store the data folder is the data set's database: it is empty when
// there is no database or it holds no table. A loose file "X.DBF" is table
// `x`, "X.FPT" its memo fields (a table that has at least one memo field);
// "no data file" is no table; "no index file" is a tag listed in `reindex`
// for the table missing from it. Folders are found whatever their letter
// case (maintenance/datafolders.h).
#pragma once

#include <functional>
#include <string>

#include "maintenance/reindex.h"

namespace zor {

struct Context;

// What the checks call beyond this family, set by the caller.
struct StartupChecks {
    // The structure upgrade (`tableupdates` with its suppress flag): false
    // when it stopped. Unset: nothing to upgrade (true).
    std::function<bool(Context&, bool suppress)> tableupdates;
    // Passed to the single-table reindex of the repairs; its openFault also
    // injects the shared open's failures here (tests).
    ReindexOptions reindex;
};

// Tests the folder layout of `location` (the data location, in the form of
// currentdatafolder) and `database` (the data set's folder name, in the
// form of currentdatabase). Folders marked made are made when missing.
// Answers false after the stop box of the first required folder missing.
bool CheckFolderStructure(Context& cx, const std::string& location, const std::string& database);

// "APPTCFG.DBF ZORCFG.DBF SPOOL.DBF SPOOL.FPT  ".
std::string datafilelist();

// The data set check; answers "" (all is well), "-1", a required file's
// name, a table name in capitals, "TABLEUPDATES", "DEVELOPER" or "ERROR"
// (see the file head and each case's box). Leaves no table of its own open
// and the caller's trap as it was.
std::string CheckAllDataFiles(Context& cx, bool suppress, const StartupChecks& services = {});

// The re-index and backup reminders; true when no reminder that asks for
// action was due. Reads zorcfg.lastreindx and lastbackup, and m.bakprompt
// (zorcfg.bakprompt when the variable is not set).
bool check4backup(Context& cx);

}  // namespace zor
