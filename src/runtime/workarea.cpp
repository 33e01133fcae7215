/*
 * Keeps a current row over one SQLite table or cursor and moves it, searches it and edits it,
 * either in rowid order or in the order of an index tag. The position is the rowid with the eof
 * and bof flags; beside it stand a cached copy of the row's fields and its order key. A move runs
 * one query that brings back the whole row, while reads go through freshen, which queries again
 * only after the connection's change counter has moved. Changing the order clears the stored move
 * statements, since their text contains the order expression.
 */
#include "runtime/workarea.h"

#include <sqlite3.h>

#include <algorithm>

#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"

namespace zor::runtime {

namespace {

// The rows after (cmp ">") or before ("<") the key ?1 and rowid ?2 in the
// order of `expr`, then rowid. Written so that SQLite starts an index range
// at the key: the row-value form "(expr, rowid) > (?1, ?2)" makes it walk
// the whole index from its start.
std::string pastKeyCondition(const std::string& expr, const std::string& cmp) {
    // The first comparison gives the index range its start and the second drops rows at or before
    // the current one. After key 'B' and rowid 7 with ">", the row ('B', 5) is left out, while
    // ('B', 9) and ('C', 1) are kept.
    return "(" + expr + " " + cmp + "= ?1 AND (" + expr + " " + cmp + " ?1 OR rowid " + cmp + " ?2))";
}

}  // namespace

WorkArea::WorkArea(Session& s, int number, std::string alias, std::string schema, std::string table,
                   Structure fields, bool cursor, bool readOnly, bool exclusive, FileLock lock)
    : s_(s),
      number_(number),
      alias_(std::move(alias)),
      schema_(std::move(schema)),
      table_(std::move(table)),
      fields_(std::move(fields)),
      cursor_(cursor),
      readOnly_(readOnly),
      exclusive_(exclusive),
      lock_(std::move(lock)) {}

std::string WorkArea::qualifiedName() const { return quoteIdent(schema_) + "." + quoteIdent(table_); }

const FieldDef* WorkArea::field(std::string_view name) const {
    // Most callers pass the field's own name as it is kept.
    for (const auto& f : fields_)
        if (f.name == name) return &f;
    // The slower path takes names as callers type them: " Customer.Name " becomes "name". What
    // stands before the dot is dropped without being compared with this area's alias.
    std::string n = lower(trim(name));
    auto dot = n.find('.');
    if (dot != std::string::npos) n = n.substr(dot + 1);
    for (const auto& f : fields_)
        if (f.name == n) return &f;
    return nullptr;
}

std::vector<IndexDef> WorkArea::tags() const { return s_.tagsOf(Location{schema_, table_}); }

void WorkArea::setOrder(std::string_view tag) {
    std::string t = lower(trim(tag));
    // The stored texts were built for the previous order, and a move that reused one would walk
    // the rows in that order.
    for (auto& sql : moveSql_) sql.clear();
    if (t.empty()) {
        order_.clear();
        orderExpr_.clear();
        orderDesc_ = false;
        key_ = Value();
        return;
    }
    for (const auto& d : tags()) {
        if (d.tag == t) {
            order_ = t;
            orderExpr_ = d.expression;
            orderDesc_ = d.descending;
            // The pointer stays on its row, but skip starts from the key, so the key must be read
            // again under the new expression. That is why orderExpr_ is set first.
            if (!eof_) {
                std::vector<Value> row;
                if (!readRow(rowid_, row, key_)) key_ = Value();
            }
            return;
        }
    }
    raise(err::kIndexFileMissing, "tag '" + t + "' of '" + table_ + "'");
}

// The brackets keep an expression with operators of its own in one piece when a comparison or DESC
// is put after it.
std::string WorkArea::orderExpr() const { return orderExpr_.empty() ? std::string("rowid") : "(" + orderExpr_ + ")"; }

// The count holds until the connection's change counter moves. The counter covers all tables, so a
// write elsewhere merely costs a new count.
void WorkArea::noteRowCount(int64_t rows) {
    knownRows_ = rows;
    knownRowsAt_ = sqlite3_total_changes64(s_.conn().handle());
}

int64_t WorkArea::rowCount() const {
    if (knownRowsAt_ >= 0 && knownRowsAt_ == sqlite3_total_changes64(s_.conn().handle())) return knownRows_;
    Statement st(s_.conn(), "SELECT count(*) FROM " + qualifiedName());
    st.step();
    return st.columnInt(0);
}

// The order key, when there is one, is selected as an extra last column. If the row is gone, row
// and key are left as they were, so the caller decides what to do with the old values.
bool WorkArea::readRow(int64_t rowid, std::vector<Value>& row, Value& key) const {
    std::string sql = "SELECT *";
    if (!orderExpr_.empty()) sql += ", " + orderExpr();
    Statement st(s_.conn(), sql + " FROM " + qualifiedName() + " WHERE rowid = ?1");
    st.bind(1, Value(static_cast<long long>(rowid)));
    if (!st.step()) return false;
    row.clear();
    for (int i = 0; i < st.columnCount() && i < static_cast<int>(fields_.size()); ++i)
        row.push_back(st.column(i, fields_[static_cast<std::size_t>(i)].type));
    key = orderExpr_.empty() ? Value() : st.column(st.columnCount() - 1);
    return true;
}

// A rowid that no longer exists puts the area at end of file. bof_ is not touched here; callers
// that move the pointer set it themselves.
void WorkArea::load(int64_t rowid) {
    cache_.clear();
    seenChanges_ = sqlite3_total_changes64(s_.conn().handle());
    if (!readRow(rowid, cache_, key_)) {
        cache_.clear();
        key_ = Value();
        rowid_ = 0;
        eof_ = true;
        return;
    }
    rowid_ = rowid;
    eof_ = false;
}

void WorkArea::freshen() const {
    if (eof_) return;
    int64_t changes = sqlite3_total_changes64(s_.conn().handle());
    if (changes == seenChanges_) return;
    // Noted even if the row turns out to be gone, so that the query is not repeated on each read
    // until something changes again.
    seenChanges_ = changes;
    // A row deleted by a statement keeps its last values until the pointer moves.
    std::vector<Value> row;
    Value key;
    if (readRow(rowid_, row, key)) {
        cache_ = std::move(row);
        key_ = std::move(key);
    }
}

// Unlike freshen, this reads the row whatever the counter says, and a deleted row leaves the area
// at end of file.
void WorkArea::refresh() {
    if (!eof_) load(rowid_);
}

// The column order is a contract with takeRow: rowid first, then the table's columns, then the
// order key if an order is set.
std::string WorkArea::rowQuery() const {
    std::string sql = "SELECT rowid, *";
    if (!orderExpr_.empty()) sql += ", " + orderExpr();
    return sql + " FROM " + qualifiedName();
}

void WorkArea::takeRow(const Statement& st) {
    const int cols = st.columnCount();
    // Takes off the rowid and the key column: three fields under an order make 5 columns, of which
    // 5 - 1 - 1 = 3 are fields, and the key is column 4.
    const int fieldCols = std::min(cols - 1 - (orderExpr_.empty() ? 0 : 1), static_cast<int>(fields_.size()));
    cache_.clear();
    cache_.reserve(static_cast<std::size_t>(std::max(fieldCols, 0)));
    for (int i = 0; i < fieldCols; ++i) cache_.push_back(st.column(i + 1, fields_[static_cast<std::size_t>(i)].type));
    key_ = orderExpr_.empty() ? Value() : st.column(cols - 1);
    seenChanges_ = sqlite3_total_changes64(s_.conn().handle());
    rowid_ = st.columnInt(0);
    eof_ = false;
}

// The query answers the row moved to, whole (rowQuery's columns), so that
// a move is one statement.
void WorkArea::moveFromQuery(const std::string& sql, const std::vector<Value>& args, bool forward) {
    Statement st(s_.conn(), sql);
    for (std::size_t i = 0; i < args.size(); ++i) st.bind(static_cast<int>(i + 1), args[i]);
    if (st.step()) {
        takeRow(st);
        bof_ = false;
    } else {
        cache_.clear();
        if (forward) {
            rowid_ = 0;
            eof_ = true;
        } else {
            bof_ = true;
            // Moving back past the first row leaves the pointer on the first row with bof_ set.
            // goTop sets bof_ from eof_, so the flag has to be raised again after it. goTop asks
            // for a forward move, so this branch is not entered twice.
            goTop();
            bof_ = true;
        }
    }
}

void WorkArea::goTop() {
    std::string& sql = moveSql_[0];
    if (sql.empty()) {
        // The rowid turns round together with the key, so rows with equal keys are passed in the
        // exact reverse order, as pastKeyCondition expects.
        std::string dir = orderDesc_ ? " DESC" : "";
        sql = rowQuery() + " ORDER BY " + orderExpr() + dir + ", rowid" + dir + " LIMIT 1";
    }
    moveFromQuery(sql, {}, true);
    // On an empty table both flags are true; otherwise both are false.
    bof_ = eof_;
}

void WorkArea::goBottom() {
    std::string& sql = moveSql_[1];
    if (sql.empty()) {
        // The last row is found as the first one of the reversed order. It too is queried as a
        // forward move, so an empty table gives end of file.
        std::string dir = orderDesc_ ? "" : " DESC";
        sql = rowQuery() + " ORDER BY " + orderExpr() + dir + ", rowid" + dir + " LIMIT 1";
    }
    moveFromQuery(sql, {}, true);
    bof_ = eof_;
}

Value WorkArea::currentKey() const {
    // The key may have been changed by another statement since the row was loaded.
    freshen();
    return key_;
}

void WorkArea::skip(int n) {
    if (n == 0) {
        refresh();
        return;
    }
    bool forward = n > 0;
    if (eof_) {
        if (forward) return;  // skipping on from end of file stays there
        goBottom();
        if (eof_) return;
        // Stepping from end of file to the last row uses up one step: skip(-3) goes to the bottom
        // and then 2 rows further back.
        if (++n == 0) return;
    }
    int steps = forward ? n : -n;
    // True when the move goes towards greater keys: forward in an ascending order or backward in a
    // descending one.
    bool up = forward != orderDesc_;
    // The offset is bound, so that every skip of a work area in one
    // direction is one statement text, made once.
    std::string& sql = moveSql_[up ? 2 : 3];
    if (sql.empty()) {
        std::string cmp = up ? ">" : "<";
        std::string dir = up ? "" : " DESC";
        if (orderExpr_.empty())
            sql = rowQuery() + " WHERE rowid " + cmp + " ?1 ORDER BY rowid" + dir + " LIMIT 1 OFFSET ?2";
        else
            sql = rowQuery() + " WHERE " + pastKeyCondition(orderExpr(), cmp) + " ORDER BY " + orderExpr() + dir +
                  ", rowid" + dir + " LIMIT 1 OFFSET ?3";
    }
    // The offset is steps - 1 because the condition already leaves out the current row: skip(3)
    // passes over 2 rows and takes the third. The start is a key and rowid, not a row, so skipping
    // also works from a row that has just been deleted.
    std::vector<Value> args;
    if (orderExpr_.empty())
        args = {Value(static_cast<long long>(rowid_)), Value(steps - 1)};
    else
        args = {currentKey(), Value(static_cast<long long>(rowid_)), Value(steps - 1)};
    moveFromQuery(sql, args, forward);
}

void WorkArea::goTo(int64_t rowid) {
    load(rowid);
    bof_ = false;
}

bool WorkArea::seek(const Value& key, SeekMode mode) {
    if (orderExpr_.empty()) raise(err::kNoIndexOrder, "alias '" + alias_ + "'");
    // Rows are positioned by the key without its trailing blanks (stored keys
    // have none); a prefix match then counts the search text's blanks too.
    Value k = key.isText() ? Value(rtrim(key.text())) : key;
    const std::string search = key.isText() ? key.text() : std::string();
    found_ = false;
    // Every key begins with an empty text, so a blank prefix search would match any row; it is
    // answered as not found, at end of file.
    if (mode == SeekMode::Prefix && k.isText() && k.text().empty()) {
        rowid_ = 0;
        eof_ = true;
        cache_.clear();
        return false;
    }
    std::string cmp = orderDesc_ ? "<=" : ">=";
    std::string dir = orderDesc_ ? " DESC" : "";
    std::string where = orderExpr() + " " + cmp + " ?1";
    std::string upperBound;
    if (orderDesc_ && mode != SeekMode::Nearest && k.isText()) {
        // In a descending order the first match is the greatest key that
        // begins with the text (or equals it): every such key lies in
        // [text, text with its last byte raised).
        where = orderExpr() + " >= ?1 AND " + (mode == SeekMode::Prefix ? "zbegins(" : "zeq(") + orderExpr() + ", ?3)";
        // A byte of 0xFF cannot be raised, so it is dropped and the byte before it is raised
        // instead: "AB" gives "AC", and "A" followed by 0xFF gives "B". If nothing is left, the
        // search has no upper bound.
        upperBound = k.text();
        while (!upperBound.empty() && static_cast<unsigned char>(upperBound.back()) == 0xFF) upperBound.pop_back();
        if (!upperBound.empty()) {
            upperBound.back() = static_cast<char>(static_cast<unsigned char>(upperBound.back()) + 1);
            where += " AND " + orderExpr() + " < ?2";
        }
    }
    Statement st(s_.conn(), "SELECT rowid, " + orderExpr() + " FROM " + qualifiedName() + " WHERE " + where +
                                " ORDER BY " + orderExpr() + dir + ", rowid" + dir + " LIMIT 1");
    st.bind(1, k);
    if (!upperBound.empty()) st.bind(2, Value(upperBound));
    // SQLite counts parameters by the highest number used, so ?3 is there to bind even when ?2 was
    // left out.
    if (st.parameterCount() >= 3) st.bind(3, Value(search));
    if (!st.step()) {
        rowid_ = 0;
        eof_ = true;
        cache_.clear();
        return false;
    }
    int64_t rid = st.columnInt(0);
    Value found = st.column(1);
    // The query may answer just the next row in order, so the match is tested here. In ascending
    // order, a prefix search for "SN" among "SMITH" and "TAYLOR" stops at "TAYLOR", which is no
    // match.
    bool match = false;
    if (k.isText()) {
        std::string stored = found.text();
        match = mode == SeekMode::Prefix ? textEqualsPrefix(stored, search) : textEqualsExact(stored, k.text());
        if (mode == SeekMode::Nearest) match = textEqualsExact(stored, k.text());
    } else if (k.isNumber()) {
        match = found.number() == k.number();
    } else {
        // The found key was read without a field type, so its kind may differ from that of the key
        // sought; SQLite compares both in their bound form.
        Statement eq(s_.conn(), "SELECT ?1 = ?2");
        eq.bind(1, found).bind(2, k);
        eq.step();
        match = eq.columnInt(0) != 0;
    }
    found_ = match;
    // Nearest keeps the row even without a match: with the ascending keys 10 and 20, seeking 15
    // lands on 20 but still answers false.
    if (match || mode == SeekMode::Nearest) {
        load(rid);
        bof_ = false;
    } else {
        rowid_ = 0;
        eof_ = true;
        cache_.clear();
    }
    return match;
}

Value WorkArea::get(std::string_view name) const {
    const FieldDef* f = field(name);
    if (!f) raise(err::kVariableNotFound, "field '" + lower(name) + "' of '" + alias_ + "'");
    freshen();
    if (eof_ || cache_.empty()) return Value::emptyOf(f->type);
    // field() answers a pointer into fields_, so its distance from the start is the column's place
    // in the cache.
    return cache_[static_cast<std::size_t>(f - fields_.data())];
}

std::vector<Value> WorkArea::row() const {
    std::vector<Value> out;
    for (const auto& f : fields_) out.push_back(eof_ || cache_.empty() ? Value::emptyOf(f.type) : get(f.name));
    return out;
}

void WorkArea::replace(std::string_view name, const Value& v) { replace({{std::string(name), v}}); }

// All the fields go into one UPDATE, and each name is looked up before it runs, so an unknown name
// raises with nothing written.
void WorkArea::replace(const std::vector<std::pair<std::string, Value>>& values) {
    if (readOnly_) raise(err::kReadOnly, "alias '" + alias_ + "'");
    if (eof_) raise(err::kEndOfFile, "alias '" + alias_ + "'");
    if (values.empty()) return;
    std::string sql = "UPDATE " + qualifiedName() + " SET ";
    std::vector<Value> args;
    for (const auto& [n, v] : values) {
        const FieldDef* f = field(n);
        if (!f) raise(err::kVariableNotFound, "field '" + lower(n) + "' of '" + alias_ + "'");
        if (!args.empty()) sql += ", ";
        sql += quoteIdent(f->name) + " = ?" + std::to_string(args.size() + 1);
        args.push_back(coerceForField(v, f->type, f->width, f->decimals));
    }
    // The rowid takes the number after the last value: with two fields it is ?3.
    sql += " WHERE rowid = ?" + std::to_string(args.size() + 1);
    args.push_back(Value(static_cast<long long>(rowid_)));
    Statement st(s_.conn(), sql);
    for (std::size_t i = 0; i < args.size(); ++i) st.bind(static_cast<int>(i + 1), args[i]);
    st.run();
    // Reads back what was stored after coercion, together with the order key, so the next skip
    // starts from the row's new place in the order.
    load(rowid_);
}

void WorkArea::append(const std::vector<std::pair<std::string, Value>>& values) {
    if (readOnly_) raise(err::kReadOnly, "alias '" + alias_ + "'");
    std::string sql;
    std::vector<Value> args;
    // SQLite does not accept an INSERT with empty column and value lists, so a row without values
    // needs this form.
    if (values.empty()) {
        sql = "INSERT INTO " + qualifiedName() + " DEFAULT VALUES";
    } else {
        std::string cols, marks;
        for (const auto& [n, v] : values) {
            const FieldDef* f = field(n);
            if (!f) raise(err::kVariableNotFound, "field '" + lower(n) + "' of '" + alias_ + "'");
            if (!args.empty()) {
                cols += ", ";
                marks += ", ";
            }
            cols += quoteIdent(f->name);
            marks += "?" + std::to_string(args.size() + 1);
            args.push_back(coerceForField(v, f->type, f->width, f->decimals));
        }
        sql = "INSERT INTO " + qualifiedName() + " (" + cols + ") VALUES (" + marks + ")";
    }
    Statement st(s_.conn(), sql);
    for (std::size_t i = 0; i < args.size(); ++i) st.bind(static_cast<int>(i + 1), args[i]);
    st.run();
    load(s_.conn().lastRowId());
    bof_ = false;
}

void WorkArea::deleteRow() {
    if (readOnly_) raise(err::kReadOnly, "alias '" + alias_ + "'");
    // At end of file there is nothing to delete and the call returns quietly, whereas replace
    // raises an error there.
    if (eof_) return;
    int64_t old = rowid_;
    // Must be read before the DELETE, since the search for the following row starts from this key.
    Value key = orderExpr_.empty() ? Value() : currentKey();
    Statement st(s_.conn(), "DELETE FROM " + qualifiedName() + " WHERE rowid = ?1");
    st.bind(1, Value(static_cast<long long>(old)));
    st.run();
    // Move on to the row that followed the deleted one.
    bool up = !orderDesc_;
    std::string cmp = up ? ">" : "<";
    std::string dir = up ? "" : " DESC";
    if (orderExpr_.empty())
        moveFromQuery(rowQuery() + " WHERE rowid > ?1 ORDER BY rowid LIMIT 1", {Value(static_cast<long long>(old))},
                      true);
    else
        moveFromQuery(rowQuery() + " WHERE " + pastKeyCondition(orderExpr(), cmp) + " ORDER BY " + orderExpr() +
                          dir + ", rowid" + dir + " LIMIT 1",
                      {key, Value(static_cast<long long>(old))}, true);
}

void WorkArea::zap() {
    if (readOnly_) raise(err::kReadOnly, "alias '" + alias_ + "'");
    // A cursor or a table in the "work" schema can be emptied without exclusive use; other tables
    // need it.
    if (!cursor_ && !exclusive_ && schema_ != "work") raise(err::kAccessDenied, "zap needs exclusive use of '" + table_ + "'");
    s_.conn().exec("DELETE FROM " + qualifiedName());
    rowid_ = 0;
    eof_ = true;
    bof_ = true;
    cache_.clear();
}

void WorkArea::pack() {
    if (cursor_) return;
    if (!exclusive_ && schema_ != "work") raise(err::kAccessDenied, "pack needs exclusive use of '" + table_ + "'");
    // VACUUM rebuilds the whole database of the schema, not just this table, and SQLite refuses it
    // inside an open transaction.
    s_.conn().exec("VACUUM " + quoteIdent(schema_));
    refresh();
}

void WorkArea::restore(const Position& p) {
    // The order comes first because goTo reads the key under the order in force.
    if (p.order != order_) setOrder(p.order);
    if (p.eof) {
        rowid_ = 0;
        eof_ = true;
        cache_.clear();
    } else {
        goTo(p.rowid);
    }
}

void WorkArea::scatter(MemVars& vars) const {
    for (const auto& f : fields_) vars.set(f.name, get(f.name));
}

void WorkArea::gather(const MemVars& vars) {
    std::vector<std::pair<std::string, Value>> values;
    for (const auto& f : fields_)
        if (auto v = vars.find(f.name)) values.emplace_back(f.name, *v);
    // Fields without a variable of their name keep their values. If none has one, replace writes
    // nothing, but it still raises for a read-only area or at end of file.
    replace(values);
}

}  // namespace zor::runtime
