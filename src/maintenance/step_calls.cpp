// What the upgrade steps share; see step_calls.h.
#include "maintenance/step_calls.h"

#include <vector>

#include "foundation/context.h"
#include "maintenance/table_structure.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "runtime/text.h"

namespace zor::steps {

using runtime::Statement;
using runtime::Value;

// Only the data set's own name is put in capitals here, so `name` must already be in capitals;
// "demodata" would not match.
bool isDataSet(const Context& cx, const char* name) {
    return upper(runtime::withoutSlash(trim(cx.g.currentdatabase))) == name;
}

std::string q(std::string_view ident) { return runtime::quoteIdent(lower(ident)); }

// The comparison in SQL is case-sensitive, so `table` must be spelt as stored. `found` stays false
// when the query does not finish.
bool hasTable(Context& cx, const std::string& table) {
    bool found = false;
    cx.db.guard([&] {
        Statement st(cx.db.conn(), "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?1");
        st.bind(1, Value(table));
        found = st.step();
    });
    return found;
}

std::optional<runtime::FieldDef> fieldOf(Context& cx, const std::string& table, const std::string& column) {
    std::optional<runtime::FieldDef> out;
    cx.db.guard([&] {
        // Cleared inside the body, so that the answer holds only what this run of the body read.
        // The names are compared exactly, so `column` must be in lower case where the stored name
        // is.
        out.reset();
        for (const auto& f : runtime::readStructure(cx.db.conn(), "main", table))
            if (f.name == column) out = f;
    });
    return out;
}

bool hasColumn(Context& cx, const std::string& table, const std::string& column) {
    return fieldOf(cx, table, column).has_value();
}

void exec(Context& cx, const std::string& sql, std::initializer_list<Value> values) {
    cx.db.guard([&] {
        Statement st(cx.db.conn(), sql);
        int i = 1;
        for (const Value& v : values) st.bind(i++, v);
        st.run();
    });
}

void allTrue(Context& cx, const char* table, const char* field) {
    exec(cx, "UPDATE main." + q(table) + " SET " + q(field) + " = 1");
}

// The list name is bound after the caller's values: with two values, `sets` uses ?1 and ?2 and the
// name becomes ?3. The prefix is compared with substr rather than LIKE, so an underscore in `list`
// stands for itself. Only table_name is lowered, so `list` must be in lower case. When no row
// matches, the subselect is null and nothing is updated.
void setLookupRow(Context& cx, const std::string& list, const std::string& sets, std::initializer_list<Value> values) {
    if (!hasTable(cx, "lookups")) return;
    std::vector<Value> all(values);
    all.push_back(Value(list));
    const std::string n = std::to_string(all.size());
    cx.db.guard([&] {
        Statement st(cx.db.conn(), "UPDATE main.lookups SET " + sets +
                                       " WHERE rowid = (SELECT rowid FROM main.lookups WHERE substr(lower(table_name), "
                                       "1, length(?" + n + ")) = ?" + n + " ORDER BY rowid LIMIT 1)");
        int i = 1;
        for (const Value& v : all) st.bind(i++, v);
        st.run();
    });
}

int Calls::col(const char* table, const char* field, int width, const char* type, int decimals) {
    // The refusal comes before the call, so after a failure neither the table nor the run's
    // `xupdated` is touched again.
    if (failed) return -1;
    const int r = sqlmodifytable(cx, run, table, field, width, type, decimals);
    if (r == -1) failed = true;
    return r;
}

void Calls::keys(std::initializer_list<const char*> tables) {
    for (const char* t : tables) {
        if (failed) return;
        if (!tableaddindexkey(cx, run, t)) failed = true;
    }
}

// The answers can be dropped because `failed` remembers the first -1 and turns the remaining calls
// into no-ops.
void Calls::stamps(const char* table) {
    col(table, "adddate", 8, "D");
    col(table, "addtime", 8, "C");
    col(table, "adduser", 10, "C");
    col(table, "moddate", 8, "D");
    col(table, "modtime", 8, "C");
    col(table, "moduser", 10, "C");
}

UpgradeStep make(const char* version, std::function<bool(Context&, UpgradeRun&)> body) {
    UpgradeStep s;
    s.version = version;
    s.body = std::move(body);
    return s;
}

}  // namespace zor::steps
