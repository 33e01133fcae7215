// Tests of the session's statements: the comparison functions on its
// connection, keys compared exactly, bound values that keep quotes, line
// ends and long memo text, named parameters that fall back on memory
// variables, the mapping of failures to the platform's error numbers, and
// the error traps with the call stack.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime_fixture.h"

namespace zor::runtime {
namespace {

using testing::errorNumberOf;
using testing::SessionTest;

// Five people whose client numbers are prefixes of one another (12, 123, 1234) and whose surnames
// overlap (SMITH, SMITHSON), so a comparison that is too loose returns extra rows. The tests below
// count on exactly these five rows, one of them with an empty surname; adding a row changes their
// expected lists and counts.
class StatementTest : public SessionTest {
protected:
    StatementTest() {
        s.execute(createTableSql("main", "people",
                                 {{"clientno", 'C', 10, 0}, {"surname", 'C', 20, 0}, {"notes", 'M', 4, 0}}));
        for (auto [no, name] : std::vector<std::pair<const char*, const char*>>{
                 {"123", "SMITH"}, {"1234", "SMITHSON"}, {"12", "O'BRIEN"}, {"200", ""}, {"300", "JONES"}})
            s.execute("INSERT INTO people (clientno, surname) VALUES (:no, :name)", {{"no", no}, {"name", name}});
    }

