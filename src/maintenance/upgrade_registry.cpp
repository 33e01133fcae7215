#include "maintenance/upgrade_registry.h"

#include <string>

#include "maintenance/reindex.h"
#include "maintenance/upgrade_driver.h"
#include "maintenance/upgrade_pre50.h"
#include "maintenance/upgrade_run.h"
#include "maintenance/upgrade_v54.h"
#include "maintenance/upgrade_v61.h"

namespace zor {

UpgradeSteps clinicUpgradeSteps() {
    UpgradeSteps steps;
    Pre50Services pre50;
    pre50.redocdx = [](Context& cx, std::string_view table) { (void)redocdx(cx, table); };
    (void)addPre50Steps(steps, pre50);
    (void)addV54Steps(steps);
    (void)addV61Steps(steps);
    return steps;
}

bool runStructureUpgrade(Context& cx, bool xsupress) {
    static const UpgradeSteps steps = clinicUpgradeSteps();
    return tableupdates(cx, xsupress, steps, defaultUpgradeServices());
}

StartupChecks defaultStartupChecks() {
    StartupChecks checks;
    checks.tableupdates = runStructureUpgrade;
    return checks;
}

}  // namespace zor
