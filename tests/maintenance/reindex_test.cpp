// The reindex: the single-table and full runs, the tags they build, the
// lock, the pause handshake with a sync server, the after-work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "maintenance/reindex.h"
#include "maintenance/reindexerror.h"
#include "maintenance/siblings.h"
#include "platform/location.h"
#include "platform/running_flag.h"
#include "runtime/session.h"
#include "runtime/structure.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"
#include "support/table_rows.h"
#include "support/temp_folder.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;

// A clock that stands still and, when the run sleeps, lets a fake sync
// server act: `onSleep` gets the seconds slept so far.
class SyncServerClock final : public runtime::Clock {
public:
    explicit SyncServerClock(runtime::DateTime start) : inner_(start) {}
    runtime::DateTime now() override { return inner_.now(); }
    // The inner clock is moved on first, so onSleep gets a total that includes the present sleep.
    // Whole seconds are passed on, rounded down: 2999 ms gives 2.
    void sleepMs(int ms) override {
        inner_.sleepMs(ms);
        if (onSleep) onSleep(static_cast<int>(inner_.totalSleptMs() / 1000));
    }
    // May stay unset, in which case sleeping just moves the count on; calling an empty
    // std::function would throw.
    std::function<void(int)> onSleep;

private:
    runtime::FakeClock inner_;
};

class ReindexTest : public test::DataSetTest {
protected:
    // Gives the context this fixture's recording host, so the tests can set its windows and timer
    // and read back what the run did to them.
    ReindexTest() { cx.host = &host; }
    // A set, because the order in which tags were built does not matter to the tests. Tag names
    // are looked up in lower case.
    std::set<std::string> tags(const std::string& table) {
        std::set<std::string> out;
        for (const auto& t : runtime::readTags(cx.db.conn(), "main", table)) out.insert(t.tag);
        return out;
    }
    // The result is dereferenced unchecked, so the statement must return a row. A count(*) does so
    // even on an empty table.
    long long count(const std::string& sql, const runtime::Params& p = {}) {
        return static_cast<long long>(cx.db.scalar(sql, p)->number());
    }
    // The lock, the pause file and the sync server's flag are all looked for directly under the
    // data set's root.
    std::string file(const char* name) { return ds->root + name; }
    bool exists(const char* name) { return std::filesystem::exists(file(name)); }
    // Copies the texts in the order shown, so that a whole sequence of boxes can be compared at
    // once.
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : ui.boxes) out.push_back(b.text);
        return out;
    }
    // Adds an entry to the table that lists the tags to build. Names are given in upper case as
    // stored there, while the finished tags are read back in lower case.
    void addReindexRow(const std::string& dbf, const std::string& tag, const std::string& expression) {
        test::insertRow(cx.db, "reindex",
                        {{"dbf", Value(dbf)}, {"tag", Value(tag)}, {"expression", Value(expression)}});
    }
    // The sync server runs: its flag is held.
    HeldFlag runSyncServer() { return HeldFlag::take(file(kSyncServerFlag)); }
    test::RecordingHost host;
};

