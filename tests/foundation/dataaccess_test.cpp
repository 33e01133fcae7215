// The data-access layer: argument checks and codes, the select's result
// kinds and logged retries, stamps, keys, and values that must pass whole.
#include "foundation/dataaccess.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/audit.h"
#include "foundation/errorlog.h"
#include "foundation/tables.h"
#include "support/dataset_fixture.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Params;
using runtime::Value;

class DataAccessTest : public test::DataSetTest {
protected:
    // One appointment row with a key.
    void addAppointment(const std::string& key, const std::string& clientno, const std::string& name) {
        // A failed ASSERT leaves just this helper, and the test that called it carries on, so a
        // failure here can be followed by others that merely result from it.
        ASSERT_EQ(dosqlinsert(cx, "appointm", {{"clientno", Value(clientno)}, {"clientname", Value(name)}},
                              "aptindex", key),
                  1);
    }
    // Reads a single number straight from the session, so the checks do not depend on the select
    // function under test.
    int64_t count(const std::string& sql, const Params& p = {}) {
        return static_cast<int64_t>(cx.db.scalar(sql, p)->number());
    }
    int64_t auditRows() { return count("SELECT count(*) FROM audit"); }
};

// ---------------------------------------------------------------- argument checks

TEST_F(DataAccessTest, SelectArgumentChecksAndKinds) {
    // One stored row makes 1 the expected answer for the valid calls, which sets them apart from
    // the negative codes for bad arguments.
    addAppointment("ABC1232024031500000001", "00001ABC123", "Smith");
    struct Case {
        const char* name;
        const char* list;
        const char* from;
        const char* kind;
        const char* dest;
        int expected;
    } cases[] = {
        {"empty select list", "", "appointm", "CURSOR", "c1", -10},
        {"empty from list", "*", "", "CURSOR", "c1", -10},
        {"empty kind", "*", "appointm", "", "c1", -10},
        {"empty destination", "*", "appointm", "CURSOR", "", -10},
        {"blank destination", "*", "appointm", "CURSOR", "   ", -10},
        {"abbreviated kind", "*", "appointm", "CURS", "c1", -11},
        {"unknown kind", "*", "appointm", "VIEW", "c1", -11},
        {"lower-case cursor", "*", "appointm", "cursor", "c1", 1},
        {"mixed-case tcursor", "*", "appointm", "TCursor", "c2", 1},
        {"lower-case memvar", "clientno", "appointm", "memvar", "x", 1},
        {"array", "clientno", "appointm", "array", "arr", 1},
    };
    // An empty or blank argument gives -10 and an unrecognised kind gives -11. The kind is matched
    // in any letter case but must be written in full, so CURS is refused while cursor is accepted.
    for (const auto& c : cases)
        EXPECT_EQ(dosqlselect(cx, c.list, c.from, c.kind, c.dest), c.expected) << c.name;
}

