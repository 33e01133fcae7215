// A change and its audit row on a disk that fills up or fails: with the
// free space stepped through every write of an audited insert, update and
// delete, the database opened again normally afterwards holds the change
// exactly when it holds its audit row, and exactly when the caller was told
// of success. Also the transaction rules under it: a transaction that SQLite
// rolled back is neither committed nor released, and no savepoint opens
// inside it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include "foundation/audit.h"
#include "foundation/dataaccess.h"
#include "runtime/errors.h"
#include "runtime/sqlite.h"
#include "support/audit_check.h"
#include "support/dataset_fixture.h"
#include "support/faulty_vfs.h"

namespace zor {
namespace {

using runtime::Value;

// The free space steps: from none to 96 KiB, 512 bytes apart, and on to
// whatever more the write needs, so that every write of it is hit.
constexpr int64_t kStep = 512;
constexpr int64_t kAtLeast = 96 * 1024;
constexpr int64_t kMargin = 4096;  // a later write may need a little more, the tables having grown

struct Fault {
    const char* name;
    int code;
    int refusals;  // 0: the fault stays; else the writes refused before it clears
};
constexpr Fault kFaults[] = {
    {"full disk", SQLITE_FULL, 0},
    {"write error", SQLITE_IOERR_WRITE, 0},
    // Cleared by the time a retry would run: a retry outside the rolled-back
    // transaction would then write an audit row of a change never made.
    {"write error that clears", SQLITE_IOERR_WRITE, 1},
};

class DurabilityTest : public test::DataSetTest {
protected:
    DurabilityTest() : disk(test::FaultyVfs::install()) { reconnect(test::FaultyVfs::kName); }
    ~DurabilityTest() override { disk.unlimited(); }

    // Connects the session again through `vfs` (empty: SQLite's own), as a
    // program started afterwards would; a transaction left half-written is
    // rolled back from its journal by the first read.
    void reconnect(const std::string& vfs) {
        cx.db.disconnect();
        cx.db.setVfs(vfs);
        cx.db.connect(ds->paths.dataFolder(), ds->paths.tempFolder());
    }

    std::string key(int i) {
        char b[32];
        std::snprintf(b, sizeof b, "ABC12320240315%08d", i);
        return b;
    }
    bool present(const std::string& k) {
        return cx.db.scalar("SELECT count(*) FROM main.appointm WHERE aptindex = :k", {{"k", Value(k)}})->number() == 1;
    }
    std::string room(const std::string& k) {
        auto v = cx.db.scalar("SELECT room FROM main.appointm WHERE aptindex = :k", {{"k", Value(k)}});
        return v ? v->text() : "";
    }

    // Steps the free space over `write` (which answers whether the caller
    // was told of success), with `before` run on a whole disk first and
    // `check` on the database opened normally afterwards. Answers the steps
    // that failed and that succeeded.
    struct Outcome {
        int failed = 0, succeeded = 0;
    };
    Outcome step(const Fault& f, const std::function<void(int)>& before, const std::function<bool(int)>& write,
                 const std::function<void(int, int64_t, bool)>& check) {
        // The write's whole size, on a disk with room.
        before(0);
        disk.failAfter(INT64_MAX / 2, f.code);
        EXPECT_TRUE(write(0));
        const int64_t whole = disk.written();
        disk.unlimited();
        EXPECT_GT(whole, 0);

        Outcome out;
        int i = 1;
        for (int64_t freeBytes = 0; freeBytes <= std::max(kAtLeast, whole + kMargin); freeBytes += kStep, ++i) {
            before(i);
            disk.failAfter(freeBytes, f.code, f.refusals);
            cx.db.traps.disarm();
            bool told = write(i);
            bool faulted = disk.failures() > 0;
            disk.unlimited();
            if (!told) {
                EXPECT_TRUE(faulted) << f.name << ", " << freeBytes << " bytes free: a failure without a fault";
                EXPECT_TRUE(cx.db.lastError().has_value());
                if (cx.db.lastError()) {
                    EXPECT_TRUE(runtime::isStorageFailure(cx.db.lastError()->number()))
                        << f.name << ", " << freeBytes << " bytes free: " << cx.db.lastError()->message();
                }
            }
            (told ? out.succeeded : out.failed)++;
            reconnect("");
            check(i, freeBytes, told);
            EXPECT_EQ(test::auditMismatches(cx.db, "appointm", "aptindex"), std::vector<std::string>{})
                << f.name << ", " << freeBytes << " bytes free";
            reconnect(test::FaultyVfs::kName);
        }
        return out;
    }

