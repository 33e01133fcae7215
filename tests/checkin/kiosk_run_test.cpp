// The kiosk's start-up road, single-instance marker, shutdown and error trap.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "checkin/kiosk_run.h"
#include "checkin/recording_taskbar.h"
#include "demodata/demo_options.h"
#include "demodata/demodata.h"
#include "foundation/zipdetails.h"
#include "runtime/clock.h"
#include "runtime/errors.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"
#include "support/scripted_ui.h"
#include "support/temp_folder.h"

namespace zor::checkin {
namespace {

namespace fs = std::filesystem;
using runtime::ErrorEvent;
using runtime::TrapAction;

// Records what the kiosk asks of its window.
struct FakeShell : KioskShell {
    // Stands for a running timer. stopIdleTimer hands this value out and leaves 0 behind, so a
    // caller that wants the timer back must keep what it was given and pass it to
    // restartIdleTimer.
    int idleInterval = 60000;
    // One line per call, in the order made. The tests compare the whole list, so an extra call or
    // a changed order fails them just as a missing one does.
    std::vector<std::string> calls;
    int stopIdleTimer() override {
        calls.push_back("stopIdleTimer");
        int i = idleInterval;
        idleInterval = 0;
        return i;
    }
    void restartIdleTimer(int ms) override {
        // The interval is part of the recorded text, so "restartIdleTimer 30000" checks the value
        // handed back as well as the call.
        calls.push_back("restartIdleTimer " + std::to_string(ms));
        idleInterval = ms;
    }
    void restoreWindowFrame() override { calls.push_back("restoreWindowFrame"); }
    void quitEventLoop() override { calls.push_back("quitEventLoop"); }
    void resetToTop() override { calls.push_back("resetToTop"); }
};

// A demonstration data root with its start folder, and a kiosk run on it.
class KioskTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, whatever order is written here: session
    // needs clock, cx needs session, and run needs cx and taskbar. The ui and shell come after
    // run, so they are wired in by address in the body.
    KioskTest() : clock(test::fixtureStartTime()), session(clock), cx(session), run(cx, taskbar) {
        root = tmp.path().string();
        // The 40 is tied to StartsOnTheDemonstrationData, which expects 00041 in m.nextclient;
        // change the two together.
        made = demo::createDemoData(demo::testing::demoOptions(root, 40));
        cx.ui = &ui;
        run.shell = &shell;
        // The working directory belongs to the whole process, so a test that moves it would affect
        // those that follow unless it is put back.
        savedCwd = fs::current_path();
    }
    // Runs for tests that never started a kiosk, were refused, or have already ended theirs, so
    // endKiosk must bear being called in each of these states. It comes first, while ui, shell and
    // taskbar still exist. The process then leaves the data folder before that is deleted, and the
    // error_code forms keep a failed clean-up from throwing out of a destructor.
    ~KioskTest() override {
        endKiosk(run);
        std::error_code ec;
        fs::current_path(savedCwd, ec);
        fs::remove_all(root, ec);
    }
    // A failed Result has no data set to look into, so the fallback path lets the destructor and
    // the failure messages work even when the demonstration data could not be made.
    std::string start() const { return made.ok() ? made->startFolder : root + "/kiosk"; }
    // Reads the log afresh at each call. Entries add up during a test, so the counts taken from it
    // are totals since the start, not since the last error.
    std::string errorLog() const { return test::readFileBytes(start() + "/checkinerror.log"); }

