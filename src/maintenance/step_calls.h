// What the structure upgrade's steps share: a name quoted for SQL, the
// data set's tables and columns as they stand, whole-table statements, and
// the step's calls of sqlmodifytable and tableaddindexkey, which end the
// step at the first failure.
//
// Every read and statement runs under the session's guard, so an error
// goes to the armed trap as the step's own statements do (see "What every
// step must do" in docs/architecture.md).
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/catalogue.h"
#include "maintenance/upgrade_steps.h"
#include "runtime/value.h"

namespace zor {

struct Context;

namespace steps {

// Whether the run's data set is `name` ("LIVEDATA", "DEMODATA"), in any
// case; the demonstration data set's steps run again at every log-in.
bool isDataSet(const Context& cx, const char* name);
inline bool isDemoData(const Context& cx) { return isDataSet(cx, "DEMODATA"); }

// A table or column name quoted for SQL, in lower case.
std::string q(std::string_view ident);

// Whether the data set's database has table `table`.
bool hasTable(Context& cx, const std::string& table);
// Column `column` of `table` as the data set has it; nullopt when the table
// or the column is not there.
std::optional<runtime::FieldDef> fieldOf(Context& cx, const std::string& table, const std::string& column);
bool hasColumn(Context& cx, const std::string& table, const std::string& column);

// One whole-table statement, with the values bound in order as ?1, ?2 ...
void exec(Context& cx, const std::string& sql, std::initializer_list<runtime::Value> values = {});

// Sets logical `field` of every row of `table` to true.
void allTrue(Context& cx, const char* table, const char* field);

// The first row of `lookups`, in stored order, whose table_name in lower
// case begins with `list` gets the values: `sets` is "listprog = ?1, ..."
// with them bound. Nothing when the data set has no `lookups`.
void setLookupRow(Context& cx, const std::string& list, const std::string& sets,
                  std::initializer_list<runtime::Value> values);

// The step's structure calls: after a -1 of sqlmodifytable (or a false of
// tableaddindexkey) the step has failed and every later call does nothing.
struct Calls {
    Context& cx;
    UpgradeRun& run;
    bool failed = false;

    // sqlmodifytable's answer: 1 changed, 0 nothing to do, -1 failed.
    int col(const char* table, const char* field, int width, const char* type = "C", int decimals = 0);
    // Whether the column was just added or changed (its conversion is due).
    bool changed(const char* table, const char* field, int width, const char* type = "C", int decimals = 0) {
        return col(table, field, width, type, decimals) == 1;
    }
    // The sync key `indexkey` of each table, filled.
    void keys(std::initializer_list<const char*> tables);
    // The six stamp columns of `table`.
    void stamps(const char* table);
    bool ok() const { return !failed; }
};

// A step of `version` that has only a body.
UpgradeStep make(const char* version, std::function<bool(Context&, UpgradeRun&)> body);

}  // namespace steps
}  // namespace zor