TEST_F(DataAccessTest, WriteArgumentChecks) {
    // Developer mode: a table that does not open goes to no trap.
    cx.g.developer = true;
    UpdateList list = {{"clientname", Value("X")}};
    UpdateList noName = {{"", Value("X")}};
    UpdateList none;
    // The calls run while the array is being built, in the order written, so got holds finished
    // results by the time the loop compares them. The codes fall in ranges: the -20s for update,
    // the -30s for insert, the -40s for delete, and -1 for a statement that fails.
    struct Case {
        const char* name;
        int got;
        int expected;
    } cases[] = {
        {"update: no table", dosqlupdate(cx, "", list, "aptindex", "K"), -20},
        {"update: no list", dosqlupdate(cx, "appointm", none, "aptindex", "K"), -21},
        {"update: first row names no field", dosqlupdate(cx, "appointm", noName, "aptindex", "K"), -21},
        {"update: no condition, key field nor key", dosqlupdate(cx, "appointm", list), -23},
        {"update: key field without key", dosqlupdate(cx, "appointm", list, "aptindex", ""), -24},
        {"update: key without key field", dosqlupdate(cx, "appointm", list, "", "K"), -24},
        {"update: table that does not open", dosqlupdate(cx, "nosuchtable", list, "aptindex", "K"), -25},
        {"update: condition alone", dosqlupdate(cx, "appointm", list, "", "", "clientno = 'none'"), 0},
        {"insert: no table", dosqlinsert(cx, "", list, "aptindex", "K"), -30},
        {"insert: no list", dosqlinsert(cx, "appointm", none, "aptindex", "K"), -31},
        {"insert: first row names no field", dosqlinsert(cx, "appointm", noName, "aptindex", "K"), -31},
        {"insert: unknown field", dosqlinsert(cx, "appointm", {{"nosuch", Value(1)}}, "aptindex", "K"), -1},
        {"insert: missing table", dosqlinsert(cx, "nosuchtable", list), -1},
        {"delete: no table", dosqldelete(cx, "", "aptindex", "K"), -40},
        {"delete: key field, no condition, no key", dosqldelete(cx, "appointm", "aptindex", ""), -42},
        {"delete: nothing at all", dosqldelete(cx, "appointm"), -42},
        {"delete: key without key field", dosqldelete(cx, "appointm", "", "K"), -41},
        {"delete: bad condition", dosqldelete(cx, "appointm", "", "", "nosuch = 1"), -1},
        {"delete: key matching nothing", dosqldelete(cx, "appointm", "aptindex", "K"), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
    // Refused writes, failed writes and writes that match no row leave no audit row behind.
    EXPECT_EQ(auditRows(), 0);
}

// ---------------------------------------------------------------- result kinds

TEST_F(DataAccessTest, CursorKindsAreLeftOpenAndSelected) {
    addAppointment("ABC1232024031500000001", "00001ABC123", "Smith");
    addAppointment("ABC1232024031500000002", "00002ABC123", "Jones");

    // The value goes in through the named parameter :c and is not pasted into the condition. The
    // answer is the number of rows, and the cursor's alias becomes the selected area.
    ASSERT_EQ(dosqlselect(cx, "*", "appointm", "CURSOR", "ro", "clientno = :c", "", "", "", {{"c", Value("00002ABC123")}}),
              1);
    ASSERT_NE(cx.db.area("ro"), nullptr);
    EXPECT_EQ(cx.db.selectedArea().alias(), "ro");
    EXPECT_TRUE(cx.db.area("ro")->readOnly());
    EXPECT_EQ(cx.db.area("ro")->get("clientname").text(), "Jones");
    EXPECT_THROW(cx.db.area("ro")->replace("clientname", Value("X")), runtime::RuntimeError);

    // Jones was added second but comes first here, because the eighth argument orders the rows by
    // clientname.
    ASSERT_EQ(dosqlselect(cx, "aptindex, clientname", "appointm", "TCURSOR", "rw", "", "", "clientname"), 2);
    EXPECT_EQ(cx.db.selectedArea().alias(), "rw");
    runtime::WorkArea* rw = cx.db.area("rw");
    EXPECT_FALSE(rw->readOnly());
    EXPECT_EQ(rw->get("clientname").text(), "Jones");
    rw->replace("clientname", Value("Changed"));
    EXPECT_EQ(rw->get("clientname").text(), "Changed");
    // The cursor keeps the width of the table's field, not the length of the longest value found.
    EXPECT_EQ(rw->field("clientname")->width, 80);
    // A select over a table the caller did not have open leaves it closed.
    EXPECT_FALSE(cx.db.used("appointm"));
}

TEST_F(DataAccessTest, MemvarAndArrayWithAndWithoutRows) {
    addAppointment("ABC1232024031500000001", "00001ABC123", "Smith");
    // MEMVAR fills variables that already exist. The starting values true and 5 differ from the
    // false and 0 in the record, so a variable that was skipped would be noticed.
    cx.db.vars.set("clientname", Value(""));
    cx.db.vars.set("arrived", Value(true));
    cx.db.vars.set("datetimlog", Value(5));
    // `date` is not declared by the caller, so it is not set.
    EXPECT_EQ(dosqlselect(cx, "clientname, arrived, datetimlog, date", "appointm", "MEMVAR", "x"), 1);
    EXPECT_EQ(cx.db.vars.get("clientname"), Value("Smith"));
    EXPECT_EQ(cx.db.vars.get("arrived"), Value(false));
    EXPECT_EQ(cx.db.vars.get("datetimlog"), Value(0.0));
    EXPECT_FALSE(cx.db.vars.exists("date"));

    cx.db.vars.set("clientname", Value("before"));
    cx.db.vars.set("date", Value(Date::fromYmd(2020, 1, 1)));
    // With no matching row the variables are still written, each with the empty value of its
    // field's type, so nothing from before the call is left in them.
    EXPECT_EQ(dosqlselect(cx, "clientname, date, arrived", "appointm", "MEMVAR", "x", "clientno = 'none'"), 0);
    EXPECT_EQ(cx.db.vars.get("clientname"), Value(""));
    EXPECT_EQ(cx.db.vars.get("date"), Value(Date{}));
    EXPECT_EQ(cx.db.vars.get("arrived"), Value(false));

    // ARRAY behaves differently from MEMVAR when nothing matches: the array keeps what it held.
    // When rows are found its old content is replaced, so one element remains and not two.
    cx.db.vars.setArray("arr", {{Value("None")}});
    EXPECT_EQ(dosqlselect(cx, "clientname", "appointm", "ARRAY", "arr", "clientno = 'none'"), 0);
    ASSERT_EQ(cx.db.vars.array("arr").size(), 1u);
    EXPECT_EQ(cx.db.vars.array("arr")[0][0], Value("None"));
    EXPECT_EQ(dosqlselect(cx, "clientname, clientno", "appointm", "ARRAY", "arr"), 1);
    ASSERT_EQ(cx.db.vars.array("arr").size(), 1u);
    // The first index is the row and the second the column in select-list order, both from zero.
    EXPECT_EQ(cx.db.vars.array("arr")[0][1], Value("00001ABC123"));
}

TEST_F(DataAccessTest, StructureWritesAnEmptyTableFileAndAnswersZero) {
    addAppointment("ABC1232024031500000001", "00001ABC123", "Smith");
    std::string path = ds->root + "out/apptcopy.db";
    // The caller's condition would match the row; STRUCTURE ignores it.
    EXPECT_EQ(dosqlselect(cx, "aptindex, clientname, date", "appointm", "STRUCTURE", path, "1 = 1"), 0);
    ASSERT_TRUE(std::filesystem::exists(path));
    // Opens the written file as a work area to show that the types and widths of the selected
    // columns were carried over, not just their names.
    runtime::WorkArea& wa = cx.db.useFile(path, "copy");
    EXPECT_EQ(wa.rowCount(), 0);
    ASSERT_EQ(wa.fields().size(), 3u);
    EXPECT_EQ(wa.field("clientname")->type, 'C');
    EXPECT_EQ(wa.field("clientname")->width, 80);
    EXPECT_EQ(wa.field("date")->type, 'D');
}

TEST_F(DataAccessTest, TableEmptiesTheTargetAndAppTableAppends) {
    addAppointment("ABC1232024031500000001", "00001ABC123", "Smith");
    addAppointment("ABC1232024031500000002", "00002ABC123", "Jones");
    // The target and the select lists share just clientname. The field other has no source and the
    // selected clientno has no place in the target, and the rows are added all the same.
    runtime::WorkArea& target = cx.db.createCursor("work1", {{"clientname", 'C', 80, 0}, {"other", 'N', 5, 0}});
    target.append({{"clientname", Value("old")}});

    // Two rows and not three, since TABLE removes the old row first. The APPTABLE call below then
    // adds one to these two.
    EXPECT_EQ(dosqlselect(cx, "clientname, clientno", "appointm", "TABLE", "work1", "", "", "clientname"), 2);
    EXPECT_EQ(cx.db.selectedArea().alias(), "work1");
    EXPECT_EQ(cx.db.area("work1")->rowCount(), 2);
    EXPECT_EQ(dosqlselect(cx, "clientname", "appointm", "APPTABLE", "work1", "clientno = :c", "", "", "",
                          {{"c", Value("00001ABC123")}}),
              1);
    EXPECT_EQ(cx.db.area("work1")->rowCount(), 3);
    // A target that is not open reaches the caller's error handling.
    EXPECT_THROW(dosqlselect(cx, "clientname", "appointm", "TABLE", "notopen"), runtime::RuntimeError);
    // The same failing call once more, now with a trap: Resume turns the raised error into the
    // result -1.
    runtime::TrapScope trap(cx.db, [](const runtime::ErrorEvent& ev) {
        EXPECT_EQ(ev.number, runtime::err::kAliasNotFound);
        return runtime::TrapAction::Resume;
    });
    EXPECT_EQ(dosqlselect(cx, "clientname", "appointm", "TABLE", "notopen"), -1);
}

TEST_F(DataAccessTest, OpenTablesAfterASelect) {
    addAppointment("ABC1232024031500000001", "00001ABC123", "Smith");
    ASSERT_TRUE(opendbf(cx, "appointm"));
    ASSERT_TRUE(opendbf(cx, "client"));
    EXPECT_EQ(dosqlselect(cx, "*", "appointm", "CURSOR", "c1"), 1);
    EXPECT_TRUE(cx.db.used("appointm")) << "a lone table open before stays open";
    // The from list pairs one appointment with an empty client table, so the product has no rows
    // and the answer is 0. The cursor is opened even so.
    EXPECT_EQ(dosqlselect(cx, "appointm.clientname", "appointm, client", "CURSOR", "c2"), 0);
    EXPECT_FALSE(cx.db.used("appointm")) << "a from list closes every table";
    EXPECT_FALSE(cx.db.used("client"));
    EXPECT_TRUE(cx.db.used("c2"));
}

// ---------------------------------------------------------------- retries

// A clock whose sleeps can make the missing table appear.
class StepClock : public runtime::Clock {
public:
    explicit StepClock(runtime::DateTime t) : fake(t) {}
    runtime::DateTime now() override { return fake.now(); }
    void sleepMs(int ms) override {
        fake.sleepMs(ms);
        ++sleeps;
        // The callback runs after the time has moved on and the count has gone up, so its argument
        // is 1 for the first wait. An unset callback is skipped, as calling an empty std::function
        // throws.
        if (onSleep) onSleep(sleeps);
    }
    runtime::FakeClock fake;
    int sleeps = 0;
    std::function<void(int)> onSleep;
};

TEST_F(DataAccessTest, SelectSucceedingAtTheThirdRetryWritesFourLines) {
    StepClock step(test::fixtureStartTime());
    cx.db.setClock(step);
    step.onSleep = [&](int n) {
        // The first attempt and the one after the first wait both fail. The table appears during
        // the second wait, so the next attempt succeeds. Two waits of 500 ms give the 1000 checked
        // at the end.
        if (n == 2) cx.db.execute("CREATE TABLE main.latecomer (name CHAR(10) NOT NULL DEFAULT '')");
    };
    int r = dosqlselect(cx, "*", "latecomer", "CURSOR", "late");
    // The session must get the fixture's clock back before step, a local object, goes out of
    // scope.
    cx.db.setClock(clock);
    // Zero is a success here: the new table exists but has no rows.
    EXPECT_EQ(r, 0);
    std::vector<std::string> expected = {
        "SQL Select Error #1. Will retry.",
        "SQL Select Error #1. Retry #1",
        "SQL Select Error #1. Retry #2",
        "SQL Select Succeeded after attempt #2",
    };
    EXPECT_EQ(errorLogTexts(), expected);
    EXPECT_EQ(step.fake.totalSleptMs(), 1000);
}

TEST_F(DataAccessTest, SelectWithTheDataSetFolderMissingLogsTwelveLinesThenReachesTheTrap) {
    // Pointing the data set at a folder that does not exist changes the error number in the retry
    // lines from 1 to -2, while the first line still carries 1.
    cx.g.currentdatabase = "gone/";
    std::vector<runtime::ErrorEvent> seen;
    runtime::TrapScope trap(cx.db, [&](const runtime::ErrorEvent& ev) {
        seen.push_back(ev);
        return runtime::TrapAction::Resume;
    });
    EXPECT_EQ(dosqlselect(cx, "*", "nosuchtable", "CURSOR", "c1"), -1);
    std::vector<std::string> texts = errorLogTexts();
    // One line for the first failure and one for each of the 11 retries.
    ASSERT_EQ(texts.size(), 12u);
    EXPECT_EQ(texts[0], "SQL Select Error #1. Will retry.");
    for (int i = 1; i <= 11; ++i) EXPECT_EQ(texts[static_cast<std::size_t>(i)], "SQL Select Error #-2. Retry #" + std::to_string(i));
    // The trap is called once, after the retries are used up, and not for each failed attempt. The
    // event carries number 1, like the first line of the log.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].number, 1);
    EXPECT_TRUE(seen[0].procedure.ends_with("_TEST.TESTBODY")) << "reported at the caller, not " << seen[0].procedure;
    // Eleven waits of half a second make 5500 ms on the fake clock, so the test itself does not
    // have to wait.
    EXPECT_EQ(clock.totalSleptMs(), 11 * 500);
    EXPECT_FALSE(cx.db.used("c1"));
}

// Callers of the data layer at known lines, as a routine of the library
// would call it: one that keeps no frame of its own, one that does, and a
// member of a class.
int selectLine = 0;
int selectFromAMissingTable(Context& cx) {
    // The call must stay on the line right below this one, because the test compares the reported
    // line with this value. The two routines that follow depend on the same layout.
    selectLine = __LINE__ + 1;
    return dosqlselect(cx, "*", "nosuchtable", "CURSOR", "c1");
}
int framedSelectLine = 0;
int framedSelect(Context& cx) {
    // Puts a named frame on the session's stack for as long as the routine runs. The expected
    // stack has FRAMEDSELECT once, so the data layer must not add a second frame for the same
    // caller.
    runtime::ProcFrame frame(cx.db, "FRAMEDSELECT");
    framedSelectLine = __LINE__ + 1;
    return dosqlselect(cx, "*", "nosuchtable", "CURSOR", "c1");
}
struct Reminders {
    // A static member, so that the case table can hold its address before an object of the class
    // exists.
    static inline int line = 0;
    int refresh(Context& cx) {
        line = __LINE__ + 1;
        return dosqlselect(cx, "*", "nosuchtable", "TCURSOR", "c1");
    }
};

TEST_F(DataAccessTest, AnErrorIsReportedAtTheCallersRoutineAndLine) {
    struct Case {
        const char* name;
        std::function<int(Context&)> call;
        // A pointer and not a number, because the line is stored when the routine runs, which is
        // after the case table has been built.
        const int* line;
        const char* procedure;
        std::vector<std::string> stack;  // the report's call stack, outermost first
    } cases[] = {
        {"a routine without a frame", selectFromAMissingTable, &selectLine, "SELECTFROMAMISSINGTABLE",
         {"SELECTFROMAMISSINGTABLE", "DOSQLSELECT"}},
        {"a routine with its own frame", framedSelect, &framedSelectLine, "FRAMEDSELECT",
         {"FRAMEDSELECT", "DOSQLSELECT"}},
        {"a member of a class", [](Context& c) { return Reminders().refresh(c); }, &Reminders::line,
         "REMINDERS.REFRESH", {"REMINDERS.REFRESH", "DOSQLSELECT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<runtime::ErrorEvent> seen;
        std::string report;
        std::vector<runtime::Frame> frames;
        // Declared after the variables it captures, so the trap is taken down before they are
        // destroyed in each round of the loop.
        runtime::TrapScope trap(cx.db, [&](const runtime::ErrorEvent& ev) {
            seen.push_back(ev);
            report = errorReportBlock(cx, ReportVariant::ErrProc, ev);
            // The frames are copied inside the trap because the stack is empty again once the call
            // has returned, as the last check of the loop confirms.
            frames = cx.db.stack.frames();
            return runtime::TrapAction::Resume;
        });
        c.call(cx);
        // back() on an empty vector is undefined, so the test has to stop here if the trap was not
        // called.
        ASSERT_FALSE(seen.empty());
        const runtime::ErrorEvent& ev = seen.back();
        EXPECT_EQ(ev.procedure, c.procedure);
        EXPECT_EQ(ev.line, *c.line);
        std::string where = "Line No : " + std::to_string(*c.line) + ", Procedure : " + c.procedure;
        EXPECT_NE(report.find(where), std::string::npos) << report;
        std::vector<std::string> names;
        for (const auto& f : frames) names.push_back(f.procedure);
        EXPECT_EQ(names, c.stack);
        EXPECT_EQ(frames.front().line, *c.line) << "the caller's frame holds the line of its call";
        EXPECT_TRUE(cx.db.stack.frames().empty()) << "the caller's frame lasts as long as the call";
    }
}

TEST_F(DataAccessTest, SelectFinalFailureWithoutATrapRaises) {
    EXPECT_THROW(dosqlselect(cx, "*", "nosuchtable", "CURSOR", "c1"), runtime::RuntimeError);
    // The log holds the same 12 lines as with a trap, so the retries take place whether or not
    // anything is there to answer the error.
    EXPECT_EQ(errorLogTexts().size(), 12u);
}

// ---------------------------------------------------------------- writes

TEST_F(DataAccessTest, InsertStampsAndUpdateStampsWithTheCallersValueWinning) {
    // These initials end up in moduser. adduser is given in the insert's own list, and that value
    // wins over the stamp.
    cx.g.uinitials = "JB";
    const std::string key = "ABC1232024031500000001";
    ASSERT_EQ(dosqlinsert(cx, "appointm", {{"clientname", Value("Smith")}, {"adduser", Value("KIOSK")}}, "aptindex", key),
              1);
    // 65000 ms is one minute and five seconds, which takes the clock from 09:30:00 to 09:31:05.
    // The different times show that the update sets modtime and leaves addtime as it was.
    clock.advanceMs(65000);
    ASSERT_EQ(dosqlupdate(cx, "appointm", {{"clientname", Value("Smyth")}}, "aptindex", key), 1);
    // The stamp variables have to be declared first, because MEMVAR passes over names the caller
    // has not set.
    cx.db.vars.set("adddate", Value(Date{}));
    cx.db.vars.set("addtime", Value(""));
    cx.db.vars.set("adduser", Value(""));
    cx.db.vars.set("moddate", Value(Date{}));
    cx.db.vars.set("modtime", Value(""));
    cx.db.vars.set("moduser", Value(""));
    ASSERT_EQ(dosqlselect(cx, "*", "appointm", "MEMVAR", "x"), 1);
    EXPECT_EQ(cx.db.vars.get("adddate"), Value(Date::fromYmd(2024, 3, 15)));
    EXPECT_EQ(cx.db.vars.get("addtime"), Value("09:30:00"));
    EXPECT_EQ(cx.db.vars.get("adduser"), Value("KIOSK"));
    EXPECT_EQ(cx.db.vars.get("modtime"), Value("09:31:05"));
    EXPECT_EQ(cx.db.vars.get("moduser"), Value("JB"));

    // Opting out writes no stamps.
    ASSERT_EQ(dosqlinsert(cx, "appointm", {{"clientname", Value("Bare")}}, "aptindex", "ABC1232024031500000002", true), 1);
    EXPECT_EQ(count("SELECT count(*) FROM appointm WHERE clientname = 'Bare' AND adduser = ''"), 1);
}

TEST_F(DataAccessTest, KeysCompareExactlyAndCallersOrCannotEscapeTheKey) {
    addAppointment("ABC1232024031500000001", "00001ABC123", "Smith");
    addAppointment("ABC1232024031500000002", "00002ABC123", "Jones");
    UpdateList list = {{"clientname", Value("X")}};
    EXPECT_EQ(dosqlupdate(cx, "appointm", list, "aptindex", "ABC123"), 0) << "short key";
    EXPECT_EQ(dosqldelete(cx, "appointm", "aptindex", "ABC1232024"), 0) << "short key";
    // The caller's condition has to be bracketed before it is joined to the key. Without brackets
    // AND binds tighter than OR, the second 1 = 1 would match each row, and the result would be 2
    // and not 1.
    EXPECT_EQ(dosqlupdate(cx, "appointm", list, "aptindex", "ABC1232024031500000001", "1 = 1 or 1 = 1"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM appointm WHERE clientname = 'X'"), 1);
    // An update with a condition and a key but no key field: the condition
    // alone, and no audit row.
    int64_t before = auditRows();
    EXPECT_EQ(dosqlupdate(cx, "appointm", list, "", "ignored", "clientno = :c", false, {{"c", Value("00002ABC123")}}), 1);
    EXPECT_EQ(auditRows(), before);
}

TEST_F(DataAccessTest, AWriteClosesTheTableTheCallerHadOpen) {
    addAppointment("ABC1232024031500000001", "00001ABC123", "Smith");
    // The table is opened on purpose before each write, to show that both an update and an insert
    // leave it closed. A caller that needs it afterwards has to open it again.
    ASSERT_TRUE(opendbf(cx, "appointm"));
    EXPECT_EQ(dosqlupdate(cx, "appointm", {{"clientname", Value("X")}}, "aptindex", "ABC1232024031500000001"), 1);
    EXPECT_FALSE(cx.db.used("appointm"));
    ASSERT_TRUE(opendbf(cx, "appointm"));
    addAppointment("ABC1232024031500000002", "00002ABC123", "Jones");
    EXPECT_FALSE(cx.db.used("appointm"));
}

TEST_F(DataAccessTest, AwkwardValuesPassEveryWriteUnchanged) {
    const std::string surname = "O'Brien";
    const std::string quoted = "He said \"hello\"\r\nthen left; DROP TABLE client; --";
    std::string memo;
    // Adds numbered lines until the memo holds at least 64 KB. The numbers make a lost or repeated
    // piece show up in the comparison.
    for (int i = 0; memo.size() < 64 * 1024; ++i) memo += "line " + std::to_string(i) + " it's \"quoted\"\r\n";
    const std::string key = "ABC1232024031500000001";

    ASSERT_EQ(dosqlinsert(cx, "appointm", {{"clientname", Value(surname)}, {"appttype", Value(quoted.substr(0, 40))},
                                           {"notes", Value::memo(memo)}},
                          "aptindex", key),
              1);
    // Looks the row up by the exact name through a parameter and compares both fields. The
    // variables are emptied first, so a value left from an earlier check cannot pass for a fresh
    // one.
    auto check = [&](const std::string& name, const std::string& notes, const char* what) {
        cx.db.vars.set("clientname", Value(""));
        cx.db.vars.set("notes", Value::memo(""));
        ASSERT_EQ(dosqlselect(cx, "clientname, notes", "appointm", "MEMVAR", "x", "clientname = :n", "", "", "",
                              {{"n", Value(name)}}),
                  1)
            << what;
        EXPECT_EQ(cx.db.vars.get("clientname").text(), name) << what;
        EXPECT_EQ(cx.db.vars.get("notes").text(), notes) << what;
    };
    check(surname, memo, "insert");

    std::string memo2 = quoted + memo;
    ASSERT_EQ(dosqlupdate(cx, "appointm", {{"clientname", Value(quoted)}, {"notes", Value::memo(memo2)}}, "aptindex",
                          key),
              1);
    check(quoted, memo2, "update by key");
    ASSERT_EQ(dosqlupdate(cx, "appointm", {{"clientname", Value(surname)}}, "", "", "clientname = :n", false,
                          {{"n", Value(quoted)}}),
              1);
    check(surname, memo2, "update by condition");
    // The audit rows carry them whole too.
    EXPECT_EQ(count("SELECT count(*) FROM audit WHERE instr(fields, :q) > 0", {{"q", Value(quoted)}}), 1);

    // Row by row: the update and the copy.
    std::string memo3 = memo + quoted;
    ASSERT_EQ(dosqlupdate2(cx, "appointm", {{"notes", Value::memo(memo3)}}, "aptindex", "clientname = :n", false,
                           {{"n", Value(surname)}}),
              1);
    check(surname, memo3, "row-by-row update");
    runtime::WorkArea& src = cx.db.createCursor("src", {{"aptindex", 'C', 22, 0}, {"clientname", 'C', 80, 0},
                                                        {"notes", 'M', 4, 0}});
    // The copy carries the name in quoted, which no appointment has at this point, so the check
    // after it can match just the new row.
    src.append({{"aptindex", Value("OLD")}, {"clientname", Value(quoted)}, {"notes", Value::memo(memo2)}});
    ASSERT_EQ(dosqlinsert2(cx, "appointm", "src", "aptindex"), 1);
    check(quoted, memo2, "row-by-row copy");
    cx.db.close("src");

    EXPECT_EQ(dosqldelete(cx, "appointm", "", "", "clientname = :n", {{"n", Value(surname)}}), 1);
    EXPECT_EQ(dosqldelete2(cx, "appointm", "aptindex", "clientname = :n", {{"n", Value(quoted)}}), 1);
    // The query itself would fail if the DROP TABLE inside the text had been run, so a count of 0
    // shows that the client table is still there.
    EXPECT_EQ(count("SELECT count(*) FROM client"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM appointm"), 0);
    // The delete by condition stores its condition text unchanged.
    EXPECT_EQ(count("SELECT count(*) FROM audit WHERE action = 'DELETE' AND fields = 'clientname = :n'"), 1);
}

// ---------------------------------------------------------------- row by row

TEST_F(DataAccessTest, RowByRowUpdateAndDeleteShowProgressAboveTenRows) {
    // Eleven of the twelve rows belong to the first client, which is one more than the ten rows
    // above which progress is shown. The twelfth belongs to another client and must survive the
    // delete.
    for (int i = 1; i <= 12; ++i) {
        char key[32];
        // Eighteen fixed characters and four digits make 22, the width of aptindex, so the keys
        // differ in their last digits.
        std::snprintf(key, sizeof key, "ABC123202403150000%04d", i);
        addAppointment(key, i <= 11 ? "00001ABC123" : "00002ABC123", "Row" + std::to_string(i));
    }
    int64_t before = auditRows();
    EXPECT_EQ(dosqlupdate2(cx, "appointm", {{"room", Value("Room 1")}}, "aptindex", "clientno = :c", false,
                           {{"c", Value("00009ABC123")}}),
              0);
    EXPECT_EQ(ui.progress.opens, 0) << "no rows: no progress window";
    EXPECT_EQ(dosqlupdate2(cx, "appointm", {{"room", Value("Room 1")}}, "aptindex", "clientno = :c", false,
                           {{"c", Value("00001ABC123")}}),
              11);
    EXPECT_EQ(ui.progress.opens, 1);
    EXPECT_FALSE(ui.progress.open);
    EXPECT_DOUBLE_EQ(ui.progress.percent1, 100.0);
    // Row by row, each changed record gets an audit row of its own. The 11 updates and the 11
    // deletes further down add up to 22.
    EXPECT_EQ(auditRows(), before + 11);
    // The work cursor that goes by this alias must not stay open after the call.
    EXPECT_FALSE(cx.db.used("sqltemp"));
    EXPECT_EQ(dosqldelete2(cx, "appointm", "aptindex", "room = 'Room 1'"), 11);
    EXPECT_EQ(auditRows(), before + 22);
    EXPECT_EQ(count("SELECT count(*) FROM appointm"), 1);
}

TEST_F(DataAccessTest, RowByRowCopyGivesEachSourceRowANewKey) {
    runtime::WorkArea& src = cx.db.createCursor(
        "src", {{"aptindex", 'C', 22, 0}, {"clientname", 'C', 80, 0}, {"adduser", 'C', 10, 0}, {"date", 'D', 8, 0}});
    src.append({{"aptindex", Value("OLDKEY1")}, {"clientname", Value("Smith")}, {"adduser", Value("XX")}});
    src.append({{"aptindex", Value("OLDKEY2")}, {"adduser", Value("XX")}});  // nothing but stamps and key
    src.append({{"aptindex", Value("OLDKEY3")}, {"clientname", Value("Jones")}});

    // Two source rows match, but the second carries nothing apart from key and stamps and is not
    // inserted. The answer counts inserted rows, so it is 1.
    EXPECT_EQ(dosqlinsert2(cx, "appointm", "src", "aptindex", "clientname <> 'Jones'"), 1);
    EXPECT_EQ(cx.db.selectedArea().alias(), "src");
    EXPECT_EQ(count("SELECT count(*) FROM appointm"), 1);
    // The source row says XX in adduser, but the copy gets a fresh stamp in its place.
    EXPECT_EQ(count("SELECT count(*) FROM appointm WHERE clientname = 'Smith' AND adduser = 'SERVER'"), 1);
    // Both matching source rows got new ids; the third did not match.
    EXPECT_EQ(count("SELECT count(*) FROM temp.src WHERE aptindex LIKE 'ABC12320240315%'"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM temp.src WHERE aptindex = 'OLDKEY3'"), 1);
    // The new key is written back to the source as well, so the source row and its copy can be
    // joined on it. The row that was not inserted finds no partner.
    EXPECT_EQ(count("SELECT count(*) FROM appointm a JOIN temp.src s ON s.aptindex = a.aptindex"), 1);
}

// ---------------------------------------------------------------- opendbf / closedbf

TEST_F(DataAccessTest, OpendbfAndClosedbf) {
    // The higher key is added first, so record order and key order differ and the first row shows
    // which of them is in force.
    addAppointment("ABC1232024031500000002", "00002ABC123", "Jones");
    addAppointment("ABC1232024031500000001", "00001ABC123", "Smith");
    cx.g.developer = true;  // failed opens below reach no trap
    // Starts as true, so the false expected after the first successful open must have been written
    // by the call. It tells the caller whether the table was already open.
    bool wasused = true;
    EXPECT_FALSE(opendbf(cx, wasused, ""));
    ASSERT_TRUE(opendbf(cx, wasused, "appointm"));
    EXPECT_FALSE(wasused);
    runtime::WorkArea* wa = cx.db.area("appointm");
    EXPECT_EQ(wa->order(), "");
    EXPECT_EQ(wa->get("clientname").text(), "Jones") << "first row in record order";
    // Moves on to Smith. Opening the table again sets the order on the same work area and must not
    // send it back to the row it started on.
    wa->skip();
    ASSERT_TRUE(opendbf(cx, wasused, "appointm", "aptindex"));
    EXPECT_TRUE(wasused);
    EXPECT_EQ(wa->order(), "aptindex");
    EXPECT_EQ(wa->get("clientname").text(), "Smith") << "keeps its row";

    // The last argument is the alias, and the area is then known by that name and not by the
    // table's.
    ASSERT_TRUE(opendbf(cx, wasused, "client", "", false, "cl"));
    EXPECT_EQ(cx.db.selectedArea().alias(), "cl");
    EXPECT_FALSE(opendbf(cx, wasused, "nosuchtable"));
    EXPECT_FALSE(opendbf(cx, wasused, "appointm", "nosuchtag"));

    cx.db.select("cl");
    int selected = cx.db.selected();
    // Closing something that is not open changes nothing, not even the selected area.
    closedbf(cx, "notopen");
    EXPECT_EQ(cx.db.selected(), selected);
    // The number is read beforehand because the area can no longer be looked up by its alias once
    // it is closed. Closing an open table leaves its area selected, even though cl was selected
    // before the call.
    int appt = cx.db.area("appointm")->number();
    closedbf(cx, "appointm");
    EXPECT_FALSE(cx.db.used("appointm"));
    EXPECT_EQ(cx.db.selected(), appt);
}

}  // namespace
}  // namespace zor
