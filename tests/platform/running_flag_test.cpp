// Running flags by lock: the tester's test against a flag held by another
// process, a stale flag, and the holder's side of the protocol.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/running_flag.h"
#include "support/temp_folder.h"
#include "support/test_signer.h"

namespace zor {
namespace {

namespace fs = std::filesystem;

// A child process that holds the flag at `path` until it is killed.
class FlagHolder {
public:
    // Forks a child that takes the flag and waits on a pipe for its one-byte answer, so held() is
    // settled when the constructor returns and no sleep is needed. If the pipe cannot be made,
    // held_ stays false.
    explicit FlagHolder(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            // The child never leaves the loop below, so this object's destructor never runs and
            // the lock ends only with the process.
            HeldFlag flag = HeldFlag::take(path);
            char c = flag.held() ? 'y' : 'n';
            if (::write(ready[1], &c, 1) != 1) ::_exit(2);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char c = 0;
        // If the child dies before answering, read returns 0, because the parent has already
        // closed its own write end, and held_ stays false.
        if (::read(ready[0], &c, 1) == 1) held_ = c == 'y';
        ::close(ready[0]);
    }
    ~FlagHolder() { kill(); }
    bool held() const { return held_; }
    // Ends the child at once, as a crash would: it erases nothing.
    void kill() {
        // Lets the destructor call kill() again after a test has done so. It also matters after a
        // failed fork: ::kill with -1 would signal every process the user may signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        // Waiting reaps the child, and by then its files are closed and their locks dropped, so
        // the flag is stale as soon as kill() returns.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

TEST(RunningFlag, AFlagHeldByAnotherProcessReadsRunningAndStays) {
    test::TempFolder dir("zor-flag");
    const std::string flag = (dir.path() / "server-running.now").string();
    FlagHolder holder(flag);
    ASSERT_TRUE(holder.held());
    EXPECT_TRUE(runningFlagTest(flag));
    EXPECT_TRUE(fs::exists(flag)) << "the test never erases a held flag";
    EXPECT_TRUE(runningFlagTest(flag)) << "and asks again with the same answer";
    EXPECT_FALSE(HeldFlag::take(flag).held()) << "a second copy cannot take it";

    holder.kill();  // left behind, as by a program that crashed
    EXPECT_TRUE(fs::exists(flag));
    // The file is still there but nobody holds its lock, so one call both answers false and erases
    // it.
    EXPECT_FALSE(runningFlagTest(flag));
    EXPECT_FALSE(fs::exists(flag)) << "the stale flag is erased";
}

// Covers two ways to answer false: no file at all, and a file nobody holds. flagPresent looks at
// the file alone, so it is true until runningFlagTest has erased the flag.
TEST(RunningFlag, AStaleFlagIsErasedAndAMissingOneIsNotMade) {
    test::TempFolder dir("zor-flag");
    const std::string flag = (dir.path() / "activity-manager-running.now").string();
    EXPECT_FALSE(runningFlagTest(flag));
    EXPECT_FALSE(fs::exists(flag)) << "the test never creates a flag";
    test::writeFile(flag, "");
    EXPECT_TRUE(flagPresent(flag));
    EXPECT_FALSE(runningFlagTest(flag));
    EXPECT_FALSE(flagPresent(flag));
}

// The lock must be seen from inside the holder's own process too, although POSIX record locks
// never conflict within one process.
TEST(RunningFlag, AFlagHeldInThisProcessReadsRunning) {
    test::TempFolder dir("zor-flag");
    const std::string flag = (dir.path() / "x-running.now").string();
    HeldFlag held = HeldFlag::take(flag);
    ASSERT_TRUE(held.held());
    EXPECT_TRUE(runningFlagTest(flag));
    held.release();
    EXPECT_FALSE(fs::exists(flag)) << "the holder erases its flag when it ends normally";
    EXPECT_FALSE(runningFlagTest(flag));
}

// The path is removed and written anew while the flag is held, so the name now leads to a
// different file. Erasing by name alone would take away the other program's flag.
TEST(RunningFlag, TheHolderNeverErasesAFlagThatIsNoLongerItsOwn) {
    test::TempFolder dir("zor-flag");
    const std::string flag = (dir.path() / "x-running.now").string();
    HeldFlag held = HeldFlag::take(flag);
    ASSERT_TRUE(held.held());
    fs::remove(flag);
    test::writeFile(flag, "another program's flag");
    held.release();
    EXPECT_EQ(test::readFileBytes(flag), "another program's flag");
}

// A file that cannot be opened cannot be asked about its lock, so the cautious answer is running
// and the file stays. Mode 0 brings this about for ordinary users only.
TEST(RunningFlag, AFlagThatCannotBeOpenedIsLeftAndCountsAsRunning) {
    if (::geteuid() == 0) GTEST_SKIP() << "root opens any file";
    test::TempFolder dir("zor-flag");
    const std::string flag = (dir.path() / "server-running.now").string();
    test::writeFile(flag, "");
    ::chmod(flag.c_str(), 0);
    EXPECT_TRUE(runningFlagTest(flag));
    EXPECT_TRUE(fs::exists(flag));
    ::chmod(flag.c_str(), 0600);
}

// This flag is stale, so runningFlagTest would erase it; flagPresent must leave it.
TEST(RunningFlag, PresenceAloneErasesNothing) {
    test::TempFolder dir("zor-flag");
    const std::string flag = (dir.path() / "server-running.now").string();
    test::writeFile(flag, "");
    EXPECT_TRUE(flagPresent(flag));
    EXPECT_TRUE(fs::exists(flag));
}

}  // namespace
}  // namespace zor
