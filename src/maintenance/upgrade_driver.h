// The structure upgrade's driver, `tableupdates`, run at every log-in: it
// reads the data set's stored version, refreshes the companion programs,
// makes sure nobody else uses the data, runs the upgrade steps in order
// under their version guards and records the program's version.
//
// Each step is atomic (docs/architecture.md, "The structure upgrade"): its
// changes commit with the raise of the stored version to the step's
// version, or roll back whole; a run stopped by a failure or a kill resumes
// at the first step not committed.
#pragma once

#include <string>

#include "maintenance/upgrade_run.h"
#include "maintenance/upgrade_steps.h"

namespace zor {

// The driver. `xsupress` hides the other-users test and the closing box.
// Runs, in order: `updversion` C(10) ensured and read ("" counts as
// "4.0.00"); the companion refresh; the other-users test (stored version
// below the program's `cx.g.version`, not suppressed); the sync-server test
// (the same, live data set only); the re-run rule (support log-in
// `cx.g.developer`, or the demonstration data set: every step runs again);
// `tableupdates_pre50`, then the driver's steps; the closing box; then, in
// one transaction, the catalogued tables the data set lacks, the `reindex`
// rows and the program's version in `updversion`. Answers true when the run
// reached its end, false when it stopped (a failed step, a question
// answered Cancel or No). `finalRun`, when given, receives the run's state.
bool tableupdates(Context& cx, bool xsupress, const UpgradeSteps& steps, const UpgradeServices& services = {},
                  UpgradeRun* finalRun = nullptr);

// The earlier-steps program: the registry's steps below "4.0.50", each
// under its guard. False at the first step that failed or was declined.
bool tableupdates_pre50(Context& cx, UpgradeRun& run, const UpgradeSteps& steps);

// Runs one step whose guard has passed: `before`, then the untested calls
// and `body` in one transaction with the raise of the stored version,
// then the held boxes, then `after`. False when the step was declined or
// failed (rolled back whole). An error that the armed trap does not retry
// rolls the step back; Retry of an error raised outside a guarded
// statement runs the whole step again. A Reset resets after the rollback.
bool runUpgradeStep(Context& cx, UpgradeRun& run, const UpgradeStep& step);

// The stored version, trimmed ("" when there is no row or no column).
std::string storedVersion(Context& cx);

// The texts of the driver's boxes.
std::string syncServerQuestion(bool localData);
inline constexpr const char* kSyncStillRunningQuestion =
    "ZOR Sync Server still appears to be running, are you sure you want to proceed with the updates?";
std::string closingMessage();

}  // namespace zor
