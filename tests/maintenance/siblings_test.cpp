// The sibling launchers and checks: which box each situation shows, the
// Sync Master key, and a real start of a stand-in sibling program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "maintenance/siblings.h"
#include "platform/location.h"
#include "platform/running_flag.h"
#include "support/dataset_fixture.h"
#include "support/test_signer.h"

namespace zor {
namespace {

namespace fs = std::filesystem;
using namespace sibling_text;

// Answers the local-or-remote question from a field and ignores the path it is given, so one
// machine can play both the PC that holds the data and a workstation elsewhere on the network.
class FixedLocation final : public LocationTest {
public:
    // Read at the moment of the call, so a test can flip it between two launches without setting
    // up the context again.
    bool local = true;
    bool isLocal(const std::string&) const override { return local; }
};

// The expected texts are written out in full instead of being built with siblingText, so a wrong
// name substitution there cannot hide by appearing on both sides of a comparison. They are
// compared character for character, including the \r\r breaks.
const std::string kAmQuestion =
    "ZOR Activity Manager is installed on this PC and is not currently running. Do you want to launch ZOR Activity "
    "Manager now?";
const std::string kAmStartFailed = "ZOR Activity Manager could not be started. Please start Activity Manager manually";
const std::string kAmLocalRunning =
    "ZOR Activity Manager appears to be running.\r\rYou can check the current status of ZOR Activity Manager by "
    "double-clicking on the (v) icon in the system tray to the bottom-right of the screen.";
const std::string kAmRemoteNotRunning =
    "ZOR Activity Manager is installed on your system but does not appear to be running.\r\rPlease launch ZOR "
    "Activity Manager from your main ZOR Datbase PC.";
// Expected from a launch at a remote PC and from the check wherever it runs. The local launch has
// its own text, kAmLocalRunning, which points at the tray icon.
const std::string kAmRunning =
    "ZOR Activity Manager appears to be running.\r\rYou can check the current status of ZOR Activity Manager from "
    "the main ZOR Database PC.";
// Belongs to the check, which asks the user to make sure the program is running. The remote launch
// shows kAmRemoteNotRunning, which differs in its last sentence.
const std::string kAmCheckNotRunning =
    "ZOR Activity Manager is installed on your system but does not appear to be running.\r\rPlease make sure that "
    "ZOR Activity Manager is running on your main ZOR Datbase PC.";

// The value is whatever stands between the first "SYNCMASTER=" and the end of that line, with "0"
// when nothing is found there. The search is case-sensitive and not tied to the start of a line,
// so "OLDSYNCMASTER=1" gives "1", and blanks are kept, so "SYNCMASTER= 1" gives " 1".
TEST(SyncMaster, ReadsTheFirstKeyUpToTheLineEnd) {
    test::TempFolder dir("zor-ini");
    const std::string ini = (dir.path() / "zor4-sync-server.ini").string();
    struct Case {
        const char* name;
        std::optional<std::string> text;  // nullopt: no file
        std::string expected;
    } cases[] = {
        {"no file", std::nullopt, "0"},
        {"no key", "[Sync]\r\nSERVER=1\r\n", "0"},
        {"one, with a carriage return", "[Sync]\r\nSYNCMASTER=1\r\nX=2\r\n", "1"},
        {"zero", "SYNCMASTER=0\r\n", "0"},
        {"empty value keeps the default", "SYNCMASTER=\r\n", "0"},
        {"last line without a line end", "[Sync]\r\nSYNCMASTER=1", "1"},
        {"line feed only", "SYNCMASTER=1\nX=0\n", "1"},
        {"the first occurrence counts", "SYNCMASTER=0\r\nSYNCMASTER=1\r\n", "0"},
        {"the exact text only", "syncmaster=1\r\n", "0"},
        {"anywhere in the file", "OLDSYNCMASTER=1\r\n", "1"},
        {"value as written", "SYNCMASTER= 1\r\n", " 1"},
    };
    for (const Case& c : cases) {
        // The cases share one path, so the previous file has to go first or the "no file"
        // situation would depend on the order of the table. Removing a file that is not there is
        // no error.
        fs::remove(ini);
        if (c.text) test::writeFile(ini, *c.text);
        EXPECT_EQ(syncMasterValue(ini), c.expected) << c.name;
    }
}

// The shared texts are worded for the sync server, and siblingText puts the Activity Manager's
// name in its place. For the sync server itself the text comes back unchanged.
TEST(SiblingText, TheActivityManagersTextsNameIt) {
    EXPECT_EQ(siblingText(kStartQuestion, SiblingProgram::ActivityManager), kAmQuestion);
    EXPECT_EQ(siblingText(kStartFailed, SiblingProgram::ActivityManager), kAmStartFailed);
    EXPECT_EQ(siblingText(kCheckNotRunning, SiblingProgram::ActivityManager), kAmCheckNotRunning);
    EXPECT_EQ(siblingText(kStartQuestion, SiblingProgram::SyncServer), kStartQuestion);
}

class SiblingTest : public test::DataSetTest {
protected:
    // The context holds a pointer to the fixture's own member, so a later write to location.local
    // reaches the launchers directly.
    SiblingTest() { cx.locations = &location; }

