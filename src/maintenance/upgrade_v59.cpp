// Step 4.0.59; see upgrade_v59.h.
#include "maintenance/upgrade_v59.h"

#include "foundation/context.h"
#include "maintenance/question_fields.h"
#include "maintenance/table_structure.h"

namespace zor {

namespace {

// The test is made here, before the body migrates zorform2, so a run that finds the table migrated
// writes no new backup.
bool step59Before(Context& cx, UpgradeRun&) {
    if (zorform2NeedsMigration(cx)) backupCustomForms(cx);
    return true;
}

bool step59(Context& cx, UpgradeRun& run) {
    // A failed migration stops the step before atemplate is touched; the column call fails only
    // with -1.
    if (!updatezorform2(cx, run)) return false;
    return sqlmodifytable(cx, run, "atemplate", "attachment", 4, "M") != -1;
}

}  // namespace

Status addV59Steps(UpgradeSteps& steps, V59Services) {
    UpgradeStep s;
    s.version = "4.0.59";
    s.before = step59Before;
    s.body = step59;
    return steps.add(std::move(s));
}

}  // namespace zor
