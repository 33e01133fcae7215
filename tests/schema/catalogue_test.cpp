// Tests of the schema catalogue: every table can be made in SQLite with one
// column per field and one index per tag (so every key expression names real
// columns), the field and tag lists are well formed, the key widths that the
// kiosk and the library rely on hold, and the compound keys sort as the
// platform's fixed-width keys do.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "schema/clinic.h"

namespace zor::schema {
using namespace runtime;
namespace {

// Quoting lets a reserved word serve as a name: audit has a field called table, which SQLite would
// refuse bare. A double quote inside the name is not doubled, which holds because the name test
// below admits only lower-case letters, digits and underscores for fields and tags.
std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// Maps a field's type letter to a column type, which sets the SQLite affinity and so how values
// are stored and compared. TEXT keeps leading zeros such as those of 000001, which NUMERIC would
// turn into 1. M, G and W take the default along with unknown letters; those are reported by
// TypesAndWidthsAreWellFormed, not here.
std::string sqlType(char type) {
    switch (type) {
        case 'C': case 'D': case 'T': return "TEXT";
        case 'I': case 'L': return "INTEGER";
        case 'N': case 'F': case 'Y': return "NUMERIC";
        default: return "BLOB";
    }
}

// An in-memory database holding catalogued tables.
class Db {
public:
    // Each Db opens its own private memory database, so tests share no rows or tables. EXPECT is
    // used because the ASSERT macros return from the function, which a constructor does not allow.
    Db() { EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK); }
    ~Db() { sqlite3_close(db_); }
    // The object owns the raw handle, so a copy would close the same connection twice.
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Runs sql; answers the error message, empty on success.
    std::string exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return {};
        // The message is copied before sqlite3_free releases SQLite's buffer. The fallback text
        // keeps a failure without a message from looking like success, since callers take an empty
        // string to mean that all went well.
        std::string message = err ? err : "unknown error";
        sqlite3_free(err);
        return message;
    }

    // Creates the table and its indexes; answers the first error, empty on success.
    std::string create(const TableDef& t) {
        std::string sql = "CREATE TABLE " + quoted(t.name) + " (";
        for (std::size_t i = 0; i < t.fields.size(); ++i)
            sql += (i ? ", " : "") + quoted(t.fields[i].name) + " " + sqlType(t.fields[i].type);
        sql += ")";
        // Stops here on failure, since each index would then fail too and hide the real cause.
        if (auto e = exec(sql); !e.empty()) return "table: " + e;
        for (const auto& ix : t.indexes) {
            // Index names share one namespace across the database, and a tag such as indexkey
            // occurs in several tables, so the table name goes in front: appointm_clientno_d. The
            // inner parentheses make the whole compound expression one key, so that DESC applies
            // to all of it. Columns inside the expression are left as the catalogue writes them,
            // and SQLite rejects the index if one does not exist.
            std::string indexSql = std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") + "INDEX " +
                                   quoted(t.name + "_" + ix.tag) + " ON " + quoted(t.name) + " ((" +
                                   ix.expression + ")" + (ix.descending ? " DESC" : "") + ")";
            if (auto e = exec(indexSql); !e.empty()) return "tag " + ix.tag + ": " + e;
        }
        return {};
    }

