// The last steps of the structure upgrade, 4.0.67 to 4.0.69: heading styles
// of custom forms, stock batches and their look-up list, templates and
// e-mail of users and contacts, report groups, procedure codes, treatments
// on documents and activities (the activity files backed up first), tax
// codes as numbers, the receipt printer style (4.0.67); invoice and bank
// dates of expenses, medical-history alerts, attendance columns of the
// archived appointments (4.0.68); longer subjects, stock batches on charges,
// contact notes as memos, report favourites with their categories and the
// users' appointment notifications (4.0.69).
//
// The steps follow the pattern of the earlier ones (upgrade_pre50.h): each
// column through sqlmodifytable (-1 ends the run with false, 1 starts the
// conversion tied to that column), conversions as whole-table statements
// without stamps or audit rows. Two rows are made at every run of 4.0.67
// while they are missing: the stock-batch list of `lookups` and the
// "Receipt Printer" style of `diaryprt`; a table that is not in the data set
// has nothing to convert. `log.logheader` (4.0.68) is not tested.
//
// Step 4.0.67 backs up `aarchive` and `activity` while `aarchive` lacks
// `treatid` or `acategory`: before the step's transaction begins, each is
// copied whole into the table file of its name in the data set's `backup`
// folder (written under another name and moved into place, so an earlier
// copy is replaced only by a complete one). A copy that fails stops the
// step, so the activity tables are never changed without their backup.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "maintenance/upgrade_steps.h"
#include "runtime/status.h"

namespace zor {

struct Context;

// What the steps call outside the upgrade.
struct V67Services {
    // Copies table `table` of the data set whole into the table file
    // `path`, replacing one there. Default: copyTableToFile
    // (table_repair.h) into a file beside `path`, then moved onto it.
    std::function<Status(Context&, std::string_view table, const std::string& path)> backupTable;
};

// Adds the steps 4.0.67, 4.0.68 and 4.0.69 to `steps`, in order (the
// registry must hold no step at or above 4.0.67 yet).
Status addV67Steps(UpgradeSteps& steps, V67Services services = {});

// The report category that the favourites' report name `name` gets: the
// category of the last rule whose word the name holds, "" for none.
std::string favouriteCategory(std::string_view name);

// The texts of the steps.
inline constexpr const char* kActivityBackupCaption = "Backing up your Activity and Archive Files";
inline constexpr const char* kStockBatchNote =
    "Use this table to add new Stock Batches & Quantities to your Standard Charge Stock Items.";

}  // namespace zor