    test::TempFolder tmp{"zor-kiosk"};  // first made, last removed
    runtime::FakeClock clock;
    runtime::Session session;
    Context cx;
    testing::RecordingTaskbar taskbar;
    KioskRun run;
    test::ScriptedUi ui;
    FakeShell shell;
    std::string root;
    // Holds a failure until the constructor's body has root to build from; a test that looks
    // through made should assert ok() first.
    Result<demo::DemoDataSet> made = Status::failure("not made");
    fs::path savedCwd;
};

// Follows one run from startKiosk through the first main loop pass to endKiosk. The checks depend
// on that order: the taskbar is disabled by the start, the trap is armed by the loop pass, and the
// connection is closed by the end.
TEST_F(KioskTest, StartsOnTheDemonstrationData) {
    ASSERT_TRUE(made.ok()) << made.message();
    Status r = startKiosk(run, start());
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_TRUE(ui.boxes.empty());
    // Settings from the start folder's file.
    EXPECT_EQ(run.settings.currentdatabase, "demodata/");
    EXPECT_EQ(run.settings.gshutdownsurname, demo::kDemoShutdownSurname);
    // The paths below are compared as text, so root is brought to its plain form first: "/tmp/./x"
    // and "/tmp/x" name one folder but would not compare equal.
    const std::string dataRoot = fs::path(root).lexically_normal().string() + "/";
    EXPECT_EQ(cx.g.currentdatafolder, dataRoot);
    // Order counts here: the data folder is searched first, then temp, then the start folder.
    EXPECT_EQ(run.searchPath,
              (std::vector<std::string>{dataRoot + "demodata/data/", dataRoot + "temp/", start() + "/"}));
    EXPECT_EQ(cx.db.searchPath, run.searchPath);
    // Run identity, installation, version.
    EXPECT_EQ(cx.g.uinitials, "SERVER");
    EXPECT_TRUE(cx.g.developer);
    EXPECT_EQ(cx.inst.systemId, made->systemId);
    EXPECT_EQ(cx.inst.key.size(), 32u);
    EXPECT_NE(cx.zip, nullptr);
    EXPECT_EQ(run.xversion, ZOR_VERSION);
    EXPECT_EQ(kioskTitle(run.xversion), std::string("ZOR Check In - v") + ZOR_VERSION);
    EXPECT_TRUE(run.shutdownHook);
    EXPECT_FALSE(cx.g.dropdead);
    EXPECT_EQ(run.iconPath, start() + "/v.ico");
    // Marker, folders, taskbar.
    EXPECT_TRUE(run.marker.held());
    EXPECT_TRUE(fs::exists(start() + "/zorcheckinrunning.now"));
    EXPECT_TRUE(fs::is_directory(start() + "/temp"));
    EXPECT_TRUE(fs::is_directory(start() + "/log"));
    EXPECT_FALSE(taskbar.taskbarEnabled);
    EXPECT_FALSE(taskbar.startButtonEnabled);
    // Exactly two calls, the bar before its start button, each with 0 for disabled.
    // SecondKioskIsRefusedAndTheFirstGoesOn relies on the same count of 2.
    EXPECT_EQ(taskbar.calls, (std::vector<testing::RecordingTaskbar::Call>{{"EnableWindow", kTaskbarClass, 0},
                                                                          {"EnableWindow", kStartButtonClass, 0}}));
    // The configuration row: cursor cfg open, one memory variable per field.
    EXPECT_TRUE(cx.db.used("cfg"));
    EXPECT_EQ(cx.db.vars.get("glocation").text(), "Riverside Clinic");
    EXPECT_EQ(cx.db.vars.get("m.nextclient").text(), "00041");
    EXPECT_TRUE(cx.db.vars.exists("vatreg"));
    // The first pass of the main loop arms the kiosk's trap.
    beginMainLoopPass(run);
    EXPECT_TRUE(cx.db.traps.armed());
    EXPECT_EQ(cx.db.traps.name, "checkin_error");

    endKiosk(run);
    EXPECT_TRUE(taskbar.taskbarEnabled);
    EXPECT_TRUE(taskbar.startButtonEnabled);
    EXPECT_FALSE(cx.db.connected());
}

// The start has already loaded the row once, so the variables hold real values when it is deleted.
// The second load must return 0 and overwrite them with empty ones; leaving them alone would keep
// the clinic's name in glocation.
TEST_F(KioskTest, ConfigRowMissingGivesEmptyVariables) {
    ASSERT_TRUE(startKiosk(run, start()).ok());
    cx.db.execute("DELETE FROM main.zorcfg");
    EXPECT_EQ(loadConfigRow(cx), 0);
    EXPECT_EQ(cx.db.vars.get("glocation").text(), "");
    EXPECT_FALSE(cx.db.vars.get("vatreg").logical());
}

TEST_F(KioskTest, SecondKioskIsRefusedAndTheFirstGoesOn) {
    ASSERT_TRUE(startKiosk(run, start()).ok());

    // The second kiosk has its own session, context, ui and taskbar, and shares just the clock and
    // the start folder. Both live in one process, so the marker has to refuse a second holder
    // there too; a plain fcntl record lock, which belongs to the process, would not stop it.
    runtime::Session session2(clock);
    Context cx2(session2);
    test::ScriptedUi ui2;
    cx2.ui = &ui2;
    testing::RecordingTaskbar secondTaskbar;
    KioskRun second(cx2, secondTaskbar);
    Status r = startKiosk(second, start());
    EXPECT_EQ(r.message(), kAlreadyRunningMessage);
    ASSERT_EQ(ui2.boxes.size(), 1u);
    EXPECT_EQ(ui2.boxes[0].text, kAlreadyRunningMessage);
    EXPECT_TRUE(secondTaskbar.calls.empty()) << "a refused kiosk leaves the taskbar alone";
    EXPECT_EQ(taskbar.calls.size(), 2u) << "the first kiosk's taskbar stays disabled";
    EXPECT_FALSE(taskbar.taskbarEnabled);
    EXPECT_FALSE(cx2.db.connected());
    EXPECT_TRUE(run.marker.held());
    EXPECT_TRUE(fs::exists(start() + "/zorcheckinrunning.now"));
}

TEST_F(KioskTest, MissingIconIsCopiedFromTheParentOrRefused) {
    // The icon now lies in the parent folder alone. locateIcon must copy it and not move it, which
    // is why both places are checked afterwards.
    fs::rename(start() + "/v.ico", root + "/v.ico");
    EXPECT_EQ(locateIcon(readKioskSettings(start()), kioskSearchPath(readKioskSettings(start()))),
              start() + "/v.ico");
    EXPECT_TRUE(fs::exists(start() + "/v.ico"));
    EXPECT_TRUE(fs::exists(root + "/v.ico"));

    // The call above has put a fresh copy in the start folder, so both files must go before the
    // start can find no icon at all.
    fs::remove(start() + "/v.ico");
    fs::remove(root + "/v.ico");
    Status r = startKiosk(run, start());
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.message(), kMissingIconMessage);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kMissingIconMessage);
    // The refusal leaves no trace: no marker that could block the next start, and a taskbar that
    // was never touched.
    EXPECT_FALSE(fs::exists(start() + "/zorcheckinrunning.now"));
    EXPECT_TRUE(taskbar.calls.empty());
}