    // The first column of every row of sql, as text.
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        // A failed prepare leaves st null: the loop is skipped, sqlite3_finalize accepts the null,
        // and the caller gets an empty list besides the recorded failure.
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            auto text = sqlite3_column_text(st, 0);
            // The text belongs to SQLite and lasts only until the next step or finalize, so it is
            // copied at once. A NULL value comes out as an empty string, and the two cannot be
            // told apart in the result.
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// Gives the tests a reference they can use without a null check. An unknown name throws, which
// GoogleTest reports as a failure of the running test; an ASSERT would not compile in a function
// that returns a value.
const TableDef& table(const char* name) {
    const TableDef* t = findTable(name);
    if (!t) throw std::runtime_error(std::string("table not catalogued: ") + name);
    return *t;
}

TEST(SchemaCatalogue, EveryTableAndTagCanBeMadeInSqlite) {
    Db db;
    // An empty catalogue would let the loop below pass without checking anything.
    ASSERT_FALSE(catalogue().empty());
    // All tables go into one database, so clashes between table or index names show up as well.
    // Comparing with the empty string puts SQLite's own message in the failure output.
    for (const auto& t : catalogue()) EXPECT_EQ(db.create(t), "") << t.name;
}

TEST(SchemaCatalogue, NamesAreLowerCaseAndUnique) {
    std::set<std::string> tables;
    std::string previous;
    for (const auto& t : catalogue()) {
        EXPECT_TRUE(tables.insert(t.name).second) << "table twice: " << t.name;
        // The strict comparison also rejects an empty name at the start, as previous begins empty.
        // The set above it still matters: it finds a repeated name even when the two entries are
        // not neighbours.
        EXPECT_LT(previous, t.name) << "catalogue not sorted at " << t.name;
        previous = t.name;
        // Fresh sets for each table, and separate ones for fields and tags: a name may recur in
        // another table, and a tag may bear the name of its field, as indexkey does.
        std::set<std::string> fields, tags;
        for (const auto& f : t.fields) {
            EXPECT_FALSE(f.name.empty()) << t.name;
            // The limit of ten applies to fields and tags only; table names may be longer, as
            // contactbxref is with twelve.
            EXPECT_LE(f.name.size(), 10u) << t.name << "." << f.name << ": longer than a field name can be";
            for (char c : f.name)
                EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
                    << t.name << "." << f.name;
            EXPECT_TRUE(fields.insert(f.name).second) << "field twice: " << t.name << "." << f.name;
        }
        for (const auto& ix : t.indexes) {
            EXPECT_FALSE(ix.tag.empty()) << t.name;
            EXPECT_LE(ix.tag.size(), 10u) << t.name << " tag " << ix.tag;
            for (char c : ix.tag)
                EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') << t.name << " tag " << ix.tag;
            EXPECT_TRUE(tags.insert(ix.tag).second) << "tag twice: " << t.name << " " << ix.tag;
        }
    }
}

TEST(SchemaCatalogue, TypesAndWidthsAreWellFormed) {
    for (const auto& t : catalogue()) {
        for (const auto& f : t.fields) {
            const std::string where = t.name + "." + f.name;
            switch (f.type) {
                case 'C':
                    EXPECT_GT(f.width, 0) << where;
                    EXPECT_LE(f.width, 254) << where;
                    EXPECT_EQ(f.decimals, 0) << where;
                    break;
                case 'N': case 'F':
                    EXPECT_GT(f.width, 0) << where;
                    EXPECT_LE(f.width, 20) << where;
                    EXPECT_GE(f.decimals, 0) << where;
                    if (f.decimals > 0) {
                        // The width counts the point, so at least one digit must remain before it.
                        // Width 7 with 2 decimals passes (3 < 7) and leaves four places; width 3
                        // with 2 decimals fails (3 < 3).
                        EXPECT_LT(f.decimals + 1, f.width) << where << ": no room for the point";
                    }
                    break;
                case 'L': EXPECT_EQ(f.width, 1) << where; break;
                case 'D': case 'T': EXPECT_EQ(f.width, 8) << where; break;
                case 'I': case 'M': case 'G': case 'W': EXPECT_EQ(f.width, 4) << where; break;
                case 'Y': EXPECT_EQ(f.width, 8) << where; EXPECT_EQ(f.decimals, 4) << where; break;
                default: ADD_FAILURE() << where << ": unknown type letter " << f.type;
            }
            // Covers the types whose cases above check only the width. Y is left out because its
            // case demands exactly 4 decimals.
            if (f.type != 'N' && f.type != 'F' && f.type != 'Y') {
                EXPECT_EQ(f.decimals, 0) << where;
            }
        }
        // Every table with a record id `indexkey` has the tag on it.
        if (const FieldDef* key = t.field("indexkey")) {
            EXPECT_EQ(key->type, 'C') << t.name;
            EXPECT_EQ(key->width, 22) << t.name;
            const IndexDef* ix = t.index("indexkey");
            // ASSERT, because ix is dereferenced next; a table without the tag ends the whole
            // test, and the tables after it go unchecked.
            ASSERT_NE(ix, nullptr) << t.name;
            EXPECT_EQ(ix->expression, "indexkey") << t.name;
        }
    }
}

// Whatever case is asked for, the definition found carries the catalogue's lower-case name.
// Unknown names must give null, since table() and the null checks in the other tests depend on it.
TEST(SchemaCatalogue, LooksUpTablesFieldsAndTagsCaseBlind) {
    const TableDef* t = findTable("APPOINTM");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "appointm");
    ASSERT_NE(t->field("AptIndex"), nullptr);
    EXPECT_EQ(t->field("AptIndex")->name, "aptindex");
    ASSERT_NE(t->index("CLIENTNO_D"), nullptr);
    EXPECT_TRUE(t->index("clientno_d")->descending);
    EXPECT_EQ(t->field("nosuchfield"), nullptr);
    EXPECT_EQ(findTable("nosuchtable"), nullptr);
}

