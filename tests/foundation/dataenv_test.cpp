// The data environment: connecting makes the work tables with their tags,
// opencursor makes a lost work table again, disconnecting drops them, the
// look-up lists, the stale-backup clean-up, and a new data set's tables.
#include "foundation/dataenv.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "foundation/dataaccess.h"
#include "runtime/filelock.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "runtime/text.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"
#include "support/recording_host.h"

namespace zor {
namespace {

namespace fs = std::filesystem;
using runtime::Date;
using runtime::Value;

using test::insertRow;

// Sorted so that two tag lists can be compared whatever order the database returns them in.
// Duplicates are kept, so a tag made twice would still fail a comparison.
std::vector<std::string> tagNames(const std::vector<runtime::IndexDef>& tags) {
    std::vector<std::string> out;
    for (const auto& t : tags) out.push_back(t.tag);
    std::sort(out.begin(), out.end());
    return out;
}

// Sets up a data set with a recording host attached. The names that dosqlconnect and opencursor
// give their work tables can then be read back from host.workTablePaths, keyed by lower-case
// alias. A test that wants no application object sets cx.host to null before it connects.
class DataEnvTest : public test::DataSetTest {
protected:
    DataEnvTest() { cx.host = &host; }

    // Writes to the database table, not to its work copy cdiarwk. A week added before connect() is
    // therefore in the copy, and one added later is not until the copy is loaded again.
    void addDiaryWeek(const std::string& user, Date week, const std::string& day, const std::string& start) {
        insertRow(cx.db, "diarweek",
                  {{"diaryuser", Value(user)}, {"wcommdate", Value(week)}, {"day", Value(day)},
                   {"starttime", Value(start)}, {"endtime", Value("17:00")}});
    }
    // Looks in the work schema's own catalogue, so it needs the real table name from
    // workTableName, not the alias. The count query gives one row even when nothing matches, which
    // is why the result is dereferenced without a check.
    bool inWork(const std::string& name) {
        return cx.db.scalar("SELECT count(*) FROM work.sqlite_master WHERE type = 'table' AND name = :n",
                            {{"n", Value(name)}})
                   ->number() > 0;
    }
    // The name is joined into the SQL because a table name cannot be a bound parameter. It must
    // carry its schema, as in "work." + name.
    int64_t rows(const std::string& qualified) {
        return static_cast<int64_t>(cx.db.scalar("SELECT count(*) FROM " + qualified)->number());
    }
    // A failed ASSERT returns only from this helper, so the calling test still runs on to its own
    // checks.
    void connect() { ASSERT_TRUE(dosqlconnect(cx, kLocalTablesConnection)); }

