// Audit and activity archiving: which rows move and where, the questions,
// and a run stopped between its batches.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "maintenance/archiving.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;

// The fixture's today is 15/03/2024.
Date today() { return Date::fromYmd(2024, 3, 15); }

// Rows are put straight into the tables, so a test fixes the exact dates and the processed state
// before archiving runs. Activities are then checked by SQL in `activity` and `aarchive`, audit
// rows by SQL in `audit` and by reading the month files under livedata/auditarchive.
class ArchivingTest : public test::DataSetTest {
protected:
    // The result of scalar() is dereferenced unchecked, so the query must give a row. A plain
    // count(*) does so even on an empty table.
    long long count(const std::string& sql) { return static_cast<long long>(cx.db.scalar(sql)->number()); }
    // The presence of this file in the root is what makes the data set a sync installation. Its
    // content is filler.
    void makeSyncInstallation() { std::ofstream(ds->root + "zor4-sync-server.exe") << "program"; }
    void setArchweeks(int weeks) { cx.db.execute("UPDATE zorcfg SET archweeks = :w", {{"w", Value(weeks)}}); }
    void addActivity(const std::string& actindex, Date completed) {
        test::insertRow(
            cx.db, "activity",
            {{"actindex", Value(actindex)}, {"clientno", Value("00001ABC123")}, {"completed", Value(completed)}});
    }
    // An unprocessed row is one inserted without the `processed` column at all, not one with a
    // false flag in it.
    void addAudit(const std::string& key, Date date, bool processed) {
        test::Row row = {{"indexkey", Value(key)},
                         {"date", Value(date)},
                         {"time", Value("10:00:00")},
                         {"action", Value("UPDATE")},
                         {"table", Value("CLIENT")}};
        if (processed) row.emplace_back("processed", Value(runtime::DateTime{date, 0}));
        test::insertRow(cx.db, "audit", row);
    }
    // The key is the year and month in six digits: "202402" gives
    // livedata/auditarchive/audit202402.dbf.
    std::string archivePath(const std::string& key) { return ds->root + "livedata/auditarchive/audit" + key + ".dbf"; }
    // The indexkeys in the archive file of a month.
    std::set<std::string> archived(const std::string& key) {
        // A month without a file gives an empty set, so asking for a month that was never archived
        // is no error.
        std::set<std::string> out;
        if (!std::filesystem::exists(archivePath(key))) return out;
        // The file is opened under the fixed alias "arc" and closed before returning, which frees
        // the alias for the next call.
        runtime::WorkArea& wa = cx.db.useFile(archivePath(key), "arc");
        for (wa.goTop(); !wa.eof(); wa.skip()) out.insert(wa.get("indexkey").text());
        cx.db.close("arc");
        return out;
    }
};

TEST_F(ArchivingTest, ActivitiesMoveOnlyWhenCompletedLongerAgoThanTheWeeks) {
    setArchweeks(2);
    // Two weeks are 14 days: a completion on 1 March, exactly 14 days ago, stays, and one on 29
    // February, 15 days ago, moves. OPEN has no completion date and stays however long it has been
    // there.
    const struct {
        const char* key;
        Date completed;
        bool moves;
    } cases[] = {
        {"A14", today().plusDays(-14), false},
        {"A15", today().plusDays(-15), true},
        {"A99", today().plusDays(-400), true},
        {"OPEN", Date{}, false},
    };
    for (const auto& c : cases) addActivity(c.key, c.completed);
    EXPECT_EQ(archiveActivities(cx), 2);
    // Both tables are asked about each key, so a row copied without being deleted fails here, as
    // does one deleted without being copied.
    for (const auto& c : cases) {
        const runtime::Params p = {{"k", Value(c.key)}};
        EXPECT_EQ(cx.db.scalar("SELECT count(*) FROM activity WHERE actindex = :k", p)->number(), c.moves ? 0 : 1)
            << c.key;
        EXPECT_EQ(cx.db.scalar("SELECT count(*) FROM aarchive WHERE actindex = :k", p)->number(), c.moves ? 1 : 0)
            << c.key;
    }
    EXPECT_EQ(count("SELECT count(*) FROM audit"), 0) << "no audit rows without the sync server";
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ArchivingTest, ArchweeksZeroArchivesNothing) {
    // Zero switches the archiving off. It is not a limit of zero days, under which a row completed
    // 1000 days ago would certainly move.
    setArchweeks(0);
    addActivity("A1", today().plusDays(-1000));
    EXPECT_EQ(archiveActivities(cx), 0);
    EXPECT_EQ(count("SELECT count(*) FROM activity"), 1);
}

