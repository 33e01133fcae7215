// Running flags: how our programs tell one another that they run.
//
// A program that runs holds its flag file (`server-running.now`,
// `activity-manager-running.now`, the download marker `DOWNLOADING.LCK`)
// with an exclusive flock for as long as it runs. A lock belongs to the open
// file, so it ends with the program however the program ends.
//
// Windows refuses to erase an open file, so there a tester tries to erase
// the flag and looks whether it is still there. Linux erases an open file,
// so that test would call a running program stopped and delete its flag.
// Here the tester opens an existing flag (never creating one) and tries the
// lock without waiting: refused, the program runs; had, the flag is stale
// and is erased while held (only when its path still names the file that
// was locked). The protocol for the holder (HeldFlag::take) is:
//   1. open the path, creating it;
//   2. take the exclusive lock (without waiting: refused means another copy
//      runs);
//   3. check that the path still names the file now locked (a tester may
//      have erased a stale file between 1 and 2); if not, start again;
//   4. hold the open file until the program ends; erase the path before
//      closing it when ending normally.
// docs/architecture.md ("Running flags") repeats it for authors of the
// sibling programs.
#pragma once

#include <string>

namespace zor {

// The running-flag test: true when the flag at `path` exists and a program
// holds it. A flag that nobody holds is erased, and then counts as not
// running. A flag that exists but cannot be opened or locked counts as
// running (it cannot be told stale, and it is left alone). Answers, after
// the attempt, whether a file is at `path`.
bool runningFlagTest(const std::string& path);

// The plain presence test (used for a data location on another computer,
// where a stale flag cannot be told from a held one): true when a file is at
// `path`. Erases nothing.
bool flagPresent(const std::string& path);

// A flag held by this program.
class HeldFlag {
public:
    HeldFlag() = default;
    ~HeldFlag();
    HeldFlag(HeldFlag&& o) noexcept;
    HeldFlag& operator=(HeldFlag&& o) noexcept;
    HeldFlag(const HeldFlag&) = delete;
    HeldFlag& operator=(const HeldFlag&) = delete;

    // Creates and locks the flag at `path` by the protocol above; answers an
    // unheld flag when another program holds it or it cannot be made.
    static HeldFlag take(const std::string& path);

    bool held() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // Erases the flag (when its path still names the held file) and
    // releases it. Nothing when not held.
    void release();

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace zor