    // Runs one condition and lists the client numbers it finds. The condition is pasted into the
    // statement, so searched text belongs in `p`, where it is bound. The numbers sort as text (12,
    // 123, 1234, 200, 300), which gives the expected lists a fixed order.
    std::vector<std::string> clientnos(const std::string& where, const Params& p) {
        std::vector<std::string> out;
        Statement st = s.prepare("SELECT clientno FROM people WHERE " + where + " ORDER BY clientno", p);
        while (st.step()) out.push_back(st.columnText(0));
        return out;
    }
};

TEST_F(StatementTest, ComparisonFunctionsOnTheConnection) {
    using V = std::vector<std::string>;
    // Trailing blanks in a zbegins search count against the padded column: "SMITH" finds SMITH and
    // SMITHSON, but "SMITH" with three blanks finds only SMITH, because SMITHSON has an S where
    // the first blank stands. A search that is empty or all blanks finds nothing, whereas zeq with
    // "" finds the row whose surname is empty. The "=" cases show that a key matches whole: "12"
    // does not bring up 123 or 1234.
    const struct {
        const char* name;
        const char* where;
        const char* search;
        V rows;
    } cases[] = {
        {"prefix finds longer names", "zbegins(surname, :s)", "SMITH", {"123", "1234"}},
        {"prefix blanks meet the padding", "zbegins(surname, :s)", "SMITH   ", {"123"}},
        {"prefix blank is not a longer name", "zbegins(surname, :s)", "SMITHS ", {}},
        {"prefix empty finds none", "zbegins(surname, :s)", "", {}},
        {"prefix blank finds none", "zbegins(surname, :s)", "   ", {}},
        {"prefix apostrophe", "zbegins(surname, :s)", "O'B", {"12"}},
        {"exact ignores trailing blanks", "zeq(surname, :s)", "SMITH    ", {"123"}},
        {"exact does not take prefixes", "zeq(surname, :s)", "SMI", {}},
        {"exact empty finds the empty value", "zeq(surname, :s)", "", {"200"}},
        {"key = shorter key", "clientno = :s", "12", {"12"}},
        {"key = unknown short key", "clientno = :s", "1", {}},
        {"key zeq shorter key", "zeq(clientno, :s)", "123", {"123"}},
        {"injection text is only a value", "surname = :s", "x' OR '1'='1", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(clientnos(c.where, {{"s", c.search}}), c.rows) << c.name;
    // A NULL on either side is no match, and each call adds 0 to the sum.
    EXPECT_EQ(s.scalar("SELECT zbegins(NULL, 'a') + zeq('a', NULL)")->number(), 0);
}

TEST_F(StatementTest, AwkwardTextRoundTripsThroughBoundStatements) {
    // The line is 41 characters long, so the loop stops after 1599 of them at 65,559, just past 64
    // KB. The ending added next has three blanks that must survive, which a padded or trimmed text
    // would lose.
    std::string memo;
    while (memo.size() < 64 * 1024) memo += "Line with 'single' and \"double\" quotes;\r\n";
    memo += std::string("trailing blanks kept   ");
    const std::string name = "O'Neil \"Jr\"\r\nx";
    s.execute("INSERT INTO people (clientno, surname, notes) VALUES (:no, :name, :notes)",
              {{"no", "900"}, {"name", name}, {"notes", Value::memo(memo)}});
    auto back = s.scalar("SELECT notes FROM people WHERE clientno = :no", {{"no", "900"}});
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->isMemo());
    EXPECT_EQ(back->text(), memo);
    // The first query reads the name back through a literal key, the second finds the row by the
    // bound name itself, so both storing and comparing must keep the apostrophe, the double quotes
    // and the line end.
    EXPECT_EQ(s.scalar("SELECT surname FROM people WHERE clientno = '900'")->text(), name);
    EXPECT_EQ(s.scalar("SELECT count(*) FROM people WHERE surname = :n", {{"n", name}})->number(), 1);
}

TEST_F(StatementTest, NamedParametersFallBackOnMemoryVariables) {
    // The variable is stored as "m.surname" but the statement asks for :surname, so the lookup has
    // to bridge the "m." prefix.
    s.vars.set("m.surname", Value("JONES"));
    EXPECT_EQ(clientnos("surname = :surname", {}), std::vector<std::string>{"300"});
    // A given parameter wins over the variable, whatever its case.
    EXPECT_EQ(clientnos("surname = :surname", {{"SURNAME", "SMITH"}}), std::vector<std::string>{"123"});
    // A parameter's name may be given with its colon; it still matches :surname and still wins
    // over the variable.
    EXPECT_EQ(clientnos("surname = :surname", {{":surname", "SMITH"}}), std::vector<std::string>{"123"});
    EXPECT_EQ(errorNumberOf([&] { clientnos("surname = :nosuchvar", {}); }), err::kVariableNotFound);
    // Positional parameters take the unnamed values in order.
    EXPECT_EQ(clientnos("clientno > ? AND clientno < ?", {{"", "12"}, {"", "250"}}),
              (std::vector<std::string>{"123", "1234", "200"}));
    // A "?" with no value left raises the same number as an unknown named parameter, so a short
    // list is an error and does not compare against NULL.
    EXPECT_EQ(errorNumberOf([&] { clientnos("clientno > ?", {}); }), err::kVariableNotFound);
}

TEST_F(StatementTest, TransactionRollsBackUnlessCommitted) {
    {
        // The block ends without commit(), so the destructor rolls the delete back and all five
        // rows return. The second block commits before its end, and its one deletion stays.
        Transaction tx(s.conn());
        s.execute("DELETE FROM people");
    }
    EXPECT_EQ(s.scalar("SELECT count(*) FROM people")->number(), 5);
    {
        Transaction tx(s.conn());
        s.execute("DELETE FROM people WHERE clientno = '12'");
        tx.commit();
    }
    EXPECT_EQ(s.scalar("SELECT count(*) FROM people")->number(), 4);
}

// A transaction begun inside another is a savepoint: its rollback undoes
// only its own changes, and the outer rollback undoes everything.
TEST_F(StatementTest, TransactionsNestAsSavepoints) {
    {
        Transaction outer(s.conn());
        s.execute("DELETE FROM people WHERE clientno = '12'");
        {
            // Leaving this block without commit() undoes only the delete of the whole table. The
            // outer deletion of client 12 stands, hence 4 rows afterwards and not 5 or 0.
            Transaction inner(s.conn());
            EXPECT_TRUE(inner.nested());
            s.execute("DELETE FROM people");
        }
        EXPECT_EQ(s.scalar("SELECT count(*) FROM people")->number(), 4);
        {
            Transaction inner(s.conn());
            s.execute("DELETE FROM people WHERE clientno = '123'");
            // Committing the inner transaction keeps its deletion only within the outer one: the
            // count is 3 here, but the outer block ends uncommitted and brings back both clients,
            // 12 and 123, making 5 again.
            inner.commit();
        }
        EXPECT_EQ(s.scalar("SELECT count(*) FROM people")->number(), 3);
    }
    EXPECT_EQ(s.scalar("SELECT count(*) FROM people")->number(), 5);
}

TEST_F(StatementTest, ErrorMappingGivesThePlatformNumbers) {
    // Each step is a callable, so nothing runs while the table is built; errorNumberOf runs it
    // later and catches what it raises. A missing table must give the same number whether it is
    // met by use, by SQL or by a structure query.
    const struct {
        const char* name;
        std::function<void()> step;
        int number;
    } cases[] = {
        {"use of an unknown name", [&] { s.use("nosuch"); }, err::kFileNotFound},
        {"select from a missing table", [&] { s.execute("SELECT * FROM nosuch"); }, err::kFileNotFound},
        {"update of a missing table", [&] { s.execute("UPDATE nosuch SET a = 1"); }, err::kFileNotFound},
        {"structure of a missing table", [&] { s.structureOf("nosuch"); }, err::kFileNotFound},
        {"missing tag", [&] { s.use("people", {}, false, "nosuchtag"); }, err::kIndexFileMissing},
        {"unknown alias", [&] { s.select("nosuch"); }, err::kAliasNotFound},
        {"bad syntax", [&] { s.execute("SELEC 1"); }, err::kSyntax},
        {"missing table file", [&] { s.useFile(tmp.path() + "none.db"); }, err::kFileNotFound},
    };
    for (const auto& c : cases) EXPECT_EQ(errorNumberOf(c.step), c.number) << c.name;

    // These codes go straight to the mapping, since a full disk or a failed read is hard to bring
    // about here. The three IOERR values are SQLite's extended codes; their shared primary code
    // SQLITE_IOERR could not tell a read error from a write error.
    const struct {
        int rc;
        int number;
    } codes[] = {
        {SQLITE_BUSY, err::kAccessDenied},      {SQLITE_LOCKED, err::kAccessDenied},
        {SQLITE_CORRUPT, err::kTableCorrupted}, {SQLITE_NOTADB, err::kNotATable},
        {SQLITE_IOERR_READ, err::kReadError},   {SQLITE_IOERR_SHORT_READ, err::kReadError},
        {SQLITE_IOERR_WRITE, err::kWriteError}, {SQLITE_FULL, err::kDiskFull},
        {SQLITE_READONLY, err::kReadOnly},      {SQLITE_CONSTRAINT, err::kSqlError},
    };
    for (const auto& c : codes) EXPECT_EQ(errorNumberFromSqlite(c.rc, ""), c.number) << "sqlite code " << c.rc;
}

TEST_F(SessionTest, WorkTablesRollBackWithTheTransaction) {
    s.execute(createTableSql("work", "scratch", {{"a", 'C', 200, 0}}));
    s.execute("INSERT INTO scratch VALUES ('kept')");
    s.conn().exec("PRAGMA work.cache_size=5");  // small, so the change spills to the file before rollback
    {
        Transaction tx(s.conn());
        // 2000 rows of 200 characters are 400,000 bytes, more than five pages can hold at any
        // SQLite page size. Changed pages therefore reach the file before the transaction ends,
        // and the rollback has to restore them there as well as in memory.
        for (int i = 0; i < 2000; ++i) s.execute("INSERT INTO scratch VALUES (:a)", {{"a", std::string(200, 'x')}});
        s.execute("DELETE FROM scratch WHERE a = 'kept'");
    }
    EXPECT_EQ(s.scalar("SELECT count(*) FROM scratch")->number(), 1);
    EXPECT_EQ(s.scalar("SELECT a FROM scratch")->text(), "kept");
    // The right count and text could still hide a half-restored file, so the structure of the work
    // database is checked as well.
    EXPECT_EQ(s.scalar("PRAGMA work.integrity_check")->text(), "ok");
}

TEST_F(StatementTest, LockedDatabaseIsAccessDenied) {
    // A second connection to the same file plays the other program. Its exclusive transaction
    // makes even the count below fail, not just the delete.
    Connection other = Connection::open(s.dataFolder() + kDataSetFileName, false);
    other.exec("BEGIN EXCLUSIVE");
    // With no busy timeout SQLite reports the lock at once; otherwise each refused statement could
    // first wait for the lock to clear.
    sqlite3_busy_timeout(s.conn().handle(), 0);
    EXPECT_EQ(errorNumberOf([&] { s.execute("SELECT count(*) FROM people"); }), err::kAccessDenied);
    EXPECT_EQ(errorNumberOf([&] { s.execute("DELETE FROM people"); }), err::kAccessDenied);
    other.exec("ROLLBACK");
    EXPECT_EQ(s.scalar("SELECT count(*) FROM people")->number(), 5);
}

TEST(ErrorMapping, MissingDataSetIsFileNotFound) {
    testing::TempFolder tmp;
    Session s;
    // Without the third argument, which other tests pass as true to get a new data set, connect
    // refuses a folder that has none. The session stays unconnected, and a statement run on it
    // then raises the same number.
    EXPECT_EQ(errorNumberOf([&] { s.connect(tmp.path() + "none/data", tmp.path() + "temp"); }), err::kFileNotFound);
    EXPECT_FALSE(s.connected());
    EXPECT_EQ(errorNumberOf([&] { s.execute("SELECT 1"); }), err::kFileNotFound);
}

// A data set's file that is not a clinic database is refused at connect
// with 15, at once: an empty one (no bytes, or a schema without tables) says
// so in its own words, and nothing of the run is left in the temp folder.
TEST(ErrorMapping, EmptyOrGarbageDatabaseIsRefusedAtConnect) {
    // `make` writes one kind of bad file. Setting user_version gives a valid SQLite file with a
    // header but no table, so it differs from the file of no bytes, yet both must say they are
    // empty. The garbage is 32,768 bytes of text and must be refused without that wording.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;  // writes the file at the path
        bool saysEmpty;
    } cases[] = {
        {"a file of no bytes", [](const std::string& p) { std::ofstream(p, std::ios::binary); }, true},
        {"a database without tables",
         [](const std::string& p) { Connection::open(p, true).exec("PRAGMA user_version = 7"); }, true},
        {"garbage",
         [](const std::string& p) {
             std::ofstream f(p, std::ios::binary);
             for (int i = 0; i < 4096; ++i) f << "garbage ";
         },
         false},
    };
    for (const auto& c : cases) {
        testing::TempFolder tmp;
        std::string folder = tmp.path() + "set/data/";
        // The folder must exist before `make` runs, because neither the output stream nor SQLite
        // creates missing folders.
        makeFolders(folder);
        c.make(folder + kDataSetFileName);
        Session s;
        int number = 0;
        std::string message;
        // errorNumberOf would give only the number; the message is needed too, so the error is
        // caught here. If connect raised nothing, number stays 0 and the first check fails.
        try {
            s.connect(folder, tmp.path() + "temp");
        } catch (const RuntimeError& e) {
            number = e.number();
            message = e.message();
        }
        EXPECT_EQ(number, err::kNotATable) << c.name;
        EXPECT_EQ(message.find("is empty or damaged") != std::string::npos, c.saysEmpty) << c.name << ": " << message;
        EXPECT_FALSE(s.connected()) << c.name;
        std::error_code ec;
        // Either outcome is accepted: the temp folder was never made, or it was made and is empty
        // again.
        EXPECT_TRUE(!std::filesystem::exists(tmp.path() + "temp", ec) ||
                    std::filesystem::is_empty(tmp.path() + "temp", ec))
            << c.name << ": no work database is left behind";
    }
}

TEST(ErrorMapping, DamagedPagesAreACorruptTable) {
    testing::TempFolder tmp;
    std::string folder = tmp.path() + "set/data/";
    std::string path = folder + kDataSetFileName;
    {
        // The block closes the session before the file is spoiled, so nothing is written over the
        // damage later. `tx` is declared after `s` and so is destroyed before it.
        Session s;
        s.connect(folder, tmp.path() + "temp", true);
        s.execute(createTableSql("main", "people", {{"surname", 'C', 20, 0}}));
        s.execute("CREATE INDEX main.\"people.surname\" ON people (surname)");
        Transaction tx(s.conn());
        for (int i = 0; i < 500; ++i) s.execute("INSERT INTO people VALUES (:n)", {{"n", "NAME" + std::to_string(i)}});
        tx.commit();
    }
    // Keep the 100-byte header and the first page, spoil every later page.
    {
        // Opening for both input and output keeps the present content; output alone would truncate
        // the file.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(0, std::ios::end);
        auto size = static_cast<long>(f.tellg());
        // The file must reach past 8192 bytes, or there would be less than 4096 bytes to spoil
        // after the part that is kept.
        ASSERT_GT(size, 8192);
        // The header and the start of the file stay readable, so SQLite still takes it for a
        // database. Spoiling them as well would lead to the "not a database" error instead of the
        // corruption error expected here.
        f.seekp(4096);
        for (long i = 4096; i < size; ++i) f.put(static_cast<char>(0xA5));
    }
    Session s;
    // The three steps share one check because the damage may show at connect, at use or at the
    // query. The condition on surname makes the query read the table's data or its index, both of
    // which lie beyond the first page.
    int number = errorNumberOf([&] {
        s.connect(folder, tmp.path() + "temp");
        s.use("people");
        s.scalar("SELECT count(*) FROM people WHERE surname > ''");
    });
    EXPECT_EQ(number, err::kTableCorrupted);
}

TEST_F(SessionTest, TrapAnswersRetryResumeReset) {
    struct Seen {
        int calls = 0;
        std::vector<ErrorEvent> events;
    } seen;
    // Builds a step that raises on its first `failTimes` calls and then succeeds. The count lives
    // in `seen`, which must be reset before each part below, or calls from the part before would
    // use up the failures.
    auto failing = [&](int failTimes) {
        return [&seen, failTimes] {
            if (++seen.calls <= failTimes) raise(err::kAccessDenied, "held");
        };
    };

    {
        TrapScope scope(s, [&](const ErrorEvent& e) {
            seen.events.push_back(e);
            return TrapAction::Retry;
        });
        ProcFrame frame(s, "opentables");
        s.guard("opentables", 42, failing(2));
        EXPECT_EQ(seen.calls, 3);
        ASSERT_EQ(seen.events.size(), 2u);
        EXPECT_EQ(seen.events[0].number, err::kAccessDenied);
        EXPECT_EQ(seen.events[0].procedure, "OPENTABLES");
        EXPECT_EQ(seen.events[0].line, 42);
        ASSERT_EQ(s.stack.frames().size(), 1u);
        EXPECT_EQ(s.stack.frames()[0].procedure, "OPENTABLES");
        EXPECT_EQ(s.stack.frames()[0].line, 42);
    }
    EXPECT_FALSE(s.traps.armed());
    EXPECT_TRUE(s.stack.frames().empty());

    seen = {};
    bool after = false;
    {
        TrapScope scope(s, [](const ErrorEvent&) { return TrapAction::Resume; });
        // The step would fail five times, but Resume gives it up after the first call and goes on
        // behind the guard, so `calls` is 1 and `after` is set.
        s.guard("p", 1, failing(5));
        after = true;
    }
    EXPECT_TRUE(after);
    EXPECT_EQ(seen.calls, 1);

    seen = {};
    {
        TrapScope scope(s, [](const ErrorEvent&) { return TrapAction::Reset; });
        // Reset leaves the guard by throwing ResetToTop, so the code after the guard is skipped up
        // to whoever catches it.
        EXPECT_THROW(s.guard("p", 1, failing(5)), ResetToTop);
    }

    // With no trap the error propagates with its number.
    seen = {};
    EXPECT_EQ(errorNumberOf([&] { s.guard("p", 1, failing(5)); }), err::kAccessDenied);
}

TEST_F(SessionTest, TrapScopeRestoresTheEarlierTrap) {
    std::vector<std::string> log;
    // This trap is armed directly, without a scope, so it is the one the scopes below must bring
    // back, along with its name.
    s.traps.arm([&](const ErrorEvent&) {
        log.push_back("global");
        return TrapAction::Resume;
    });
    s.traps.name = "err_proc";
    {
        TrapScope local(s, [&](const ErrorEvent&) {
            log.push_back("local");
            return TrapAction::Resume;
        }, "silent");
        EXPECT_EQ(s.traps.name, "silent");
        s.guard("a", 1, [] { raise(err::kFileNotFound); });
        {
            // The guards log in turn: "local" before this scope, "inner" within it, "local" again
            // once it ends, and "global" after the outer scope. A scope that merely disarmed at
            // its end would let the third guard's error escape.
            TrapScope inner(s, [&](const ErrorEvent&) {
                log.push_back("inner");
                return TrapAction::Resume;
            });
            s.guard("a", 2, [] { raise(err::kFileNotFound); });
        }
        s.guard("a", 3, [] { raise(err::kFileNotFound); });
    }
    EXPECT_EQ(s.traps.name, "err_proc");
    s.guard("a", 4, [] { raise(err::kFileNotFound); });
    EXPECT_EQ(log, (std::vector<std::string>{"local", "inner", "local", "global"}));
}

TEST_F(SessionTest, TryStepKeepsTheError) {
    EXPECT_FALSE(s.tryStep([&] { s.execute("SELECT * FROM nosuch"); }));
    ASSERT_TRUE(s.lastError().has_value());
    EXPECT_EQ(s.lastError()->number(), err::kFileNotFound);
    // A step that succeeds clears the error kept from the one before, so lastError() speaks only
    // of the latest step.
    EXPECT_TRUE(s.tryStep([&] { s.execute("SELECT 1"); }));
    EXPECT_FALSE(s.lastError().has_value());
}

TEST_F(SessionTest, WorkDatabaseIsRemovedAtDisconnect) {
    // The path is taken while connected, because it is needed after the disconnect to see that the
    // file has gone.
    std::string work = s.workDatabasePath();
    EXPECT_TRUE(fileExists(work));
    s.execute(createTableSql("work", "scratch", {{"a", 'C', 5, 0}}));
    auto loc = s.resolve("scratch");
    ASSERT_TRUE(loc.has_value());
    EXPECT_EQ(loc->schema, "work");
    // The work area is left open on purpose: disconnect has to release it itself before the file
    // can go.
    s.use("scratch", {}, true);
    s.disconnect();
    EXPECT_FALSE(fileExists(work));
    EXPECT_FALSE(s.connected());
}

// A run that ends by an error still removes its work database: the session
// disconnects as the error unwinds past it, with a transaction still open
// and a work area on a work table.
TEST(WorkDatabase, RemovedWhenAnErrorEndsTheRun) {
    // The folder and the path are declared outside the try block, so they outlive the session and
    // the checks after it see what its destructor left behind.
    testing::TempFolder tmp;
    std::string work;
    try {
        Session s;
        s.connect(tmp.path() + "live/data", tmp.path() + "temp", true);
        work = s.workDatabasePath();
        s.execute(createTableSql("work", "scratch", {{"a", 'C', 5, 0}}));
        s.use("scratch", {}, true).append({{"a", "x"}});
        // Declared after the session, the transaction is destroyed first when the error unwinds,
        // while the connection it rolls back still exists.
        Transaction tx(s.conn());
        s.execute("INSERT INTO scratch VALUES ('y')");
        s.execute("SELECT * FROM nosuch");
        FAIL() << "the missing table raised nothing";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), err::kFileNotFound);
    }
    // An empty path would make the checks below pass without proving anything.
    ASSERT_FALSE(work.empty());
    EXPECT_FALSE(fileExists(work));
    EXPECT_FALSE(fileExists(work + "-journal"));
    // The locks of the work database lie in a folder named after its file, and that folder must go
    // too.
    EXPECT_FALSE(folderExists(tmp.path() + "temp/.zorlocks/" + std::filesystem::path(work).filename().string()));
}

