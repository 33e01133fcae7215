// A check-in on a disk that fills up or fails. With the free space stepped
// through every write of a check-in (visit event, arrival row, the audit
// row of each, one transaction), the database opened again normally holds
// the whole check-in or nothing of it, and the caller was told whenever it
// holds nothing. On the kiosk a check-in lost to a full disk shows the
// problem box and its report goes to checkinerror.log: never a silent fresh
// form and never "take a seat".
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "checkin/arrival.h"
#include "checkin/checkin_test_data.h"
#include "checkin/kiosk_run.h"
#include "checkin/recording_taskbar.h"
#include "runtime/errors.h"
#include "support/audit_check.h"
#include "support/faulty_vfs.h"
#include "support/temp_folder.h"

namespace zor::checkin::testing {
namespace {

// The free space steps: from none to 96 KiB, 512 bytes apart, and on past
// whatever the check-in writes in all (some 125 KiB: each page it changes
// goes to the journal and then to the database), so that every write of it
// is hit.
constexpr int64_t kStep = 512;
constexpr int64_t kAtLeast = 96 * 1024;
constexpr int64_t kMargin = 4096;

struct Fault {
    const char* name;
    int code;
    int refusals;  // 0: the fault stays; else the writes refused before it clears
};
constexpr Fault kFaults[] = {
    {"full disk", SQLITE_FULL, 0},
    {"write error", SQLITE_IOERR_WRITE, 0},
    {"write error that clears", SQLITE_IOERR_WRITE, 1},
};

class CheckinDurabilityTest : public CheckinDataTest {
protected:
    CheckinDurabilityTest() : disk(test::FaultyVfs::install()) {
        addClient("00001ABC123", "Mary", "O'Brien", Date::fromYmd(1990, 1, 20));
        reconnect(test::FaultyVfs::kName);
    }
    ~CheckinDurabilityTest() override { disk.unlimited(); }

    void reconnect(const std::string& vfs) {
        cx.db.disconnect();
        cx.db.setVfs(vfs);
        cx.db.connect(ds->paths.dataFolder(), ds->paths.tempFolder());
    }

    // Every arrival carries an event that exists, and every event is
    // carried by an arrival: lines naming those that are not.
    std::vector<std::string> brokenCheckins() {
        std::vector<std::string> out;
        runtime::Statement st = cx.db.prepare(
            "SELECT 'arrival ' || aptindex || ' without its event' FROM main.appointm a WHERE NOT EXISTS "
            "(SELECT 1 FROM main.eventid e WHERE e.eventid = a.eventid) "
            "UNION ALL SELECT 'event ' || eventid || ' without its arrival' FROM main.eventid e WHERE NOT EXISTS "
            "(SELECT 1 FROM main.appointm a WHERE a.eventid = e.eventid)");
        while (st.step()) out.push_back(st.columnText(0));
        return out;
    }
    // The database as it stands, opened normally: the trail agrees with
    // both tables and no check-in is half there.
    void expectConsistent(const std::string& where) {
        EXPECT_EQ(test::auditMismatches(cx.db, "appointm", "aptindex"), std::vector<std::string>{}) << where;
        EXPECT_EQ(test::auditMismatches(cx.db, "eventid", "eventid"), std::vector<std::string>{}) << where;
        EXPECT_EQ(brokenCheckins(), std::vector<std::string>{}) << where;
    }

    test::FaultyVfs& disk;
};

TEST_F(CheckinDurabilityTest, ACheckInIsWholeOrAbsentAtEveryWrite) {
    const ArrivalInputs in{"00001ABC123", "Mr Mary O'Brien", "O'BRIEN", "", "Assessment", "", ""};
    int64_t arrivals = 0;
    for (const Fault& f : kFaults) {
        // The whole check-in's size, on a disk with room.
        disk.failAfter(INT64_MAX / 2, SQLITE_FULL);
        ASSERT_EQ(writeArrival(cx, in).insertResult, 1);
        const int64_t whole = disk.written();
        disk.unlimited();
        ++arrivals;

        int failed = 0, succeeded = 0;
        for (int64_t freeBytes = 0; freeBytes <= std::max(kAtLeast, whole + kMargin); freeBytes += kStep) {
            const std::string where = std::string(f.name) + ", " + std::to_string(freeBytes) + " bytes free";
            clock.advanceMs(1000);  // a new moment, so new record ids
            disk.failAfter(freeBytes, f.code, f.refusals);
            Arrival a = writeArrival(cx, in);
            const bool faulted = disk.failures() > 0;
            disk.unlimited();
            const bool told = a.insertResult == 1;
            if (!told) {
                EXPECT_TRUE(faulted) << where;
                ASSERT_TRUE(cx.db.lastError()) << where;
                EXPECT_TRUE(runtime::isStorageFailure(cx.db.lastError()->number()))
                    << where << ": " << cx.db.lastError()->message();
            }
            (told ? succeeded : failed)++;
            if (told) ++arrivals;

            reconnect("");
            expectConsistent(where);
            EXPECT_EQ(count("SELECT count(*) FROM main.appointm"), arrivals) << where;
            EXPECT_EQ(count("SELECT count(*) FROM main.appointm WHERE aptindex = :k", {{"k", Value(a.aptindex)}}),
                      told ? 1 : 0)
                << where;
            reconnect(test::FaultyVfs::kName);
        }
        EXPECT_GT(failed, 0) << f.name;
        EXPECT_GT(succeeded, 0) << f.name;
    }
}

// The kiosk's own path: the closing page's check-in under the kiosk's trap,
// run as the window runs an event, with the fresh form that follows.
class KioskFullDiskTest : public CheckinDurabilityTest {
protected:
    struct Shell : KioskShell {
        int resets = 0;
        int stopIdleTimer() override { return 0; }
        void restartIdleTimer(int) override {}
        void restoreWindowFrame() override {}
        void quitEventLoop() override {}
        void resetToTop() override { ++resets; }
    };

