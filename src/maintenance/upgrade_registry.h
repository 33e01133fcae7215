// The structure upgrade as the log-in runs it: every version step of the
// system registered in order (the earlier-steps program's 4.0.23 to 4.0.49
// with the real single-table reindex), the driver's outside routines, and
// the start-up checks that call it.
#pragma once

#include "maintenance/startup_checks.h"
#include "maintenance/upgrade_steps.h"

namespace zor {

struct Context;

// Every registered step, in the order the driver runs them.
UpgradeSteps clinicUpgradeSteps();

// `tableupdates` over clinicUpgradeSteps() with the system's own services.
bool runStructureUpgrade(Context& cx, bool xsupress);

// The start-up checks with the structure upgrade above.
StartupChecks defaultStartupChecks();

}  // namespace zor
