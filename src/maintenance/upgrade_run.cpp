// The upgrade run's held boxes; see upgrade_run.h.
#include "maintenance/upgrade_run.h"

#include "maintenance/companions.h"
#include "maintenance/siblings.h"

#include "foundation/msgbox.h"

namespace zor {

void UpgradeRun::tell(Context& cx, std::string message) {
    if (stepOpen) heldBoxes.push_back(std::move(message));
    else OKbox(cx, message);
}

// The list is moved out before the first box appears, so a message held meanwhile lands in the
// member list and cannot disturb this loop.
void UpgradeRun::showHeldBoxes(Context& cx) {
    std::vector<std::string> boxes = std::move(heldBoxes);
    heldBoxes.clear();
    for (const auto& b : boxes) OKbox(cx, b);
}

UpgradeServices defaultUpgradeServices() {
    UpgradeServices s;
    s.refreshCompanions = [](Context& cx) { refreshCompanionPrograms(cx); };
    s.syncServerRunning = [](Context& cx, bool) { return siblingRunning(cx, kSyncServerFlag); };
    // The folder is read when the test is called, so it follows the context's current value.
    s.isLocalDataLocation = [](Context& cx) { return localDataLocation(cx, cx.g.currentdatafolder); };
    return s;
}

}  // namespace zor