TEST_F(SessionTest, TableFileAtAPath) {
    std::string path = tmp.path() + "archive/audit0324.db";
    s.createTableFile(path, {{"details", 'M', 4, 0}, {"moddate", 'D', 8, 0}});
    // With no alias given, the area takes the file's name without folder and extension; the second
    // use names its own alias, "arch". The row is read back after a close, so it must have reached
    // the file.
    WorkArea& wa = s.useFile(path);
    EXPECT_EQ(wa.alias(), "audit0324");
    wa.append({{"details", Value::memo("x")}, {"moddate", Date::fromYmd(2024, 3, 1)}});
    s.close("audit0324");
    WorkArea& again = s.useFile(path, "arch");
    EXPECT_EQ(again.rowCount(), 1);
    EXPECT_EQ(again.get("moddate").date(), Date::fromYmd(2024, 3, 1));
    EXPECT_EQ(again.fields().size(), 2u);
}

// Closing a table file read inside a transaction does not fail: the file
// stays attached until the transaction is over, and goes at the next close.
TEST_F(SessionTest, TableFileClosesInsideATransaction) {
    std::string path = tmp.path() + "archive/audit0424.db";
    s.createTableFile(path, {{"indexkey", 'C', 22, 0}});
    {
        Transaction tx(s.conn());
        WorkArea& wa = s.useFile(path);
        wa.append({{"indexkey", "k1"}});
        // SQLite cannot detach a database while a transaction is open on it, so the close must put
        // that off and not raise.
        EXPECT_NO_THROW(s.close("audit0424"));
        tx.commit();
    }
    // The file may still be attached from the close inside the transaction, and using it again
    // must work all the same. The close that follows runs outside any transaction, so afterwards
    // the name no longer resolves.
    WorkArea& again = s.useFile(path);
    EXPECT_EQ(again.get("indexkey").text(), "k1");
    s.close("audit0424");
    EXPECT_FALSE(s.resolve("audit0424").has_value());
}

}  // namespace
}  // namespace zor::runtime

