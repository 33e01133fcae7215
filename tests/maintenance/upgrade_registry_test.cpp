// The upgrade as the log-in runs it, over a data set made by this program:
// every step registered in order, and nothing to do on a new data set.
#include "maintenance/upgrade_registry.h"

#include <gtest/gtest.h>

#include "maintenance/startup_checks.h"
#include "maintenance/upgrade_driver.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"

namespace zor {
namespace {

TEST(UpgradeRegistry, HoldsTheEarlierStepsInOrder) {
    UpgradeSteps steps = clinicUpgradeSteps();
    ASSERT_FALSE(steps.steps().empty());
    EXPECT_EQ(steps.steps().front().version, "4.0.23");
    for (std::size_t i = 1; i < steps.steps().size(); ++i)
        EXPECT_TRUE(versionBelow(steps.steps()[i - 1].version, steps.steps()[i].version)) << steps.steps()[i].version;
}

class UpgradeRegistryTest : public test::DataSetTest {};

TEST_F(UpgradeRegistryTest, ANewDataSetRunsNoStepAndAsksNothing) {
    auto before = cx.db.scalar("SELECT updversion FROM main.zorcfg")->text();
    EXPECT_TRUE(runStructureUpgrade(cx, true));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(cx.db.scalar("SELECT updversion FROM main.zorcfg")->text(), before);
}

}  // namespace
}  // namespace zor
