// Work areas: an open table or cursor under an alias, with its controlling
// order (an index tag), its current row and end-of-file state.
//
// The current row is a record pointer (the row's rowid) that survives other
// statements. Navigation walks the rows in the order's key (then rowid), or
// in rowid order when no order is set. Deleted rows are gone at once.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/filelock.h"
#include "runtime/memvars.h"
#include "runtime/structure.h"
#include "runtime/value.h"

namespace zor::runtime {

class Session;
class Statement;

enum class SeekMode {
    Exact,    // the key equals the value (trailing blanks ignored)
    Prefix,   // the key begins with the value (the platform's "="); an empty value finds nothing
    Nearest,  // the first key at or after the value (SET NEAR ON); found() tells whether it was equal
};

class WorkArea {
public:
    WorkArea(Session& s, int number, std::string alias, std::string schema, std::string table, Structure fields,
             bool cursor, bool readOnly, bool exclusive, FileLock lock);

    int number() const { return number_; }
    const std::string& alias() const { return alias_; }      // lower case
    const std::string& schema() const { return schema_; }    // "main", "work", "temp" or an attached file
    const std::string& table() const { return table_; }      // lower case table name in its schema
    std::string qualifiedName() const;                       // "schema"."table"
    const Structure& fields() const { return fields_; }
    const FieldDef* field(std::string_view name) const;
    bool isCursor() const { return cursor_; }
    bool readOnly() const { return readOnly_; }
    bool exclusive() const { return exclusive_; }

    // The controlling order: a tag name ("" = natural order). Raises 1707
    // when the tag does not exist on this table.
    void setOrder(std::string_view tag);
    const std::string& order() const { return order_; }
    std::vector<IndexDef> tags() const;

    // Position.
    void goTop();
    void goBottom();
    void skip(int n = 1);
    void goTo(int64_t rowid);  // to a row by its record number; eof when absent
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    int64_t recno() const { return eof_ ? 0 : rowid_; }
    int64_t rowCount() const;
    // Notes the row count of a table just filled: rowCount answers it until
    // a statement of the connection changes data.
    void noteRowCount(int64_t rows);
    bool seek(const Value& key, SeekMode mode = SeekMode::Exact);  // on the controlling order
    bool found() const { return found_; }

    // The current row. At end of file every field gives its empty value.
    Value get(std::string_view field) const;
    std::vector<Value> row() const;
    void replace(std::string_view field, const Value& v);  // raises 111 on a read-only cursor, 5 at eof
    void replace(const std::vector<std::pair<std::string, Value>>& values);
    void append(const std::vector<std::pair<std::string, Value>>& values = {});  // appends and moves to the new row
    void deleteRow();  // removes the current row at once; the pointer moves to the next row
    void zap();        // removes every row (needs exclusive use for a table)
    // Compacts the table's database file (deleted rows are gone already);
    // needs exclusive use of a table (1705 otherwise); a cursor has nothing to do.
    // Keeps the current row.
    void pack();

    // Refreshes the cached row after others changed it.
    void refresh();

    // Copies the current row into memory variables m.<field> (SCATTER
    // MEMVAR MEMO), and back from those that exist (GATHER MEMVAR MEMO).
    void scatter(MemVars& vars) const;
    void gather(const MemVars& vars);

    struct Position {
        int64_t rowid = 0;
        bool eof = true;
        std::string order;
    };
    Position position() const { return Position{rowid_, eof_, order_}; }
    void restore(const Position& p);

private:
    std::string orderExpr() const;
    // Reads a row and its key in the controlling order; false when the row is gone.
    bool readRow(int64_t rowid, std::vector<Value>& row, Value& key) const;
    void load(int64_t rowid);
    // Re-reads the current row when any statement of the connection has
    // changed data since it was read.
    void freshen() const;
    // "SELECT rowid, *[, key] FROM table": a row with its record number and key.
    std::string rowQuery() const;
    void takeRow(const Statement& st);  // makes the statement's row (rowQuery's columns) current
    void moveFromQuery(const std::string& sql, const std::vector<Value>& args, bool forward);
    Value currentKey() const;

    Session& s_;
    int number_;
    std::string alias_, schema_, table_;
    Structure fields_;
    bool cursor_, readOnly_, exclusive_;
    FileLock lock_;
    std::string order_;
    std::string orderExpr_;
    bool orderDesc_ = false;
    int64_t rowid_ = 0;
    bool eof_ = true;
    bool bof_ = true;
    bool found_ = false;
    mutable std::vector<Value> cache_;  // the current row's fields
    mutable Value key_;                 // the current row's key in the controlling order
    mutable int64_t seenChanges_ = -1;  // the connection's change count when cache_ was read
    std::string moveSql_[4];            // top, bottom, skip forward, skip back in the order; made on first use
    int64_t knownRows_ = 0;             // rows noted by noteRowCount...
    int64_t knownRowsAt_ = -1;          // ...at this change count of the connection
};

}  // namespace zor::runtime