// Each refusal names what is wrong: a DATABASE= that names no folder is
// reported as that setting of zorcheckin.ini, not as the installation file
// that could not be read there.
TEST_F(KioskTest, RefusalsNameTheMissingDataFolderOrInstallationFile) {
    ASSERT_TRUE(made.ok()) << made.message();
    const std::string home = start();
    const std::string dataRoot = fs::path(root).lexically_normal().string();
    std::ofstream(dataRoot + "/afile") << "not a folder";
    fs::create_directory(dataRoot + "/empty");
    const struct {
        const char* name;
        std::string database;  // the DATABASE= line's value; empty: the demonstration file as made
        bool removeInstallation;
        std::string message;   // the box's text, or the text it holds when `whole` is false
        bool whole;
    } cases[] = {
        {"installation file missing", "", true, "The installation settings could not be read", false},
        {"an absolute data folder that does not exist", dataRoot + "/elsewhere", false,
         "The setting DATABASE=" + dataRoot + "/elsewhere in " + home + "/zorcheckin.ini names the data folder " +
             dataRoot + "/elsewhere/, which does not exist.",
         true},
        {"a relative data folder that does not exist", "elsewhere", false,
         "The setting DATABASE=elsewhere in " + home + "/zorcheckin.ini names the data folder " + home +
             "/elsewhere/, which does not exist.",
         true},
        {"a data folder written with backslashes", "..\\nowhere\\", false,
         "The setting DATABASE=..\\nowhere\\ in " + home + "/zorcheckin.ini names the data folder " + home +
             "/../nowhere/, which does not exist.",
         true},
        {"a data folder that is a file", dataRoot + "/afile", false,
         "The setting DATABASE=" + dataRoot + "/afile in " + home + "/zorcheckin.ini names the data folder " +
             dataRoot + "/afile/, which is not a folder.",
         true},
        {"a data folder that is there without the installation file", dataRoot + "/empty", false,
         "The installation settings could not be read", false},
    };
    // Written back for a case with an empty database, so that case runs on the original settings
    // whatever file an earlier case left behind.
    const std::string madeIni = test::readFileBytes(home + "/zorcheckin.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The unnamed stream is closed at the end of this statement, so the file is complete on
        // disk before startKiosk reads it.
        std::ofstream(home + "/zorcheckin.ini", std::ios::binary)
            << (c.database.empty() ? madeIni : "DATABASE=" + c.database + "\r\nDEMO=YES\r\n");
        if (c.removeInstallation) fs::rename(dataRoot + "/installation.ini", dataRoot + "/installation.away");
        ui.boxes.clear();
        // Each case gets a new run on the shared cx and taskbar. The checks at the end of the loop
        // therefore also show that no earlier refusal left a connection open or a taskbar call
        // recorded.
        KioskRun attempt(cx, taskbar);
        attempt.shell = &shell;
        Status r = startKiosk(attempt, home);
        EXPECT_FALSE(r.ok());
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, r.message());
        if (c.whole) {
            EXPECT_EQ(r.message(), c.message);
            EXPECT_EQ(r.message().find("installation"), std::string::npos);
        } else {
            // rfind with position 0 can match just at the start, so this asks whether the message
            // begins with c.message; the rest of the text is free.
            EXPECT_EQ(r.message().rfind(c.message, 0), 0u) << r.message();
        }
        EXPECT_FALSE(cx.db.connected());
        EXPECT_FALSE(fs::exists(home + "/zorcheckinrunning.now"));
        EXPECT_TRUE(taskbar.calls.empty());
        if (c.removeInstallation) fs::rename(dataRoot + "/installation.away", dataRoot + "/installation.ini");
    }
}