TEST_F(ReindexTest, SingleTableRunForPayheadAsksAndArchivesNothing) {
    // The tag is dropped so that finding it again proves a rebuild; a tag that had been there all
    // along would prove nothing.
    cx.db.execute("DROP INDEX \"payhead.payindex\"");
    // With a limit of one week, the two rows dated 2020 below are long overdue on the fixture's
    // clock, which stands in March 2024. That they survive shows the archiving was not run.
    cx.db.execute("UPDATE zorcfg SET archweeks = 1");
    test::insertRow(cx.db, "activity", {{"actindex", Value("A1")}, {"completed", Value(Date::fromYmd(2020, 1, 1))}});
    test::insertRow(cx.db, "audit", {{"indexkey", Value("OLD")}, {"date", Value(Date::fromYmd(2020, 1, 1))}});
    cx.db.execute("DROP INDEX \"clientcontact.indexkey\"");

    EXPECT_TRUE(redocdx(cx, "payhead"));
    EXPECT_TRUE(ui.boxes.empty()) << "no question and no closing box";
    EXPECT_TRUE(tags("payhead").count("payindex"));
    EXPECT_FALSE(tags("clientcontact").count("indexkey")) << "only the rows of PAYHEAD";
    EXPECT_EQ(count("SELECT count(*) FROM activity"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM audit WHERE indexkey = 'OLD'"), 1);
    EXPECT_FALSE(exists(kReindexLock)) << "the lock is let go at the end";
    EXPECT_FALSE(cx.g.modalmenu);
}

TEST_F(ReindexTest, FullRunRebuildsEveryTagAndEndsWithItsBox) {
    cx.db.execute("DROP INDEX \"clientcontact.indexkey\"");
    cx.db.execute("DROP INDEX \"appointm.aptindex\"");
    // The timer and the interval start with different values, so the 1000 checked below can only
    // come from the restart.
    host.timer = 500;
    host.gtIntervalValue = 1000;
    host.currentClientno = "00001ABC123";
    // Answers are handed out in the order the questions are asked. This one goes to the opening
    // question.
    ui.answers = {ui::kOk};
    EXPECT_TRUE(redocdx(cx));
    EXPECT_TRUE(tags("clientcontact").count("indexkey"));
    EXPECT_TRUE(tags("appointm").count("aptindex"));
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(ui.boxes.front().text, reindex_text::kOkToReindex);
    EXPECT_EQ(ui.boxes.back().text, reindex_text::kComplete);
    // The full run leaves no client selected, whatever was current before it.
    EXPECT_EQ(host.currentClientno, "");
    ASSERT_TRUE(host.timer.has_value());
    EXPECT_EQ(*host.timer, 1000) << "the timer restarted with gtinterval";
    // The first 16 characters hold the day and the time to the minute, ten for the date, a blank
    // and five for hh:mm; what follows is not compared.
    EXPECT_EQ(cx.db.scalar("SELECT lastreindx FROM zorcfg")->text().substr(0, 16), "15/03/2024 09:30");
    for (const char* line :
         {"Checking accessibility of all files", "Removing all current index tags", "Reorganising Client Events ...",
          "Reorganising Custom Forms Log ...", "Checking Treatment Episodes ..."}) {
        // Each text may stand anywhere within an output line and in any order, so the check does
        // not depend on what is printed around it.
        bool seen = false;
        for (const auto& l : ui.output) seen = seen || l.find(line) != std::string::npos;
        EXPECT_TRUE(seen) << line;
    }
}

TEST_F(ReindexTest, CancelAtTheQuestionChangesNothing) {
    cx.db.execute("DROP INDEX \"clientcontact.indexkey\"");
    ui.answers = {ui::kCancel};
    // Declining is not a failure: the run answers true, and the tag that is still missing is the
    // sign that nothing was done.
    EXPECT_TRUE(redocdx(cx));
    EXPECT_FALSE(tags("clientcontact").count("indexkey"));
    EXPECT_FALSE(cx.g.modalmenu);
}

TEST_F(ReindexTest, OpenScreensRefuseTheRun) {
    const struct {
        const char* top;
        bool refused;
    } cases[] = {{"CLIENTFORM", true}, {"LOGIN", false}, {"convertdata", false}, {"", false}};
    for (const auto& c : cases) {
        // The boxes of the previous case must go, because the check looks at the first one.
        ui.boxes.clear();
        host.topWindow = c.top;
        // The refusal also answers true, so the box is the one thing here that tells a refused run
        // from a finished one.
        EXPECT_TRUE(redocdx(cx, "PAYHEAD")) << c.top;
        EXPECT_EQ(!ui.boxes.empty() && ui.boxes[0].text == reindex_text::kCloseScreens, c.refused) << c.top;
    }
}

TEST_F(ReindexTest, AListedTableWithoutDataStopsWithMessageC) {
    // The tag list now names a table that does not exist in the data set.
    addReindexRow("NOSUCH", "NAME", "name");
    // This tag would come back if rebuilding had begun, so its absence at the end shows that the
    // tables are checked first.
    cx.db.execute("DROP INDEX \"clientcontact.indexkey\"");
    ui.answers = {ui::kOk};
    EXPECT_FALSE(redocdx(cx));
    EXPECT_EQ(ui.boxes.back().text,
              "The system cannot currently be Re-indexed because the <NOSUCH> file cannot be opened exclusively. "
              "Please try later");
    EXPECT_FALSE(tags("clientcontact").count("indexkey")) << "stopped before any rebuild";
    EXPECT_FALSE(exists(kReindexLock));
}

TEST_F(ReindexTest, EveryTableWithIndexkeyGetsThatTag) {
    // The tag list gets an entry for the name column alone. The second tag has to come from the
    // table having an indexkey column.
    cx.db.execute("CREATE TABLE extra (indexkey CHAR(22) NOT NULL DEFAULT '', name CHAR(10) NOT NULL DEFAULT '')");
    addReindexRow("EXTRA", "NAME", "name");
    ui.answers = {ui::kOk};
    EXPECT_TRUE(redocdx(cx));
    // The whole set is compared, so a surplus tag would fail the test as well as a missing one.
    EXPECT_EQ(tags("extra"), (std::set<std::string>{"indexkey", "name"}));
}

TEST_F(ReindexTest, LogIsEmptiedAndLogtreeKept) {
    cx.db.execute(
        "CREATE TABLE IF NOT EXISTS logtree (\"key\" CHAR(10) NOT NULL DEFAULT '', text CHAR(40) NOT NULL DEFAULT '')");
    // The column name is a keyword in SQL and needs its quotes inside the expression too.
    addReindexRow("LOGTREE", "KEY", "\"key\"");
    // Logtree shares its first three letters with the table that is emptied, so the row kept here
    // guards against matching by the start of the name.
    test::insertRow(cx.db, "logtree", {{"key", Value("1_")}, {"text", Value("Accounts")}});
    test::insertRow(cx.db, "log", {{"clientno", Value("00001ABC123")}, {"text", Value("x")}});
    ui.answers = {ui::kOk};
    EXPECT_TRUE(redocdx(cx));
    EXPECT_EQ(count("SELECT count(*) FROM log"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM logtree"), 1);
    EXPECT_TRUE(tags("logtree").count("key"));
}

TEST_F(ReindexTest, RowsThatAreNotOneKeyArePassedOverWithALogLine) {
    // In four of the rows the expression is at fault: a closing bracket without its opening one, a
    // comma outside brackets, or a comment. In BAD-4 the expression is a plain column and the tag
    // name is what rules it out.
    const struct {
        const char* tag;
        const char* expression;
    } bad[] = {
        {"BAD1", "surname); DROP TABLE client; --"},
        {"BAD2", "surname) WHERE (1"},
        {"BAD3", "surname, firstname"},
        {"BAD-4", "surname"},
        {"BAD5", "surname /* x */"},
    };
    for (const auto& b : bad) addReindexRow("CLIENT", b.tag, b.expression);
    ui.answers = {ui::kOk};
    EXPECT_TRUE(redocdx(cx));
    EXPECT_TRUE(cx.db.tableExists("client"));
    for (const auto& b : bad) EXPECT_FALSE(tags("client").count(lower(b.tag))) << b.expression;
    // A tag from the regular list is still built, so bad rows are skipped one by one and do not
    // end the run for the table.
    EXPECT_TRUE(tags("client").count("clientno"));
    // At least one log line per bad row; further lines for other reasons are allowed.
    EXPECT_GE(errorLogLines().size(), std::size(bad));
}

TEST_F(ReindexTest, SingleKeyExpressionCases) {
    // Brackets and quotes decide: the commas in printf stand inside brackets and the ';' inside a
    // text, so both are part of one key. In 'a'')' the doubled quote does not end the text, which
    // makes the bracket after it an ordinary character.
    const struct {
        const char* e;
        bool ok;
    } cases[] = {
        {"surname", true},
        {"printf('%-30s%s', diaryuser, date)", true},
        {"upper(surname) || ';'", true},
        {"'a'')'", true},
        {"a; b", false},
        {"a) , (b", false},
        {"a -- c", false},
        {"(a", false},
        {"'open", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(singleKeyExpression(c.e), c.ok) << c.e;
}

TEST_F(ReindexTest, TheDemonstrationDataSetMakesNoLockOrPauseFile) {
    // With the server's flag held, a run on another data set would ask about the pause. The
    // variable keeps the flag for the length of the test.
    HeldFlag server = runSyncServer();
    ASSERT_TRUE(server.held());
    // Switches the name of the current data set alone; the tables are still those of the fixture.
    cx.g.currentdatabase = "demodata/";
    ui.answers = {ui::kOk};
    EXPECT_TRUE(redocdx(cx));
    EXPECT_FALSE(exists(kReindexLock));
    EXPECT_FALSE(exists(kPauseFile));
    // A third box would mean that the pause was asked about after all.
    EXPECT_EQ(ui.boxes.size(), 2u) << "the question and the closing box only";
}

TEST_F(ReindexTest, APauseFileWithContentCountsAtOnceAndIsLeftAtTheEnd) {
    HeldFlag server = runSyncServer();
    // The stream is a temporary, so the text is written out and the file closed before the run
    // looks at it.
    std::ofstream(file(kPauseFile)) << "PAUSED";
    // The first answer starts the reindex, the second agrees to pausing the sync server.
    ui.answers = {ui::kOk, ui::kYes};
    EXPECT_TRUE(redocdx(cx));
    // The run may erase a pause file it made itself, but this one was there before and must
    // outlive it.
    EXPECT_TRUE(exists(kPauseFile)) << "not this run's file";
    EXPECT_EQ(clock.totalSleptMs(), 0) << "no wait";
    EXPECT_EQ(ui.boxes.back().text, reindex_text::kComplete);
}

TEST_F(ReindexTest, TheHandshakeWithASyncServerThatAcknowledges) {
    HeldFlag server = runSyncServer();
    SyncServerClock syncClock(test::fixtureStartTime());
    // Plays the server's side: after three seconds it writes into the pause file, and the run
    // takes the content as the sign to go on. Checking that the file exists keeps the fake server
    // from creating one that the run never made.
    syncClock.onSleep = [&](int seconds) {
        if (seconds == 3 && std::filesystem::exists(file(kPauseFile))) std::ofstream(file(kPauseFile)) << "OK";
    };
    cx.db.setClock(syncClock);
    ui.answers = {ui::kOk, ui::kYes};
    EXPECT_TRUE(redocdx(cx));
    EXPECT_FALSE(exists(kPauseFile)) << "this run's file is erased at its end";
    // The count starts at 0 and goes up with the seconds waited, so the notices 0, 1, 2 and 3 must
    // be there before index 3 may be read.
    ASSERT_GE(ui.notices.size(), 4u);
    EXPECT_EQ(ui.notices[0], "Please Wait - waiting for Sync Server to Pause... 0");
    EXPECT_EQ(ui.notices[3], "Please Wait - waiting for Sync Server to Pause... 3");
    for (const auto& t : boxTexts()) EXPECT_EQ(t.find("failed to Pause"), std::string::npos);
    // The database was given a clock that lives in this test body, so the fixture's own has to be
    // put back before that one goes out of scope.
    cx.db.setClock(clock);
}

TEST_F(ReindexTest, TheHandshakeWithASyncServerThatNeverAnswers) {
    HeldFlag server = runSyncServer();
    // OK to the reindex, Yes to the pause, and No to carrying on once the wait has failed.
    ui.answers = {ui::kOk, ui::kYes, ui::kNo};
    EXPECT_FALSE(redocdx(cx));
    // The third box, after the opening question and the pause question.
    EXPECT_EQ(ui.boxes[2].text,
              "Sync Server has failed to Pause after 30 seconds. Are you sure you still want to attempt to reindex?");
    // The 30 seconds named in the message, counted by the fake clock, so the test itself does not
    // wait that long.
    EXPECT_EQ(clock.totalSleptMs(), 30000);
    EXPECT_FALSE(exists(kPauseFile)) << "a failure end releases the pause";
    EXPECT_FALSE(exists(kReindexLock));
}

// Gives a fixed answer whatever path it is asked about, so both wordings can be tested on one
// machine.
class FixedLocation final : public LocationTest {
public:
    explicit FixedLocation(bool local) : local_(local) {}
    bool isLocal(const std::string&) const override { return local_; }

private:
    bool local_;
};

TEST_F(ReindexTest, RefusingThePauseStopsWithTheWordingOfTheLocation) {
    // Held across both cases, as the loop below runs the reindex twice.
    HeldFlag server = runSyncServer();
    const std::string head =
        "ZOR Sync Server is currently running!\r\rSync Server must be stopped before you can Reindex all Data files. ";
    const struct {
        bool local;
        std::string text;
    } cases[] = {
        {true, head + "Click the ( v ) Logo in the system tray in the bottom right of your screen and then close ZOR "
                      "Sync server before proceeding with the Reindex.\r\r"},
        {false, head + "this must be done from the PC that has the main Database. On this PC Click the ( v ) Logo in "
                       "the system tray in the bottom right of the screen and then close ZOR Sync server before "
                       "proceeding with the Reindex.\r\r"},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, while the context holds a bare pointer to it. The
        // pointer is cleared at the end of the pass so that it never outlasts the object.
        FixedLocation where(c.local);
        cx.locations = &where;
        ui.answers = {ui::kOk, ui::kNo};
        EXPECT_FALSE(redocdx(cx)) << c.local;
        EXPECT_EQ(ui.boxes.back().text, c.text);
        // The refusal comes with the answer false, yet the lock must not stay behind, or the
        // second case would start from a different state.
        EXPECT_FALSE(exists(kReindexLock));
        cx.locations = nullptr;
    }
}

TEST_F(ReindexTest, ReindexerrorRepairsADamagedMemoFileOnYesOnly) {
    test::insertRow(cx.db, "payhead", {{"payindex", Value("P1")}});
    // Opened exclusively, as the table is during a rebuild, so that the handler has a work area to
    // close and open again.
    cx.db.use("payhead", "payhead", true);
    // The handler answers Resume in the three calls of this test, so the return value does not
    // tell whether a repair was made. The boxes and the files have to show it.
    EXPECT_EQ(reindexerror(cx, runtime::ErrorEvent{1705, "x", "REDOCDX", 1}), runtime::TrapAction::Resume);
    EXPECT_TRUE(ui.boxes.empty()) << "every error but 41 is passed over";
    ui.answers = {ui::kNo};
    EXPECT_EQ(reindexerror(cx, runtime::ErrorEvent{41, "x", "REDOCDX", 1}), runtime::TrapAction::Resume);
    // After No, the separate memo file must not have been made.
    EXPECT_FALSE(std::filesystem::exists(ds->paths.dataFolder() + "payheadmemo.dbf"));
    ui.answers = {ui::kYes};
    EXPECT_EQ(reindexerror(cx, runtime::ErrorEvent{41, "x", "REDOCDX", 1}), runtime::TrapAction::Resume);
    // The 77 characters run up to and including the table name, which is the part that varies with
    // the damaged table.
    EXPECT_EQ(ui.boxes.back().text.substr(0, 77),
              "A problem has been detected with the Notes Text file attached to the <PAYHEAD");
    EXPECT_TRUE(std::filesystem::exists(ds->paths.dataFolder() + "payheadmemo.dbf"));
    ASSERT_NE(cx.db.area("payhead"), nullptr);
    EXPECT_TRUE(cx.db.area("payhead")->exclusive()) << "open again for the rebuild to go on";
    // The repair must not cost the table its row.
    EXPECT_EQ(count("SELECT count(*) FROM payhead"), 1);
}

TEST_F(ReindexTest, ASecondRunWhileAnotherHoldsTheLockIsRefused) {
    // Carries one byte from the child to the parent as the signal that the lock has been taken.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string lockPath = file(kReindexLock);
    // The other run has to be a real second process, so that the lock is held from outside this
    // one and can be left behind by a sudden end.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HeldFlag held = HeldFlag::take(lockPath);
        // The child cannot report through the test macros to the parent, so it sends 'y' or 'n'
        // and the parent does the checking.
        const char c = held.held() ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        // Keeps the child alive, and with it the lock, until the parent ends it.
        pause();
        // Leaves without unwinding, so the child would not go on to run the rest of the tests or
        // the fixture's clean-up.
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has written its byte. Without this wait the run below could start
    // before the lock is taken.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    ui.answers = {ui::kOk};
    EXPECT_FALSE(redocdx(cx));
    EXPECT_EQ(ui.boxes.back().text, reindex_text::kAnotherUser);
    EXPECT_TRUE(exists(kReindexLock)) << "the other run's lock stays";
    // SIGKILL gives the child no chance to tidy up, which is how a crashed run leaves its lock
    // file behind.
    kill(child, SIGKILL);
    // Waits until the process is really gone, as the system releases what it held only then; the
    // next run could otherwise still be refused.
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    ui.answers = {ui::kOk};
    EXPECT_TRUE(redocdx(cx)) << "a lock its run left behind is taken over";
}

TEST_F(ReindexTest, TreatmentEpisodesWithoutABillToGetOne) {
    // The clients cover the ways a last charge can look: C1 points to a contact linked below, C2
    // to K9, which has no link, and C3 to none at all.
    test::insertRow(cx.db, "client", {{"clientno", Value("C1")}, {"lastcharge", Value("K1")}});
    test::insertRow(cx.db, "client", {{"clientno", Value("C2")}, {"lastcharge", Value("K9")}});
    test::insertRow(cx.db, "client", {{"clientno", Value("C3")}});
    test::insertRow(cx.db, "clientcontact",
                    {{"clientno", Value("C1")}, {"contactid", Value("K1")}, {"contlistid", Value("GP")}});
    const struct {
        const char* treatid;
        const char* clientno;
        int invoiceto;
        // Expected is 2, with the contact and its list id copied from the link, when the last
        // charge went to a linked contact. Otherwise it is 1 with both left empty.
        int wantInvoiceto;
        const char* wantContact;
        const char* wantType;
    } cases[] = {
        {"T1", "C1", 0, 2, "K1", "GP"},  // last charged to a linked contact
        {"T2", "C2", 0, 1, "", ""},      // last charged to a contact not linked
        {"T3", "C3", 0, 1, "", ""},      // never charged
        {"T4", "C1", 1, 1, "", ""},      // has a bill-to already
    };
    // T1 and T4 belong to the same client and differ in the bill-to they start with, so T4 staying
    // at 1 shows that a value already set is kept.
    for (const auto& c : cases)
        test::insertRow(
            cx.db, "treatment",
            {{"treatid", Value(c.treatid)}, {"clientno", Value(c.clientno)}, {"invoiceto", Value(c.invoiceto)}});
    ui.answers = {ui::kOk};
    EXPECT_TRUE(redocdx(cx));
    for (const auto& c : cases) {
        runtime::Statement st = cx.db.prepare(
            "SELECT invoiceto, bcontactid, bcontlstid FROM treatment WHERE treatid = :t", {{"t", Value(c.treatid)}});
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.columnInt(0), c.wantInvoiceto) << c.treatid;
        EXPECT_EQ(st.columnText(1), c.wantContact) << c.treatid;
        EXPECT_EQ(st.columnText(2), c.wantType) << c.treatid;
    }
    // One audit row for each episode that was changed: T1, T2 and T3. T4 was left alone and adds
    // none.
    EXPECT_EQ(count("SELECT count(*) FROM audit WHERE upper(\"table\") = 'TREATMENT' AND action = 'UPDATE'"), 3);
}

TEST_F(ReindexTest, TheCustomFormsLogGetsOneRowPerFilledInForm) {
    // The table is made anew with just the two columns that this test fills.
    cx.db.execute("DROP TABLE IF EXISTS main.zorform1");
    cx.db.execute("CREATE TABLE main.zorform1 (formid CHAR(22) NOT NULL DEFAULT '', heading CHAR(60) NOT NULL DEFAULT '')");
    test::insertRow(cx.db, "zorform1", {{"formid", Value("F1")}, {"heading", Value("Medical history")}});
    for (const char* q : {"Q1", "Q2"})
        test::insertRow(cx.db, "forms",
                        {{"formno", Value("N1")},
                         {"consultid", Value("N1")},
                         {"clientno", Value("C1")},
                         {"formid", Value("F1")},
                         {"questionid", Value(q)},
                         {"adddate", Value(Date::fromYmd(2024, 1, 2))},
                         {"adduser", Value("AB")}});
    // The formno N2 differs from its consultid, so this row must not reach the log.
    test::insertRow(
        cx.db, "forms",
        {{"formno", Value("N2")}, {"consultid", Value("OTHER")}, {"clientno", Value("C1")}, {"formid", Value("F1")}});
    ui.answers = {ui::kOk};
    EXPECT_TRUE(redocdx(cx));
    // N1 was stored as two rows, one per question, yet one log row is expected. Its heading comes
    // from zorform1 and its date and user from adddate and adduser of the answers.
    runtime::Statement st = cx.db.prepare("SELECT formno, heading, clientno, date, adduser FROM formlog");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnText(0), "N1");
    EXPECT_EQ(st.columnText(1), "Medical history");
    EXPECT_EQ(st.columnText(2), "C1");
    EXPECT_EQ(st.columnText(3), "2024-01-02");
    EXPECT_EQ(st.columnText(4), "AB");
    // A second row here would be either N1 again, from its second question, or N2.
    EXPECT_FALSE(st.step()) << "once per formno, and only forms whose formno is their consultid";
    EXPECT_EQ(count("SELECT count(*) FROM audit WHERE \"table\" = 'FORMLOG' AND action = 'UPDATE' AND indexkey = 'N1'"),
              1);
}

TEST_F(ReindexTest, ADamagedTableIsCopiedOnceAndKeepsItsRows) {
    test::insertRow(cx.db, "payhead", {{"payindex", Value("P1")}});
    test::insertRow(cx.db, "payhead", {{"payindex", Value("P2")}});
    int faults = 0;
    ReindexOptions options;
    // The counter goes up only when the table is payhead, because && stops at the first false. The
    // first opening of payhead thus reports error 2091 and later ones report none. The name
    // arrives in lower case although the run was asked for PAYHEAD.
    options.openFault = [&](std::string_view table) { return table == "payhead" && faults++ == 0 ? 2091 : 0; };
    EXPECT_TRUE(redocdx(cx, "PAYHEAD", options));
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "The PAYHEAD file needs to be checked for integrity. This will be done for you now.",
                              "All checks complete. No problems reported."}));
    EXPECT_EQ(count("SELECT count(*) FROM payhead"), 2);

    ui.boxes.clear();
    // Now the fault comes back at each opening of payhead, so the copy does not help and the run
    // has to give up.
    options.openFault = [](std::string_view table) { return table == "payhead" ? 2091 : 0; };
    EXPECT_FALSE(redocdx(cx, "PAYHEAD", options));
    EXPECT_EQ(ui.boxes.back().text,
              "The PAYHEAD file has become damaged and connot be repaired. You may have to restore your data from a "
              "backup copy.");
    // Giving up must leave the table as it was, with both rows still in it.
    EXPECT_EQ(count("SELECT count(*) FROM payhead"), 2);
}

TEST_F(ReindexTest, ATableHeldElsewhereStopsTheRun) {
    // Even a shared lock, as held by a station that merely has the table open, is enough to stop
    // the run. It is taken directly on the lock path, outside the session's own work areas.
    runtime::FileLock other =
        runtime::FileLock::tryLock(cx.db.lockPath({"main", "payhead"}), runtime::FileLock::Mode::Shared);
    // Without this check a lock that was not obtained would make the run succeed and point to the
    // wrong cause.
    ASSERT_TRUE(other.held());
    cx.g.zorhomedir = "/nowhere/zor";
    EXPECT_FALSE(redocdx(cx, "PAYHEAD"));
    EXPECT_EQ(ui.boxes.back().text,
              "The system cannot currently be Re-indexed because the <PAYHEAD> file cannot be opened. Please check "
              "that no other users are currently logged in and try again.");
}

TEST_F(ReindexTest, InsideATransactionOnlyTheTagsAreRebuilt) {
    cx.db.execute("DROP INDEX \"payhead.payindex\"");
    {
        // The block ends the transaction before the last checks, so the tag is looked for twice:
        // inside, where the rebuild has just made it, and after the commit, where it must have
        // lasted.
        runtime::Transaction tx(cx.db.conn());
        EXPECT_TRUE(redocdx(cx, "PAYHEAD"));
        EXPECT_TRUE(tags("payhead").count("payindex"));
        tx.commit();
    }
    EXPECT_TRUE(tags("payhead").count("payindex"));
    EXPECT_FALSE(exists(kReindexLock));
    EXPECT_TRUE(ui.boxes.empty());
    // The host records the calls made to it, so an empty list shows that the run went straight to
    // the tags.
    EXPECT_TRUE(host.calls.empty()) << "no admission";
}

}  // namespace
}  // namespace zor