TEST(SchemaCatalogue, KeyFieldsHaveTheWidthsTheirUsersRelyOn) {
    struct Case {
        const char* table;
        const char* field;
        char type;
        int width;
        int decimals;
    };
    // These are exact values: widening a field fails the test just as narrowing it does. Compound
    // keys join fields by position, so one changed width shifts everything behind it. The sample
    // client number 00001ABCDEF, for instance, fills its 11 characters exactly, and a date can
    // follow it directly.
    const Case cases[] = {
        {"appointm", "aptindex", 'C', 22, 0},   // record id
        {"appointm", "clientno", 'C', 11, 0},   // client number
        {"appointm", "time", 'C', 8, 0},        // the kiosk writes hh:mm:ss
        {"appointm", "tarrived", 'C', 8, 0},    // hh:mm:ss
        {"appointm", "apttype", 'C', 1, 0},
        {"appointm", "appttype", 'C', 40, 0},
        {"appointm", "eventid", 'C', 22, 0},
        {"appointm", "datetimlog", 'N', 12, 0},
        {"appointm", "duration", 'N', 4, 0},
        {"appointm", "ticketno", 'N', 5, 0},
        {"appointm", "addtime", 'C', 8, 0},
        {"appointm", "adduser", 'C', 10, 0},
        {"client", "clientno", 'C', 11, 0},
        {"client", "surname", 'C', 30, 0},      // the kiosk compares 30 characters
        {"client", "firstname", 'C', 30, 0},
        {"client", "ref", 'C', 20, 0},          // the import seeks 20 characters
        {"client", "systemid", 'C', 6, 0},
        {"client", "lastcharge", 'C', 22, 0},
        {"eventid", "eventid", 'C', 22, 0},
        {"eventid", "clientno", 'C', 11, 0},
        {"audit", "clientno", 'C', 11, 0},
        {"audit", "time", 'C', 8, 0},
        {"audit", "indexkey", 'C', 22, 0},
        {"audit", "syncstatus", 'C', 1, 0},
        {"audit", "details", 'M', 4, 0},
        {"audit", "processed", 'T', 8, 0},
        {"zorcfg", "nextclient", 'C', 5, 0},
        {"zorcfg", "updversion", 'C', 10, 0},
        {"zorcfg", "wordpwd", 'C', 20, 0},
        {"contacts", "contactid", 'C', 22, 0},
        {"contacts", "crlimit", 'N', 10, 2},
        {"charges", "invoiceno", 'C', 6, 0},
        {"charges", "quantity", 'N', 7, 2},
        {"treatment", "bcontlstid", 'C', 10, 0},
        {"treatment", "indexkey", 'C', 22, 0},  // the sync key the merge menu offers
        {"appointm", "rfna", 'C', 35, 0},       // "DNA: " and the reason fill the alerts' 40
        {"rfna", "rfna", 'C', 35, 0},
        {"appointm", "notes", 'M', 4, 0},       // the group conversions copy memo notes into it
        {"ticketno", "department", 'C', 30, 0},
        {"activity", "actindex", 'C', 22, 0},
        {"activity", "category", 'N', 2, 0},
        {"sms", "smsprefix", 'C', 10, 0},
        {"mailshot", "eactindex", 'C', 22, 0},  // the e-mail channel's activity of the row
        {"mailshot", "xe", 'L', 1, 0},
        {"mailshot", "lactindex", 'C', 22, 0},
        {"mailshot", "xt", 'L', 1, 0},
        {"contactbxref", "contactid", 'C', 22, 0},
        {"contactbxref", "appttype", 'C', 40, 0},  // as appointm.appttype
        {"contactbxref", "btemplate", 'C', 30, 0},
        {"contactdxref", "rfna", 'C', 35, 0},      // as appointm.rfna
        {"contactdxref", "dtemplate", 'C', 30, 0},
        {"forms", "number5", 'N', 20, 6},
    };
    for (const auto& c : cases) {
        const FieldDef* f = table(c.table).field(c.field);
        // A missing field ends the test, while a wrong type, width or decimals is recorded and the
        // remaining cases still run.
        ASSERT_NE(f, nullptr) << c.table << "." << c.field;
        EXPECT_EQ(f->type, c.type) << c.table << "." << c.field;
        EXPECT_EQ(f->width, c.width) << c.table << "." << c.field;
        EXPECT_EQ(f->decimals, c.decimals) << c.table << "." << c.field;
    }
}