namespace zor::runtime::testing {
namespace {

// Each member asks for the source location inside its own body, so the compiler's text for that
// very function is what routineName shortens. The forms differ in what surrounds the name: a
// class, template arguments or a lambda.
struct Ledger {
    std::string name() { return routineName(std::source_location::current()); }
    template <class T>
    std::string templated(T) { return routineName(std::source_location::current()); }
    std::string inLambda() {
        return [] { return routineName(std::source_location::current()); }();
    }
};
std::string freeRoutine() { return routineName(std::source_location::current()); }

TEST(RoutineNameTest, ARoutinesNameAsReportsGiveIt) {
    // The names are worked out while the table is built. The template member gets a vector of
    // pairs, whose type has commas, colons and angle brackets that must not end up in the short
    // name.
    struct Case {
        const char* name;
        std::string got;
        const char* want;
    } cases[] = {
        {"a free function in namespaces", freeRoutine(), "FREEROUTINE"},
        {"a member", Ledger().name(), "LEDGER.NAME"},
        {"a template member", Ledger().templated(std::vector<std::pair<int, int>>{}), "LEDGER.TEMPLATED"},
        {"a lambda counts as its function", Ledger().inLambda(), "LEDGER.INLAMBDA"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST_F(SessionTest, GuardReportsTheCallersRoutineAndLine) {
    std::vector<ErrorEvent> events;
    s.traps.arm([&](const ErrorEvent& ev) {
        events.push_back(ev);
        return TrapAction::Resume;
    });
    // The guard has to stay on the very next line, since the expected number is this line's plus
    // one; a line put between them breaks the check.
    int line = __LINE__ + 1;
    s.guard([&] { s.execute("SELECT * FROM nosuchtable"); });
    s.guard("OLDFORM", 7, [&] { s.execute("SELECT * FROM nosuchtable"); });
    ASSERT_EQ(events.size(), 2u);
    // Only the end is compared: GoogleTest builds the class name from the fixture and test names
    // and puts the body in TestBody, here in capitals.
    EXPECT_TRUE(events[0].procedure.ends_with("_TEST.TESTBODY")) << events[0].procedure;
    EXPECT_EQ(events[0].line, line);
    EXPECT_EQ(events[1].procedure, "OLDFORM") << "the explicit form reports what it names";
    EXPECT_EQ(events[1].line, 7);
    // The trap refers to the local `events`, while the session belongs to the fixture and outlives
    // this body, so the trap is taken off before the vector goes.
    s.traps.disarm();
}

}  // namespace
}  // namespace zor::runtime::testing