TEST_F(KioskTest, EmptyClinicDatabaseIsRefusedWithItsOwnMessage) {
    ASSERT_TRUE(made.ok()) << made.message();
    const std::string db = root + "/demodata/data/zorclinic.db";
    // The file still exists, with a length of 0. SQLite accepts such a file as a new database
    // without tables, so opening it would not by itself report anything wrong.
    fs::resize_file(db, 0);
    Status r = startKiosk(run, start());
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.message().find("The clinic database " + db + " is empty or damaged"), std::string::npos) << r.message();
    EXPECT_EQ(r.message().find("File does not exist"), std::string::npos) << r.message();
    // The fake clock adds up the time slept. Zero shows that the refusal came at once, without
    // waiting and trying again.
    EXPECT_EQ(clock.totalSleptMs(), 0);
    EXPECT_FALSE(cx.db.connected());
    EXPECT_FALSE(fs::exists(start() + "/zorcheckinrunning.now"));
}

// --- single-instance marker ---

TEST(InstanceMarker, HeldByAnotherProcessThenTakenOverWhenStale) {
    test::TempFolder tmp("zor-kiosk");
    std::string home = tmp.path().string();
    // Two pipes keep the processes in step without timing: toParent brings the child's answer, and
    // toChild keeps the child waiting with the lock in its hands.
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The lock lives in the child's block, so it stays held for as long as the child waits in
        // read.
        runtime::FileLock lock = takeInstanceMarker(home);
        char c = lock.held() ? 'y' : 'n';
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);  // hold until told to end
        // Ends the child without running the destructors and exit handlers it inherited from the
        // test program through fork.
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has tried to take the marker, so the parent's own attempt below
    // cannot come too early.
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_FALSE(takeInstanceMarker(home).held()) << "a second take must fail while the first kiosk holds it";
    // Read after the refused take, so it also shows that a failed attempt leaves the holder's
    // process number in the file.
    EXPECT_EQ(std::stoi(test::readFileBytes(home + "/zorcheckinrunning.now")), child);

    // The first kiosk dies without removing its marker: the file stays, unheld.
    kill(child, SIGKILL);
    int status = 0;
    // The kernel drops a process's file locks when the process ends. Waiting for that makes sure
    // the next take meets an unheld file, and it also collects the dead child.
    waitpid(child, &status, 0);
    ASSERT_TRUE(fs::exists(home + "/zorcheckinrunning.now"));
    runtime::FileLock taken = takeInstanceMarker(home);
    EXPECT_TRUE(taken.held());
    // The new number must replace the old one entirely. Writing 999 over 12345 without shortening
    // the file would leave 99945, and stoi would read that.
    EXPECT_EQ(std::stoi(test::readFileBytes(home + "/zorcheckinrunning.now")), getpid());
    taken.release();
    close(toParent[0]);
    close(toParent[1]);
    close(toChild[0]);
    close(toChild[1]);
}