    test::RecordingHost host;
};

// ---------------------------------------------------------------- connecting

TEST_F(DataEnvTest, ConnectMakesTheThirteenWorkTablesWithTheirFieldsAndTags) {
    // Both weeks go in before connecting, so cdiarwk must start with 2 rows while the other work
    // tables start empty.
    addDiaryWeek("SMITH", Date::fromYmd(2024, 3, 11), "MONDAY", "09:00");
    addDiaryWeek("JONES", Date::fromYmd(2024, 3, 11), "TUESDAY", "10:00");
    connect();

    ASSERT_EQ(workTables().size(), 13u);
    for (const auto& w : workTables()) {
        SCOPED_TRACE(w.alias);
        std::string name = host.workTablePaths[w.alias];
        EXPECT_EQ(name, workTableName(w.alias));
        ASSERT_TRUE(inWork(name));
        runtime::Structure fields = runtime::readStructure(cx.db.conn(), "work", name);
        // The contact list is checked against a field list written out here. The other work tables
        // are checked against the catalogue entry of the table they copy.
        if (w.alias == "clcontact") {
            std::vector<std::string> names;
            for (const auto& f : fields) names.push_back(f.name);
            EXPECT_EQ(names, (std::vector<std::string>{"indexkey", "contlistid", "contactid", "text", "number", "note",
                                                       "summary", "dateto", "status"}));
            EXPECT_EQ(fields.back().width, 1);
        } else {
            const runtime::TableDef* src = schema::findTable(w.source);
            ASSERT_NE(src, nullptr);
            // The sizes must agree before the loop, which uses one index for both lists.
            ASSERT_EQ(fields.size(), src->fields.size());
            for (std::size_t i = 0; i < fields.size(); ++i) {
                EXPECT_EQ(fields[i].name, src->fields[i].name);
                EXPECT_EQ(fields[i].type, src->fields[i].type);
                EXPECT_EQ(fields[i].width, src->fields[i].width);
            }
        }
        // Compares tag names only. What the tags sort by is checked for the diary in the ordering
        // test below.
        EXPECT_EQ(tagNames(runtime::readTags(cx.db.conn(), "work", name)), tagNames(workTableTags(w.alias)));
        EXPECT_EQ(rows("work." + name), w.alias == "cdiarwk" ? 2 : 0);
        // Connecting makes the tables but leaves none of them open; opencursor does that when a
        // caller needs one.
        EXPECT_FALSE(cx.db.used(w.alias));
    }
    // Client history is not among the thirteen; opencursor makes it on first use.
    EXPECT_FALSE(inWork(workTableName("clhist")));
    EXPECT_EQ(cx.db.searchPath, std::vector<std::string>{ds->paths.dataFolder()});
    EXPECT_TRUE(fs::is_directory(ds->root + "output"));
    EXPECT_TRUE(fs::is_directory(ds->root + "temp"));
    // The folder arguments stood in for the globals only during the call.
    EXPECT_EQ(cx.g.currentdatafolder, ds->root);
}

TEST_F(DataEnvTest, OtherConnectionTypeDoesNothing) {
    // Success is reported although nothing was done, so a true result alone does not mean that
    // work tables exist.
    EXPECT_TRUE(dosqlconnect(cx, 2));
    EXPECT_TRUE(host.workTablePaths.empty());
}

// The expected order follows from the key: JONES (A5) sorts before SMITH, then time 900 (A4)
// before 1000. The three SMITH rows at 1000 are separated by type code from the highest down: W
// (A2), A (A3), blank (A1).
TEST_F(DataEnvTest, DiaryTagsOrderByUserTimeAndTypeCodeFromTheHighestDown) {
    connect();
    opencursor(cx, "cdiary");
    runtime::WorkArea& wa = cx.db.selectedArea();
    // Room and duration are the same in each row, so only user, time and type can decide the
    // order.
    auto add = [&](const char* key, const char* user, double dtl, const char* type) {
        wa.append({{"aptindex", Value(key)}, {"diaryuser", Value(user)}, {"room", Value("ROOM 1")},
                   {"datetimlog", Value(dtl)}, {"duration", Value(30)}, {"apttype", Value(type)}});
    };
    add("A1", "SMITH", 1000, "");
    add("A2", "SMITH", 1000, "W");
    add("A3", "SMITH", 1000, "A");
    add("A4", "SMITH", 900, "");
    add("A5", "JONES", 2000, "");
    wa.setOrder("chdatetiml");
    std::vector<std::string> order;
    for (wa.goTop(); !wa.eof(); wa.skip()) order.push_back(wa.get("aptindex").text());
    EXPECT_EQ(order, (std::vector<std::string>{"A5", "A4", "A2", "A3", "A1"}));
    EXPECT_TRUE(wa.exclusive());
}

// ---------------------------------------------------------------- opencursor

TEST_F(DataEnvTest, OpencursorMakesALostWorkTableAgainAsConnectingMadeIt) {
    // Three weeks in the database let the cdiarwk case show that a table made again is also filled
    // again, not just created empty.
    addDiaryWeek("SMITH", Date::fromYmd(2024, 3, 11), "MONDAY", "09:00");
    addDiaryWeek("SMITH", Date::fromYmd(2024, 3, 11), "FRIDAY", "09:00");
    addDiaryWeek("JONES", Date::fromYmd(2024, 3, 18), "MONDAY", "08:00");
    connect();

    // One way of losing a work table, and what opencursor must then deliver. Only "dropped" and
    // "unrecorded" make the loop do something; "never made" needs no preparation, because
    // connecting did not create that table.
    struct Case {
        const char* name;
        const char* alias;       // as the caller spells it
        const char* lost;        // "dropped", "unrecorded" or "never made"
        std::size_t tags;
        int64_t rows;
        const char* firstField;  // the first field the new table has
    };
    const Case cases[] = {
        {"diary weeks in capitals after their table was dropped", "CDIARWK", "dropped", 5, 3, "diaryuser"},
        {"custom-form answers dropped", "cform", "dropped", 2, 0, "indexkey"},
        {"contacts whose name the application object lost", "clcontact", "unrecorded", 3, 0, "indexkey"},
        {"diary copy dropped", "cDiary", "dropped", 4, 0, "aptindex"},
        {"client history on first use", "clhist", "never made", 0, 0, "clientno"},
        {"any other alias copies its database table", "appttype", "never made", 0, 0, "appttype"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case spells the alias as a caller might, such as "CDIARWK", but the work area and
        // the recorded name are expected in lower case.
        std::string alias = lower(c.alias);
        std::string lost = c.lost;
        // Here the recorded name stays while its table goes, so opencursor cannot rely on the
        // record alone. In the "unrecorded" case it is the other way round: the table is still
        // there but its name is forgotten.
        if (lost == "dropped") cx.db.conn().exec("DROP TABLE work." + workTableName(alias));
        if (lost == "unrecorded") host.workTablePaths.erase(alias);
        opencursor(cx, c.alias);
        runtime::WorkArea& wa = cx.db.selectedArea();
        EXPECT_EQ(wa.alias(), alias);
        EXPECT_EQ(wa.schema(), "work");
        EXPECT_TRUE(wa.exclusive());
        EXPECT_EQ(wa.tags().size(), c.tags);
        EXPECT_EQ(wa.rowCount(), c.rows);
        EXPECT_EQ(wa.fields().front().name, c.firstField);
        // The name must be recorded again, which matters most in the case that erased it.
        EXPECT_EQ(host.workTablePaths[alias], workTableName(alias));
        // Closed so that the area does not stay open into the next case.
        cx.db.close(alias);
    }
}

TEST_F(DataEnvTest, OpencursorOnAnOpenWorkTableOnlySelectsIt) {
    addDiaryWeek("SMITH", Date::fromYmd(2024, 3, 11), "MONDAY", "09:00");
    addDiaryWeek("SMITH", Date::fromYmd(2024, 3, 11), "TUESDAY", "09:00");
    connect();
    opencursor(cx, "cdiarwk");
    runtime::WorkArea& wa = cx.db.selectedArea();
    wa.setOrder("day");
    wa.goTop();
    // Moves off the first record, so that an area opened afresh and standing at its top would be
    // noticed below.
    wa.skip();
    int64_t rec = wa.recno();
    opencursor(cx, "cclient");
    EXPECT_EQ(cx.db.selectedArea().alias(), "cclient");
    // Counted after both tables are open. If the number is unchanged after the next call,
    // opencursor recorded no name again and so did not take the path that makes a table.
    int calls = host.count("setWorkTablePath");

    opencursor(cx, "CDIARWK");
    EXPECT_EQ(cx.db.selectedArea().alias(), "cdiarwk");
    EXPECT_EQ(cx.db.selectedArea().recno(), rec);
    EXPECT_EQ(cx.db.selectedArea().order(), "day");
    EXPECT_EQ(host.count("setWorkTablePath"), calls);
}

// The work table is a snapshot. The JONES week is added after connecting, so opencursor still
// shows 1 row, and only loaddiarweek brings the count to 2.
TEST_F(DataEnvTest, LoaddiarweekCopiesDiaryWeeksAsTheyStandWhenLoaded) {
    addDiaryWeek("SMITH", Date::fromYmd(2024, 3, 11), "MONDAY", "09:00");
    connect();
    addDiaryWeek("JONES", Date::fromYmd(2024, 3, 11), "MONDAY", "09:00");
    opencursor(cx, "cdiarwk");
    EXPECT_EQ(cx.db.selectedArea().rowCount(), 1);
    // Leaves the cdiarwk area first, so the next check shows that loaddiarweek selects it by
    // itself.
    cx.db.select(0);
    loaddiarweek(cx);
    EXPECT_EQ(cx.db.selectedArea().alias(), "cdiarwk");
    EXPECT_EQ(cx.db.selectedArea().rowCount(), 2);
    // The tag must still be usable after the reload, and ordering by it must not hide any row.
    cx.db.selectedArea().setOrder("room_d");
    EXPECT_EQ(cx.db.selectedArea().rowCount(), 2);
}

// The alias is open and holds a row when createcursor is called, so the call has to close the area
// as well as replace the table. Rows are then counted by SQL, as no area is open on it.
TEST_F(DataEnvTest, CreatecursorReplacesTheAliasTableWithAnEmptyOne) {
    connect();
    opencursor(cx, "cclient");
    cx.db.selectedArea().append({{"clientno", Value("00001ABC123")}});
    createcursor(cx, "client", "cclient");
    EXPECT_FALSE(cx.db.used("cclient"));
    EXPECT_EQ(rows("work." + workTableName("cclient")), 0);
}

TEST_F(DataEnvTest, DisconnectDropsTheWorkTablesAndTheWorkDatabase) {
    connect();
    // One table made by connecting and one made on first use are both left open, so disconnecting
    // has to deal with open areas of either kind.
    opencursor(cx, "cactivity");
    opencursor(cx, "clhist");
    // The path is read while still connected, so that the file can be looked for after the
    // connection has gone.
    std::string work = cx.db.workDatabasePath();
    ASSERT_TRUE(fs::exists(work));
    dosqldisconnect(cx);
    EXPECT_FALSE(cx.db.connected());
    EXPECT_FALSE(fs::exists(work));
    // The names stay recorded until the next connection overwrites them.
    EXPECT_EQ(host.workTablePaths["cactivity"], workTableName("cactivity"));
}

// With no host there is nowhere to record a name, so the table has to be found again from its
// alias. The row survives a close and a second opencursor; a table made anew would have 0 rows.
TEST_F(DataEnvTest, WithoutAnApplicationObjectWorkTablesGoByTheirAliases) {
    cx.host = nullptr;
    connect();
    opencursor(cx, "cclient");
    cx.db.selectedArea().append({{"clientno", Value("00001ABC123")}});
    cx.db.close("cclient");
    opencursor(cx, "cclient");
    EXPECT_EQ(cx.db.selectedArea().rowCount(), 1);
    EXPECT_EQ(cx.db.selectedArea().table(), workTableName("cclient"));
    dosqldisconnect(cx);
    EXPECT_FALSE(cx.db.connected());
}

// ---------------------------------------------------------------- look-up lists

TEST_F(DataEnvTest, LookupListsFromTheirTables) {
    using Array = runtime::MemVars::Array;
    // Titles and appointment types are added out of alphabetical order on purpose: Dr and
    // Assessment go in second but must come first in their arrays. Introduction sources keep the
    // order they were added in.
    insertRow(cx.db, "title", {{"title", Value("Mrs")}, {"sex", Value("Female")}});
    insertRow(cx.db, "title", {{"title", Value("Dr")}, {"sex", Value("")}});
    insertRow(cx.db, "introsourc", {{"introsourc", Value("Web site")}});
    insertRow(cx.db, "introsourc", {{"introsourc", Value("Doctor")}});
    insertRow(cx.db, "appttype", {{"appttype", Value("Follow up")}, {"isactive", Value(true)}});
    insertRow(cx.db, "appttype", {{"appttype", Value("Assessment")}, {"isactive", Value(true)}});
    insertRow(cx.db, "appttype", {{"appttype", Value("Archived")}, {"isactive", Value(false)}});
    loadtitle(cx);
    loadintrosource(cx);
    loadappttype(cx);
    const Array& t = cx.db.vars.array("atitle");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0][0].text(), "Dr");
    EXPECT_EQ(t[1][1].text(), "Female");
    const Array& s = cx.db.vars.array("aintrosource");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0][0].text(), "Web site");  // table order
    const Array& a = cx.db.vars.array("aappttype");
    // Three types were added but Archived is not active, so two remain.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0][0].text(), "Assessment");
    // An appointment type row carries each field of its table, whereas a title row has just title
    // and sex.
    EXPECT_EQ(a[0].size(), schema::findTable("appttype")->fields.size());

    // Emptied tables leave one row of empty values, nothing of the last load;
    // appointment types without an active one stay as they were.
    cx.db.execute("DELETE FROM title");
    cx.db.execute("DELETE FROM introsourc");
    cx.db.execute("UPDATE appttype SET isactive = 0");
    loadtitle(cx);
    loadintrosource(cx);
    loadappttype(cx);
    EXPECT_EQ(cx.db.vars.array("atitle"), (Array{{Value(""), Value("")}}));
    EXPECT_EQ(cx.db.vars.array("aintrosource"), (Array{{Value("")}}));
    EXPECT_EQ(cx.db.vars.array("aappttype").size(), 2u);
}

