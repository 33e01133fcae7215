// The kiosk's start-up road, single-instance marker, shutdown and error trap.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "checkin/demodata.h"
#include "checkin/kiosk_run.h"
#include "checkin/taskbar.h"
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
    int idleInterval = 60000;
    std::vector<std::string> calls;
    int stopIdleTimer() override {
        calls.push_back("stopIdleTimer");
        int i = idleInterval;
        idleInterval = 0;
        return i;
    }
    void restartIdleTimer(int ms) override {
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
    KioskTest() : clock(test::fixtureStartTime()), session(clock), cx(session), run(cx) {
        root = tmp.path().string();
        DemoOptions o;
        o.dataRoot = root;
        o.clients = 40;
        demo = createDemoData(o);
        cx.ui = &ui;
        run.shell = &shell;
        kioskTaskbar().reset();
        savedCwd = fs::current_path();
    }
    ~KioskTest() override {
        endKiosk(run);
        std::error_code ec;
        fs::current_path(savedCwd, ec);
        fs::remove_all(root, ec);
    }
    std::string start() const { return demo.startFolder; }
    std::string errorLog() const { return test::readFileBytes(start() + "/checkinerror.log"); }

    test::TempFolder tmp{"zor-kiosk"};  // first made, last removed
    runtime::FakeClock clock;
    runtime::Session session;
    Context cx;
    KioskRun run;
    test::ScriptedUi ui;
    FakeShell shell;
    std::string root;
    DemoResult demo;
    fs::path savedCwd;
};

