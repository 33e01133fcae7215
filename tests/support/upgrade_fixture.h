// Data sets at an older stored version, for the structure upgrade's tests
// and benchmarks.
//
// A data set "at version V" is the clinic's catalogue with every change of
// the structure history made by a step above V undone: a column that such a
// step adds is left out, a column it changes has its older form, and the
// tables that later versions leave in place (`events`, `trtitms`,
// `noteitms`) are there in their last form. The history is written here from
// what each step brings, never from the upgrade's own step lists; each step
// adds its rows to structureHistory().
//
//   zor::test::OldDataSet ds(clock, "4.0.00");     // stored version "4.0.00"
//   ds.session.structureOf("appointm")             // clientno C(5)
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/context.h"
#include "foundation/zipdetails.h"
#include "runtime/catalogue.h"
#include "runtime/clock.h"
#include "runtime/dataset.h"
#include "runtime/session.h"
#include "support/scripted_ui.h"
#include "support/table_rows.h"
#include "support/temp_folder.h"

namespace zor::test {

// One change a step makes to a table's structure.
struct StructureChange {
    std::string version;                     // the step that makes it
    std::string table;
    std::string column;                       // "": the step brings the whole table
    std::optional<runtime::FieldDef> before;  // the older form; nullopt: the step adds the column
};

// The structure history, in no particular order.
const std::vector<StructureChange>& structureHistory();
// The tables that later versions leave in place, in their last form.
const std::vector<runtime::TableDef>& leftInPlaceTables();

// The catalogue as it stood at version `version`: every change above it undone.
runtime::Catalogue catalogueAt(const std::string& version);

// What to store as the data set's version.
struct StoredVersion {
    std::string text;              // written into updversion ("" for empty)
    bool column = true;            // false: zorcfg has no updversion column
};

// Makes the data set of `paths` at `version`, storing `stored` (by default
// the version itself). The folders are made as a new data set's are.
void makeDataSetAt(const runtime::DataSetPaths& paths, const std::string& version,
                   std::optional<StoredVersion> stored = std::nullopt);

// A temporary data root with a data set ("livedata" or "demodata") at an
// older version, a connected Session and a Context as TempDataSet's.
class OldDataSet {
public:
    OldDataSet(runtime::Clock& clock, const std::string& version, std::optional<StoredVersion> stored = std::nullopt,
               const std::string& set = "livedata/");
    ~OldDataSet();
    OldDataSet(const OldDataSet&) = delete;
    OldDataSet& operator=(const OldDataSet&) = delete;

private:
    TempFolder folder_;

public:
    std::string root;
    runtime::DataSetPaths paths;
    runtime::Session session;
    Context cx;
    ScriptedUi ui;
    std::unique_ptr<ZipControls> zip;
};

// A child process that runs `work` and tells its parent when it is ready:
// `work` answers true when ready (the child then waits, holding what it
// opened, until the parent ends it), false when it failed. The child never
// returns into the test; it ends with _exit. What the child must go on
// holding while it waits (a Session, a lock) is made on the heap by `work`.
class ChildProcess {
public:
    explicit ChildProcess(const std::function<bool()>& work);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool ready() const { return ready_; }
    // Tells the child to let go and waits for it to end.
    void end();
    // Kills the child at once (SIGKILL) and waits for it.
    void kill();

private:
    int pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
    bool ready_ = false;
};

// The whole content of the data set's database as text: each table's
// declared structure, its index definitions and every row with its rowid,
// in name and rowid order, for comparing a data set before and after.
std::string databaseDump(runtime::Session& db);

// One row of an older data set, written with those of `row`'s columns
// that the table has in its form (the later steps add the others); a row
// of defaults when none is there.
void insertPresent(runtime::Session& db, const std::string& table, const Row& row);

// Every question answered Yes and every other box OK, as a user going
// ahead would.
void agreeToAll(ScriptedUi& ui);

// The first column of a query's first row ("<no row>" without one), the
// first column of every row, and a column's declared type ("<none>" when
// the table or the column is not there).
std::string one(runtime::Session& db, const std::string& sql);
std::vector<std::string> column(runtime::Session& db, const std::string& sql);
std::string structureOf(runtime::Session& db, const std::string& table, const std::string& field);

}  // namespace zor::test
