/*
 * Builds the ordered list of upgrade steps, runs the driver over it, and gives that run to the
 * start-up checks as a callback. Routines that step groups need from elsewhere reach them through
 * service structs filled in here.
 */
#include "maintenance/upgrade_registry.h"

#include <string>

#include "maintenance/group_events.h"
#include "maintenance/question_fields.h"
#include "maintenance/reindex.h"
#include "maintenance/upgrade_driver.h"
#include "maintenance/upgrade_pre50.h"
#include "maintenance/upgrade_run.h"
#include "maintenance/upgrade_v50.h"
#include "maintenance/upgrade_v53.h"
#include "maintenance/upgrade_v54.h"
#include "maintenance/upgrade_v55.h"
#include "maintenance/upgrade_v59.h"
#include "maintenance/upgrade_v61.h"
#include "maintenance/upgrade_v67.h"

namespace zor {

// The add calls must stay in rising version order, because the registry refuses a step that is not
// above the last one held.
UpgradeSteps clinicUpgradeSteps() {
    UpgradeSteps steps;
    Pre50Services pre50;
    pre50.redocdx = [](Context& cx, std::string_view table) { (void)redocdx(cx, table); };
    (void)addPre50Steps(steps, pre50);
    (void)addV50Steps(steps);
    V55Services v55;
    v55.questionmergecodes = makequestionmergecodes;
    v55.eventAttendees = groupEventAttendees;
    v55.eventHeaders = groupEventHeaders;
    (void)addV53Steps(steps, {.redocdx = [](Context& cx, std::string_view table) { (void)redocdx(cx, table); }});
    (void)addV54Steps(steps);
    (void)addV55Steps(steps, v55);
    (void)addV59Steps(steps);
    (void)addV61Steps(steps);
    (void)addV67Steps(steps);
    return steps;
}

bool runStructureUpgrade(Context& cx, bool xsupress) {
    // Built on the first call and reused by later ones, whereas the services are made afresh for
    // each run.
    static const UpgradeSteps steps = clinicUpgradeSteps();
    return tableupdates(cx, xsupress, steps, defaultUpgradeServices());
}

StartupChecks defaultStartupChecks() {
    StartupChecks checks;
    checks.tableupdates = runStructureUpgrade;
    return checks;
}

}  // namespace zor
