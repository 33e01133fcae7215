// The upgrade driver with registered test steps on real data sets: the
// guards, the questions, the per-user lock files, atomic steps and resuming.
#include <gtest/gtest.h>

#include "schema/clinic.h"
#include <fstream>
#include "platform/running_flag.h"
#include "maintenance/siblings.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "maintenance/table_structure.h"
#include "maintenance/upgrade_driver.h"
#include "maintenance/upgrade_userlocks.h"
#include "runtime/filelock.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"
#include "support/upgrade_fixture.h"

namespace zor {
namespace {

using runtime::Value;

// The version the driver tests give the program. It equals the last entry of kAllSteps, so a
// complete run ends with the stored version at the newest step.
constexpr const char* kProgram = "4.0.69";

// Taken by value because the dots are replaced in place: "4.0.5404" becomes "zt4_0_5404".
// Different versions give different columns, so one step's change can't hide another's.
std::string columnFor(std::string v) {
    for (char& c : v)
        if (c == '.') c = '_';
    return "zt" + v;
}

// Test steps that note that they ran and each add a column of their own to
// `zorcfg`, so every step that runs is a change.
struct Recorder {
    // Versions in the order their bodies ran. It is appended to and not cleared here, so a second
    // run with the same Recorder adds to the first one's list.
    std::vector<std::string> ran;
};

// The bodies keep a reference to `r`, so the Recorder must outlive the returned steps. The version
// is captured by value, as the loop variable is gone by the time a body runs.
UpgradeSteps recordingSteps(Recorder& r, const std::vector<std::string>& versions) {
    UpgradeSteps steps;
    for (const std::string& v : versions) {
        UpgradeStep s;
        s.version = v;
        // The version is noted before the column is added, so a step whose change fails still
        // counts as having run. A result of -1 from sqlmodifytable makes the step fail.
        s.body = [&r, v](Context& cx, UpgradeRun& run) {
            r.ran.push_back(v);
            return sqlmodifytable(cx, run, "zorcfg", columnFor(v), 1, "L") != -1;
        };
        EXPECT_TRUE(steps.add(std::move(s)).ok()) << v;
    }
    return steps;
}

// In text order, which the registry insists on: "4.0.5404" stands between "4.0.54" and "4.0.55",
// since versions are compared as texts and not as numbers.
const std::vector<std::string> kAllSteps = {"4.0.23", "4.0.30", "4.0.49", "4.0.50", "4.0.52",
                                            "4.0.53", "4.0.54", "4.0.5404", "4.0.55", "4.0.69"};

// Updates whatever rows zorcfg has, so it does nothing on a table without a row.
void setStored(Context& cx, const std::string& v) {
    cx.db.execute("UPDATE zorcfg SET updversion = :v", {{"v", Value(v)}});
}

// The stored version as another connection sees it: what is committed.
std::string committedVersion(const runtime::DataSetPaths& p) {
    // A connection of its own can't see the session's open transaction, so this may be called in
    // the middle of a run, from a trap handler or a box callback, to learn what a step has
    // committed so far.
    runtime::Connection c = runtime::Connection::open(p.databasePath(), false);
    runtime::Statement st(c, "SELECT updversion FROM zorcfg");
    return st.step() ? st.columnText(0) : std::string("(no row)");
}

// Compares the whole text of a box, not a part of it.
bool boxShown(const test::ScriptedUi& ui, const std::string& text) {
    for (const auto& b : ui.boxes)
        if (b.text == text) return true;
    return false;
}

// A child that holds `user<n>.lck` as a logged-in clinic program does.
std::unique_ptr<test::ChildProcess> loggedInUser(const std::string& folder, int n) {
    // A separate process, so that the lock belongs to someone other than the run under test. The
    // lock is allocated and not freed, because a local one would be released when this function
    // returns. Callers check ready() before they start the upgrade.
    return std::make_unique<test::ChildProcess>([folder, n] {
        auto* lock = new runtime::FileLock(holdUserLock(folder, n));  // held until the child ends
        return lock->held();
    });
}

// "4.0.54" is a prefix of "4.0.5404" and so lies below it, and "4.0.5404" lies below "4.0.55"
// because their sixth characters are '4' and '5'. Read as numbers, 5404 would lie above 55 and the
// last two mixed cases would turn round.
TEST(UpgradeGuard, ComparesVersionsAsTexts) {
    struct Case {
        const char* stored;
        const char* step;
        bool runs;
    } cases[] = {
        {"4.0.00", "4.0.23", true},   {"4.0.00", "4.0.69", true},    {"4.0.53", "4.0.54", true},
        {"4.0.54", "4.0.54", false},  {"4.0.54", "4.0.5404", true},  {"4.0.5404", "4.0.54", false},
        {"4.0.5404", "4.0.55", true}, {"4.0.55", "4.0.5404", false}, {"4.0.69", "4.0.69", false},
    };
    for (const auto& c : cases) {
        UpgradeRun run;
        run.xupdateversion = c.stored;
        EXPECT_EQ(stepGuard(run, kProgram, c.step), c.runs) << c.stored << " / " << c.step;
    }
    // The program's version is compared as a text too.
    EXPECT_TRUE(versionBelow("4.0.69", "4.0.6901"));
    EXPECT_FALSE(versionBelow("4.0.6901", "4.0.69"));
    // A newer program is not enough for a step to run: the stored version must also lie below the
    // step's own, and here the two are equal.
    UpgradeRun run;
    run.xupdateversion = "4.0.69";
    EXPECT_FALSE(stepGuard(run, "4.0.6901", "4.0.69"));
}

// A step must lie above the last one added. The repeated "4.0.54" and the lower "4.0.53" are
// refused and leave no trace, so five calls keep three steps.
TEST(UpgradeRegistry, KeepsTheStepsInOrder) {
    UpgradeSteps steps;
    EXPECT_TRUE(steps.add({"4.0.54", {}, {}, {}, {}}).ok());
    EXPECT_TRUE(steps.add({"4.0.5404", {}, {}, {}, {}}).ok());
    EXPECT_FALSE(steps.add({"4.0.54", {}, {}, {}, {}}).ok());
    EXPECT_FALSE(steps.add({"4.0.53", {}, {}, {}, {}}).ok());
    EXPECT_TRUE(steps.add({"4.0.55", {}, {}, {}, {}}).ok());
    EXPECT_EQ(steps.steps().size(), 3u);
}

// One data set's starting state (stored version, set folder, support log-in) and what the run
// should do with it: the steps that run, in order, and whether the closing box is shown.
struct RunCase {
    const char* name;
    const char* stored;  // nullptr: zorcfg has no updversion column
    const char* set;
    bool developer;
    std::vector<std::string> ran;
    bool closingBox;
};

// The stored version decides which steps run, except on the demonstration data set and in a
// support log-in, which run all ten although it already equals the program's. Afterwards the
// program's version is recorded in each case, also where "4.0.70" was stored.
TEST(UpgradeDriver, RunsTheStepsTheGuardsLetThrough) {
    const RunCase cases[] = {
        {"no updversion column", nullptr, "livedata/", false, kAllSteps, true},
        {"empty updversion", "", "livedata/", false, kAllSteps, true},
        {"stored 4.0.52", "4.0.52", "livedata/", false, {"4.0.53", "4.0.54", "4.0.5404", "4.0.55", "4.0.69"}, true},
        {"stored 4.0.54", "4.0.54", "livedata/", false, {"4.0.5404", "4.0.55", "4.0.69"}, true},
        {"stored 4.0.5404", "4.0.5404", "livedata/", false, {"4.0.55", "4.0.69"}, true},
        {"stored equal", kProgram, "livedata/", false, {}, false},
        {"stored higher", "4.0.70", "livedata/", false, {}, false},
        {"demonstration data set", kProgram, "demodata/", false, kAllSteps, true},
        {"support log-in", kProgram, "livedata/", true, kAllSteps, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime::FakeClock clock(test::fixtureStartTime());
        test::TempDataSet ds(clock);
        Context& cx = ds.cx;
        cx.g.version = kProgram;
        cx.g.currentdatabase = c.set;
        cx.g.developer = c.developer;
        // Without the column there is no version to read, and the run must treat the data set as
        // older than the first step and bring the column back itself.
        if (c.stored) setStored(cx, c.stored);
        else cx.db.conn().exec("ALTER TABLE zorcfg DROP COLUMN updversion");
        Recorder r;
        UpgradeSteps steps = recordingSteps(r, kAllSteps);
        int syncTests = 0;
        UpgradeServices services;
        // Answers that no sync server runs, so no question comes up, and counts how often the
        // driver asks.
        services.syncServerRunning = [&](Context&, bool) {
            ++syncTests;
            return false;
        };
        UpgradeRun final;
        EXPECT_TRUE(tableupdates(cx, false, steps, services, &final));
        EXPECT_EQ(r.ran, c.ran);
        EXPECT_EQ(committedVersion(ds.paths), kProgram);
        EXPECT_EQ(boxShown(ds.ui, closingMessage()), c.closingBox);
        // Each recording step adds one column and so counts once. Where updversion was dropped,
        // bringing it back counts as well: ten steps and one column make 11, while a start at
        // "4.0.52" makes 5.
        EXPECT_EQ(final.xupdatesmade, static_cast<int>(c.ran.size()) + (c.stored ? 0 : 1));
        // The sync server is looked for only on the live data set and only
        // while the stored version is below the program's.
        const bool behind = !c.stored || versionBelow(c.stored, kProgram);
        // An empty stored version is below the program's and gives one test. The support log-in
        // gives none although it runs all the steps, because its stored version is not behind.
        EXPECT_EQ(syncTests, behind && std::string(c.set) == "livedata/" ? 1 : 0);
    }
}

// GoogleTest builds a new object for each test, so the recorder starts empty and the program's
// version is set before the test body runs. A test that needs another version overwrites it.
class UpgradeDriverTest : public test::DataSetTest {
protected:
    UpgradeDriverTest() { cx.g.version = kProgram; }
    std::string usersFolder() { return currentUsersFolder(cx); }
    Recorder r;
};

TEST_F(UpgradeDriverTest, NewDataSetRunsNoStepAsksNothingChangesNothing) {
    UpgradeSteps steps = recordingSteps(r, kAllSteps);
    // The whole data set is compared before and after, so a change to the rows or the recorded
    // version would show as well as a change of structure.
    const std::string before = test::databaseDump(cx.db);
    UpgradeServices services;
    services.syncServerRunning = [](Context&, bool) { return true; };  // would ask, were any update due
    EXPECT_TRUE(tableupdates(cx, false, steps, services));
    EXPECT_TRUE(r.ran.empty());
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(test::databaseDump(cx.db) == before);
}

// The stored "4.0.69" is below the program's "4.0.6901", so an update is due and the questions are
// asked. The last step, "4.0.69", is not above the stored version, so nothing runs and the new
// version is simply recorded.
TEST_F(UpgradeDriverTest, ProgramVersionJustAboveTheStoredOneTestsButRunsNoStep) {
    cx.g.version = "4.0.6901";
    setStored(cx, "4.0.69");
    auto user = loggedInUser(usersFolder(), 3);
    ASSERT_TRUE(user->ready());
    UpgradeSteps steps = recordingSteps(r, kAllSteps);
    UpgradeServices services;
    services.syncServerRunning = [](Context&, bool) { return true; };
    // Used up in the order of the boxes: OK to the other user, OK to the sync server, then Yes to
    // going on although the server still answers as running.
    ui.answers = {ui::kOk, ui::kOk, ui::kYes};
    EXPECT_TRUE(tableupdates(cx, false, steps, services));
    EXPECT_TRUE(r.ran.empty());
    ASSERT_EQ(ui.boxes.size(), 3u);
    EXPECT_EQ(ui.boxes[0].text, otherUsersQuestion());
    EXPECT_EQ(ui.boxes[1].text, syncServerQuestion(true));
    EXPECT_EQ(ui.boxes[2].text, kSyncStillRunningQuestion);
    EXPECT_EQ(committedVersion(ds->paths), "4.0.6901");
}

// The second argument of tableupdates suppresses the question about other users: user 1 holds a
// lock here and no box mentions it. The sync server is still asked about.
TEST_F(UpgradeDriverTest, SuppressedRunAsksOnlyTheSyncQuestion) {
    setStored(cx, "4.0.52");
    auto user = loggedInUser(usersFolder(), 1);
    ASSERT_TRUE(user->ready());
    UpgradeSteps steps = recordingSteps(r, kAllSteps);
    UpgradeServices services;
    std::vector<bool> erases;
    services.syncServerRunning = [&](Context&, bool eraseFirst) {
        erases.push_back(eraseFirst);
        // The call is noted first, so the size is 1 during the first call, which says running, and
        // 2 during the second, which says stopped.
        return erases.size() == 1;  // stopped once the user said OK
    };
    services.isLocalDataLocation = [](Context&) { return false; };
    ui.answers = {ui::kOk};
    EXPECT_TRUE(tableupdates(cx, true, steps, services));
    ASSERT_EQ(ui.boxes.size(), 1u);
    // The argument matches the answer of isLocalDataLocation above. Where a test leaves that
    // service unset, the text for true is the one expected.
    EXPECT_EQ(ui.boxes[0].text, syncServerQuestion(false));
    // The first look asks for a left-over flag to be erased, the look after the user's OK does
    // not.
    EXPECT_EQ(erases, (std::vector<bool>{true, false}));
    // Five entries of kAllSteps lie above "4.0.52": 4.0.53, 4.0.54, 4.0.5404, 4.0.55 and 4.0.69.
    EXPECT_EQ(r.ran.size(), 5u);
}

// Both ways out come before the first step: Cancel at the first box, or OK there and No when the
// server is found still running. Either way the run returns false with the stored version
// untouched.
TEST_F(UpgradeDriverTest, SyncQuestionCancelledOrStillRunningEndsTheRun) {
    for (int answerNo : {0, 1}) {
        SCOPED_TRACE(answerNo ? "still running, No" : "Cancel");
        // Both rounds share the fixture's data set and boxes, so each sets its starting state
        // afresh.
        setStored(cx, "4.0.52");
        ui.boxes.clear();
        UpgradeSteps steps = recordingSteps(r, kAllSteps);
        UpgradeServices services;
        services.syncServerRunning = [](Context&, bool) { return true; };
        ui.answers = answerNo ? std::deque<int>{ui::kOk, ui::kNo} : std::deque<int>{ui::kCancel};
        EXPECT_FALSE(tableupdates(cx, true, steps, services));
        EXPECT_TRUE(r.ran.empty());
        EXPECT_EQ(committedVersion(ds->paths), "4.0.52");
    }
}

TEST_F(UpgradeDriverTest, StaleLockFilesGoSilentlyAHeldOneIsAskedAbout) {
    setStored(cx, "4.0.52");
    const std::string folder = usersFolder();
    // The folder must exist before the files are opened: fopen would give null, and fclose can't
    // take that.
    runtime::makeFolders(folder);
    // Created and closed without a lock, so these files exist but nobody holds them.
    for (int n : {1, 3, 10}) std::fclose(std::fopen(userLockPath(folder, n).c_str(), "w"));  // left by ended log-ins
    auto user = loggedInUser(folder, 2);
    ASSERT_TRUE(user->ready());
    UpgradeSteps steps = recordingSteps(r, kAllSteps);
    ui.answers = {ui::kCancel};
    EXPECT_FALSE(tableupdates(cx, false, steps));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, otherUsersQuestion());
    EXPECT_TRUE(r.ran.empty());
    EXPECT_EQ(committedVersion(ds->paths), "4.0.52");
    // File 1 comes before the held file 2 and was erased before the question appeared. The held
    // file must stay, as its user is still logged in.
    EXPECT_FALSE(runtime::fileExists(userLockPath(folder, 1)));
    EXPECT_TRUE(runtime::fileExists(userLockPath(folder, 2)));
    // user10 comes after user2, so Cancel ended the test before it.
    EXPECT_TRUE(runtime::fileExists(userLockPath(folder, 10)));
}

TEST_F(UpgradeDriverTest, TwoHeldLockFilesAskTwiceAndTheRunsOwnIsLeftOut) {
    setStored(cx, "4.0.52");
    const std::string folder = usersFolder();
    auto two = loggedInUser(folder, 2);
    auto twelve = loggedInUser(folder, 12);
    // Held by a child like the other two, so its file looks just as busy. Being named in
    // ownUserLock is what keeps it from being asked about.
    auto own = loggedInUser(folder, 5);
    ASSERT_TRUE(two->ready() && twelve->ready() && own->ready());
    EXPECT_EQ(userLockFiles(folder).size(), 3u);
    // Sorted by number, giving 2, 5, 12. Sorted as texts, user12 would come before user2.
    EXPECT_EQ(userLockFiles(folder)[2].number, 12);
    UpgradeSteps steps = recordingSteps(r, kAllSteps);
    UpgradeServices services;
    services.ownUserLock = 5;
    ui.answers = {ui::kOk, ui::kOk};
    EXPECT_TRUE(tableupdates(cx, false, steps, services));
    int questions = 0;
    for (const auto& b : ui.boxes) questions += b.text == otherUsersQuestion();
    EXPECT_EQ(questions, 2);
}

// The number comes back through the second argument and the lock as the result, which has to be
// kept: the number stays taken while the lock is held. With 2 still held, releasing 1 makes the
// next log-in take 1 and not 3.
TEST(UserLocks, ALogInTakesTheLowestFreeNumber) {
    test::TempFolder dir("zor-users");
    const std::string folder = dir.withSlash();
    int a = 0, b = 0;
    runtime::FileLock first = takeUserLock(folder, a);
    runtime::FileLock second = takeUserLock(folder, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_TRUE(userLockHeld(userLockPath(folder, 1)) == false || first.held());
    first.release();
    int c = 0;
    runtime::FileLock third = takeUserLock(folder, c);
    EXPECT_EQ(c, 1);
}

// Test steps whose third one fails after a column, a conversion and a
// rebuild, unless `fail` is cleared.
struct FailingSteps {
    // Makes the 4.0.53 body return false at its very end, when all its changes are already made
    // and have to be undone.
    bool fail = true;
    // Makes the 4.0.53 body query a table that does not exist. It is read again on each try, so a
    // handler that clears it before answering Retry lets the statement pass.
    bool raise = false;
    // Taken just before 4.0.53 changes anything, after 4.0.50 and 4.0.52. A rollback has to bring
    // the data set back to exactly this.
    std::string dumpBefore53;
    UpgradeSteps steps;
    // The 4.0.53 step keeps `this` and a reference to `db`, so the object must stay where it was
    // built and outlive any run of its steps, and the session must outlive the object.
    explicit FailingSteps(runtime::Session& db) {
        auto step = [](std::string v, std::function<bool(Context&, UpgradeRun&)> body) {
            UpgradeStep s;
            s.version = std::move(v);
            s.body = std::move(body);
            return s;
        };
        (void)steps.add(step("4.0.50", [](Context& cx, UpgradeRun& run) {
            // The rows are filled only on the result 1, so a call that fails or gives another
            // result leaves them as they are.
            if (sqlmodifytable(cx, run, "client", "zt50", 10, "C") == 1)
                cx.db.execute("UPDATE main.client SET zt50 = 'fifty'");
            return run.xupdated != -1;
        }));
        (void)steps.add(step("4.0.52", [](Context& cx, UpgradeRun& run) {
            return sqlmodifytable(cx, run, "appointm", "zt52", 1, "L") != -1;
        }));
        UpgradeStep s53 = step("4.0.53", [this](Context& cx, UpgradeRun& run) {
            if (sqlmodifytable(cx, run, "client", "zt53", 10, "C") == -1) return false;
            // SQL reads the right-hand sides from the old row, so "smith" ends as zt53 = "smith"
            // and surname = "SMITH". Run twice, it would lose the original spelling, so a
            // half-done step must not be left behind.
            cx.db.execute("UPDATE main.client SET zt53 = surname, surname = upper(surname)");
            if (sqlmodifytable(cx, run, "client", "surname", 40, "C") == -1) return false;
            // An error inside the guard goes to the session's trap, whose answer decides what
            // follows. On Retry this block alone runs again, not the conversion above it.
            cx.db.guard([&] {
                if (raise) cx.db.execute("SELECT * FROM nosuchtable");
            });
            return !fail;
        });
        // Runs ahead of the body. A later run through the same object takes the dump anew, so
        // compare with it before starting another run.
        s53.before = [this, &db](Context&, UpgradeRun&) {
            dumpBefore53 = test::databaseDump(db);
            return true;
        };
        (void)steps.add(std::move(s53));
        (void)steps.add(step("4.0.54", [](Context& cx, UpgradeRun& run) {
            return sqlmodifytable(cx, run, "appointm", "zt54", 8, "N", 2) != -1;
        }));
    }
};

// The numbers are "0000s", "0000o" and "0000j", five characters and distinct because the initials
// differ. The apostrophe in "o'brien" checks that the conversions carry quotes through.
void addClients(runtime::Session& db) {
    for (const char* name : {"smith", "o'brien", "jones"})
        test::insertRow(db, "client", {{"clientno", Value(std::string("0000") + name[0])}, {"surname", Value(name)}});
}

// The dump of a data set at 4.0.00 upgraded by one uninterrupted run.
std::string uninterruptedRun() {
    // The same start time, clients and steps as in the tests that compare with this dump, so that
    // an interruption is the one thing that differs. Change the starting rows here and there
    // together.
    runtime::FakeClock clock(test::fixtureStartTime());
    test::TempDataSet ds(clock);
    ds.cx.g.version = kProgram;
    setStored(ds.cx, "4.0.00");
    addClients(ds.session);
    FailingSteps f(ds.session);
    f.fail = false;
    EXPECT_TRUE(tableupdates(ds.cx, true, f.steps));
    return test::databaseDump(ds.session);
}

// Each step commits with its own version. The first run keeps 4.0.50 and 4.0.52 and undoes 4.0.53,
// so the second starts at 4.0.53 and must reach the same data as a run that never stopped.
TEST_F(UpgradeDriverTest, FailedStepRollsBackWholeAndTheNextRunResumes) {
    setStored(cx, "4.0.00");
    addClients(cx.db);
    FailingSteps f(cx.db);
    UpgradeRun final;
    EXPECT_FALSE(tableupdates(cx, true, f.steps, {}, &final));
    EXPECT_TRUE(test::databaseDump(cx.db) == f.dumpBefore53);
    EXPECT_EQ(committedVersion(ds->paths), "4.0.52");
    EXPECT_EQ(final.xupdatesmade, 2);  // the rolled-back changes do not count
    f.fail = false;
    EXPECT_TRUE(tableupdates(cx, true, f.steps));
    EXPECT_TRUE(test::databaseDump(cx.db) == uninterruptedRun());
}

// A support log-in runs every step again; one failing leaves the stored
// version as it was, never lowered to the steps that went before it.
TEST_F(UpgradeDriverTest, FailedReRunInASupportLogInKeepsTheStoredVersion) {
    cx.g.developer = true;
    setStored(cx, kProgram);
    addClients(cx.db);
    FailingSteps f(cx.db);
    EXPECT_FALSE(tableupdates(cx, true, f.steps));
    EXPECT_EQ(committedVersion(ds->paths), kProgram);
}

// With `fail` off, the error alone decides the outcome: Resume skips the statement but the step
// still counts as failed and is rolled back, while Retry after the cause is gone lets the run
// finish.
TEST_F(UpgradeDriverTest, ErrorInAStepGoesToTheTrap) {
    struct Case {
        const char* name;
        std::vector<runtime::TrapAction> answers;
        bool result;
        const char* stored;
    } cases[] = {
        {"Resume rolls back", {runtime::TrapAction::Resume}, false, "4.0.52"},
        {"Retry, then the statement passes", {runtime::TrapAction::Retry}, true, kProgram},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime::FakeClock clock(test::fixtureStartTime());
        test::TempDataSet ds(clock);
        ds.cx.g.version = kProgram;
        setStored(ds.cx, "4.0.00");
        addClients(ds.session);
        FailingSteps f(ds.session);
        f.fail = false;
        f.raise = true;
        std::size_t calls = 0;
        std::string committedAtTrap;
        runtime::TrapScope trap(ds.session, [&](const runtime::ErrorEvent& ev) {
            EXPECT_EQ(ev.number, runtime::err::kFileNotFound);
            // Read while the failing step is still open, so it must show the step before it,
            // 4.0.52, whatever the trap answers.
            committedAtTrap = committedVersion(ds.paths);
            // Calls beyond the listed answers get Resume, so an unexpected second error can't
            // repeat without end. The count checked below would then show it.
            auto a = calls < c.answers.size() ? c.answers[calls] : runtime::TrapAction::Resume;
            ++calls;
            if (a == runtime::TrapAction::Retry) f.raise = false;  // the cause is gone
            return a;
        });
        EXPECT_EQ(tableupdates(ds.cx, true, f.steps), c.result);
        EXPECT_EQ(committedVersion(ds.paths), c.stored);
        EXPECT_EQ(committedAtTrap, "4.0.52");
        EXPECT_EQ(calls, 1u);
    }
}

// Reset leaves tableupdates as an exception, not as a false result. The step must be undone on the
// way out, with no transaction left open on the session.
TEST_F(UpgradeDriverTest, ResetInAStepResetsAfterTheRollback) {
    setStored(cx, "4.0.00");
    addClients(cx.db);
    FailingSteps f(cx.db);
    f.fail = false;
    f.raise = true;
    runtime::TrapScope trap(cx.db, [](const runtime::ErrorEvent&) { return runtime::TrapAction::Reset; });
    EXPECT_THROW(tableupdates(cx, true, f.steps), runtime::ResetToTop);
    EXPECT_TRUE(test::databaseDump(cx.db) == f.dumpBefore53);
    EXPECT_FALSE(cx.db.conn().inTransaction());
}

TEST_F(UpgradeDriverTest, KilledInsideAStepLeavesNoLockAndTheNextRunResumes) {
    setStored(cx, "4.0.00");
    addClients(cx.db);
    // The child creates this file once the 4.0.53 changes are made but not committed, which tells
    // the parent when to kill it.
    const std::string marker = ds->root + "in-step";
    const runtime::DataSetPaths paths = ds->paths;
    const std::string root = ds->root;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child opens its own session, because an SQLite connection must not be used across a
        // fork.
        runtime::FakeClock childClock(test::fixtureStartTime());
        runtime::Session s(childClock);
        s.connect(paths.dataFolder(), paths.tempFolder());
        Context child(s);
        child.g.version = kProgram;
        child.g.currentdatafolder = root;
        child.g.currentdatabase = paths.set;
        FailingSteps f(s);
        f.fail = false;
        UpgradeSteps steps;
        for (const auto& st : f.steps.steps()) {
            UpgradeStep copy = st;
            if (copy.version == "4.0.53") {
                auto body = copy.body;
                // The real body runs first, so its changes and locks are in place when the marker
                // appears. The sleep then keeps the step open.
                copy.body = [body, marker](Context& cx, UpgradeRun& run) {
                    body(cx, run);
                    std::fclose(std::fopen(marker.c_str(), "w"));
                    // Longer than the 10 seconds the parent waits for the marker, so the step
                    // can't finish before the kill.
                    std::this_thread::sleep_for(std::chrono::seconds(60));
                    return true;
                };
            }
            (void)steps.add(std::move(copy));
        }
        tableupdates(child, true, steps);
        // Leaves without running destructors or the rest of GoogleTest, which belong to the parent
        // and would otherwise run twice on the same data set.
        _exit(0);
    }
    // At most 1000 waits of 10 ms, about 10 seconds.
    for (int i = 0; i < 1000 && !runtime::fileExists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(runtime::fileExists(marker));
    ::kill(pid, SIGKILL);
    // The kill returns before the child has ended. Waiting for it makes sure its locks are gone
    // before they are tested.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The killed run's hold on `client` ended with it.
    runtime::FileLock lock =
        runtime::FileLock::tryLock(cx.db.lockPath({"main", "client"}), runtime::FileLock::Mode::Exclusive);
    EXPECT_TRUE(lock.held());
    // Given back before the next run, which has to change `client` itself.
    lock.release();
    EXPECT_EQ(committedVersion(ds->paths), "4.0.52");
    FailingSteps f(cx.db);
    f.fail = false;
    EXPECT_TRUE(tableupdates(cx, true, f.steps));
    EXPECT_TRUE(test::databaseDump(cx.db) == uninterruptedRun());
}

TEST_F(UpgradeDriverTest, CompleteRunMakesMissingTablesAndTheReindexRows) {
    cx.db.conn().exec("DROP TABLE security");
    cx.db.execute("DELETE FROM reindex WHERE dbf = 'CLIENT'");
    // An empty stored version makes an update due, so the run goes through to its final work
    // although no step is registered.
    cx.db.execute("UPDATE zorcfg SET updversion = ''");
    UpgradeSteps none;
    EXPECT_TRUE(tableupdates(cx, true, none));
    EXPECT_TRUE(cx.db.tableExists("security"));
    EXPECT_FALSE(runtime::readTags(cx.db.conn(), "main", "security").empty());
    // One row for each index the catalogue gives `client`. A query without a result counts as 0
    // and fails the comparison.
    EXPECT_EQ(cx.db.scalar("SELECT count(*) FROM reindex WHERE dbf = 'CLIENT'").value_or(Value(0)).number(),
              static_cast<double>(schema::findTable("client")->indexes.size()));
    EXPECT_EQ(committedVersion(ds->paths), kProgram);
}

TEST(UpgradeUntestedCalls, AreMadeAgainWhileTheirColumnIsMissing) {
    runtime::FakeClock clock(test::fixtureStartTime());
    // Stored 4.0.32 on a data set that never got the audit columns.
    test::OldDataSet ds(clock, "4.0.28", test::StoredVersion{"4.0.32", true});
    ds.cx.g.version = kProgram;
    // Neither step lies above the stored 4.0.32, so the guard would pass both over. The calls in
    // their third member don't depend on it: they are made because their columns are missing.
    UpgradeSteps steps;
    (void)steps.add({"4.0.29", {}, {{"audit", "processed", 8, "T", 0}}, {}, {}});
    (void)steps.add({"4.0.32", {}, {{"audit", "syncstatus", 1, "C", 0}}, {}, {}});
    auto has = [&](const char* column) {
        for (const auto& f : ds.session.structureOf("audit"))
            if (f.name == column) return true;
        return false;
    };
    ASSERT_FALSE(has("processed"));
    UpgradeRun final;
    EXPECT_TRUE(tableupdates(ds.cx, true, steps, {}, &final));
    EXPECT_TRUE(has("processed"));
    EXPECT_TRUE(has("syncstatus"));
    // One for each of the two columns, although no step body ran.
    EXPECT_EQ(final.xupdatesmade, 2);
}

// Another process has `audit` open, so the column can't be added. Unlike a failing body, this does
// not stop the run: it returns true, the version moves on and the user is told about the table.
TEST(UpgradeUntestedCalls, FailureInAStepIsToldAfterTheCommit) {
    runtime::FakeClock clock(test::fixtureStartTime());
    test::OldDataSet ds(clock, "4.0.28", test::StoredVersion{"4.0.28", true});
    ds.cx.g.version = kProgram;
    const runtime::DataSetPaths paths = ds.paths;
    test::ChildProcess holder([paths] {
        // Allocated and not freed, so the table stays open until the child is ended.
        auto* s = new runtime::Session;
        s->connect(paths.dataFolder(), paths.tempFolder());
        s->use("audit");
        return true;
    });
    ASSERT_TRUE(holder.ready());
    UpgradeSteps steps;
    (void)steps.add({"4.0.29", {}, {{"audit", "processed", 8, "T", 0}}, {}, {}});
    std::vector<std::string> committedAtBox;
    ds.ui.onBox = [&](const test::ScriptedUi::Box&) {
        // The version at the moment of the box is the step's own, "4.0.29", and not yet the
        // program's: the box comes after the step's commit and before the run's final record.
        committedAtBox.push_back(committedVersion(paths));
        return ui::kOk;
    };
    EXPECT_TRUE(tableupdates(ds.cx, true, steps));
    ASSERT_EQ(ds.ui.boxes.size(), 1u);
    EXPECT_EQ(ds.ui.boxes[0].text, modifyFailureMessage("audit"));
    EXPECT_EQ(committedAtBox, (std::vector<std::string>{"4.0.29"}));
    holder.end();
    // The next run makes the call again.
    ds.ui.boxes.clear();
    // The stored version is not set back. The call is made again because the column is still
    // missing, and succeeds now that the other process is gone.
    EXPECT_TRUE(tableupdates(ds.cx, true, steps));
    bool has = false;
    for (const auto& f : ds.session.structureOf("audit")) has = has || f.name == "processed";
    EXPECT_TRUE(has);
}

// Checks the fixture that the older data sets are built from. The client number grows from 5
// characters to 11 at 4.0.35, and the columns tested for null are those that came later.
TEST(UpgradeFixture, OldFormsAtVersion4000) {
    const runtime::Catalogue old = test::catalogueAt("4.0.00");
    const runtime::TableDef* appointm = old.find("appointm");
    // A missing table must end the test here, as the next line follows the pointer.
    ASSERT_NE(appointm, nullptr);
    EXPECT_EQ(appointm->field("clientno")->width, 5);
    EXPECT_EQ(old.find("client")->field("systemid"), nullptr);
    EXPECT_EQ(old.find("audit")->field("processed"), nullptr);
    EXPECT_NE(old.find("events"), nullptr);
    EXPECT_EQ(test::catalogueAt("4.0.35").find("client")->field("clientno")->width, 11);
}

}  // namespace
}  // namespace zor

namespace zor {
namespace {

class UpgradeWalkTest : public test::DataSetTest {};

// A walk in the order of a tag follows the catalogue's key, also when the
// data set's index is not there yet.
TEST_F(UpgradeWalkTest, WalksInTheCataloguesOrderWithoutTheIndex) {
    // Inserted so that the key order is the exact reverse of the stored order: CARD is row 4, CASH
    // of 1 March row 3, CASH of 5 March row 2 and CHEQUE row 1.
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"CHEQUE", "2024-03-02"}, {"CASH", "2024-03-05"}, {"CASH", "2024-03-01"}, {"CARD", "2024-03-09"}};
    for (const auto& [method, date] : rows)
        test::insertRow(cx.db, "payhead", {{"bankmethod", Value(method)}, {"bankdate", Value(date)}});
    // The index name has a dot in it, so it needs the quotes to be read as one name in `main`.
    cx.db.conn().exec("DROP INDEX main.\"payhead.bankmdate\"");
    // The method is padded to 20 characters, so the date always starts at the same place and
    // decides only between equal methods.
    EXPECT_EQ(catalogueTagKey("payhead", "bankmdate"), "printf('%-20s%s', bankmethod, bankdate)");
    EXPECT_EQ(rowsInTagOrder(cx, "payhead", "bankmdate"), (std::vector<int64_t>{4, 3, 2, 1}));
    // No such tag: stored order.
    EXPECT_EQ(rowsInTagOrder(cx, "payhead", "nosuchtag"), (std::vector<int64_t>{1, 2, 3, 4}));
}

// With no row an UPDATE would record nothing, so the run has to add one, and just one.
TEST_F(UpgradeWalkTest, VersionIsRecordedWhenTheConfigurationRowIsMissing) {
    cx.g.version = kProgram;
    cx.db.execute("DELETE FROM zorcfg");
    UpgradeSteps none;
    EXPECT_TRUE(tableupdates(cx, true, none));
    EXPECT_EQ(committedVersion(ds->paths), kProgram);
    EXPECT_EQ(cx.db.scalar("SELECT count(*) FROM zorcfg").value_or(Value(0)).number(), 1);
}

}  // namespace
}  // namespace zor

namespace zor {
namespace {

// The system's own services: the sync server counts as running while its
// flag is held, and a stale flag is neither running nor kept.
TEST_F(UpgradeDriverTest, TheSystemsOwnServicesTestTheSyncServersFlag) {
    const UpgradeServices real = defaultUpgradeServices();
    const std::string flag = cx.g.currentdatafolder + kSyncServerFlag;
    EXPECT_FALSE(real.syncServerRunning(cx, true));
    {
        // The flag is held until the end of this block, so the tests after it see it released.
        HeldFlag held = HeldFlag::take(flag);
        EXPECT_TRUE(real.syncServerRunning(cx, true));
    }
    // Leaves a file that nobody holds. Its mere presence must not count as a running server, even
    // when the look is told not to erase it first.
    std::ofstream(flag) << "";
    EXPECT_FALSE(real.syncServerRunning(cx, false));
    EXPECT_TRUE(real.isLocalDataLocation(cx));
}

}  // namespace
}  // namespace zor
