#include "runtime/workarea.h"

#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"

namespace zor::runtime {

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
    std::string n = lower(trim(name));
    auto dot = n.find('.');
    if (dot != std::string::npos) n = n.substr(dot + 1);
    for (const auto& f : fields_)
        if (f.name == n) return &f;
    return nullptr;
}

std::vector<IndexDef> WorkArea::tags() const { return readTags(s_.conn(), schema_, table_); }

void WorkArea::setOrder(std::string_view tag) {
    std::string t = lower(trim(tag));
    if (t.empty()) {
        order_.clear();
        orderExpr_.clear();
        orderDesc_ = false;
        return;
    }
    for (const auto& d : tags()) {
        if (d.tag == t) {
            order_ = t;
            orderExpr_ = d.expression;
            orderDesc_ = d.descending;
            return;
        }
    }
    raise(err::kIndexFileMissing, "tag '" + t + "' of '" + table_ + "'");
}

std::string WorkArea::orderExpr() const { return orderExpr_.empty() ? std::string("rowid") : "(" + orderExpr_ + ")"; }

int64_t WorkArea::rowCount() const {
    Statement st(s_.conn(), "SELECT count(*) FROM " + qualifiedName());
    st.step();
    return st.columnInt(0);
}

void WorkArea::load(int64_t rowid) {
    cache_.clear();
    Statement st(s_.conn(), "SELECT * FROM " + qualifiedName() + " WHERE rowid = ?1");
    st.bind(1, Value(static_cast<long long>(rowid)));
    if (!st.step()) {
        rowid_ = 0;
        eof_ = true;
        return;
    }
    for (int i = 0; i < st.columnCount() && i < static_cast<int>(fields_.size()); ++i)
        cache_.push_back(st.column(i, fields_[static_cast<std::size_t>(i)].type));
    rowid_ = rowid;
    eof_ = false;
}

void WorkArea::refresh() {
    if (!eof_) load(rowid_);
}

void WorkArea::moveFromQuery(const std::string& sql, const std::vector<Value>& args, bool forward) {
    Statement st(s_.conn(), sql);
    for (std::size_t i = 0; i < args.size(); ++i) st.bind(static_cast<int>(i + 1), args[i]);
    if (st.step()) {
        load(st.columnInt(0));
        bof_ = false;
    } else {
        cache_.clear();
        if (forward) {
            rowid_ = 0;
            eof_ = true;
        } else {
            bof_ = true;
            goTop();
            bof_ = true;
        }
    }
}

void WorkArea::goTop() {
    std::string dir = orderDesc_ ? " DESC" : "";
    moveFromQuery("SELECT rowid FROM " + qualifiedName() + " ORDER BY " + orderExpr() + dir + ", rowid" + dir +
                      " LIMIT 1",
                  {}, true);
    bof_ = eof_;
}

void WorkArea::goBottom() {
    std::string dir = orderDesc_ ? "" : " DESC";
    moveFromQuery("SELECT rowid FROM " + qualifiedName() + " ORDER BY " + orderExpr() + dir + ", rowid" + dir +
                      " LIMIT 1",
                  {}, true);
    bof_ = eof_;
}

Value WorkArea::currentKey() const {
    Statement st(s_.conn(), "SELECT " + orderExpr() + " FROM " + qualifiedName() + " WHERE rowid = ?1");
    st.bind(1, Value(static_cast<long long>(rowid_)));
    if (!st.step()) return Value();
    return st.column(0);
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
        if (++n == 0) return;
    }
    int steps = forward ? n : -n;
    bool up = forward != orderDesc_;
    std::string cmp = up ? ">" : "<";
    std::string dir = up ? "" : " DESC";
    std::string sql;
    std::vector<Value> args;
    if (orderExpr_.empty()) {
        sql = "SELECT rowid FROM " + qualifiedName() + " WHERE rowid " + cmp + " ?1 ORDER BY rowid" + dir +
              " LIMIT 1 OFFSET " + std::to_string(steps - 1);
        args = {Value(static_cast<long long>(rowid_))};
    } else {
        sql = "SELECT rowid FROM " + qualifiedName() + " WHERE (" + orderExpr() + ", rowid) " + cmp +
              " (?1, ?2) ORDER BY " + orderExpr() + dir + ", rowid" + dir + " LIMIT 1 OFFSET " +
              std::to_string(steps - 1);
        args = {currentKey(), Value(static_cast<long long>(rowid_))};
    }
    moveFromQuery(sql, args, forward);
}

void WorkArea::goTo(int64_t rowid) {
    load(rowid);
    bof_ = false;
}