TEST(SchemaCatalogue, FieldsHoldTheLongestValuesWritten) {
    struct Case {
        const char* table;
        const char* field;
        int atLeast;
        const char* why;
    };
    // Minimum widths, unlike the exact ones above, so these fields may grow. The 61 is 30 + 1 +
    // 30, two names with a blank between them; the 28 is the 20 characters of "SMS Sent via email:
    // " plus 8 for the time.
    const Case cases[] = {
        {"appointm", "clientname", 61, "a typed first name and surname of 30 each"},
        {"appointm", "diaryuser", 30, "a user name"},
        {"uprofile", "user_name", 30, "stored in 30-wide user fields"},
        {"activity", "type", 10, "\"APPT. CONF\""},
        {"activity", "outcome", 28, "\"SMS Sent via email: hh:mm:ss\""},
        {"activity", "duetime", 8, "hh:mm:ss"},
        {"audit", "action", 8, "\"DOCUMENT\""},
        {"audit", "table", 18, "\"CUSTOMFORMSREPORTS\""},
        {"client", "fullname", 61, "first name and surname"},
        {"diarweek", "day", 9, "\"WEDNESDAY\""},
        {"lookups", "table_desc", 39, "\"Clinical Notes Symbols and Text Entries\""},
    };
    for (const auto& c : cases) {
        const FieldDef* f = table(c.table).field(c.field);
        ASSERT_NE(f, nullptr) << c.table << "." << c.field;
        EXPECT_GE(f->width, c.atLeast) << c.table << "." << c.field << ": " << c.why;
    }
}

TEST(SchemaCatalogue, TablesWrittenWithStampsCarryAllSix) {
    // Only the presence of the six fields is checked here, not their types or widths.
    for (const char* name : {"appointm", "eventid", "activity", "aarchive", "treatment", "apptcfg", "forms"})
        for (const char* stamp : {"adddate", "addtime", "adduser", "moddate", "modtime", "moduser"})
            EXPECT_NE(table(name).field(stamp), nullptr) << name << "." << stamp;
}

TEST(SchemaCatalogue, ArchiveHasTheFieldsOfActivity) {
    const auto& a = table("activity").fields;
    const auto& b = table("aarchive").fields;
    // Must stop the test on a difference, since the loop indexes b by the size of a. Fields are
    // compared by position, so a field added to one table has to be added at the same place in the
    // other. Decimals and tags are not compared.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].type, b[i].type) << a[i].name;
        EXPECT_EQ(a[i].width, b[i].width) << a[i].name;
    }
}