    KioskFullDiskTest() : run(cx, taskbar) {
        run.shell = &shell;
        cx.db.traps.arm(checkinErrorTrap(run));
        cx.db.traps.name = "checkin_error";
    }
    ~KioskFullDiskTest() override {
        cx.db.traps.disarm();
    }

    // A fresh form taken to the reason page by the client "O'BRIEN", then
    // "Yes" with `freeBytes` free, as the window's click handler runs it.
    void checkInWith(int64_t freeBytes, int code) {
        flow = std::make_unique<CheckinFlow>(cx, settings, kioskFormHooks(run), &view);
        flow->open();
        flow->touchWelcome();
        for (char c : std::string("O'BRIEN")) flow->typeKey(TypedName::Surname, std::string(1, c));
        flow->next();
        flow->answerConfirmation(true);
        ASSERT_EQ(flow->page(), kReasonPage);
        disk.failAfter(freeBytes, code);
        runKioskStep(run, "CHECKIN.PAGEFRAME1.PAGE6.CMDYES.CLICK", [&] { flow->chooseReason("Yes"); });
        written = disk.written();
        disk.unlimited();
    }
    std::string kioskLog() const { return test::readFileBytes(ds->root + "checkinerror.log"); }

    int64_t written = 0;  // by the last checkInWith, on the data set's disk

    RecordingTaskbar taskbar;
    KioskRun run;
    Shell shell;
    RecordingView view;
    std::unique_ptr<CheckinFlow> flow;
};

TEST_F(KioskFullDiskTest, ACheckInLostToAFullDiskShowsTheProblemBoxAndIsLogged) {
    checkInWith(0, SQLITE_FULL);
    ASSERT_EQ(ui.boxes.size(), 1u) << "the problem box, once";
    EXPECT_EQ(ui.boxes[0].text, kProblemMessage);
    EXPECT_EQ(shell.resets, 1) << "then a fresh form";
    EXPECT_NE(flow->page(), kWhoToSeePage) << "never \"take a seat\"";
    const std::string log = kioskLog();
    EXPECT_NE(log.find("(56) "), std::string::npos) << log;
    EXPECT_NE(log.find("CHECKIN.PAGEFRAME1.PAGE7.ACTIVATE"), std::string::npos) << log;
    reconnect("");
    EXPECT_EQ(count("SELECT count(*) FROM main.appointm"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM main.eventid"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM main.audit"), 0);
}

// Every write of the check-in: the patient is either checked in ("take a
// seat", the rows there) or shown the problem box (nothing there).
TEST_F(KioskFullDiskTest, AtEveryWriteEitherTakeASeatOrTheProblemBox) {
    checkInWith(INT64_MAX / 2, SQLITE_FULL);
    ASSERT_EQ(flow->page(), kWhoToSeePage);
    const int64_t whole = written;
    ASSERT_GT(whole, 0);

    int boxes = 0, seated = 0;
    for (int64_t freeBytes = 0; freeBytes <= std::max(kAtLeast, whole + kMargin); freeBytes += kStep) {
        const std::string where = std::to_string(freeBytes) + " bytes free";
        clock.advanceMs(1000);
        const std::size_t boxesBefore = ui.boxes.size();
        const int resetsBefore = shell.resets;
        const int64_t before = count("SELECT count(*) FROM main.appointm");
        checkInWith(freeBytes, SQLITE_FULL);
        const bool shownBox = ui.boxes.size() > boxesBefore;
        const bool tookSeat = flow->page() == kWhoToSeePage;
        EXPECT_NE(shownBox, tookSeat) << where;
        if (shownBox) {
            EXPECT_EQ(ui.boxes.back().text, kProblemMessage) << where;
            EXPECT_EQ(shell.resets, resetsBefore + 1) << where;
        }
        (shownBox ? boxes : seated)++;
        reconnect("");
        expectConsistent(where);
        EXPECT_EQ(count("SELECT count(*) FROM main.appointm"), before + (tookSeat ? 1 : 0)) << where;
        reconnect(test::FaultyVfs::kName);
    }
    EXPECT_GT(boxes, 0);
    EXPECT_GT(seated, 0);
}

}  // namespace
}  // namespace zor::checkin::testing
