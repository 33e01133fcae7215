// RAII around the SQLite C API: one owner per connection and statement, a
// transaction that rolls back unless committed, and one place (check) where
// an SQLite code becomes the runtime's error.
//
// Values bind by the runtime's types: text as TEXT, memo as TEXT (binary memo
// as BLOB), numbers as INTEGER when whole and REAL otherwise, logicals as
// 0/1, dates and date-times in their storage text, null as NULL.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zor::runtime {

// The idle prepared statements of a connection, by SQL text: a Statement
// made from a text prepared before takes an idle one instead of compiling
// it again, and gives it back (reset, bindings cleared) when it ends.
struct StatementCache;

class Connection {
public:
    Connection() = default;
    // Opens (creating when `create`) the database file at `path`; raises on failure.
    static Connection open(const std::string& path, bool create);
    ~Connection();
    Connection(Connection&& o) noexcept
        : db_(std::exchange(o.db_, nullptr)), cache_(std::move(o.cache_)) {}
    Connection& operator=(Connection&& o) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }
    explicit operator bool() const { return db_ != nullptr; }
    void exec(std::string_view sql);  // raises on failure
    void check(int rc, std::string_view what = {}) const;
    int64_t changes() const;
    int64_t lastRowId() const;

private:
    friend class Statement;
    explicit Connection(sqlite3* db);
    void release();  // finalizes the idle statements and closes
    sqlite3* db_ = nullptr;
    std::shared_ptr<StatementCache> cache_;
};

class Statement {
public:
    Statement(const Connection& c, std::string_view sql);  // raises on a failed prepare
    ~Statement();
    Statement(Statement&& o) noexcept
        : db_(o.db_), st_(std::exchange(o.st_, nullptr)), cache_(std::move(o.cache_)), sql_(std::move(o.sql_)) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const Value& v);               // 1-based
    Statement& bind(std::string_view name, const Value& v);   // ":name"; ignored when absent
    bool hasParameter(std::string_view name) const;
    int parameterCount() const;
    std::string parameterName(int index) const;  // with its ':' prefix

    bool step();   // true while a row is ready; raises on failure
    void run();    // steps to the end
    void reset();
    void clearBindings();

    int columnCount() const;
    std::string columnName(int i) const;
    std::string columnDeclType(int i) const;  // "" for expressions
    bool columnIsNull(int i) const;
    int columnSqlType(int i) const;  // SQLITE_INTEGER...
    int64_t columnInt(int i) const;
    double columnDouble(int i) const;
    std::string columnText(int i) const;
    std::string columnBlob(int i) const;
    // The column as a runtime value, typed by its field type letter ('?' =
    // take the SQLite storage class as it comes).
    Value column(int i, char typeLetter = '?') const;

    sqlite3_stmt* handle() const { return st_; }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
    std::shared_ptr<StatementCache> cache_;  // where the statement goes back to
    std::string sql_;
};

// A transaction: BEGIN (IMMEDIATE by default, taking the write lock at
// once) when none is open, else a savepoint inside the open one, so a
// routine that needs its changes to be atomic can be called inside a
// caller's transaction. Rolls back unless committed; never throws on the
// way out.
class Transaction {
public:
    explicit Transaction(const Connection& c, bool immediate = true);
    ~Transaction();
    void commit();
    bool nested() const { return !outer_; }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    const Connection& c_;
    bool outer_;  // began the transaction (else a savepoint inside another)
    bool done_ = false;
};

// A value converted to a field's type for storage: text cut to width (in
// bytes; a cut drops no more than a UTF-8 character it would split, and
// bytes that are not UTF-8 count as one character each, see cutPoint) and
// stripped of trailing blanks, numbers rounded to the field's decimals, memo
// text passed whole.
Value coerceForField(const Value& v, char typeLetter, int width, int decimals);

// A value as it binds (for a value without field context).
void bindValue(sqlite3_stmt* st, int index, const Value& v);

// Quotes an identifier for SQL text ("name" with quotes doubled).
std::string quoteIdent(std::string_view name);
// Quotes a text as an SQL string literal ('text' with quotes doubled).
std::string quoteLiteral(std::string_view text);

}  // namespace zor::runtime