bool WorkArea::seek(const Value& key, SeekMode mode) {
    if (orderExpr_.empty()) raise(err::kNoIndexOrder, "alias '" + alias_ + "'");
    Value k = key.isText() ? Value(rtrim(key.text())) : key;
    found_ = false;
    if (mode == SeekMode::Prefix && k.isText() && k.text().empty()) {
        rowid_ = 0;
        eof_ = true;
        cache_.clear();
        return false;
    }
    std::string cmp = orderDesc_ ? "<=" : ">=";
    std::string dir = orderDesc_ ? " DESC" : "";
    Statement st(s_.conn(), "SELECT rowid, " + orderExpr() + " FROM " + qualifiedName() + " WHERE " + orderExpr() +
                                " " + cmp + " ?1 ORDER BY " + orderExpr() + dir + ", rowid LIMIT 1");
    st.bind(1, k);
    if (!st.step()) {
        rowid_ = 0;
        eof_ = true;
        cache_.clear();
        return false;
    }
    int64_t rid = st.columnInt(0);
    Value found = st.column(1);
    bool match = false;
    if (k.isText()) {
        std::string stored = found.text();
        match = mode == SeekMode::Prefix ? textEqualsPrefix(stored, k.text()) : textEqualsExact(stored, k.text());
        if (mode == SeekMode::Nearest) match = textEqualsExact(stored, k.text());
    } else if (k.isNumber()) {
        match = found.number() == k.number();
    } else {
        Statement eq(s_.conn(), "SELECT ?1 = ?2");
        eq.bind(1, found).bind(2, k);
        eq.step();
        match = eq.columnInt(0) != 0;
    }
    found_ = match;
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
    if (eof_ || cache_.empty()) return Value::emptyOf(f->type);
    return cache_[static_cast<std::size_t>(f - fields_.data())];
}

std::vector<Value> WorkArea::row() const {
    std::vector<Value> out;
    for (const auto& f : fields_) out.push_back(eof_ || cache_.empty() ? Value::emptyOf(f.type) : get(f.name));
    return out;
}

void WorkArea::replace(std::string_view name, const Value& v) { replace({{std::string(name), v}}); }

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
    sql += " WHERE rowid = ?" + std::to_string(args.size() + 1);
    args.push_back(Value(static_cast<long long>(rowid_)));
    Statement st(s_.conn(), sql);
    for (std::size_t i = 0; i < args.size(); ++i) st.bind(static_cast<int>(i + 1), args[i]);
    st.run();
    load(rowid_);
}

void WorkArea::append(const std::vector<std::pair<std::string, Value>>& values) {
    if (readOnly_) raise(err::kReadOnly, "alias '" + alias_ + "'");
    std::string sql;
    std::vector<Value> args;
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
    if (eof_) return;
    int64_t old = rowid_;
    Value key = orderExpr_.empty() ? Value() : currentKey();
    Statement st(s_.conn(), "DELETE FROM " + qualifiedName() + " WHERE rowid = ?1");
    st.bind(1, Value(static_cast<long long>(old)));
    st.run();
    // Move on to the row that followed the deleted one.
    bool up = !orderDesc_;
    std::string cmp = up ? ">" : "<";
    std::string dir = up ? "" : " DESC";
    if (orderExpr_.empty())
        moveFromQuery("SELECT rowid FROM " + qualifiedName() + " WHERE rowid > ?1 ORDER BY rowid LIMIT 1",
                      {Value(static_cast<long long>(old))}, true);
    else
        moveFromQuery("SELECT rowid FROM " + qualifiedName() + " WHERE (" + orderExpr() + ", rowid) " + cmp +
                          " (?1, ?2) ORDER BY " + orderExpr() + dir + ", rowid" + dir + " LIMIT 1",
                      {key, Value(static_cast<long long>(old))}, true);
}

void WorkArea::zap() {
    if (readOnly_) raise(err::kReadOnly, "alias '" + alias_ + "'");
    if (!cursor_ && !exclusive_ && schema_ != "work") raise(err::kAccessDenied, "zap needs exclusive use of '" + table_ + "'");
    s_.conn().exec("DELETE FROM " + qualifiedName());
    rowid_ = 0;
    eof_ = true;
    bof_ = true;
    cache_.clear();
}

void WorkArea::restore(const Position& p) {
    if (p.order != order_) setOrder(p.order);
    if (p.eof) {
        rowid_ = 0;
        eof_ = true;
        cache_.clear();
    } else {
        goTo(p.rowid);
    }
}

}  // namespace zor::runtime