TEST(InstanceMarker, AFolderThatCannotBeWrittenRefuses) {
    // The proc file system lets nobody create files, not even root, so this fails under every
    // user. The answer is a lock that is not held, not an exception.
    EXPECT_FALSE(takeInstanceMarker("/proc/no-such-folder").held());
}

// --- shutdown ---

TEST_F(KioskTest, DeclinedShutdownChangesNothingButTheIdleTimer) {
    ASSERT_TRUE(startKiosk(run, start()).ok());
    beginMainLoopPass(run);
    // Differs from the shell's own 60000, so the restart below proves that the interval returned
    // by stopIdleTimer was kept and given back.
    shell.idleInterval = 30000;
    ui.answers.push_back(ui::kNo);
    EXPECT_FALSE(shutdowncheckin(run));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kShutdownQuestion);
    EXPECT_EQ(ui.boxes[0].flags, 292);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"stopIdleTimer", "restartIdleTimer 30000"}));
    EXPECT_FALSE(cx.g.dropdead);
    EXPECT_TRUE(run.shutdownHook);
    EXPECT_TRUE(run.marker.held());
    EXPECT_TRUE(cx.db.traps.armed());
    EXPECT_FALSE(taskbar.taskbarEnabled);
}

TEST_F(KioskTest, ConfirmedShutdownEndsTheRun) {
    ASSERT_TRUE(startKiosk(run, start()).ok());
    beginMainLoopPass(run);
    // Moves away from the start folder, so the check at the end can show that the shutdown itself
    // returned there.
    fs::current_path(root);
    ui.answers.push_back(ui::kYes);
    EXPECT_TRUE(shutdowncheckin(run));
    // The timer is stopped before the question and not restarted, and the window gets its frame
    // back before the event loop is told to quit.
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"stopIdleTimer", "restoreWindowFrame", "quitEventLoop"}));
    EXPECT_TRUE(cx.g.dropdead);
    EXPECT_FALSE(run.shutdownHook);
    EXPECT_TRUE(taskbar.taskbarEnabled);
    EXPECT_TRUE(taskbar.startButtonEnabled);
    EXPECT_FALSE(fs::exists(start() + "/zorcheckinrunning.now"));
    EXPECT_FALSE(run.marker.held());
    EXPECT_FALSE(cx.db.traps.armed());
    EXPECT_EQ(fs::current_path(), fs::path(start()));
    // A new kiosk can start at once.
    runtime::FileLock next = takeInstanceMarker(start());
    EXPECT_TRUE(next.held());
}

