// The steps of the structure upgrade: what a step is, the registry that
// holds them in their order, the version guard, and the helpers the steps
// share (their untested calls, walks in the order of a tag).
//
// A step (one guard version) runs in one transaction of the data set's
// database (docs/architecture.md, "The structure upgrade"):
//   before    questions and offers, before the transaction; false ends the
//             run with nothing of the step changed;
//   untested  the calls whose result the step does not test, made first in
//             the step, in their order, and made again at every later run
//             for as long as their column is missing;
//   body      structure changes, conversions and file work; true commits
//             the step together with the raise of the stored version to the
//             step's version, false rolls it back whole and ends the run;
//   after     work after the commit (erasing the copies taken from `update`).
// No box may be shown while the transaction is open: `before` asks, the
// run's held boxes (UpgradeRun::tell) are shown after the step ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/upgrade_run.h"
#include "runtime/status.h"

namespace zor {

// A call of sqlmodifytable as data: table, field, width, type, decimals.
struct ColumnCall {
    std::string table;
    std::string field;
    int width = 0;
    std::string type;  // "" for text
    int decimals = 0;
};

struct UpgradeStep {
    std::string version;  // the guard version, "4.0.53"
    std::function<bool(Context&, UpgradeRun&)> before;
    std::vector<ColumnCall> untested;
    std::function<bool(Context&, UpgradeRun&)> body;
    std::function<void(Context&, UpgradeRun&)> after;
};

// The steps in the order they run. The earlier-steps program
// (`tableupdates_pre50`) runs those below "4.0.50", the driver the others.
class UpgradeSteps {
public:
    // Adds a step after the others; refused when its version is not above
    // the last one's (as texts), so the registry keeps the steps' order.
    Status add(UpgradeStep step);
    const std::vector<UpgradeStep>& steps() const { return steps_; }

private:
    std::vector<UpgradeStep> steps_;
};

// The version below which steps belong to the earlier-steps program.
inline constexpr const char* kFirstDriverStep = "4.0.50";

// Version texts compared as texts, character by character in code order; a
// text that begins a longer one is below it ("4.0.54" < "4.0.5404").
bool versionBelow(std::string_view a, std::string_view b);
// The guard of a step: the stored version as read below the program's and
// below the step's.
bool stepGuard(const UpgradeRun& run, std::string_view xversion, std::string_view stepVersion);

// The key of tag `tag` of `table` in the clinic's catalogue ("" when the
// catalogue has no such tag), and the rowids of the table's rows in that
// order (then rowid), whether or not the index exists yet: the walks "in
// the order of tag X" of the steps.
std::string catalogueTagKey(std::string_view table, std::string_view tag);
std::vector<int64_t> rowsInTagOrder(Context& cx, std::string_view table, std::string_view tag);

}  // namespace zor