// A table that cannot be read gives "None", unlike an empty one, which gives blank values. The
// title row keeps its second, blank column, so code that reads the sex from it still finds one.
TEST_F(DataEnvTest, UnreadableLookupTablesGiveNone) {
    using Array = runtime::MemVars::Array;
    cx.db.conn().exec("DROP TABLE main.title");
    cx.db.conn().exec("DROP TABLE main.introsourc");
    loadtitle(cx);
    loadintrosource(cx);
    EXPECT_EQ(cx.db.vars.array("atitle"), (Array{{Value("None"), Value("")}}));
    EXPECT_EQ(cx.db.vars.array("aintrosource"), (Array{{Value("None")}}));
}

// ---------------------------------------------------------------- stale backups

class StaleBackupTest : public DataEnvTest {
protected:
    // Ends in a slash, as the tests append file names to it directly.
    std::string folder() { return ds->paths.dataFolder(); }
    // Writes a file dated `daysAgo` days before the fixture's today, at noon.
    void makeFile(const std::string& path, int daysAgo) {
        // The unnamed stream is closed at the end of this statement. The date must be set after
        // that, since a later write would put the current time back.
        std::ofstream(path) << "backup";
        setDate(path, daysAgo);
    }
    // Sets the access and modification times relative to the fixture's clock, not the real one.
    // Noon keeps the file well inside the intended day, and tm_isdst of -1 lets mktime work out
    // summer time. AT_SYMLINK_NOFOLLOW dates a link itself and leaves its target alone.
    void setDate(const std::string& path, int daysAgo) {
        Date d = clock.today().plusDays(-daysAgo);
        std::tm tm{};
        // struct tm counts years from 1900 and months from 0, so 11 March 2024 becomes 124, 2 and
        // 11.
        tm.tm_year = d.year() - 1900;
        tm.tm_mon = d.month() - 1;
        tm.tm_mday = d.dayOfMonth();
        tm.tm_hour = 12;
        tm.tm_isdst = -1;
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = std::mktime(&tm);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
};

TEST_F(StaleBackupTest, ErasesOnlyOldBackupsItCanLockInsideItsFolder) {
    std::string f = folder();
    std::string outside = ds->root + "outside/";
    fs::create_directories(outside);
    // These three set the age limit: a backup from today or yesterday stays, one two days old
    // goes.
    makeFile(f + "today.bak", 0);
    makeFile(f + "yesterday.bak", 1);
    makeFile(f + "old.bak", 2);
    makeFile(f + "OLDCAPS.BAK", 5);
    makeFile(f + "pair.bak", 3);
    makeFile(f + "pair.tbk", 3);
    // Only the .tbk of this pair is locked below, yet the .bak must stay too: a pair goes together
    // or not at all.
    makeFile(f + "heldpair.bak", 3);
    makeFile(f + "heldpair.tbk", 3);
    makeFile(f + "held.bak", 3);
    makeFile(f + "old.txt", 9);
    makeFile(outside + "target.bak", 9);
    // The link and its target are both 9 days old, so age is not what saves them. Neither the link
    // nor the file outside the folder may be erased.
    fs::create_symlink(outside + "target.bak", f + "link.bak");
    setDate(f + "link.bak", 9);
    // A directory whose name ends in .bak is not a backup, however old it is.
    fs::create_directories(f + "folder.bak");
    setDate(f + "folder.bak", 9);

    // Another program holds these open.
    runtime::FileLock heldTbk = runtime::FileLock::tryLock(f + "heldpair.tbk", runtime::FileLock::Mode::Shared);
    runtime::FileLock held = runtime::FileLock::tryLock(f + "held.bak", runtime::FileLock::Mode::Shared);
    ASSERT_TRUE(heldTbk.held() && held.held());

    // The four are old.bak, OLDCAPS.BAK, pair.bak and pair.tbk; each half of a pair counts as one
    // file.
    EXPECT_EQ(clearstalebackups(cx, f), 4);

    struct Case {
        const char* path;
        bool stays;
    };
    const Case cases[] = {
        {"today.bak", true},        {"yesterday.bak", true},   {"old.bak", false},     {"OLDCAPS.BAK", false},
        {"pair.bak", false},        {"pair.tbk", false},       {"heldpair.bak", true}, {"heldpair.tbk", true},
        {"held.bak", true},         {"old.txt", true},         {"link.bak", true},     {"folder.bak", true},
        {"../../outside/target.bak", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // symlink_status looks at the link itself. Plain exists would follow link.bak and report
        // on its target instead.
        EXPECT_EQ(fs::exists(fs::symlink_status(f + c.path)), c.stays);
    }

    // Once released, the held backups go at the next clean-up.
    heldTbk.release();
    held.release();
    // Now heldpair.bak, heldpair.tbk and held.bak go, which makes three.
    EXPECT_EQ(clearstalebackups(cx, f), 3);
    EXPECT_FALSE(fs::exists(f + "heldpair.bak"));
}

TEST_F(StaleBackupTest, ConnectingClearsStaleBackups) {
    makeFile(folder() + "client.bak", 4);
    connect();
    EXPECT_FALSE(fs::exists(folder() + "client.bak"));
}

TEST_F(StaleBackupTest, MissingFolderErasesNothing) { EXPECT_EQ(clearstalebackups(cx, ds->root + "nowhere/"), 0); }

// ---------------------------------------------------------------- a new data set

TEST_F(DataEnvTest, NewDataSetHoldsEveryCataloguedTableWithItsFieldsAndTags) {
    for (const auto& def : schema::catalogue()) {
        SCOPED_TRACE(def.name);
        if (def.optional) continue;  // made by the set-up that uses it
        runtime::Structure fields = runtime::readStructure(cx.db.conn(), "main", def.name);
        ASSERT_EQ(fields.size(), def.fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i].name, def.fields[i].name);
            EXPECT_EQ(fields[i].type, def.fields[i].type);
            EXPECT_EQ(fields[i].width, def.fields[i].width);
            EXPECT_EQ(fields[i].decimals, def.fields[i].decimals);
        }
        EXPECT_EQ(tagNames(runtime::readTags(cx.db.conn(), "main", def.name)), tagNames(def.indexes));
    }
}


