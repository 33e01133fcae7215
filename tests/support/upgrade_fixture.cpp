// Data sets at an older stored version; see upgrade_fixture.h.
#include "support/upgrade_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

#include "runtime/files.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "schema/clinic.h"
#include "schema/dataset.h"
#include "support/dataset_fixture.h"
#include "support/upgrade_history_v50.h"
#include "support/upgrade_history_v53.h"
#include "support/upgrade_history_v54.h"
#include "support/upgrade_history_v55.h"
#include "support/upgrade_pre50_history.h"
#include "support/upgrade_history_v59.h"
#include "support/upgrade_history_v67.h"

namespace zor::test {

using runtime::FieldDef;
using runtime::TableDef;

namespace {

// These helpers fill a field definition in the order name, type letter, width, decimals. Logical,
// date and memo fields take no width because theirs is fixed here at 1, 8 and 4.
FieldDef C(std::string n, int w) { return {std::move(n), 'C', w, 0}; }
FieldDef N(std::string n, int w, int d = 0) { return {std::move(n), 'N', w, d}; }
FieldDef L(std::string n) { return {std::move(n), 'L', 1, 0}; }
FieldDef D(std::string n) { return {std::move(n), 'D', 8, 0}; }
FieldDef M(std::string n) { return {std::move(n), 'M', 4, 0}; }

// Each row is an instruction for catalogueAt to undo one change: without a `before` the column is
// removed, with one the column gets that form back. Rows are applied in list order, which matters
// only if two rows change the same column: the one further down then decides the form, so the
// older form must come last.
std::vector<StructureChange> makeHistory() {
    std::vector<StructureChange> h;
    auto added = [&](std::string v, std::string t, std::string c) {
        h.push_back({std::move(v), std::move(t), std::move(c), std::nullopt});
    };
    auto changed = [&](std::string v, std::string t, FieldDef before) {
        // The name is copied out first, because the row's last argument moves `before` away.
        std::string c = before.name;
        h.push_back({std::move(v), std::move(t), std::move(c), std::move(before)});
    };
    // 4.0.23: contact references widened from ten characters to record ids.
    for (const char* t : {"contacts", "charges", "invoice", "payhead", "activity", "clientcontact", "provcode"})
        changed("4.0.23", t, C("contactid", 10));
    changed("4.0.23", "contacts", C("companyid", 10));
    changed("4.0.23", "client", C("lastcharge", 10));
    added("4.0.23", "apptcfg", "remindintv");
    added("4.0.23", "apptcfg", "notsunday");
    added("4.0.23", "apptcfg", "compappt");
    added("4.0.23", "audit", "fields");
    for (const char* t : {"forms", "invoice", "clientcontact", "authcode", "taxcodes", "diarweek", "medhist",
                          "charglst", "annotations", "letters", "smsmessages"})
        added("4.0.23", t, "indexkey");
    // 4.0.28: the SMS prefix, the duration warning, sync keys.
    added("4.0.28", "sms", "smsprefix");
    added("4.0.28", "apptcfg", "durwarn");
    for (const char* t : {"diarylog", "introsourc", "title", "occupation"}) added("4.0.28", t, "indexkey");
    // The dictionaries that 4.0.50 turns into symbol sets had sync keys from 4.0.33.
    added("4.0.33", "trtitms", "indexkey");
    added("4.0.33", "noteitms", "indexkey");
    // The group events' flag and department, 4.0.55.
    added("4.0.55", "events", "showattend");
    added("4.0.55", "events", "department");
    // 4.0.29 and 4.0.32: the audit table's synchronisation columns.
    added("4.0.29", "audit", "processed");
    added("4.0.30", "paydet", "indexkey");
    added("4.0.32", "audit", "syncstatus");
    // 4.0.35: client numbers of five characters become eleven with the site code.
    for (const char* t : {"aappointm", "aarchive", "activity", "appointm", "annotations", "audit", "authcode",
                          "charges", "client", "clientcontact", "consultation", "doclib", "eventid", "forms",
                          "holding", "important", "invoice", "log", "medhist", "payhead", "treatment"})
        changed("4.0.35", t, C("clientno", 5));
    added("4.0.35", "client", "systemid");
    added("4.0.35", "uprofile", "indexkey");
    addPre50History(h);
    addHistoryV50(h);
    addHistoryV53(h);
    addHistoryV54(h);
    addHistoryV55(h);
    addHistoryV59(h);
    addHistoryV67(h);
    return h;
}

// These are the last forms, so history rows still apply to them. At 4.0.30 `trtitms` loses its
// indexkey, which the 4.0.33 row adds; at 4.0.40 it keeps it. The empty last braces mean that no
// indexes are defined.
std::vector<TableDef> makeLeftInPlace() {
    return {
        {"events",
         {C("aptindex", 22), M("attendlist"), N("noattend", 3), N("minattend", 3), N("maxattend", 3), L("showattend"),
          C("eventname", 40), C("eventtype", 40), C("clientno", 11), D("date"), C("time", 5), C("department", 30)},
         {}},
        {"trtitms", {C("trtitms", 60), M("notes"), C("indexkey", 22)}, {}},
        {"noteitms", {C("noteitms", 60), M("notes"), C("indexkey", 22)}, {}},
    };
}

// Whether an index key names `column` as a whole word.
bool keyNames(const std::string& key, const std::string& column) {
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // Every occurrence is tried, since the first may sit inside a longer name. For the column
    // "date" in "startdate+date", the hit at 5 follows a 't' and is rejected; the one at 10 has
    // '+' before it and the end after it, and counts.
    for (std::size_t at = key.find(column); at != std::string::npos; at = key.find(column, at + 1)) {
        bool startOk = at == 0 || !word(key[at - 1]);
        bool endOk = at + column.size() >= key.size() || !word(key[at + column.size()]);
        if (startOk && endOk) return true;
    }
    return false;
}

}  // namespace

const std::vector<StructureChange>& structureHistory() {
    // Built on the first call and kept until the process ends, so callers may hold on to the
    // reference.
    static const std::vector<StructureChange> h = makeHistory();
    return h;
}

const std::vector<TableDef>& leftInPlaceTables() {
    static const std::vector<TableDef> t = makeLeftInPlace();
    return t;
}

runtime::Catalogue catalogueAt(const std::string& version) {
    // A copy of the current catalogue, which the loop below takes backwards; the schema's own
    // tables stay as they are.
    std::vector<TableDef> tables = schema::catalogue().tables();
    for (const TableDef& t : leftInPlaceTables()) tables.push_back(t);
    for (const StructureChange& c : structureHistory()) {
        // This compares text, not numbers, and works because the last part of every version has
        // two digits: "4.0.9" would sort after "4.0.10". For version "4.0.35" a 4.0.35 row is
        // skipped, so its change stays in, while a 4.0.50 row is undone.
        if (c.version.compare(version) <= 0) continue;  // made at or before the version
        if (c.column.empty()) {  // the step brings the whole table
            std::erase_if(tables, [&](const TableDef& t) { return t.name == c.table; });
            continue;
        }
        // A row whose table or column is not found changes nothing, as when a whole-table row has
        // already taken the table out.
        for (TableDef& t : tables) {
            if (t.name != c.table) continue;
            for (std::size_t i = 0; i < t.fields.size(); ++i) {
                if (t.fields[i].name != c.column) continue;
                if (c.before) {
                    t.fields[i] = *c.before;
                } else {
                    t.fields.erase(t.fields.begin() + static_cast<long>(i));
                    // An index on a column that is gone could not be created, so each index naming
                    // it goes too. A column that only changes its form keeps its indexes.
                    std::erase_if(t.indexes,
                                  [&](const runtime::IndexDef& x) { return keyNames(x.expression, c.column); });
                }
                // The erase has shifted the fields after i, and a column name occurs once in a
                // table, so the scan ends here.
                break;
            }
        }
    }
    // A table whose every column a later step brings was brought by a step
    // itself: the history must say so with a whole-table row.
    std::string empty;
    for (const TableDef& t : tables)
        if (t.fields.empty()) empty += " " + t.name;
    // The names are gathered first so that one exception lists all the tables that need a
    // whole-table row.
    if (!empty.empty())
        throw std::logic_error("structure history leaves tables without columns at " + version + ":" + empty);
    return runtime::Catalogue(std::move(tables));
}

void makeDataSetAt(const runtime::DataSetPaths& p, const std::string& version, std::optional<StoredVersion> stored) {
    StoredVersion s = stored.value_or(StoredVersion{version, true});
    runtime::makeFolders(p.dataFolder());
    runtime::makeFolders(p.tempFolder());
    runtime::makeFolders(p.logFolder());
    runtime::makeFolders(p.rootLogFolder());
    runtime::Catalogue cat = catalogueAt(version);
    // This leaves a zorcfg without its version column whatever the version asked for, so a test
    // can present a data set that cannot say how old it is.
    if (!s.column) {
        std::vector<TableDef> tables = cat.tables();
        for (TableDef& t : tables)
            if (t.name == "zorcfg") std::erase_if(t.fields, [](const FieldDef& f) { return f.name == "updversion"; });
        cat = runtime::Catalogue(std::move(tables));
    }
    runtime::Connection c = runtime::Connection::open(p.databasePath(), true);
    // Set before the transaction begins, because SQLite does not switch into or out of WAL mode
    // inside one.
    c.exec("PRAGMA journal_mode=DELETE");
    runtime::Transaction tx(c);
    for (const TableDef& t : cat) runtime::createCatalogTable(c, "main", t);
    if (s.column) {
        runtime::Statement st(c, "INSERT INTO main.zorcfg (updversion) VALUES (?1)");
        st.bind(1, runtime::Value(s.text));
        st.run();
    } else {
        // zorcfg gets one row in either case; here it has no version to store, so the row holds
        // only defaults.
        c.exec("INSERT INTO main.zorcfg DEFAULT VALUES");
    }
    schema::writeReindexRows(c);
    tx.commit();
}

OldDataSet::OldDataSet(runtime::Clock& clock, const std::string& version, std::optional<StoredVersion> stored,
                       const std::string& set)
    : folder_("zor-old"), root(folder_.withSlash()), session(clock), cx(session) {
    paths.root = root;
    paths.set = set;
    // The database must exist with its old structure before the session connects to its folder.
    makeDataSetAt(paths, version, stored);
    session.connect(paths.dataFolder(), paths.tempFolder());
    cx.g.currentdatafolder = root;
    cx.g.currentdatabase = paths.set;
    cx.g.startfolder = root;
    cx.g.uinitials = "SERVER";
    cx.inst.systemId = kFixtureSystemId;
    cx.inst.key = kFixtureKey;
    cx.ui = &ui;
    // Made only after inst.key is set, since it is built from that key. The context gets plain
    // pointers to ui and zip, which this object owns, so cx must not be used beyond its life.
    zip = std::make_unique<ZipControls>(cx.inst.key);
    cx.zip = zip.get();
}

OldDataSet::~OldDataSet() { session.disconnect(); }

ChildProcess::ChildProcess(const std::function<bool()>& work) {
    // `up` carries the child's one-byte answer, 'R' for ready or 'F' for failed, and `down` the
    // parent's word to stop. The constructor blocks until the answer arrives.
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::close(up[0]);
        ::close(down[1]);
        // Starting from 'F' makes a false result and an exception from `work` look the same to the
        // parent.
        char answer = 'F';
        try {
            if (work()) answer = 'R';
        } catch (...) {
        }
        if (::write(up[1], &answer, 1) != 1) _exit(2);
        if (answer == 'R') {
            // Blocks until a byte comes or the last write end of the pipe closes. The child closed
            // its own copy of that end above; otherwise it would keep itself waiting after the
            // parent had gone.
            char c;
            (void)!::read(down[0], &c, 1);
        }
        // _exit skips the exit handlers, static destructors and stdio buffers inherited from the
        // test process, which would otherwise run or be flushed twice.
        _exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    fromChild_ = up[0];
    toChild_ = down[1];
    char c = 0;
    // A child that dies before answering closes its end, so the read returns 0 and counts as
    // failed. This relies on the parent having closed its own copy of up[1].
    if (::read(fromChild_, &c, 1) != 1) c = 'F';
    ready_ = c == 'R';
}

ChildProcess::~ChildProcess() { end(); }

void ChildProcess::end() {
    // A second call, or the destructor after end() or kill(), finds pid_ at -1 and does nothing,
    // so no descriptor is closed twice.
    if (pid_ <= 0) return;
    // Only a ready child waits to be told; one that failed may have gone
    // already, and a write to its closed pipe would end this process.
    char c = 'Q';
    if (ready_) (void)!::write(toChild_, &c, 1);
    ::close(toChild_);
    ::close(fromChild_);
    // Waiting reaps the child, and once it returns the system has released the files and locks the
    // child held.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

void ChildProcess::kill() {
    // Unlike end(), this gives the child no chance to finish anything: its files stay as they were
    // at that moment, as after a crash. The `::` on the call below picks the system's kill over
    // this method.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::close(toChild_);
    ::close(fromChild_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string databaseDump(runtime::Session& db) {
    std::string out;
    std::vector<std::string> tables;
    {
        // The names are read to the end in a scope of their own, so this statement is finished
        // before the tables are queried.
        runtime::Statement st(db.conn(), "SELECT name FROM main.sqlite_master WHERE type = 'table' ORDER BY name");
        while (st.step()) tables.push_back(st.columnText(0));
    }
    for (const std::string& t : tables) {
        out += "table " + t + "\n";
        for (const FieldDef& f : runtime::readStructure(db.conn(), "main", t))
            out += "  " + f.name + " " + runtime::declTypeOf(f) + "\n";
        {
            // Indexes that SQLite makes itself for UNIQUE or PRIMARY KEY have no SQL text and are
            // left out.
            runtime::Statement st(db.conn(), "SELECT sql FROM main.sqlite_master WHERE type = 'index' AND tbl_name = ?1"
                                             " AND sql IS NOT NULL ORDER BY name");
            st.bind(1, runtime::Value(t));
            while (st.step()) out += "  index " + st.columnText(0) + "\n";
        }
        // The rowid comes first, so a row rewritten under another number shows up as a difference.
        // Row 1 holding 'A' and a null prints as "  row |1 |A |NULL".
        runtime::Statement rows(db.conn(), "SELECT rowid, * FROM main." + runtime::quoteIdent(t) + " ORDER BY rowid");
        while (rows.step()) {
            out += "  row";
            for (int i = 0; i < rows.columnCount(); ++i)
                out += " |" + (rows.columnIsNull(i) ? std::string("NULL") : rows.columnText(i));
            out += "\n";
        }
    }
    return out;
}

void insertPresent(runtime::Session& db, const std::string& table, const Row& row) {
    Row present;
    const runtime::Structure structure = runtime::readStructure(db.conn(), "main", table);
    // Columns the table lacks are dropped and the rest keep their order. For `client` at 4.0.00, a
    // row with clientno and systemid writes only clientno, as systemid arrives with 4.0.35.
    for (const auto& [column, value] : row)
        for (const FieldDef& f : structure)
            if (f.name == column) present.emplace_back(column, value);
    if (present.empty()) db.conn().exec("INSERT INTO main." + runtime::quoteIdent(table) + " DEFAULT VALUES");
    else insertRow(db, table, present);
}

void agreeToAll(ScriptedUi& ui) {
    ui.onBox = [](const ScriptedUi::Box& b) {
        // Only the low four bits are compared with the button sets, so higher bits in flags do not
        // affect the answer.
        const int buttons = b.flags & 15;
        return buttons == ui::kYesNo || buttons == ui::kYesNoCancel ? ui::kYes : ui::kOk;
    };
}

std::string one(runtime::Session& db, const std::string& sql) {
    runtime::Statement st(db.conn(), sql);
    // The marker keeps a query without rows apart from one whose value is empty text.
    return st.step() ? st.columnText(0) : std::string("<no row>");
}

std::vector<std::string> column(runtime::Session& db, const std::string& sql) {
    std::vector<std::string> out;
    runtime::Statement st(db.conn(), sql);
    while (st.step()) out.push_back(st.columnText(0));
    return out;
}

std::string structureOf(runtime::Session& db, const std::string& table, const std::string& field) {
    for (const auto& f : runtime::readStructure(db.conn(), "main", table))
        if (f.name == field) return runtime::declTypeOf(f);
    return "<none>";
}

}  // namespace zor::test