TEST(SchemaCatalogue, AppointmentTypeListColumnsStandFirst) {
    const auto& f = table("appttype").fields;
    // Guards the four subscripts below. Position is what counts here: a new field must go after
    // these four.
    ASSERT_GE(f.size(), 4u);
    EXPECT_EQ(f[0].name, "appttype");
    EXPECT_EQ(f[1].name, "remindunit");
    EXPECT_EQ(f[2].name, "unitfreq");
    EXPECT_EQ(f[3].name, "lettername");
}

// The key of a tag evaluated over the rows of its table, in the tag's order.
std::vector<std::string> inTagOrder(Db& db, const TableDef& t, const char* tagName, const char* column) {
    const IndexDef* ix = t.index(tagName);
    EXPECT_NE(ix, nullptr) << tagName;
    // Ends with an empty list, which then also fails the caller's comparison with the expected
    // rows.
    if (!ix) return {};
    // Sorts by the same expression and direction that create() gave the index, so the result shows
    // the tag's order whether or not SQLite reads the index for it.
    return db.column("SELECT " + std::string(column) + " FROM " + quoted(t.name) + " ORDER BY (" + ix->expression +
                     ")" + (ix->descending ? " DESC" : ""));
}

TEST(SchemaKeys, DiaryOrderPutsKindsOfOneStartInPlatformOrder) {
    Db db;
    const TableDef& t = table("appointm");
    // The indexes exist before any row goes in, so the inserts evaluate every key expression of
    // the table, and a unique tag would refuse a duplicate.
    ASSERT_EQ(db.create(t), "");
    // One user, one start, one duration, one header: the kinds sort W, U,
    // N, E, A, then the normal booking (empty kind), whatever the order in
    // which they were written. A shorter user name sorts before a longer
    // one that begins with it, as with blank-padded names.
    ASSERT_EQ(db.exec("INSERT INTO appointm (aptindex, diaryuser, datetimlog, duration, haptindex, apttype) VALUES "
                      "('normal', 'ANN', 100, 30, 'H', ''),"
                      "('attendee', 'ANN', 100, 30, 'H', 'A'),"
                      "('header', 'ANN', 100, 30, 'H', 'E'),"
                      "('n', 'ANN', 100, 30, 'H', 'N'),"
                      "('unavail', 'ANN', 100, 30, 'H', 'U'),"
                      "('walkin', 'ANN', 100, 30, 'H', 'W'),"
                      "('nullkind', 'ANN', 100, 30, 'H', NULL),"
                      "('later', 'ANN', 1000, 5, '', ''),"
                      "('anna', 'ANNA', 1, 5, '', ''),"
                      "('ann-x', 'ANN-X', 1, 5, '', '')"),
              "");
    // The last rows show the padding. Joined without it, 1000 and 5 would give 10005, ahead of
    // 10030 from 100 and 30, and "later" would come too early. ANN comes before ANN-X because a
    // blank sorts before a hyphen, whereas a digit directly after ANN would sort behind it. The
    // NULL kind must still yield a key: a NULL key would stand at one end of the list, not in
    // seventh place.
    EXPECT_EQ(inTagOrder(db, t, "chdatetiml", "aptindex"),
              (std::vector<std::string>{"walkin", "unavail", "n", "header", "attendee", "normal", "nullkind",
                                        "later", "ann-x", "anna"}));
}

