// The upgrade driver and the step runner; see upgrade_driver.h.
#include "maintenance/upgrade_driver.h"

#include <exception>
#include <optional>

#include "foundation/context.h"
#include "foundation/msgbox.h"
#include "maintenance/step_calls.h"
#include "maintenance/table_structure.h"
#include "maintenance/upgrade_userlocks.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "runtime/text.h"
#include "schema/dataset.h"

namespace zor {

using runtime::Statement;
using runtime::TrapAction;
using runtime::Value;

namespace {

constexpr const char* kEmptyVersion = "4.0.00";

// Thrown out of a guarded statement of a step whose trap answered other
// than Retry: the step is abandoned. Not a std::exception, so no catch of a
// step's own lets it pass for an error it can handle.
struct StepAbandoned {
    TrapAction action;
};

bool hasColumn(Context& cx, const std::string& table, const std::string& column) {
    for (const auto& f : runtime::readStructure(cx.db.conn(), "main", table))
        if (f.name == column) return true;
    return false;
}

bool hasTable(Context& cx, const std::string& table) {
    Statement st(cx.db.conn(), "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?1");
    st.bind(1, Value(table));
    return st.step();
}

// Writes `version` into `updversion` of zorcfg's row, making the row when
// there is none; when `onlyHigher`, only when it is above the stored one.
void writeStoredVersion(Context& cx, const std::string& version, bool onlyHigher) {
    runtime::Connection& c = cx.db.conn();
    if (!hasTable(cx, "zorcfg") || !hasColumn(cx, "zorcfg", "updversion")) return;
    std::optional<int64_t> row;
    std::string stored;
    {
        Statement st(c, "SELECT rowid, updversion FROM main.zorcfg ORDER BY rowid LIMIT 1");
        if (st.step()) {
            row = st.columnInt(0);
            stored = trim(st.columnText(1));
        }
    }
    if (onlyHigher && !versionBelow(stored.empty() ? kEmptyVersion : stored, version)) return;
    const Value v = runtime::coerceForField(Value(version), 'C', 10, 0);
    if (row) {
        Statement up(c, "UPDATE main.zorcfg SET updversion = ?1 WHERE rowid = ?2");
        up.bind(1, v);
        up.bind(2, Value(static_cast<long long>(*row)));
        up.run();
    } else {
        Statement in(c, "INSERT INTO main.zorcfg (updversion) VALUES (?1)");
        in.bind(1, v);
        in.run();
    }
}

bool syncServerTest(Context& cx, const UpgradeServices& services) {
    if (!services.syncServerRunning || !services.syncServerRunning(cx, true)) return true;
    const bool local = services.isLocalDataLocation ? services.isLocalDataLocation(cx) : true;
    if (!okcancbox(cx, syncServerQuestion(local))) return false;
    if (services.syncServerRunning(cx, false) && !yesnobox(cx, kSyncStillRunningQuestion)) return false;
    return true;
}

// The untested calls of a step already made, made again while their column
// is missing (each in a transaction of its own; a failure tells the user
// and the run goes on).
void remakeUntested(Context& cx, UpgradeRun& run, const UpgradeStep& step) {
    for (const ColumnCall& call : step.untested) {
        const std::string t = lower(trim(call.table));
        bool missing = false;
        if (!cx.db.tryStep([&] { missing = hasTable(cx, t) && !hasColumn(cx, t, lower(trim(call.field))); }))
            continue;
        if (missing) sqlmodifytable(cx, run, call.table, call.field, call.width, call.type, call.decimals);
    }
}

// One step of the registry: run under its guard, or its untested calls made
// again when it was done before.
bool stepInTurn(Context& cx, UpgradeRun& run, const UpgradeStep& step) {
    if (stepGuard(run, cx.g.version, step.version)) return runUpgradeStep(cx, run, step);
    if (!versionBelow(run.xupdateversion, step.version)) remakeUntested(cx, run, step);
    return true;
}

// The final write of a complete run, in one transaction: the catalogued
// tables the data set lacks, the reindex rows, the program's version.
void finalWrite(Context& cx, const std::string& xversion) {
    cx.db.guard([&] {
        runtime::Connection& c = cx.db.conn();
        runtime::Transaction tx(c);
        schema::addMissingTables(c);
        schema::writeReindexRows(c);
        writeStoredVersion(cx, xversion, false);
        tx.commit();
    });
}

}  // namespace

std::string storedVersion(Context& cx) {
    std::string v;
    cx.db.guard([&] {
        v.clear();
        if (!hasTable(cx, "zorcfg") || !hasColumn(cx, "zorcfg", "updversion")) return;
        Statement st(cx.db.conn(), "SELECT updversion FROM main.zorcfg ORDER BY rowid LIMIT 1");
        if (st.step()) v = trim(st.columnText(0));
    });
    return v;
}

std::string syncServerQuestion(bool localData) {
    return std::string("There are updates that need to take place and ZOR Sync Server is currently running!\r\r"
                       "Sync Server must be stopped before any updates take place. ") +
           (localData ? "Click the ( v ) Logo in the system tray in the bottom right of your screen and then close "
                        "ZOR Sync server before proceeding with these updates."
                      : "this must be done from the PC that has the ZOR Database. On this PC Click the ( v ) Logo "
                        "in the system tray in the bottom right of the screen and then close ZOR Sync server before "
                        "proceeding with these updates.") +
           "\r\rWhen you have stopped ZOR Sync Server from running, click OK to proceed with the updates, or cancel "
           "to return to the ZOR Log In screen.";
}

std::string closingMessage() {
    return "All database updates complete. Please Re-Index from the Tools->Database Maintenance menu as soon as "
           "possible.\r\rYou can check the ZOR Help Menu - Program Updates for latest release notes!";
}

bool runUpgradeStep(Context& cx, UpgradeRun& run, const UpgradeStep& step) {
    if (step.before && !step.before(cx, run)) return false;
    for (;;) {
        const int madeBefore = run.xupdatesmade;
        const runtime::TrapHandler saved = cx.db.traps.current();
        std::optional<runtime::RuntimeError> error;
        std::optional<TrapAction> abandoned;
        std::exception_ptr other;
        bool committed = false;
        run.stepOpen = true;
        try {
            runtime::Transaction tx(cx.db.conn());
            // An error of a guarded statement goes to the armed trap: Retry
            // runs the statement again inside the step; any other answer
            // abandons the step.
            std::optional<runtime::TrapScope> wrap;
            if (saved)
                wrap.emplace(
                    cx.db,
                    [saved](const runtime::ErrorEvent& ev) {
                        TrapAction a = saved(ev);
                        if (a == TrapAction::Retry) return a;
                        throw StepAbandoned{a};
                    },
                    cx.db.traps.name);
            for (const ColumnCall& call : step.untested)
                sqlmodifytable(cx, run, call.table, call.field, call.width, call.type, call.decimals);
            const bool ok = step.body ? step.body(cx, run) : true;
            if (ok) {
                cx.db.guard([&] { writeStoredVersion(cx, step.version, true); });
                wrap.reset();
                tx.commit();
                committed = true;
            }
        } catch (const StepAbandoned& a) {
            abandoned = a.action;
        } catch (const runtime::RuntimeError& e) {
            error = e;
        } catch (...) {
            other = std::current_exception();
        }
        // The transaction has ended here, committed or rolled back.
        run.stepOpen = false;
        run.releaseTables();
        if (!committed) run.xupdatesmade = madeBefore;
        run.showHeldBoxes(cx);
        if (other) std::rethrow_exception(other);
        if (abandoned) {
            if (*abandoned == TrapAction::Reset) throw runtime::ResetToTop();
            return false;
        }
        if (error) {
            // Raised outside a guarded statement: the trap hears of it now
            // that the step is rolled back; Retry runs the whole step again.
            if (!saved) throw *error;
            TrapAction a = saved(runtime::ErrorEvent{error->number(), error->message(), "TABLEUPDATES", 0});
            if (a == TrapAction::Retry) continue;
            if (a == TrapAction::Reset) throw runtime::ResetToTop();
            return false;
        }
        if (!committed) return false;
        if (step.after) step.after(cx, run);
        return true;
    }
}

bool tableupdates_pre50(Context& cx, UpgradeRun& run, const UpgradeSteps& steps) {
    for (const UpgradeStep& step : steps.steps()) {
        if (!versionBelow(step.version, kFirstDriverStep)) break;
        if (!stepInTurn(cx, run, step)) return false;
    }
    return true;
}

bool tableupdates(Context& cx, bool xsupress, const UpgradeSteps& steps, const UpgradeServices& services,
                  UpgradeRun* finalRun) {
    UpgradeRun run;
    struct Report {
        UpgradeRun& run;
        UpgradeRun* out;
        ~Report() {
            if (out) {
                out->xsupress = run.xsupress;
                out->xupdateversion = run.xupdateversion;
                out->xupdatesmade = run.xupdatesmade;
                out->xupdated = run.xupdated;
            }
        }
    } report{run, finalRun};
    runtime::ProcFrame frame(cx.db, "TABLEUPDATES");
    const std::string xversion = cx.g.version;

    // 1 to 3: the run's counter, the stored version's column, the stored version.
    run.xsupress = xsupress;
    run.xupdatesmade = 0;
    bool needsColumn = false;
    cx.db.guard([&] { needsColumn = hasTable(cx, "zorcfg") && !hasColumn(cx, "zorcfg", "updversion"); });
    if (needsColumn && sqlmodifytable(cx, run, "zorcfg", "updversion", 10, "C") == -1) return false;
    run.xupdateversion = storedVersion(cx);
    if (run.xupdateversion.empty()) run.xupdateversion = kEmptyVersion;

    // 4: the companion programs, on every run.
    if (services.refreshCompanions) services.refreshCompanions(cx);

    // 5 and 6: nobody else on the data, decided on the stored version.
    const bool behind = versionBelow(run.xupdateversion, xversion);
    if (behind && !xsupress && !otherUsersTest(cx, services.ownUserLock)) return false;
    if (behind && steps::isDataSet(cx, "LIVEDATA") && !syncServerTest(cx, services)) return false;

    // 7: the re-run rule.
    if (cx.g.developer || steps::isDemoData(cx)) run.xupdateversion = kEmptyVersion;

    // 8 and 9: the earlier-steps program, then the driver's own steps.
    if (!tableupdates_pre50(cx, run, steps)) return false;
    for (const UpgradeStep& step : steps.steps()) {
        if (versionBelow(step.version, kFirstDriverStep)) continue;
        if (!stepInTurn(cx, run, step)) return false;
    }

    // 10 and 11: the closing box, then the final write.
    clearNotice(cx);
    if (run.xupdatesmade > 0 && !xsupress) OKbox(cx, closingMessage());
    finalWrite(cx, xversion);
    return true;
}

}  // namespace zor
