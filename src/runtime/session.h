// The runtime session of one program run: the data set's connection, the
// run's work database, the search path, work areas and cursors, memory
// variables, error traps, the call stack and the clock.
//
// Databases of a run (see docs/architecture.md):
//   main  the data set's database, <data root>/<data set>/data/zorclinic.db;
//   work  the run's work tables, <data root>/temp/zor-work-<host>-<pid>-<n>.db,
//         made at connect and removed at disconnect; the run holds a flock
//         on <data root>/temp/.zorlocks/<work database>.lck while it lives,
//         and a connect removes the work databases no living run holds;
//   temp  SQLite's own temporary schema, holding the named cursors;
//   f<n>  table files opened by path (one table per file).
// A bare table name resolves as SQLite does: cursors first, then main (the
// data set), then work (the data root's temp folder), then files opened by
// path, matching the search path's order.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/clock.h"
#include "runtime/errors.h"
#include "runtime/memvars.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "runtime/text.h"
#include "runtime/trap.h"
#include "runtime/workarea.h"

namespace zor::runtime {

// Named values of a statement: ":name" parameters in caller-written SQL.
using Params = std::vector<std::pair<std::string, Value>>;

// The database file of a data set, inside its data folder.
inline constexpr const char* kDataSetFileName = "zorclinic.db";

struct Location {
    std::string schema;  // "temp" for cursors, "main", "work", "f1"...
    std::string table;   // lower case
};

class Session {
public:
    explicit Session(Clock& clock = systemClock());
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens the data set's database in `dataFolder` (the data set's data
    // folder) and makes the run's work database in `tempFolder`. Raises 1
    // when the database does not exist and `create` is false, and 15 at once
    // (an empty or damaged clinic database) when it holds no tables, as a
    // file of no bytes does, or is not a database.
    void connect(const std::string& dataFolder, const std::string& tempFolder, bool create = false);
    // The SQLite VFS through which later connects open the data set's
    // database (and the work database attached to it); empty, the default,
    // is SQLite's own. Tests set a VFS of theirs that fails writes.
    void setVfs(std::string name) { vfs_ = std::move(name); }
    const std::string& vfs() const { return vfs_; }
    // Closes every work area, the connection, and removes the work database
    // (and lets go of its lock).
    void disconnect();
    bool connected() const { return static_cast<bool>(conn_); }
    Connection& conn();
    const std::string& dataFolder() const { return dataFolder_; }
    const std::string& tempFolder() const { return tempFolder_; }
    std::string workDatabasePath() const { return workPath_; }

    // The search path: folders, as the program set it (for reports).
    std::vector<std::string> searchPath;
    std::string searchPathText() const;  // folders joined by ";"

    // Where a bare name resolves; nullopt when no table or cursor has it.
    // What each schema holds (its tables, their fields and tags) is read
    // once and kept until the schema's version (PRAGMA schema_version)
    // changes, by this connection or another program.
    std::optional<Location> resolve(std::string_view name) const;
    bool tableExists(std::string_view name) const { return resolve(name).has_value(); }
    Structure structureOf(std::string_view name) const;  // raises 1 when missing
    // The fields and the tags of a table in a schema, as the schema now
    // holds them (empty when the table does not exist).
    Structure fieldsOf(const Location& loc) const;
    std::vector<IndexDef> tagsOf(const Location& loc) const;

    // Opens a table or cursor by bare name in a free work area (or `area`
    // when given), shared or exclusive, with an order; selects it. Raises 1
    // when missing, 1705 when the use cannot be had (another holds the table),
    // 1102 when the table's lock file cannot be made (its folder cannot be
    // written), 1707 for a missing tag.
    WorkArea& use(std::string_view name, std::string_view alias = {}, bool exclusive = false,
                  std::string_view order = {}, int area = 0);
    // Opens a table file at a path (a database holding one table of the
    // file's base name) under an alias.
    WorkArea& useFile(const std::string& path, std::string_view alias = {}, bool exclusive = false);
    bool used(std::string_view alias) const;
    WorkArea* area(std::string_view alias);
    WorkArea* areaByNumber(int number);
    WorkArea& selectedArea();  // raises 13 when nothing is selected
    WorkArea* selectedOrNull();
    int selected() const { return selected_; }
    void select(std::string_view alias);  // raises 13 when not open
    void select(int number);             // 0 = the lowest free area
    int freeArea() const;
    void close(std::string_view alias);  // closes the work area; a cursor is dropped
    void closeAll();
    std::vector<WorkArea*> areas();      // open work areas by number

