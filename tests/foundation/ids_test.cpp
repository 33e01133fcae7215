// Record ids and client numbers: the id's layout, ordering across a clock
// that stands still, steps back or passes midnight, ids of two programs on
// one data root, and the client-number counter with its recovery.
#include "foundation/ids.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>

#include "runtime/session.h"
#include "support/dataset_fixture.h"

namespace zor {
namespace {

using runtime::DateTime;
using runtime::Value;

// msec counts from midnight, so 34200000 is 09:30 and 86399999 the last millisecond of a day.
DateTime at(int y, int m, int d, int32_t msec) { return DateTime{runtime::Date::fromYmd(y, m, d), msec}; }

// uniqueid takes the clock's reading when it lies past the last id kept with the data root, and
// otherwise the last id plus one millisecond. The tests move the clock around that stored value to
// reach both branches.
class UniqueIdTest : public test::DataSetTest {};

TEST_F(UniqueIdTest, LayoutIsSystemIdDateAndMilliseconds) {
    struct Case {
        const char* name;
        DateTime t;
        const char* id;
    } cases[] = {
        {"morning", at(2024, 3, 15, 34200000), "ABC1232024031534200000"},
        {"midnight", at(2024, 1, 1, 0), "ABC1232024010100000000"},
        {"last millisecond", at(2023, 12, 31, 86399999), "ABC1232023123186399999"},
    };
    for (const auto& c : cases) {
        // The second and third cases lie before the first. On a shared root they would count as a
        // clock stepping back and continue from the first id instead of showing their own time.
        test::TempDataSet fresh(clock);  // a data root with no last id
        clock.set(c.t);
        std::string id = uniqueid(fresh.cx);
        EXPECT_EQ(id, c.id) << c.name;
        EXPECT_EQ(id.size(), 22u) << c.name;
    }
    // With no system id only the eight date digits and eight millisecond digits are left.
    cx.inst.systemId.clear();
    EXPECT_EQ(uniqueid(cx).size(), 16u);
}

TEST_F(UniqueIdTest, StandingClockStillGivesIncreasingIds) {
    std::string a = uniqueid(cx), b = uniqueid(cx), c = uniqueid(cx);
    EXPECT_EQ(a, "ABC1232024031534200000");
    EXPECT_EQ(b, "ABC1232024031534200001");
    EXPECT_EQ(c, "ABC1232024031534200002");
    clock.advanceMs(10);
    EXPECT_EQ(uniqueid(cx), "ABC1232024031534200010");  // the clock moved past the last id
}

TEST_F(UniqueIdTest, ClockSteppingBackNeverGoesBelowTheLastId) {
    std::string first = uniqueid(cx);
    // The reading is now 08:30, below the stored 34200000, so the next id is the stored one plus a
    // millisecond.
    clock.advanceMs(-3600 * 1000);  // an hour back
    std::string second = uniqueid(cx);
    EXPECT_GT(second, first);
    EXPECT_EQ(second, "ABC1232024031534200001");
}

TEST_F(UniqueIdTest, MidnightKeepsTheReadingsDateAndRollsOver) {
    clock.set(at(2024, 3, 15, 86399999));
    EXPECT_EQ(uniqueid(cx), "ABC1232024031586399999");
    // Same reading again: one millisecond on is the next day's first.
    EXPECT_EQ(uniqueid(cx), "ABC1232024031600000000");
    // The last id had already run ahead into the 16th at 00000000; a reading of 5 is past it, so
    // the clock is followed again.
    clock.set(at(2024, 3, 16, 5));
    EXPECT_EQ(uniqueid(cx), "ABC1232024031600000005");

    // The step has to follow the calendar: 2024 is a leap year, so 28 February leads to the 29th,
    // and 31 December leads into the next year.
    EXPECT_EQ(nextIdStamp("2024022886399999"), "2024022900000000");
    EXPECT_EQ(nextIdStamp("2023123186399999"), "2024010100000000");
    // A stamp that cannot be read gives empty text, not a made-up successor.
    EXPECT_EQ(nextIdStamp("garbage"), "");
}

TEST_F(UniqueIdTest, ProgramsSharingTheDataRootShareTheLastId) {
    // A second program on the same data root whose clock is a minute behind.
    runtime::FakeClock behind(at(2024, 3, 15, 34200000 - 60000));
    runtime::Session other(behind);
    Context ocx(other);
    // The folder is the link between the two programs: the sessions and clocks are separate, so
    // the last id can only be shared through the data root.
    ocx.g.currentdatafolder = cx.g.currentdatafolder;
    ocx.inst.systemId = cx.inst.systemId;
    std::string a = uniqueid(cx);
    std::string b = uniqueid(ocx);
    EXPECT_EQ(a, "ABC1232024031534200000");
    EXPECT_EQ(b, "ABC1232024031534200001");
    // The first program's clock still reads 34200000, below the other's 34200001, so it too must
    // read the shared last id and not one it remembers.
    EXPECT_GT(uniqueid(cx), b);
}

// Ids a child process makes for `ms` milliseconds with the system clock,
// one per line in `out`.
[[noreturn]] void makeIdsInChild(const std::string& root, const std::string& out, int ms) {
    runtime::Session s;
    Context c(s);
    c.g.currentdatafolder = root;
    c.inst.systemId = "ABC123";
    std::vector<std::string> ids;
    // The ids stay in memory until the time is up, with room reserved, so that file writing and
    // regrowing the list do not slow the race between the processes.
    ids.reserve(400000);
    // The steady clock is not moved by changes of the system time, so the run keeps its length.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) ids.push_back(uniqueid(c));
    std::ofstream f(out);
    for (const auto& id : ids) f << id << '\n';
    f.close();
    // _exit ends the child without running exit handlers or flushing buffers copied from the
    // parent. The exit code carries whether the file was written, closing included.
    _exit(f ? 0 : 1);
}

TEST_F(UniqueIdTest, TwoProcessesAtFullSpeedNeverMakeTheSameId) {
    std::string outs[2] = {ds->root + "ids0.txt", ds->root + "ids1.txt"};
    pid_t pids[2];
    for (int i = 0; i < 2; ++i) {
        pids[i] = fork();
        ASSERT_GE(pids[i], 0);
        // makeIdsInChild does not return, so only the parent goes round the loop and forks again.
        if (pids[i] == 0) makeIdsInChild(cx.g.currentdatafolder, outs[i], 1000);
    }
    for (pid_t p : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(p, &status, 0), p);
        // A child that crashed or could not write its file stops the test here, before its ids are
        // compared.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> all;
    std::size_t total = 0;
    for (const auto& out : outs) {
        std::ifstream f(out);
        std::string id, last;
        std::size_t n = 0;
        while (std::getline(f, id)) {
            ASSERT_EQ(id.size(), 22u);
            // Text order equals time order because the fields have fixed width and run from year
            // to millisecond. last starts empty, which any id exceeds.
            ASSERT_GT(id, last) << "ids of one process must strictly increase";
            last = id;
            all.insert(id);
            ++n;
        }
        // Without a floor, two nearly empty files would pass the comparison below.
        EXPECT_GT(n, 100u) << out;
        total += n;
    }
    // The set keeps one copy of each id, so it is smaller than the total as soon as both processes
    // made the same one.
    EXPECT_EQ(all.size(), total) << "an id was made twice";
}

// A client number is five digits followed by the system id. The digits come from
// zorcfg.nextclient, which holds the next number to give, or from the highest existing client when
// that counter cannot be used.
class ClientNumberTest : public test::DataSetTest {
protected:
    // This updates an existing row only; with zorcfg empty it changes nothing.
    void setCounter(const char* v) { cx.db.execute("UPDATE zorcfg SET nextclient = :v", {{"v", Value(v)}}); }
    std::string counter() {
        auto v = cx.db.scalar("SELECT nextclient FROM zorcfg");
        // The marker keeps a missing row apart from a row whose counter is blank.
        return v ? v->text() : std::string("<no row>");
    }
    void addClient(const std::string& clientno, const std::string& systemid) {
        cx.db.execute("INSERT INTO client (clientno, systemid) VALUES (:c, :s)",
                      {{"c", Value(clientno)}, {"s", Value(systemid)}});
    }
};

// In the taken case 00041 is in use, the highest number under ABC123 is 00057, so 00058 is given
// and the counter becomes 00059; 00090 belongs to XYZ999 and does not count. 99999 is still given,
// although the counter then needs six digits.
TEST_F(ClientNumberTest, CounterCases) {
    struct Case {
        const char* name;
        const char* counter;
        std::vector<std::pair<std::string, std::string>> clients;
        const char* kind;
        const char* result;
        const char* counterAfter;
    } cases[] = {
        {"free number", "00041", {}, "CLIENT", "00041ABC123", "00042"},
        {"lower-case kind", "00041", {}, "client", "00041ABC123", "00042"},
        {"kind beginning with CLIENT", "00007", {}, "Clients", "00007ABC123", "00008"},
        {"taken number: highest of this installation plus one", "00041",
         {{"00041ABC123", "ABC123"}, {"00057ABC123", "ABC123"}, {"00090XYZ999", "XYZ999"}},
         "CLIENT", "00058ABC123", "00059"},
        {"other kinds touch nothing", "00041", {}, "CONTACT", "", "00041"},
        {"empty kind", "00041", {}, "", "", "00041"},
        {"last number", "99999", {}, "CLIENT", "99999ABC123", "100000"},
        // A new configuration row holds a blank counter: numbering follows the
        // installation's clients instead of answering a blank number.
        {"blank counter, no clients", "", {}, "CLIENT", "00001ABC123", "00002"},
        {"blank counter after clients", "", {{"00012ABC123", "ABC123"}}, "CLIENT", "00013ABC123", "00014"},
        {"zero counter", "00000", {}, "CLIENT", "00001ABC123", "00002"},
    };
    for (const auto& c : cases) {
        // Each case needs its own clients, since a leftover number could count as taken or raise
        // the highest one.
        cx.db.execute("DELETE FROM client");
        for (const auto& [no, sys] : c.clients) addClient(no, sys);
        setCounter(c.counter);
        EXPECT_EQ(getnextindex(cx, c.kind), c.result) << c.name;
        EXPECT_EQ(counter(), c.counterAfter) << c.name;
    }
}

// Drawn inside a caller's transaction, the number and the counter's
// advance belong to that transaction.
TEST_F(ClientNumberTest, DrawnInsideACallersTransaction) {
    setCounter("00041");
    {
        // tx is not committed, so leaving the block rolls it back. Inside, the counter reads
        // 00042; afterwards it is 00041 again, and the same number can be drawn once more.
        runtime::Transaction tx(cx.db.conn());
        EXPECT_EQ(getnextindex(cx, "CLIENT"), "00041ABC123");
        EXPECT_EQ(counter(), "00042");
    }
    EXPECT_EQ(counter(), "00041");
}

TEST_F(ClientNumberTest, BeyondTheFiveDigitsNoNumberIsHandedOut) {
    setCounter("99999");
    // With 99999 taken, the highest plus one would be 100000, which does not fit the five digits,
    // so the answer is empty.
    addClient("99999ABC123", "ABC123");
    EXPECT_EQ(getnextindex(cx, "CLIENT"), "");
    EXPECT_EQ(counter(), "99999");  // nothing was written
}

TEST_F(ClientNumberTest, WithoutAConfigurationRowNoTakenNumberIsGiven) {
    cx.db.execute("DELETE FROM zorcfg");
    EXPECT_EQ(getnextindex(cx, "CLIENT"), "00001ABC123");
    addClient("00001ABC123", "ABC123");
    addClient("00002ABC123", "ABC123");
    // With no counter to read, the number comes from the clients alone: the highest is 00002, so
    // 00003 follows.
    EXPECT_EQ(getnextindex(cx, "CLIENT"), "00003ABC123");
    EXPECT_EQ(counter(), "<no row>");  // no row is made
}

TEST_F(ClientNumberTest, FailedCounterReadGivesNoNumber) {
    // A missing table is a failed read, unlike a missing row: falling back on the clients here
    // could hide a broken database.
    cx.db.execute("DROP TABLE zorcfg");
    EXPECT_EQ(getnextindex(cx, "CLIENT"), "");
}

TEST_F(ClientNumberTest, TwoProcessesNeverDrawTheSameNumber) {
    setCounter("00001");
    std::string outs[2] = {ds->root + "n0.txt", ds->root + "n1.txt"};
    pid_t pids[2];
    for (int i = 0; i < 2; ++i) {
        pids[i] = fork();
        ASSERT_GE(pids[i], 0);
        if (pids[i] == 0) {
            int rc = 0;
            {
                // The child opens its own session and does not touch the connection inherited
                // through fork. The inner block closes the session and flushes the file before
                // _exit, which runs no destructors.
                runtime::Session s;
                s.connect(ds->paths.dataFolder(), ds->paths.tempFolder());
                Context c(s);
                c.inst.systemId = "ABC123";
                std::ofstream f(outs[i]);
                for (int k = 0; k < 200; ++k) f << getnextindex(c, "CLIENT") << '\n';
                rc = f ? 0 : 1;
                s.disconnect();
            }
            _exit(rc);
        }
    }
    for (pid_t p : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(p, &status, 0), p);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> all;
    for (const auto& out : outs) {
        std::ifstream f(out);
        std::string n;
        while (std::getline(f, n)) {
            // Five digits and ABC123 make 11 characters; a failed draw writes an empty line and is
            // caught here.
            ASSERT_EQ(n.size(), 11u) << "a draw failed";
            EXPECT_TRUE(all.insert(n).second) << n << " drawn twice";
        }
    }
    EXPECT_EQ(all.size(), 400u);
    // Two times 200 draws starting at 00001 use up 00001 to 00400 without a gap, so the counter
    // must stand at 00401; a lost update would leave it lower.
    EXPECT_EQ(counter(), "00401");
}

}  // namespace
}  // namespace zor