// --- error trap ---

ErrorEvent errorOf(int number, std::string proc = "CHECKIN.PAGEFRAME1.PAGE7.ACTIVATE", int line = 12) {
    // The text is looked up from the number, so a test picks the trap's branch by number alone and
    // the log still holds the matching message.
    return ErrorEvent{number, runtime::errorMessage(number), std::move(proc), line};
}

// Steps on by one character after a match, so overlapping matches count: "aa" is found twice in
// "aaa". An empty `what` would match at each position and once at the end.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST_F(KioskTest, FileErrorIsRetriedOnceThenGivenUp) {
    ASSERT_TRUE(startKiosk(run, start()).ok());
    beginMainLoopPass(run);
    // Start-up may already have slept, so the test measures the difference: the first retry waits
    // 500 ms.
    const int64_t slept = clock.totalSleptMs();

    EXPECT_EQ(checkin_error(run, errorOf(1104)), TrapAction::Retry);
    EXPECT_EQ(cx.g.errortimes, 1);
    EXPECT_EQ(clock.totalSleptMs() - slept, 500);
    std::string log = errorLog();
    EXPECT_EQ(count(log, "Serial No:" + made->systemId), 1);
    EXPECT_NE(log.find("(1104) "), std::string::npos);
    EXPECT_EQ(count(log, "Will Retry\r\n"), 1);
    EXPECT_EQ(count(log, "Attempting retry\r\n"), 1);
    EXPECT_TRUE(ui.boxes.empty());

    // A different file error from the first, yet it is the one given up: errortimes counts across
    // error numbers and goes back to 0 once the trap resets.
    EXPECT_EQ(checkin_error(run, errorOf(1105)), TrapAction::Reset);
    EXPECT_EQ(cx.g.errortimes, 0);
    log = errorLog();
    EXPECT_EQ(count(log, "Serial No:"), 2);
    // These lines speak of a prompt and a choice, but no box is shown; the trap writes both by
    // itself.
    EXPECT_EQ(count(log, "Will Prompt for Retry\r\n"), 1);
    EXPECT_EQ(count(log, "User Chose not to Retry\r\n"), 1);
    EXPECT_TRUE(ui.boxes.empty()) << "a file error given up shows nothing";
    EXPECT_TRUE(cx.db.traps.armed());
}

TEST_F(KioskTest, OverflowOnlyLogsAndOtherErrorsShowTheOneMessage) {
    ASSERT_TRUE(startKiosk(run, start()).ok());
    EXPECT_EQ(checkin_error(run, errorOf(39)), TrapAction::Resume);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(count(errorLog(), "(39) "), 1);
    // Both retry entries begin with "Will ", so zero means that an overflow is logged without any
    // decision about retrying.
    EXPECT_EQ(count(errorLog(), "Will "), 0);

    EXPECT_EQ(checkin_error(run, errorOf(1526)), TrapAction::Reset);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kProblemMessage);
    EXPECT_EQ(ui.boxes[0].flags, ui::kOkOnly);
    EXPECT_EQ(count(errorLog(), "Serial No:"), 2);
    EXPECT_EQ(test::readFileBytes(start() + "/error.log"), "") << "the kiosk's trap writes only checkinerror.log";
}

TEST_F(KioskTest, GuardedStatementRetriesThroughTheTrap) {
    ASSERT_TRUE(startKiosk(run, start()).ok());
    beginMainLoopPass(run);
    // The body runs again from its beginning after Retry: the first run raises, the second passes,
    // which makes 2. Guarded code must therefore bear being repeated. The trap has to be armed by
    // beginMainLoopPass before this.
    int attempts = 0;
    cx.db.guard("SAVEIT", 7, [&] {
        if (++attempts == 1) runtime::raise(runtime::err::kWriteError);
    });
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_NE(errorLog().find("Procedure : SAVEIT"), std::string::npos);
}