    fs::path root() const { return fs::path(ds->root); }
    // Puts a do-nothing script in the data root under the sibling's name. The mode is set with
    // chmod after writing because the permissions of a newly created file are cut down by the
    // umask, and the start tests depend on exact bits.
    void installProgram(const char* name, mode_t mode = 0755) {
        test::writeFile(root() / name, "#!/bin/sh\nexit 0\n");
        ::chmod((root() / name).c_str(), mode);
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : ui.boxes) out.push_back(b.text);
        return out;
    }

    FixedLocation location;
};

using Texts = std::vector<std::string>;

// Runs the launcher through its decisions: demo data or a missing program end it without a box,
// then the Sync Master setting, then the running flag. Silence drops the Sync Master and "running"
// boxes, but the remote "not running" box is still shown.
TEST_F(SiblingTest, LaunchSyncServerShowsWhatEachSituationAsks) {
    struct Case {
        const char* name;
        bool live = true;
        bool program = true;
        const char* ini = nullptr;  // zor4-sync-server.ini, when any
        bool local = true;
        // Stale is a flag file that nobody holds, as a program that died would leave behind; Held
        // is one taken through HeldFlag, as by a running program. A local launch tells them apart,
        // while a remote launch takes the file's presence as running.
        enum { None, Stale, Held } flag = None;
        bool silent = false;
        Texts expected;
        bool flagAfter = false;  // the flag file is there afterwards
    } cases[] = {
        {"demo data set", false, true, nullptr, true, Case::None, false, {}},
        {"no program file", true, false, nullptr, true, Case::None, false, {}},
        {"Sync Master runs it", true, true, "SYNCMASTER=1\r\n", true, Case::None, false, {kSyncMaster}},
        {"Sync Master, silent", true, true, "SYNCMASTER=1\r\n", true, Case::None, true, {}},
        {"SYNCMASTER=0 allows", true, true, "SYNCMASTER=0\r\n", true, Case::None, false, {kStartQuestion}},
        {"settings without the key allow", true, true, "[Sync]\r\n", true, Case::None, false, {kStartQuestion}},
        {"local, stale flag: erased, then the question", true, true, nullptr, true, Case::Stale, false,
         {kStartQuestion}, false},
        {"local, running", true, true, nullptr, true, Case::Held, false, {kLocalRunning}, true},
        {"local, running, silent", true, true, nullptr, true, Case::Held, true, {}, true},
        {"remote, no flag", true, true, nullptr, false, Case::None, false, {kRemoteNotRunning}},
        {"remote, no flag, silent", true, true, nullptr, false, Case::None, true, {kRemoteNotRunning}},
        {"remote, stale flag reads running", true, true, nullptr, false, Case::Stale, false, {kRemoteRunning}, true},
        {"remote, running, silent", true, true, nullptr, false, Case::Held, true, {}, true},
    };
    const std::string flag = (root() / kSyncServerFlag).string();
    for (const Case& c : cases) {
        // One data root serves the whole table, so program, settings and flag are removed before
        // each case builds its own mix.
        fs::remove(root() / kSyncServerProgram);
        fs::remove(root() / kSyncServerSettings);
        fs::remove(flag);
        if (c.program) installProgram(kSyncServerProgram);
        if (c.ini) test::writeFile(root() / kSyncServerSettings, c.ini);
        // Declared inside the loop so that the hold ends with the case. Moved outside, it would
        // carry over into the next case and make that one look as if the program were running.
        HeldFlag held;
        if (c.flag == Case::Stale) test::writeFile(flag, "");
        if (c.flag == Case::Held) held = HeldFlag::take(flag);
        cx.g.currentdatabase = c.live ? "livedata/" : "demodata/";
        location.local = c.local;
        ui.boxes.clear();
        // Answering No keeps the launcher from going on to start the script, so these cases test
        // the choice of box alone.
        ui.answers.push_back(ui::kNo);  // the start question, when asked

        launchsyncserver(cx, c.silent);

        EXPECT_EQ(boxTexts(), c.expected) << c.name;
        // A stale flag shows the difference between the two sides: the local launch erases it, so
        // flagAfter is false, while the remote launch leaves it in place, so flagAfter is true.
        EXPECT_EQ(fs::exists(flag), c.flagAfter) << c.name;
        if (!ui.boxes.empty() && ui.boxes[0].text == kStartQuestion) {
            EXPECT_EQ(ui.boxes[0].flags, 292) << c.name << ": a Yes/No question";
        }
        // Cases that never reach the question leave their No in the queue; without this it would
        // pile up for later cases.
        ui.answers.clear();
    }
}

TEST_F(SiblingTest, LaunchActivityManagerHasNoSyncMasterTestAndNoSilence) {
    struct Case {
        const char* name;
        bool local;
        bool held;
        Texts expected;
    } cases[] = {
        {"local, not running", true, false, {kAmQuestion}},
        {"local, running", true, true, {kAmLocalRunning}},
        {"remote, not running", false, false, {kAmRemoteNotRunning}},
        {"remote, running", false, true, {kAmRunning}},
    };
    installProgram(kActivityManagerProgram);
    // This setting stops launchsyncserver with the Sync Master box. Here it must have no effect,
    // so the expected lists hold the Activity Manager's own boxes and nothing else.
    test::writeFile(root() / kSyncServerSettings, "SYNCMASTER=1\r\n");
    const std::string flag = (root() / kActivityManagerFlag).string();
    for (const Case& c : cases) {
        // No flag file is removed between cases. The remote "not running" case follows one that
        // held the flag, so it relies on HeldFlag's cleanup at the end of the loop body.
        HeldFlag held;
        if (c.held) held = HeldFlag::take(flag);
        location.local = c.local;
        ui.boxes.clear();
        ui.answers.push_back(ui::kNo);
        launchamanager(cx);
        EXPECT_EQ(boxTexts(), c.expected) << c.name;
        ui.answers.clear();
    }
}

// Unlike the launchers, the checks test whether the flag is held on remote PCs too. A stale flag
// therefore reads as stopped and is erased even when location.local is false.
TEST_F(SiblingTest, ChecksUseTheFlagTestEverywhere) {
    struct Case {
        const char* name;
        bool local;
        enum { None, Stale, Held } flag;
        std::function<void(Context&)> check;
        Texts expected;
    } cases[] = {
        {"sync server running", true, Case::Held, checksyncserver, {kRemoteRunning}},
        {"sync server stopped", true, Case::None, checksyncserver, {kCheckNotRunning}},
        {"remote stale flag is cleared", false, Case::Stale, checksyncserver, {kCheckNotRunning}},
        {"activity manager running", false, Case::Held, checkamanager, {kAmRunning}},
        {"activity manager stopped", true, Case::Stale, checkamanager, {kAmCheckNotRunning}},
    };
    installProgram(kSyncServerProgram);
    installProgram(kActivityManagerProgram);
    for (const Case& c : cases) {
        // The first letter of the case name chooses the flag file: "sync..." and "remote..." use
        // the sync server's, "activity..." the Activity Manager's. Renaming a case can point it at
        // the wrong flag.
        const bool sync = c.name[0] == 's' || c.name[0] == 'r';
        const std::string flag = (root() / (sync ? kSyncServerFlag : kActivityManagerFlag)).string();
        fs::remove(flag);
        HeldFlag held;
        if (c.flag == Case::Stale) test::writeFile(flag, "");
        if (c.flag == Case::Held) held = HeldFlag::take(flag);
        location.local = c.local;
        ui.boxes.clear();
        c.check(cx);
        EXPECT_EQ(boxTexts(), c.expected) << c.name;
        EXPECT_EQ(fs::exists(flag), c.flag == Case::Held) << c.name;
    }
    // Both programs are still installed at this point, so the missing boxes come from the demo
    // data set and not from missing program files.
    cx.g.currentdatabase = "demodata/";
    ui.boxes.clear();
    checksyncserver(cx);
    checkamanager(cx);
    EXPECT_TRUE(ui.boxes.empty()) << "the demonstration data set shows nothing";
}

// A start is refused for a file without execute permission, and also for an executable one that
// its group or others may write to, as with 0775 and 0757. The user sees the question first and
// learns of the refusal after saying Yes.
TEST_F(SiblingTest, AProgramThatCannotBeStartedSaysSo) {
    struct Case {
        const char* name;
        mode_t mode;
    } cases[] = {
        {"not executable", 0644},
        {"writable by its group", 0775},
        {"writable by others", 0757},
    };
    for (const Case& c : cases) {
        installProgram(kSyncServerProgram, c.mode);
        ui.boxes.clear();
        ui.answers.push_back(ui::kYes);
        // Called silent on purpose: neither the start question nor the failure box is held back by
        // it.
        launchsyncserver(cx, true);
        EXPECT_EQ(boxTexts(), (Texts{kStartQuestion, kStartFailed})) << c.name;
    }
    installProgram(kActivityManagerProgram, 0666);
    ui.boxes.clear();
    ui.answers.push_back(ui::kYes);
    launchamanager(cx);
    EXPECT_EQ(boxTexts(), (Texts{kAmQuestion, kAmStartFailed}));
}

// Polls `done` for up to ten seconds of real time (a separate program runs).
bool waitFor(const std::function<bool()>& done) {
    // 500 rounds of 20 ms make up the ten seconds; a condition that is met early returns at once.
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look, for a condition that came true during the final sleep.
    return done();
}

TEST_F(SiblingTest, StartsTheSiblingDetachedInTheDataLocation) {
    const fs::path program = root() / kSyncServerProgram;
    // A real program takes the sync server's name here, because the script used elsewhere exits at
    // once and would neither report its start nor hold a flag.
    fs::copy_file(ZOR_TEST_SIBLING, program, fs::copy_options::overwrite_existing);
    ::chmod(program.c_str(), 0755);
    const fs::path before = fs::current_path();
    ui.answers.push_back(ui::kYes);

    launchsyncserver(cx, false);

    EXPECT_EQ(boxTexts(), (Texts{kStartQuestion}));
    EXPECT_EQ(fs::current_path(), before) << "our working folder is left as it was";
    // Cleared first, so that the ECHILD tested below can only come from waitpid.
    errno = 0;
    // With WNOHANG, waitpid returns 0 while a child is still running and a process id for one that
    // has ended. Only -1 with ECHILD shows that this process has no children at all.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "no child left to reap: the starter was reaped, the program is not ours";

    const fs::path started = root() / "sibling-started.txt";
    ASSERT_TRUE(waitFor([&] { return fs::exists(started); })) << "the sibling did not start";
    const std::string report = test::readFileBytes(started);
    // The root is made canonical because the working folder a program reads back has symbolic
    // links resolved. An argc of 1 means the program got its own name and no arguments.
    EXPECT_EQ(report, "cwd=" + fs::canonical(root()).string() + "\nargc=1\n");

    ui.boxes.clear();
    // The flag is now held by a separate process, so this tests the running check across processes
    // and not just against a HeldFlag in the test itself.
    checksyncserver(cx);
    EXPECT_EQ(boxTexts(), (Texts{kRemoteRunning}));
    EXPECT_TRUE(fs::exists(root() / kSyncServerFlag));

    ui.boxes.clear();
    launchsyncserver(cx, true);
    EXPECT_TRUE(ui.boxes.empty()) << "silent, running: nothing";

    test::writeFile(root() / "sibling-stop.now", "");
    EXPECT_TRUE(waitFor([&] { return !fs::exists(root() / kSyncServerFlag); }));
    ui.boxes.clear();
    checksyncserver(cx);
    EXPECT_EQ(boxTexts(), (Texts{kCheckNotRunning}));
}

}  // namespace
}  // namespace zor