    test::FaultyVfs& disk;
};

TEST_F(DurabilityTest, AnAuditedInsertIsWholeOrAbsentAtEveryWrite) {
    for (const Fault& f : kFaults) {
        Outcome o = step(
            f, [](int) {},
            [&](int i) {
                return dosqlinsert(cx, "appointm", test::walkInRow("00042ABC123", "Mary", false, ""), "aptindex",
                                   key(1000 * (&f - kFaults) + i)) == 1;
            },
            [&](int i, int64_t freeBytes, bool told) {
                const std::string k = key(1000 * (&f - kFaults) + i);
                EXPECT_EQ(present(k), told) << f.name << ", " << freeBytes << " bytes free";
                EXPECT_EQ(test::auditRowsFor(cx.db, "appointm", "INSERT", k), told ? 1 : 0)
                    << f.name << ", " << freeBytes << " bytes free";
            });
        EXPECT_GT(o.failed, 0) << f.name;
        EXPECT_GT(o.succeeded, 0) << f.name << ": the last steps leave room for the whole write";
    }
}

TEST_F(DurabilityTest, AnAuditedUpdateIsWholeOrAbsentAtEveryWrite) {
    for (const Fault& f : kFaults) {
        const std::string k = key(900 + static_cast<int>(&f - kFaults));
        ASSERT_EQ(dosqlinsert(cx, "appointm", {{"clientno", Value("00001ABC123")}}, "aptindex", k), 1);
        std::string before;
        Outcome o = step(
            f, [&](int) { before = room(k); },
            [&](int i) {
                return dosqlupdate(cx, "appointm", {{"room", Value("Room " + std::to_string(i))}}, "aptindex", k) == 1;
            },
            [&](int i, int64_t freeBytes, bool told) {
                const std::string wanted = "Room " + std::to_string(i);
                EXPECT_EQ(room(k), told ? wanted : before) << f.name << ", " << freeBytes << " bytes free";
                auto rows = cx.db.scalar(
                    "SELECT count(*) FROM main.audit WHERE action = 'UPDATE' AND indexkey = :k AND fields = :f",
                    {{"k", Value(k)}, {"f", Value("room=" + wanted + "\r")}});
                EXPECT_EQ(rows->number(), told ? 1 : 0) << f.name << ", " << freeBytes << " bytes free";
            });
        EXPECT_GT(o.failed, 0) << f.name;
        EXPECT_GT(o.succeeded, 0) << f.name;
    }
}

TEST_F(DurabilityTest, AnAuditedDeleteIsWholeOrAbsentAtEveryWrite) {
    for (const Fault& f : kFaults) {
        const int base = 2000 * (1 + static_cast<int>(&f - kFaults));
        Outcome o = step(
            f,
            [&](int i) {
                ASSERT_EQ(
                    dosqlinsert(cx, "appointm", {{"clientno", Value("00001ABC123")}}, "aptindex", key(base + i)), 1);
            },
            [&](int i) { return dosqldelete(cx, "appointm", "aptindex", key(base + i)) == 1; },
            [&](int i, int64_t freeBytes, bool told) {
                EXPECT_EQ(present(key(base + i)), !told) << f.name << ", " << freeBytes << " bytes free";
                EXPECT_EQ(test::auditRowsFor(cx.db, "appointm", "DELETE", key(base + i)), told ? 1 : 0)
                    << f.name << ", " << freeBytes << " bytes free";
            });
        EXPECT_GT(o.failed, 0) << f.name;
        EXPECT_GT(o.succeeded, 0) << f.name;
    }
}

// The audit insert alone fails on the storage, the change's statement having
// run: nothing is retried outside the transaction, nothing committed.
TEST_F(DurabilityTest, AnAuditRowFailingOnTheStorageTakesItsChangeWithItAndIsNotRetried) {
    struct FillTheDiskAfterTheChange : WriteObserver {
        test::FaultyVfs& disk;
        explicit FillTheDiskAfterTheChange(test::FaultyVfs& d) : disk(d) {}
        void afterChange(std::string_view) override { disk.failAfter(0, SQLITE_FULL); }
    } fill(disk);
    cx.writeObserver = &fill;
    // The audit row's insert changes pages of `audit`, which go to the
    // rollback journal first: that write finds the disk full.
    EXPECT_EQ(dosqlinsert(cx, "appointm", test::walkInRow("00042ABC123", "Mary", false, ""), "aptindex", key(1)), -1);
    cx.writeObserver = nullptr;
    disk.unlimited();
    ASSERT_TRUE(cx.db.lastError());
    EXPECT_EQ(cx.db.lastError()->number(), runtime::err::kDiskFull) << cx.db.lastError()->message();
    EXPECT_EQ(clock.totalSleptMs(), 0) << "no retry";
    reconnect("");
    EXPECT_FALSE(present(key(1)));
    EXPECT_EQ(test::auditRowsFor(cx.db, "appointm", "INSERT", key(1)), 0);
    auto lines = errorLogTexts();
    ASSERT_EQ(lines.size(), 1u);
    const std::string expected =
        "Change not made, its audit row could not be written (error #56): INSERT APPOINTM " + key(1);
    EXPECT_EQ(lines[0].rfind(expected, 0), 0u)
        << lines[0];
}

// Outside a transaction (an action's row) the failed insert is tried again
// after half a second, and a disk that has room again by then takes it.
TEST_F(DurabilityTest, OutsideATransactionAFailedAuditRowIsTriedAgain) {
    disk.failAfter(0, SQLITE_FULL, 1);
    EXPECT_TRUE(dosqlaudit(cx, "ACTION", "", "uprofile", {}, "User Logged Out: JB from PC1", "").ok());
    EXPECT_EQ(disk.failures(), 1);
    disk.unlimited();
    EXPECT_EQ(clock.totalSleptMs(), 500);
    EXPECT_EQ(cx.db.scalar("SELECT count(*) FROM main.audit WHERE action = 'ACTION'")->number(), 1);
    EXPECT_TRUE(errorLogTexts().empty());

    disk.failAfter(0, SQLITE_FULL);
    Status s = dosqlaudit(cx, "ACTION", "", "uprofile", {}, "User Logged Out: JB from PC1", "");
    disk.unlimited();
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.code(), runtime::err::kDiskFull);
    ASSERT_EQ(errorLogTexts().size(), 1u);
    EXPECT_EQ(errorLogTexts()[0], "Audit row not written (error #56): ACTION UPROFILE ");
}

// Transactions that SQLite rolled back by itself, forced here by a write
// error under a statement that changes a table not yet changed in the
// transaction (its pages go to the journal first). After an I/O error
// SQLite always rolls the whole transaction back.
class RolledBackTransactionTest : public DurabilityTest {
protected:
    void failInside() {
        disk.failAfter(0, SQLITE_IOERR_WRITE);
        EXPECT_THROW(cx.db.execute("INSERT INTO main.eventid (eventid) VALUES ('X')"), runtime::RuntimeError);
        disk.unlimited();
    }
    int64_t appointments() {
        return static_cast<int64_t>(cx.db.scalar("SELECT count(*) FROM main.appointm")->number());
    }
};

TEST_F(RolledBackTransactionTest, IsNotCommittedAndNoSavepointOpensInside) {
    runtime::Transaction outer(cx.db.conn());
    cx.db.execute("INSERT INTO main.appointm (aptindex) VALUES ('A')");
    failInside();
    ASSERT_FALSE(cx.db.conn().inTransaction()) << "SQLite rolled it back";
    EXPECT_FALSE(outer.live());
    try {
        runtime::Transaction inner(cx.db.conn());
        FAIL() << "a savepoint opened inside a rolled-back transaction";
    } catch (const runtime::RuntimeError& e) {
        EXPECT_EQ(e.number(), runtime::err::kWriteError) << "the failure that ended it: " << e.message();
    }
    EXPECT_EQ(dosqlinsert(cx, "appointm", {{"clientno", Value("1")}}, "aptindex", "B"), -1)
        << "a keyed write inside it is refused, not committed on its own";
    EXPECT_THROW(outer.commit(), runtime::RuntimeError);
    EXPECT_EQ(appointments(), 0);
}

TEST_F(RolledBackTransactionTest, ASavepointWhoseOuterTransactionWentIsNotReleased) {
    {
        runtime::Transaction outer(cx.db.conn());
        runtime::Transaction inner(cx.db.conn());
        ASSERT_TRUE(inner.nested());
        cx.db.execute("INSERT INTO main.appointm (aptindex) VALUES ('A')");
        failInside();
        EXPECT_FALSE(inner.live());
        try {
            inner.commit();
            FAIL() << "released as if it succeeded";
        } catch (const runtime::RuntimeError& e) {
            EXPECT_EQ(e.number(), runtime::err::kWriteError) << e.message();
        }
        EXPECT_THROW(outer.commit(), runtime::RuntimeError);
    }
    EXPECT_EQ(appointments(), 0);
    // Once the rolled-back transaction's owner is gone, a new one works.
    runtime::Transaction again(cx.db.conn());
    EXPECT_FALSE(again.nested());
    cx.db.execute("INSERT INTO main.appointm (aptindex) VALUES ('C')");
    again.commit();
    EXPECT_EQ(appointments(), 1);
}

TEST_F(RolledBackTransactionTest, ASavepointRolledBackLeavesItsOuterTransactionLive) {
    runtime::Transaction outer(cx.db.conn());
    cx.db.execute("INSERT INTO main.appointm (aptindex) VALUES ('A')");
    {
        runtime::Transaction inner(cx.db.conn());
        cx.db.execute("INSERT INTO main.appointm (aptindex) VALUES ('B')");
    }
    EXPECT_TRUE(outer.live());
    outer.commit();
    EXPECT_EQ(appointments(), 1);
}

}  // namespace
}  // namespace zor