TEST_F(KioskTest, StepErrorsReturnToTheTopWithAFreshForm) {
    ASSERT_TRUE(startKiosk(run, start()).ok());
    beginMainLoopPass(run);
    bool after = false;
    // The error is raised outside any guard, so runKioskStep itself must catch it, log it under
    // the step's name in upper case and reset the form.
    runKioskStep(run, "checkin.page7.activate", [&] {
        runtime::raise(runtime::err::kAliasNotFound, "appointm");
        after = true;
    });
    EXPECT_FALSE(after);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"resetToTop"}));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kProblemMessage);
    EXPECT_NE(errorLog().find("CHECKIN.PAGE7.ACTIVATE"), std::string::npos);

    // A trap's reset from inside a guarded statement, and a foreign exception.
    shell.calls.clear();
    runKioskStep(run, "x", [&] { cx.db.guard("Y", 1, [] { runtime::raise(runtime::err::kSqlError); }); });
    runKioskStep(run, "z", [] { throw std::out_of_range("index"); });
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"resetToTop", "resetToTop"}));
    // One entry for each of the three failed steps. The guarded error was logged by the trap, and
    // its reset must not be logged again on the way out through runKioskStep.
    EXPECT_EQ(count(errorLog(), "Serial No:"), 3);
}

TEST_F(KioskTest, FormHooksReachTheKiosk) {
    ASSERT_TRUE(startKiosk(run, start()).ok());
    beginMainLoopPass(run);
    FormHooks hooks = kioskFormHooks(run);
    // The trap's answer reaches the form, which resets only when told to.
    EXPECT_EQ(hooks.onError(errorOf(1526)), TrapAction::Reset);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(hooks.onError(errorOf(39)), TrapAction::Resume);
    EXPECT_EQ(ui.boxes.size(), 1u) << "an overflow shows nothing";
    // onError just returns the trap's answer. The reset happens when the form calls onReset, so
    // the shell has heard nothing yet.
    EXPECT_TRUE(shell.calls.empty());
    hooks.onReset();
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"resetToTop"}));
    ui.answers.push_back(ui::kNo);
    EXPECT_FALSE(hooks.shutdowncheckin());
    EXPECT_EQ(ui.boxes.back().text, kShutdownQuestion);
    // The form's closing shows the taskbar of the run that made the hooks.
    taskbar.taskbarVisible = false;
    hooks.onClosed();
    // Looks at the last call alone, because the two disabling calls from the start are already in
    // the list.
    EXPECT_EQ(taskbar.calls.back(), (testing::RecordingTaskbar::Call{"SetWindowPos", kTaskbarClass, 64}));
    EXPECT_TRUE(taskbar.taskbarVisible);
}

TEST(TaskbarRoutines, AskTheirTaskbarInOrder) {
    using Call = testing::RecordingTaskbar::Call;
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas below can capture nothing and work on the
        // taskbar they are handed.
        void (*routine)(Taskbar&);
        std::vector<Call> calls;
    } cases[] = {
        {"disable", [](Taskbar& t) { enableTaskbarAndStart(t, false); },
         {{"EnableWindow", kTaskbarClass, 0}, {"EnableWindow", kStartButtonClass, 0}}},
        {"enable", [](Taskbar& t) { enableTaskbarAndStart(t, true); },
         {{"EnableWindow", kTaskbarClass, 1}, {"EnableWindow", kStartButtonClass, 1}}},
        {"hide", [](Taskbar& t) { HideTaskBar(t); }, {{"SetWindowPos", kTaskbarClass, 128}}},
        {"show", [](Taskbar& t) { ShowTaskBar(t); }, {{"SetWindowPos", kTaskbarClass, 64}}},
    };
    for (const auto& c : cases) {
        testing::RecordingTaskbar t;
        c.routine(t);
        EXPECT_EQ(t.calls, c.calls) << c.name;
    }
}

}  // namespace
}  // namespace zor::checkin