TEST_F(ArchivingTest, SyncInstallationAsksAboveOneThousandAndWritesTheFeed) {
    makeSyncInstallation();
    setArchweeks(1);
    // Exactly 1000 rows are due, the highest count that still moves without a question. They are
    // 30 days old against a limit of 7.
    for (int i = 0; i < 1000; ++i) addActivity("K" + std::to_string(i), today().plusDays(-30));
    EXPECT_EQ(archiveActivities(cx), 1000);
    EXPECT_TRUE(ui.boxes.empty()) << "1000 due: no question";
    EXPECT_EQ(count("SELECT count(*) FROM activity"), 0);
    // With the sync server installed each moved activity leaves two audit rows, an insert into
    // AARCHIVE and a delete, so 1000 moves give 1000 of both.
    EXPECT_EQ(count("SELECT count(*) FROM audit WHERE \"table\" = 'AARCHIVE' AND action = 'INSERT'"), 1000);
    EXPECT_EQ(count("SELECT count(*) FROM audit WHERE action = 'DELETE'"), 1000);

    // The new keys start with L because the K rows are already in `aarchive`. One row more than
    // before brings up the question.
    for (int i = 0; i < 1001; ++i) addActivity("L" + std::to_string(i), today().plusDays(-30));
    // The answer is queued before the call that asks for it. A No archives nothing at all, not
    // even the first 1000, and the call returns 0.
    ui.answers.push_back(ui::kNo);
    EXPECT_EQ(archiveActivities(cx), 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "There are 1001 Activity records to be archived. This will take approx. 4 Minutes to complete.\r\r"
              "Do you want to Archive these records now before Re-Indexing starts?");
    EXPECT_EQ(count("SELECT count(*) FROM activity"), 1001);
}

TEST_F(ArchivingTest, AuditRowsOfEarlierMonthsMoveToTheirMonthsTable) {
    // Each row is tried with and without the sync server, and the one row that differs is the
    // unprocessed one, which stays in `audit` while a sync server is installed. The row of March
    // 2022 has today's month number but another year, so comparing months alone would keep it. 1
    // March 2024 is the first date that stays.
    const struct {
        const char* key;
        Date date;
        bool processed;
        const char* month;  // where it ends up; "" stays in audit
        const char* syncMonth;
    } cases[] = {
        {"LASTMONTH-UNPROCESSED", Date::fromYmd(2024, 2, 20), false, "202402", ""},
        {"LASTMONTH-PROCESSED", Date::fromYmd(2024, 2, 21), true, "202402", "202402"},
        {"MARCH-EARLIER-YEAR", Date::fromYmd(2022, 3, 5), true, "202203", "202203"},
        {"THIS-MONTH", Date::fromYmd(2024, 3, 1), true, "", ""},
        {"TODAY", today(), true, "", ""},
    };
    for (bool sync : {true, false}) {
        SCOPED_TRACE(sync ? "sync installation" : "no sync server");
        // The second pass needs a fresh start: an archive file left from the first would satisfy
        // the check on archived keys even if nothing had moved.
        cx.db.execute("DELETE FROM audit");
        std::filesystem::remove_all(ds->root + "livedata/auditarchive");
        std::filesystem::remove(ds->root + "zor4-sync-server.exe");
        if (sync) makeSyncInstallation();
        for (const auto& c : cases) addAudit(c.key, c.date, c.processed);
        ui.answers.push_back(ui::kYes);
        archiveAudit(cx);
        ASSERT_FALSE(ui.boxes.empty());
        // The boxes of both passes collect in one list, so the last one is the box of this pass.
        EXPECT_EQ(ui.boxes.back().text,
                  "Do you also want to Archive your older Audit Records?\r\r(These are still accessible through the "
                  "Audit Viewer)");
        for (const auto& c : cases) {
            const std::string month = sync ? c.syncMonth : c.month;
            const runtime::Params p = {{"k", Value(c.key)}};
            EXPECT_EQ(cx.db.scalar("SELECT count(*) FROM audit WHERE indexkey = :k", p)->number(),
                      month.empty() ? 1 : 0)
                << c.key;
            if (!month.empty()) {
                EXPECT_EQ(archived(month).count(c.key), 1u) << c.key;
            }
        }
    }
}

