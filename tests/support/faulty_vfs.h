// A disk that runs out: an SQLite VFS of the tests' own, "zor_faulty", over
// SQLite's "unix" VFS. Every file opened through it shares one budget of
// free space; once a write would go past it, the write puts down what fits
// (as a full disk does) and fails with the chosen code (SQLITE_FULL, or
// SQLITE_IOERR_WRITE for a failing disk), and so does every write after it,
// until the budget is lifted or a set number of writes has been refused (a
// fault that clears: space freed, a glitch). Everything else passes to the
// unix VFS.
//
// A session opens its data set through it with Session::setVfs:
//
//   test::FaultyVfs& disk = test::FaultyVfs::install();
//   cx.db.setVfs(test::FaultyVfs::kName);
//   cx.db.connect(dataFolder, tempFolder);
//   disk.failAfter(4096);            // 4 KiB free, then SQLITE_FULL
//   ...                              // the write under test
//   disk.unlimited();
//
// Registered once per process, never as the default VFS; the budget is the
// test process's own state (tests run one at a time in a process).
#pragma once

#include <cstdint>

namespace zor::test {

class FaultyVfs {
public:
    static constexpr const char* kName = "zor_faulty";

    // Registers the VFS on first use and answers it, without a budget.
    static FaultyVfs& install();

    // From now on `freeBytes` more bytes can be written; the write that
    // goes past them and every later one fail with `code` (an SQLite result
    // code), or only the next `refusals` writes when it is above 0, after
    // which every write passes again. Counting starts afresh.
    void failAfter(int64_t freeBytes, int code, int refusals = 0);
    // No budget: every write passes.
    void unlimited();

    // Bytes written since the last failAfter or unlimited.
    int64_t written() const;
    // Writes refused since then.
    int failures() const;

private:
    FaultyVfs() = default;
};

}  // namespace zor::test