    // Cursors: named result sets in the temp schema.
    //
    // A closed cursor's table is kept, emptied, for the next cursor of that
    // name and structure, so that a cursor made again and again (a search,
    // a refresh) changes no schema: a change of the temp schema makes
    // SQLite compile every prepared statement of the connection again. A
    // kept table is hidden: the name does not resolve, and a statement that
    // reads or writes its fields fails with error 1 as for a missing table
    // (a bare count(*) of it answers 0). A cursor whose
    // name a table of the data set, the work tables or a table file also
    // has is dropped at once, so that it never hides that table.
    //
    // Makes (replacing one of that name) an empty cursor with a structure and opens it.
    WorkArea& createCursor(std::string_view name, const Structure& fields, bool writable = true);
    // Runs a select into a cursor (replacing one of that name) and opens it
    // selected at its first row; the cursor's structure is the result's: a
    // column of a table keeps its field, a computed column written as
    // CAST(<expression> AS <type>) has the type and width it states
    // (CAST(... AS CHAR(40)) is C(40), its values cut to 40; not in a
    // select list holding "*"), and any other computed column takes the type
    // of its first value and the width of its longest.
    WorkArea& selectIntoCursor(std::string_view name, const std::string& selectSql, const Params& params,
                               bool writable);

    // Statements with caller-written SQL and named parameters. A parameter
    // not in `params` takes the memory variable of that name; a parameter
    // with neither raises 12.
    Statement prepare(const std::string& sql, const Params& params = {});
    int64_t execute(const std::string& sql, const Params& params = {});  // answers rows changed
    std::optional<Value> scalar(const std::string& sql, const Params& params = {});

    // Table files at a path.
    void createTableFile(const std::string& path, const Structure& fields);

    // Shared or exclusive use of a table of a schema (advisory, across programs).
    FileLock lockTable(const Location& loc, bool exclusive);
    std::string lockPath(const Location& loc) const;

    // Runs a step under the armed trap (see trap.h), the error reported at
    // `procedure` and `line`.
    template <class F>
    void guard(std::string_view procedure, int line, F&& step);
    // The same, the error reported at the routine and line of the call
    // (`where`, the caller's own place unless given): cx.db.guard([&] {...}).
    template <class F>
    void guard(F&& step, std::source_location where = std::source_location::current());
    template <class F>
    void guard(const std::source_location& where, F&& step);
    // Runs a step under a trap that only notes failure: answers false when
    // it raised (the error is kept in lastError()).
    template <class F>
    bool tryStep(F&& step);
    const std::optional<RuntimeError>& lastError() const { return lastError_; }

    MemVars vars;
    Traps traps;
    CallStack stack;
    Clock& clock() { return *clock_; }
    void setClock(Clock& c) { clock_ = &c; }

private:
    friend class WorkArea;
    void refuseEmptyDatabase(const std::string& dbPath);  // raises 15 when the database holds no tables
    // The run's hold on its work database, and the removal of the work
    // databases whose runs have ended without disconnecting.
    static std::string workLockPath(const std::string& tempFolder, const std::string& workName);
    FileLock holdWorkLock(const std::string& lockPath);
    static void removeWorkDatabase(const std::string& tempFolder, const std::string& workName);
    void removeStaleWorkDatabases();
    void configureConnection();  // pragmas, functions and the work database of a fresh connection
    // What one schema holds, read when its version was `version`.
    struct SchemaState {
        int64_t version = -1;
        std::set<std::string> tables;                        // names as the schema holds them
        std::map<std::string, Structure> fields;             // read on first use
        std::map<std::string, std::vector<IndexDef>> tags;  // read on first use
    };
    // The schemas in the order a bare name resolves.
    std::vector<std::string> schemaOrder() const;
    // Re-reads what a schema holds when its version changed (and drops a
    // kept cursor table that a new table outside temp would be hidden by).
    SchemaState& refreshSchema(const std::string& schema) const;
    void refreshSchemas() const;
    bool schemaHas(const std::string& schema, const std::string& table) const;
    // True when a table of that name exists outside the temp schema.
    bool nameTakenOutsideTemp(const std::string& table) const;
    // A kept (closed, emptied) cursor table of that name and structure (as
    // the table holds it: names in lower case, fields as declared types read
    // back), made ready for use again; false when there is none (any other
    // kept table of that name is dropped).
    bool reuseKept(const std::string& name, const Structure& fields);
    void dropKept(const std::string& name) const;
    static int authorize(void* self, int action, const char* a, const char* b, const char* db, const char* trigger);
    std::string schemaFolder(const std::string& schema) const;
    void bindParams(Statement& st, const Params& params) const;
    // `resolved`: the location was resolved just now, so what its schema
    // holds needs no second reading.
    WorkArea& openArea(const Location& loc, std::string_view alias, bool exclusive, std::string_view order, int area,
                       bool cursor, bool readOnly, bool resolved = false);
    Structure fieldsOf(const Location& loc, bool refresh) const;
    std::vector<IndexDef> tagsOf(const Location& loc, bool refresh) const;