TEST_F(ArchivingTest, NoQuestionWithoutAnOlderRowOrWithoutTheOrder) {
    // A row of today alone gives nothing to archive. In the second half an older row is there, but
    // the index the archiving depends on is dropped. No answer is queued for either half.
    addAudit("NOW", today(), true);
    archiveAudit(cx);
    EXPECT_TRUE(ui.boxes.empty());
    addAudit("OLD", Date::fromYmd(2023, 1, 1), true);
    cx.db.execute("DROP INDEX \"audit.datetime\"");
    archiveAudit(cx);
    EXPECT_TRUE(ui.boxes.empty()) << "no tag datetime: no question, nothing archived";
    EXPECT_EQ(count("SELECT count(*) FROM audit"), 2);
}

// A run killed between two batches leaves every row in exactly one place,
// and the next run moves what is left.
TEST_F(ArchivingTest, AKilledRunLosesAndDoublesNothing) {
    std::set<std::string> keys;
    // The day runs from 1 to 28 and starts again, so all 95 rows fall in November 2023 and share
    // one archive file.
    for (int i = 0; i < 95; ++i) {
        const std::string key = "R" + std::to_string(i);
        addAudit(key, Date::fromYmd(2023, 11, 1 + i % 28), true);
        keys.insert(key);
    }
    // The child leaves through _exit, which runs no destructors, so its connection is never closed
    // in order, much as in a real kill. It opens a session of its own because a SQLite connection
    // must not be carried across a fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        runtime::FakeClock clock(test::fixtureStartTime());
        runtime::Session s(clock);
        s.connect(ds->paths.dataFolder(), ds->paths.tempFolder());
        Context c(s);
        c.g = cx.g;
        test::ScriptedUi childUi;
        childUi.answers.push_back(ui::kYes);
        c.ui = &childUi;
        int batches = 0;
        ArchiveOptions options;
        options.batchRows = 10;
        options.afterBatch = [&] {
            if (++batches == 3) _exit(0);  // killed after its third batch
        };
        archiveAudit(c, options);
        // Reached if the archiving returns before a third batch. The status 1 then fails the
        // parent's check, so a run that was never interrupted cannot pass for a killed one.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::set<std::string> inArchive = archived("202311");
    // Three batches of 10 give 30 archived rows, and 95 - 30 leaves 65. The loop below looks up
    // each remaining key as well, because the totals alone do not show which rows are where.
    EXPECT_EQ(inArchive.size(), 30u);
    EXPECT_EQ(count("SELECT count(*) FROM audit"), 65);
    runtime::Statement st = cx.db.prepare("SELECT indexkey FROM audit");
    while (st.step()) EXPECT_EQ(inArchive.count(st.columnText(0)), 0u) << "in both places: " << st.columnText(0);

    ui.answers.push_back(ui::kYes);
    // The return value counts the rows of this run, 65, not the 95 now in the archive.
    EXPECT_EQ(archiveAudit(cx), 65);
    EXPECT_EQ(archived("202311"), keys);
    EXPECT_EQ(count("SELECT count(*) FROM audit"), 0);
}

TEST_F(ArchivingTest, AKilledActivityRunLosesAndDoublesNothing) {
    setArchweeks(1);
    for (int i = 0; i < 57; ++i) addActivity("ACT" + std::to_string(i), today().plusDays(-30));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        runtime::FakeClock clock(test::fixtureStartTime());
        runtime::Session s(clock);
        s.connect(ds->paths.dataFolder(), ds->paths.tempFolder());
        Context c(s);
        c.g = cx.g;
        // The child's context gets no ui here: 57 rows are far below the number that brings up a
        // question.
        ArchiveOptions options;
        options.batchRows = 10;
        int batches = 0;
        options.afterBatch = [&] {
            if (++batches == 2) _exit(0);
        };
        archiveActivities(c, options);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child stops after two batches of 10, so 20 rows are archived and 37 are left. The join
    // on `actindex` finds a row present in both tables.
    EXPECT_EQ(count("SELECT count(*) FROM aarchive"), 20);
    EXPECT_EQ(count("SELECT count(*) FROM activity"), 37);
    EXPECT_EQ(count("SELECT count(*) FROM activity a JOIN aarchive b ON a.actindex = b.actindex"), 0);
    EXPECT_EQ(archiveActivities(cx), 37);
    // The distinct count and the plain count must agree: 57 different keys in 57 rows means that
    // the second run copied none again.
    EXPECT_EQ(count("SELECT count(DISTINCT actindex) FROM aarchive"), 57);
    EXPECT_EQ(count("SELECT count(*) FROM aarchive"), 57);
    EXPECT_EQ(count("SELECT count(*) FROM activity"), 0);
}

}  // namespace
}  // namespace zor
