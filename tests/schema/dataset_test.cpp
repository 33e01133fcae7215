// Tests of a new data set: its folders, every catalogued table with the
// catalogue's fields and tags as read back from the database, the one
// configuration row, one reindex row per tag, and a session that opens it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "schema/dataset.h"
#include "schema/clinic.h"
#include "runtime/session.h"
#include "runtime/structure.h"
#include "runtime/text.h"
#include "runtime/runtime_fixture.h"

namespace zor::schema {
using namespace runtime;
namespace {

using testing::TempFolder;

// The constructor makes a complete data set in a temporary folder of its own, so no test depends
// on what another one did to the tables. What the database should hold is taken from catalogue()
// and not from lists written here. Two tests damage the set through conn and have addMissingTables
// repair it. They, and the one that opens a Session, first replace conn with an empty Connection,
// and the repair tests open it again to look at the result.
class DataSetTest : public ::testing::Test {
protected:
    DataSetTest() : paths{tmp.path(), "livedata/"} {
        made = createDataSet(paths);
        conn = Connection::open(paths.databasePath(), false);
    }

    // Members are built in this order and destroyed in reverse: the folder exists before paths
    // takes its path, and conn goes before the folder does.
    TempFolder tmp;
    DataSetPaths paths;
    bool made = false;
    Connection conn;
};

TEST_F(DataSetTest, FoldersAndDatabase) {
    EXPECT_TRUE(made);
    EXPECT_TRUE(folderExists(paths.dataFolder()));
    EXPECT_TRUE(folderExists(paths.tempFolder()));
    EXPECT_TRUE(folderExists(paths.logFolder()));
    // Spelled out by hand, so that a wrong layout in paths would show here.
    EXPECT_TRUE(fileExists(tmp.path() + "livedata/data/" + kDataSetFileName));
    EXPECT_FALSE(createDataSet(paths));  // never over an existing one
    EXPECT_EQ(addMissingTables(paths), 0);
}

TEST_F(DataSetTest, EveryCataloguedTableWithItsFieldsAndTags) {
    // With an empty catalogue the loop below would pass without checking anything.
    ASSERT_FALSE(catalogue().empty());
    for (const auto& t : catalogue()) {
        Structure got = readStructure(conn, "main", t.name);
        if (t.optional) {
            // Made by the set-up that uses it, not with the data set.
            EXPECT_TRUE(got.empty()) << t.name;
            continue;
        }
        // An assertion and not an expectation, because the loop uses the same index on both lists
        // and must not run past the shorter one.
        ASSERT_EQ(got.size(), t.fields.size()) << t.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const FieldDef& want = t.fields[i];
            EXPECT_EQ(got[i].name, want.name) << t.name;
            EXPECT_EQ(got[i].type, want.type) << t.name << "." << want.name;
            EXPECT_EQ(got[i].width, want.width) << t.name << "." << want.name;
            EXPECT_EQ(got[i].decimals, want.decimals) << t.name << "." << want.name;
        }
        auto tags = readTags(conn, "main", t.name);
        // The equal count rules out extra tags. The loop below then looks each wanted tag up by
        // name, so the order of the tags does not matter, while the fields above must keep the
        // catalogue's order.
        ASSERT_EQ(tags.size(), t.indexes.size()) << t.name;
        for (const auto& want : t.indexes) {
            bool seen = false;
            for (const auto& g : tags) {
                if (g.tag != want.tag) continue;
                seen = true;
                EXPECT_EQ(g.expression, want.expression) << t.name << "." << want.tag;
                EXPECT_EQ(g.descending, want.descending) << t.name << "." << want.tag;
                EXPECT_EQ(g.unique, want.unique) << t.name << "." << want.tag;
            }
            EXPECT_TRUE(seen) << t.name << "." << want.tag;
        }
    }
}

// The one row is empty but for the stored version, which is the program's:
// a new data set's first log-in has no upgrade step to run.
TEST_F(DataSetTest, OneConfigurationRowWithEmptyValues) {
    Statement st(conn, "SELECT count(*) FROM zorcfg");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnInt(0), 1);
    const TableDef* cfg = findTable("zorcfg");
    ASSERT_NE(cfg, nullptr);
    Statement row(conn, "SELECT * FROM zorcfg");
    ASSERT_TRUE(row.step());
    for (int i = 0; i < row.columnCount(); ++i) {
        // SELECT * gives the columns in table order, which
        // EveryCataloguedTableWithItsFieldsAndTags holds equal to the catalogue's, so column i is
        // field i.
        const FieldDef& f = cfg->fields[static_cast<std::size_t>(i)];
        // Empty here means a stored blank value of the field's type, not NULL.
        EXPECT_FALSE(row.columnIsNull(i)) << f.name;
        if (f.name == "updversion") EXPECT_EQ(row.columnText(i), ZOR_VERSION);
        else EXPECT_TRUE(row.column(i, f.type).isEmpty()) << f.name;
    }
}