// An empty clinic database (a file of no bytes) is refused at once with 15
// and its own message: no select is tried, so no retry waits and error.log
// gets no "SQL Select Error" line.
TEST_F(DataEnvTest, EmptyClinicDatabaseIsRefusedAtOnce) {
    // The connection is closed before the file beneath it is removed and replaced.
    cx.db.disconnect();
    const std::string db = ds->paths.dataFolder() + runtime::kDataSetFileName;
    fs::remove(db);
    // Opening a stream for writing and dropping it at once leaves a file of no bytes.
    std::ofstream(db, std::ios::binary);
    // Waiting is counted by the fixture's clock, so any retry would raise this total.
    const int64_t sleptBefore = clock.totalSleptMs();
    // If nothing is thrown, number stays 0 and message stays empty, and the checks below fail.
    int number = 0;
    std::string message;
    try {
        dosqlconnect(cx, kLocalTablesConnection);
    } catch (const runtime::RuntimeError& e) {
        number = e.number();
        message = e.message();
    }
    EXPECT_EQ(number, runtime::err::kNotATable);
    EXPECT_NE(message.find("The clinic database " + db + " is empty or damaged"), std::string::npos) << message;
    EXPECT_EQ(clock.totalSleptMs(), sleptBefore) << "no retries";
    EXPECT_TRUE(errorLogLines().empty());
    EXPECT_FALSE(cx.db.connected());
}

}  // namespace
}  // namespace zor