TEST_F(KioskTest, StartsOnTheDemonstrationData) {
    ASSERT_TRUE(demo.ok) << demo.error;
    StartResult r = startKiosk(run, start());
    ASSERT_EQ(r.outcome, StartOutcome::Ready) << r.message;
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(currentKiosk(), &run);
    // Settings from the start folder's file.
    EXPECT_EQ(run.settings.currentdatabase, "demodata/");
    EXPECT_EQ(run.settings.gshutdownsurname, kDemoShutdownSurname);
    const std::string dataRoot = fs::path(root).lexically_normal().string() + "/";
    EXPECT_EQ(cx.g.currentdatafolder, dataRoot);
    EXPECT_EQ(run.searchPath,
              (std::vector<std::string>{dataRoot + "demodata/data/", dataRoot + "temp/", start() + "/"}));
    EXPECT_EQ(cx.db.searchPath, run.searchPath);
    // Run identity, installation, version.
    EXPECT_EQ(cx.g.uinitials, "SERVER");
    EXPECT_TRUE(cx.g.developer);
    EXPECT_EQ(cx.inst.systemId, demo.systemId);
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
    EXPECT_FALSE(kioskTaskbar().taskbarEnabled());
    EXPECT_FALSE(kioskTaskbar().startButtonEnabled());
    EXPECT_EQ(kioskTaskbar().calls(), (std::vector<Taskbar::Call>{{"EnableWindow", kTaskbarClass, 0},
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
    EXPECT_TRUE(kioskTaskbar().taskbarEnabled());
    EXPECT_FALSE(cx.db.connected());
    EXPECT_EQ(currentKiosk(), nullptr);
}

TEST_F(KioskTest, ConfigRowMissingGivesEmptyVariables) {
    ASSERT_EQ(startKiosk(run, start()).outcome, StartOutcome::Ready);
    cx.db.execute("DELETE FROM main.zorcfg");
    EXPECT_EQ(loadConfigRow(cx), 0);
    EXPECT_EQ(cx.db.vars.get("glocation").text(), "");
    EXPECT_FALSE(cx.db.vars.get("vatreg").logical());
}

TEST_F(KioskTest, SecondKioskIsRefusedAndTheFirstGoesOn) {
    ASSERT_EQ(startKiosk(run, start()).outcome, StartOutcome::Ready);
    kioskTaskbar().reset();

    runtime::Session session2(clock);
    Context cx2(session2);
    test::ScriptedUi ui2;
    cx2.ui = &ui2;
    KioskRun second(cx2);
    StartResult r = startKiosk(second, start());
    EXPECT_EQ(r.outcome, StartOutcome::AlreadyRunning);
    ASSERT_EQ(ui2.boxes.size(), 1u);
    EXPECT_EQ(ui2.boxes[0].text, kAlreadyRunningMessage);
    EXPECT_TRUE(kioskTaskbar().calls().empty()) << "a refused kiosk leaves the taskbar alone";
    EXPECT_FALSE(cx2.db.connected());
    EXPECT_EQ(currentKiosk(), &run);
    EXPECT_TRUE(run.marker.held());
    EXPECT_TRUE(fs::exists(start() + "/zorcheckinrunning.now"));
}

TEST_F(KioskTest, MissingIconIsCopiedFromTheParentOrRefused) {
    fs::rename(start() + "/v.ico", root + "/v.ico");
    EXPECT_EQ(locateIcon(readKioskSettings(start()), kioskSearchPath(readKioskSettings(start()))),
              start() + "/v.ico");
    EXPECT_TRUE(fs::exists(start() + "/v.ico"));
    EXPECT_TRUE(fs::exists(root + "/v.ico"));

    fs::remove(start() + "/v.ico");
    fs::remove(root + "/v.ico");
    StartResult r = startKiosk(run, start());
    EXPECT_EQ(r.outcome, StartOutcome::MissingIcon);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kMissingIconMessage);
    EXPECT_FALSE(fs::exists(start() + "/zorcheckinrunning.now"));
    EXPECT_TRUE(kioskTaskbar().calls().empty());
}

TEST_F(KioskTest, RefusesWithoutInstallationSettingsOrDatabase) {
    fs::remove(root + "/installation.ini");
    StartResult r = startKiosk(run, start());
    EXPECT_EQ(r.outcome, StartOutcome::Failed);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_NE(ui.boxes[0].text.find("installation settings"), std::string::npos);

    KioskRun other(cx);
    std::ofstream(start() + "/zorcheckin.ini", std::ios::binary) << "DATABASE=" << root << "/elsewhere\r\n";
    fs::copy_file(root + "/kiosk/v.ico", root + "/v.ico");
    r = startKiosk(other, start());
    EXPECT_EQ(r.outcome, StartOutcome::Failed);
    EXPECT_TRUE(kioskTaskbar().calls().empty());
    EXPECT_FALSE(fs::exists(start() + "/zorcheckinrunning.now"));
}

// --- single-instance marker ---

TEST(InstanceMarker, HeldByAnotherProcessThenTakenOverWhenStale) {
    test::TempFolder tmp("zor-kiosk");
    std::string home = tmp.path().string();
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        runtime::FileLock lock = takeInstanceMarker(home);
        char c = lock.held() ? 'y' : 'n';
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);  // hold until told to end
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_FALSE(takeInstanceMarker(home).held()) << "a second take must fail while the first kiosk holds it";
    EXPECT_EQ(std::stoi(test::readFileBytes(home + "/zorcheckinrunning.now")), child);

    // The first kiosk dies without removing its marker: the file stays, unheld.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(fs::exists(home + "/zorcheckinrunning.now"));
    runtime::FileLock taken = takeInstanceMarker(home);
    EXPECT_TRUE(taken.held());
    EXPECT_EQ(std::stoi(test::readFileBytes(home + "/zorcheckinrunning.now")), getpid());
    taken.release();
    close(toParent[0]);
    close(toParent[1]);
    close(toChild[0]);
    close(toChild[1]);
}

TEST(InstanceMarker, AFolderThatCannotBeWrittenRefuses) {
    EXPECT_FALSE(takeInstanceMarker("/proc/no-such-folder").held());
}

// --- shutdown ---

TEST_F(KioskTest, DeclinedShutdownChangesNothingButTheIdleTimer) {
    ASSERT_EQ(startKiosk(run, start()).outcome, StartOutcome::Ready);
    beginMainLoopPass(run);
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
    EXPECT_FALSE(kioskTaskbar().taskbarEnabled());
}

TEST_F(KioskTest, ConfirmedShutdownEndsTheRun) {
    ASSERT_EQ(startKiosk(run, start()).outcome, StartOutcome::Ready);
    beginMainLoopPass(run);
    fs::current_path(root);
    ui.answers.push_back(ui::kYes);
    EXPECT_TRUE(shutdowncheckin(run));
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"stopIdleTimer", "restoreWindowFrame", "quitEventLoop"}));
    EXPECT_TRUE(cx.g.dropdead);
    EXPECT_FALSE(run.shutdownHook);
    EXPECT_TRUE(kioskTaskbar().taskbarEnabled());
    EXPECT_TRUE(kioskTaskbar().startButtonEnabled());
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
    return ErrorEvent{number, runtime::errorMessage(number), std::move(proc), line};
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST_F(KioskTest, FileErrorIsRetriedOnceThenGivenUp) {
    ASSERT_EQ(startKiosk(run, start()).outcome, StartOutcome::Ready);
    beginMainLoopPass(run);
    const int64_t slept = clock.totalSleptMs();

    EXPECT_EQ(checkin_error(run, errorOf(1104)), TrapAction::Retry);
    EXPECT_EQ(cx.g.errortimes, 1);
    EXPECT_EQ(clock.totalSleptMs() - slept, 500);
    std::string log = errorLog();
    EXPECT_EQ(count(log, "Serial No:" + demo.systemId), 1);
    EXPECT_NE(log.find("(1104) "), std::string::npos);
    EXPECT_EQ(count(log, "Will Retry\r\n"), 1);
    EXPECT_EQ(count(log, "Attempting retry\r\n"), 1);
    EXPECT_TRUE(ui.boxes.empty());

    EXPECT_EQ(checkin_error(run, errorOf(1105)), TrapAction::Reset);
    EXPECT_EQ(cx.g.errortimes, 0);
    log = errorLog();
    EXPECT_EQ(count(log, "Serial No:"), 2);
    EXPECT_EQ(count(log, "Will Prompt for Retry\r\n"), 1);
    EXPECT_EQ(count(log, "User Chose not to Retry\r\n"), 1);
    EXPECT_TRUE(ui.boxes.empty()) << "a file error given up shows nothing";
    EXPECT_TRUE(cx.db.traps.armed());
}