TEST_F(DataSetTest, ReindexRowForEveryTag) {
    std::set<std::tuple<std::string, std::string, std::string>> rows;
    Statement st(conn, "SELECT dbf, tag, expression FROM reindex");
    while (st.step()) rows.insert({st.columnText(0), st.columnText(1), st.columnText(2)});
    std::size_t tags = 0;
    // Optional tables are not skipped: their tags have reindex rows although the tables themselves
    // are not made yet.
    for (const auto& t : catalogue())
        for (const auto& i : t.indexes) {
            ++tags;
            // The rows hold table and tag in capitals but the expression just as catalogued.
            EXPECT_TRUE(rows.count({upper(t.name), upper(i.tag), i.expression})) << t.name << "." << i.tag;
        }
    // Every tag was found above, so an equal count means that no row names anything else.
    EXPECT_EQ(rows.size(), tags);
}

TEST_F(DataSetTest, MissingTablesAreAddedWithTheirTagsAndRows) {
    const TableDef& first = catalogue().front();
    conn.exec("DROP TABLE " + quoteIdent(first.name));
    conn.exec("DROP TABLE zorcfg");
    // Only the rows go. The table stays, so it is not one of the two counted below.
    conn.exec("DELETE FROM reindex");
    // Lets go of the database before addMissingTables works on it.
    conn = Connection();
    EXPECT_EQ(addMissingTables(paths), 2);
    conn = Connection::open(paths.databasePath(), false);
    EXPECT_EQ(readStructure(conn, "main", first.name).size(), first.fields.size());
    EXPECT_EQ(readTags(conn, "main", first.name).size(), first.indexes.size());
    Statement cfg(conn, "SELECT count(*) FROM zorcfg");
    ASSERT_TRUE(cfg.step());
    EXPECT_EQ(cfg.columnInt(0), 1);
    std::size_t tags = 0;
    for (const auto& t : catalogue()) tags += t.indexes.size();
    Statement re(conn, "SELECT count(*) FROM reindex");
    ASSERT_TRUE(re.step());
    // Counts the rows of every table, not just of the two made again: the whole of reindex has to
    // be refilled.
    EXPECT_EQ(static_cast<std::size_t>(re.columnInt(0)), tags);
}

// A data set made before a tag was catalogued gets it, on the table it has.
TEST_F(DataSetTest, MissingTagsAreAddedToExistingTables) {
    // The index name is table, dot and tag in one. Without the quotes SQLite would read the part
    // before the dot as a schema name.
    conn.exec("DROP INDEX \"client.usurname\"");
    conn.exec("DROP INDEX \"appointm.date\"");
    // Put in while the index is gone, so that adding the tag has to cover a row that already
    // exists.
    conn.exec("INSERT INTO client (clientno, surname) VALUES ('00001ABC123', 'Smith')");
    conn = Connection();
    // The result counts tables, not tags, so it is 0 although two indexes were added.
    EXPECT_EQ(addMissingTables(paths), 0);
    conn = Connection::open(paths.databasePath(), false);
    for (const char* table : {"client", "appointm"})
        EXPECT_EQ(readTags(conn, "main", table).size(), findTable(table)->indexes.size()) << table;
    // 'Smith' becomes 'SMITH' through upper, and the row made before the repair must still be
    // found.
    Statement st(conn, "SELECT clientno FROM client WHERE rtrim(upper(surname)) = 'SMITH'");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnText(0), "00001ABC123");
}

TEST_F(DataSetTest, SessionOpensTheDataSetByBareNames) {
    conn = Connection();
    Session s;
    s.connect(paths.dataFolder(), paths.tempFolder());
    for (const auto& t : catalogue()) {
        auto loc = s.resolve(t.name);
        // An optional table may or may not resolve, so its result is not looked at.
        if (t.optional) continue;
        ASSERT_TRUE(loc.has_value()) << t.name;
        EXPECT_EQ(loc->schema, "main") << t.name;
    }
    // An optional table gives an empty list, since there is no table to open. The conditional
    // yields a temporary vector, which the range for keeps alive for the whole loop.
    for (const auto& t : catalogue())
        for (const auto& i : t.optional ? std::vector<IndexDef>{} : t.indexes) {
            WorkArea& wa = s.use(t.name, {}, false, i.tag);
            EXPECT_EQ(wa.order(), i.tag);
            // Closed before the next round, so that each tag is tried on a newly opened work area.
            s.close(wa.alias());
        }
    WorkArea& cfg = s.use("zorcfg");
    EXPECT_FALSE(cfg.eof());
}

}  // namespace
}  // namespace zor::schema
