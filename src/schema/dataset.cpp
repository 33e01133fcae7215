#include "schema/dataset.h"
#include "schema/layouts.h"

#include "runtime/filelock.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "runtime/text.h"
#include "schema/clinic.h"

namespace zor::schema {

using namespace runtime;

namespace {

bool tableInDb(const Connection& c, const std::string& name) {
    Statement st(c, "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?1");
    st.bind(1, Value(name));
    return st.step();
}

}  // namespace

void writeReindexRows(Connection& c) {
    const TableDef* reindex = findTable("reindex");
    if (!reindex || reindex->fields.size() < 3) return;
    c.exec("DELETE FROM main.reindex");
    // Column order: table name, tag name, key expression.
    std::string sql = "INSERT INTO main.reindex (" + quoteIdent(reindex->fields[0].name) + ", " +
                      quoteIdent(reindex->fields[1].name) + ", " + quoteIdent(reindex->fields[2].name) +
                      ") VALUES (?1, ?2, ?3)";
    Statement st(c, sql);
    for (const auto& t : catalogue()) {
        for (const auto& i : t.indexes) {
            st.bind(1, coerceForField(Value(upper(t.name)), 'C', reindex->fields[0].width, 0));
            st.bind(2, coerceForField(Value(upper(i.tag)), reindex->fields[1].type, reindex->fields[1].width, 0));
            st.bind(3, coerceForField(Value(i.expression), reindex->fields[2].type, reindex->fields[2].width, 0));
            st.run();
            st.reset();
        }
    }
}

bool makeCheckedFolders(const DataSetPaths& p) {
    bool ok = true;
    for (const char* f : {"update/", "livedata/", "demodata/"})
        if (!folderExists(p.root + f)) ok = makeFolders(p.root + f) && ok;
    for (const char* f : {"annotations/", "backup/", "charts/", "currentusers/", "documents/", "formats/", "graphics/",
                          "invoicelayouts/", "letters/", "restore/", "standardcharts/", "standardletters/"})
        if (!folderExists(p.root + p.set + f)) ok = makeFolders(p.root + p.set + f) && ok;
    return ok;
}

bool createDataSet(const DataSetPaths& p) {
    if (fileExists(p.databasePath())) return false;
    makeFolders(p.dataFolder());
    makeFolders(p.tempFolder());
    makeFolders(p.logFolder());
    makeFolders(p.rootLogFolder());
    writeDefaultLayouts(p.root + p.set + "formats/");
    Connection c = Connection::open(p.databasePath(), true);
    c.exec("PRAGMA journal_mode=DELETE");
    Transaction tx(c);
    for (const auto& t : catalogue())
        if (!t.optional) createCatalogTable(c, "main", t);
    if (findTable("zorcfg")) {
        Statement st(c, "INSERT INTO main.zorcfg (updversion) VALUES (?1)");
        st.bind(1, Value(ZOR_VERSION));
        st.run();
    }
    writeReindexRows(c);
    tx.commit();
    return true;
}

int addMissingTables(const DataSetPaths& p) {
    Connection c = Connection::open(p.databasePath(), false);
    Transaction tx(c);
    int made = addMissingTables(c);
    // The reindex builds the tags its rows list: they follow the catalogue,
    // also when only a tag was added to an existing table.
    writeReindexRows(c);
    tx.commit();
    return made;
}

int addMissingTables(Connection& c) {
    Transaction tx(c);
    int made = 0;
    for (const auto& t : catalogue()) {
        if (tableInDb(c, t.name)) {
            // A table of an older data set gets the catalogued tags it lacks,
            // where it has their columns already (an older structure may
            // lack one until the upgrade adds it; a failed CREATE INDEX
            // undoes only itself).
            std::vector<IndexDef> present = readTags(c, "main", t.name);
            for (const auto& i : t.indexes) {
                bool has = false;
                for (const auto& d : present) has = has || d.tag == i.tag;
                if (has) continue;
                try {
                    c.exec(createIndexSql("main", t.name, i));
                } catch (const RuntimeError& e) {
                    // A column the key names that the table lacks yet is an
                    // unrecognised name to SQLite; any other failure is real.
                    if (e.number() != err::kSyntax) throw;
                }
            }
            continue;
        }
        if (t.optional) continue;
        createCatalogTable(c, "main", t);
        if (t.name == "zorcfg") c.exec("INSERT INTO main.zorcfg DEFAULT VALUES");
        ++made;
    }
    tx.commit();
    return made;
}

}  // namespace zor::schema