TEST_F(KioskTest, OverflowOnlyLogsAndOtherErrorsShowTheOneMessage) {
    ASSERT_EQ(startKiosk(run, start()).outcome, StartOutcome::Ready);
    EXPECT_EQ(checkin_error(run, errorOf(39)), TrapAction::Resume);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(count(errorLog(), "(39) "), 1);
    EXPECT_EQ(count(errorLog(), "Will "), 0);

    EXPECT_EQ(checkin_error(run, errorOf(1526)), TrapAction::Reset);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kProblemMessage);
    EXPECT_EQ(ui.boxes[0].flags, ui::kOkOnly);
    EXPECT_EQ(count(errorLog(), "Serial No:"), 2);
    EXPECT_EQ(test::readFileBytes(start() + "/error.log"), "") << "the kiosk's trap writes only checkinerror.log";
}

TEST_F(KioskTest, GuardedStatementRetriesThroughTheTrap) {
    ASSERT_EQ(startKiosk(run, start()).outcome, StartOutcome::Ready);
    beginMainLoopPass(run);
    int attempts = 0;
    cx.db.guard("SAVEIT", 7, [&] {
        if (++attempts == 1) runtime::raise(runtime::err::kWriteError);
    });
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_NE(errorLog().find("Procedure : SAVEIT"), std::string::npos);
}

TEST_F(KioskTest, StepErrorsReturnToTheTopWithAFreshForm) {
    ASSERT_EQ(startKiosk(run, start()).outcome, StartOutcome::Ready);
    beginMainLoopPass(run);
    bool after = false;
    runKioskStep(cx, "checkin.page7.activate", [&] {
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
    runKioskStep(cx, "x", [&] { cx.db.guard("Y", 1, [] { runtime::raise(runtime::err::kSqlError); }); });
    runKioskStep(cx, "z", [] { throw std::out_of_range("index"); });
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"resetToTop", "resetToTop"}));
    EXPECT_EQ(count(errorLog(), "Serial No:"), 3);
}

TEST_F(KioskTest, FormHooksReachTheKiosk) {
    ASSERT_EQ(startKiosk(run, start()).outcome, StartOutcome::Ready);
    beginMainLoopPass(run);
    FormHooks hooks = kioskFormHooks(run);
    // The trap's answer reaches the form, which resets only when told to.
    EXPECT_EQ(hooks.onError(errorOf(1526)), TrapAction::Reset);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(hooks.onError(errorOf(39)), TrapAction::Resume);
    EXPECT_EQ(ui.boxes.size(), 1u) << "an overflow shows nothing";
    EXPECT_TRUE(shell.calls.empty());
    hooks.onReset();
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"resetToTop"}));
    ui.answers.push_back(ui::kNo);
    EXPECT_FALSE(hooks.shutdowncheckin());
    EXPECT_EQ(ui.boxes.back().text, kShutdownQuestion);
}

}  // namespace
}  // namespace zor::checkin