    Clock* clock_;
    Connection conn_;
    std::string dataFolder_, tempFolder_, workPath_;
    std::string vfs_;
    FileLock workLock_;  // held exclusively for the run's life: its work database is in use
    std::map<int, std::unique_ptr<WorkArea>> areas_;
    int selected_ = 1;
    std::map<std::string, std::string> files_;   // schema alias -> path of a table file
    std::map<std::string, bool> cursorWritable_;  // cursor name -> writable
    std::map<std::string, Structure> cursorFields_;  // cursor name -> its structure, read once when made
    mutable std::map<std::string, Structure> kept_;  // closed cursors' emptied tables: name -> structure
    static constexpr std::size_t kMaxKept = 16;
    mutable bool keptUnchecked_ = false;  // a table may have been made that a kept one would hide
    mutable std::map<std::string, SchemaState> schemas_;  // schema name -> what it holds
    int fileCount_ = 0;
    std::optional<RuntimeError> lastError_;
};

// Pushes a procedure on the call stack for the life of the object.
class ProcFrame {
public:
    ProcFrame(Session& s, std::string procedure) : s_(s) { s_.stack.push(std::move(procedure)); }
    ~ProcFrame() { s_.stack.pop(); }
    ProcFrame(const ProcFrame&) = delete;
    ProcFrame& operator=(const ProcFrame&) = delete;

private:
    Session& s_;
};

// Notes the selected work area and selects it again when it ends, as
// look-ups that must restore their caller's work area do.
class SelectedAreaGuard {
public:
    explicit SelectedAreaGuard(Session& s) : s_(s), area_(s.selected()) {}
    ~SelectedAreaGuard() { s_.select(area_); }
    SelectedAreaGuard(const SelectedAreaGuard&) = delete;
    SelectedAreaGuard& operator=(const SelectedAreaGuard&) = delete;

private:
    Session& s_;
    int area_;
};

// Saves the trap in force, arms another, restores the saved one at the end.
class TrapScope {
public:
    TrapScope(Session& s, TrapHandler h, std::string name = {});
    ~TrapScope();
    TrapScope(const TrapScope&) = delete;
    TrapScope& operator=(const TrapScope&) = delete;

private:
    Session& s_;
    TrapHandler saved_;
    std::string savedName_;
};

// Notes where a library routine was called from, for the life of the
// object: the caller's frame on the call stack gets the line of the call,
// and is pushed for the call when the caller keeps no frame of its own, so
// a report's call stack ends with the caller's line, then the routine.
class CallerFrame {
public:
    CallerFrame(Session& s, const std::source_location& where);
    ~CallerFrame();
    CallerFrame(const CallerFrame&) = delete;
    CallerFrame& operator=(const CallerFrame&) = delete;

private:
    Session& s_;
    bool pushed_ = false;
};

template <class F>
void Session::guard(F&& step, std::source_location where) {
    guard(where, std::forward<F>(step));
}

template <class F>
void Session::guard(const std::source_location& where, F&& step) {
    std::string procedure = routineName(where);
    int line = static_cast<int>(where.line());
    for (;;) {
        try {
            stack.setLineOf(procedure, line);
            step();
            return;
        } catch (const RuntimeError& e) {
            if (!traps.armed()) throw;
            ErrorEvent ev{e.number(), e.message(), procedure, line};
            TrapHandler h = traps.current();
            switch (h(ev)) {
                case TrapAction::Retry: continue;
                case TrapAction::Resume: return;
                case TrapAction::Reset: throw ResetToTop();
            }
        }
    }
}

template <class F>
void Session::guard(std::string_view procedure, int line, F&& step) {
    for (;;) {
        try {
            stack.setLine(line);
            step();
            return;
        } catch (const RuntimeError& e) {
            if (!traps.armed()) throw;
            ErrorEvent ev{e.number(), e.message(), upper(std::string(procedure)), line};
            TrapHandler h = traps.current();
            switch (h(ev)) {
                case TrapAction::Retry: continue;
                case TrapAction::Resume: return;
                case TrapAction::Reset: throw ResetToTop();
            }
        }
    }
}

template <class F>
bool Session::tryStep(F&& step) {
    try {
        step();
        lastError_.reset();
        return true;
    } catch (const RuntimeError& e) {
        lastError_ = e;
        return false;
    }
}

}  // namespace zor::runtime
