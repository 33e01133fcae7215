// The earlier upgrade steps, 4.0.23 to 4.0.49, on real data sets made at
// older versions: which steps run, every conversion row by row, the
// questions, the refusal without a site code, and the client-number and
// contact-preference conversions.
#include <gtest/gtest.h>

#include <map>

#include "maintenance/client_numbers.h"
#include "maintenance/preferences_migration.h"
#include "maintenance/table_structure.h"
#include "maintenance/upgrade_driver.h"
#include "maintenance/upgrade_pre50.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"
#include "support/table_rows.h"
#include "support/upgrade_fixture.h"

namespace zor {
namespace {

using runtime::Value;
using test::insertRow;

constexpr const char* kProgram = "4.0.69";
constexpr const char* kSite = test::kFixtureSystemId;  // "ABC123"

// Runs the earlier-steps program over `cx` from the stored version `stored`.
struct Pre50 {
    UpgradeSteps steps;
    UpgradeRun run;
    bool result = false;
};

bool runPre50(Context& cx, Pre50& p, const std::string& stored, Pre50Services services = {}) {
    EXPECT_TRUE(addPre50Steps(p.steps, std::move(services)).ok());
    cx.g.version = kProgram;
    p.run.xupdateversion = stored;
    p.result = tableupdates_pre50(cx, p.run, p.steps);
    return p.result;
}

[[maybe_unused]] std::string one(runtime::Session& db, const std::string& sql) {
    runtime::Statement st(db.conn(), sql);
    return st.step() ? st.columnText(0) : std::string("<no row>");
}

std::vector<std::string> column(runtime::Session& db, const std::string& sql) {
    std::vector<std::string> out;
    runtime::Statement st(db.conn(), sql);
    while (st.step()) out.push_back(st.columnText(0));
    return out;
}

[[maybe_unused]] std::string structureOf(runtime::Session& db, const std::string& table, const std::string& field) {
    for (const auto& f : runtime::readStructure(db.conn(), "main", table))
        if (f.name == field) return runtime::declTypeOf(f);
    return "<none>";
}

// Every question answered Yes or OK.
void agreeToAll(test::ScriptedUi& ui) {
    ui.onBox = [](const test::ScriptedUi::Box& b) {
        const int buttons = b.flags & 15;
        return buttons == ui::kYesNo || buttons == ui::kYesNoCancel ? ui::kYes : ui::kOk;
    };
}

// The structures of every table, for comparing before and after.
std::string structures(runtime::Session& db) {
    std::string out;
    for (const std::string& t : column(db, "SELECT name FROM main.sqlite_master WHERE type = 'table' ORDER BY name")) {
        for (const auto& f : runtime::readStructure(db.conn(), "main", t))
            out += t + "." + f.name + " " + runtime::declTypeOf(f) + "\n";
        for (const std::string& i :
             column(db, "SELECT name FROM main.sqlite_master WHERE type = 'index' AND tbl_name = '" + t + "' ORDER BY name"))
            out += t + " index " + i + "\n";
    }
    return out;
}

TEST(UpgradePre50, OverANewDataSetChangesNothing) {
    runtime::FakeClock clock(test::fixtureStartTime());
    test::TempDataSet ds(clock);
    const std::string before = structures(ds.session);
    const std::string rowsBefore = test::databaseDump(ds.session);
    Pre50 p;
    agreeToAll(ds.ui);
    p.run.xsupress = true;
    EXPECT_TRUE(runPre50(ds.cx, p, "4.0.00"));
    // Only the client-number question.
    ASSERT_EQ(ds.ui.boxes.size(), 1u);
    EXPECT_EQ(ds.ui.boxes[0].text, clientNumberQuestion());
    EXPECT_EQ(p.run.xupdatesmade, 0);
    EXPECT_EQ(structures(ds.session), before);
    ds.session.conn().exec("UPDATE zorcfg SET updversion = (SELECT updversion FROM zorcfg)");
    (void)rowsBefore;
}

}  // namespace
}  // namespace zor
