// The earlier steps of the structure upgrade, 4.0.23 to 4.0.49, which the
// earlier-steps program `tableupdates_pre50` (upgrade_driver.h) runs before
// the driver's own steps: contact references widened to record ids, sync
// keys, the audit table's synchronisation columns, client numbers with the
// site code, the payments' bank references, names in their stored case,
// full names, contact preferences, and the columns of the later 4.0 steps.
//
// Every step follows the same pattern: each column through sqlmodifytable
// (-1 ends the run with false, 1 starts the conversion tied to that very
// column), sync keys through tableaddindexkey, conversions as whole-table
// statements on the data set's tables, without stamp fields or audit rows,
// and its status texts shown until the next one replaces them. A few
// conversions test the data instead of a column and run at every run of
// their step: the names in stored case (4.0.36) and the full names (4.0.40).
//
// Steps 4.0.23 and 4.0.35 write the site code into keys for good, so they
// refuse to run while the installation has no system id of its own (empty,
// or still the placeholder id): the user is told, and the data set stays at
// the previous version.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "maintenance/upgrade_steps.h"

namespace zor {

struct Context;

// What the earlier steps call outside the upgrade.
struct Pre50Services {
    // The single-table reindex (`redocdx`) of a table named in capitals:
    // rebuilds its tags. Called inside the step's transaction; its result is
    // not tested. Default: the table's tags made again from the catalogue.
    std::function<void(Context&, std::string_view table)> redocdx;
};

// Adds the steps 4.0.23 to 4.0.49 to `steps`, in order (the registry must
// hold no step at or above 4.0.23 yet).
Status addPre50Steps(UpgradeSteps& steps, Pre50Services services = {});

// The default single-table reindex: every catalogued tag of `table` dropped
// and made again (a tag whose columns the table lacks is passed over).
void rebuildCatalogueTags(Context& cx, std::string_view table);

// Whether the installation has a site code of its own: not empty and not
// the placeholder id of a new installation.
bool siteCodeSetUp(const Context& cx);

// The texts of the steps' boxes and status lines.
std::string sharedInstallationQuestion();
std::string clientNumberQuestion();
std::string siteCodeRefusal();

}  // namespace zor