TEST(SchemaKeys, ClientEntriesRunNewestFirst) {
    Db db;
    const TableDef& t = table("appointm");
    ASSERT_EQ(db.create(t), "");
    ASSERT_EQ(db.exec("INSERT INTO appointm (aptindex, clientno, date, time) VALUES "
                      "('a', '00001ABCDEF', '2024-03-01', '09:00'),"
                      "('b', '00001ABCDEF', '2024-03-01', '14:30'),"
                      "('c', '00001ABCDEF', '2024-02-28', '16:00'),"
                      "('d', '00002ABCDEF', '2024-01-01', '08:00'),"
                      "('walkin', '', '2024-03-01', '10:00:05')"),
              "");
    // The walk-in comes last only because its empty client number is padded with blanks, which
    // sort below digits. Unpadded, its key would start with the 2 of the year and lead the
    // descending list.
    EXPECT_EQ(inTagOrder(db, t, "clientno_d", "aptindex"), (std::vector<std::string>{"d", "b", "a", "c", "walkin"}));
    // The latest entry of the client before 14:29 on 1 March: the first at
    // or after that key in descending order.
    const IndexDef* ix = t.index("clientno_d");
    ASSERT_NE(ix, nullptr);
    // The bound is built like the key: 11 characters of client number, 10 of date, then the time.
    // Entry b (14:30) and client 00002 lie above it; of a (1 March, 09:00) and c (28 February), a
    // is the greater and so comes first.
    EXPECT_EQ(db.column("SELECT aptindex FROM appointm WHERE (" + ix->expression +
                        ") <= '00001ABCDEF2024-03-0114:29' ORDER BY (" + ix->expression + ") DESC LIMIT 1"),
              (std::vector<std::string>{"a"}));
}

TEST(SchemaKeys, TicketCounterKeyPadsTheDepartmentToThirty) {
    Db db;
    const TableDef& t = table("ticketno");
    ASSERT_EQ(db.create(t), "");
    ASSERT_EQ(db.exec("INSERT INTO ticketno (department, room) VALUES ('{All Departments}', '{All Rooms}')"), "");
    const IndexDef* ix = t.index("deproom");
    ASSERT_NE(ix, nullptr);
    // "{All Departments}" has 17 characters, so 13 blanks follow it before the room begins at
    // position 31. The room itself carries no trailing blanks in the key, as the exact comparison
    // shows.
    EXPECT_EQ(db.column("SELECT " + ix->expression + " FROM ticketno"),
              (std::vector<std::string>{"{All Departments}             {All Rooms}"}));
}

TEST(SchemaKeys, AuditRowsRunOldestFirstAndEventsByClientAndDay) {
    Db db;
    ASSERT_EQ(db.create(table("audit")), "");
    ASSERT_EQ(db.exec("INSERT INTO audit (indexkey, date, time) VALUES ('late', '2024-03-02', '08:00:00'),"
                      "('early', '2024-03-01', '23:59:59'), ('mid', '2024-03-02', '07:59:59')"),
              "");
    // The date must lead the key: by time alone, "mid" at 07:59:59 would come before "early" at
    // 23:59:59 of the day before. The rows are inserted out of order so that insertion order
    // cannot give the expected result.
    EXPECT_EQ(inTagOrder(db, table("audit"), "datetime", "indexkey"),
              (std::vector<std::string>{"early", "mid", "late"}));

    ASSERT_EQ(db.create(table("eventid")), "");
    ASSERT_EQ(db.exec("INSERT INTO eventid (eventid, clientno, date) VALUES ('e3', '00002ABCDEF', '2024-01-01'),"
                      "('e2', '00001ABCDEF', '2024-03-02'), ('e1', '00001ABCDEF', '2024-03-01'),"
                      "('e0', '', '2024-05-01')"),
              "");
    // The event without a client comes first although its date is the latest: its blank-padded
    // number sorts below 00001. Without padding the key would begin with 2024 and sort last.
    EXPECT_EQ(inTagOrder(db, table("eventid"), "cldate", "eventid"),
              (std::vector<std::string>{"e0", "e1", "e2", "e3"}));
}

TEST(SchemaKeys, InvoiceKeyIsNumberThenSystemId) {
    Db db;
    const TableDef& t = table("invoice");
    ASSERT_EQ(db.create(t), "");
    ASSERT_EQ(db.exec("INSERT INTO invoice (invoiceno, systemid) VALUES ('000001', 'ABCDEF')"), "");
    // The leading zeros must survive into the key, which needs a text column. The number fills its
    // six places, so the system id follows with no blanks between.
    EXPECT_EQ(db.column("SELECT " + t.index("invoiceno")->expression + " FROM invoice"),
              (std::vector<std::string>{"000001ABCDEF"}));
}

}  // namespace
}  // namespace zor::schema
