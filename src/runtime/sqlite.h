// RAII around the SQLite C API: one owner per connection and statement, a
// transaction that rolls back unless committed, and one place (check) where
// an SQLite code becomes the runtime's error.
//
// SQLite rolls a whole transaction back by itself after some failures (a
// full disk, an I/O error, running out of memory), also from inside a
// savepoint. A connection notes when that happens, and a Transaction checks
// that its transaction is still open before it commits or releases: one
// that SQLite rolled back raises (with the failure that ended it) instead
// of reporting success, and no new savepoint is opened inside it.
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

// What a connection knows of its open transaction: the Transaction objects
// alive on it, the transactions rolled back so far, and the failure that
// made SQLite roll back the open one.
struct TransactionState;

class Connection {
public:
    Connection() = default;
    // Opens (creating when `create`) the database file at `path` through
    // the SQLite VFS named `vfs` (empty: SQLite's default); raises on failure.
    static Connection open(const std::string& path, bool create, const std::string& vfs = {});
    ~Connection();
    Connection(Connection&& o) noexcept
        : db_(std::exchange(o.db_, nullptr)), cache_(std::move(o.cache_)), tx_(std::move(o.tx_)) {}
    Connection& operator=(Connection&& o) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }
    explicit operator bool() const { return db_ != nullptr; }
    void exec(std::string_view sql);  // raises on failure
    void check(int rc, std::string_view what = {}) const;
    int64_t changes() const;
    int64_t lastRowId() const;

    // Whether a transaction is open (SQLite is out of autocommit mode).
    bool inTransaction() const;
    // How many transactions of this connection have been rolled back, by a
    // ROLLBACK or by SQLite itself after a failure; a transaction open at
    // two moments is the same one only when this did not change between.
    uint64_t rollbackCount() const;

private:
    friend class Statement;
    friend class Transaction;
    explicit Connection(sqlite3* db);
    void release();  // finalizes the idle statements and closes
    sqlite3* db_ = nullptr;
    std::shared_ptr<StatementCache> cache_;
    std::shared_ptr<TransactionState> tx_;
};

class Statement {
public:
    Statement(const Connection& c, std::string_view sql);  // raises on a failed prepare
    ~Statement();
    Statement(Statement&& o) noexcept
        : db_(o.db_),
          st_(std::exchange(o.st_, nullptr)),
          cache_(std::move(o.cache_)),
          tx_(std::move(o.tx_)),
          sql_(std::move(o.sql_)) {}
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
    std::shared_ptr<TransactionState> tx_;   // notes a failure that ended the open transaction
    std::string sql_;
};

// A transaction: BEGIN (IMMEDIATE by default, taking the write lock at
// once) when none is open, else a savepoint inside the open one, so a
// routine that needs its changes to be atomic can be called inside a
// caller's transaction. Rolls back unless committed; never throws on the
// way out.
//
// Opening one inside a Transaction that SQLite has rolled back raises the
// failure that ended it: changes made then would land outside the
// caller's transaction, in one of their own. commit() raises the same when
// SQLite rolled this transaction (or the one around this savepoint) back,
// and raises when COMMIT or RELEASE fails; the changes are then gone.
class Transaction {
public:
    explicit Transaction(const Connection& c, bool immediate = true);
    ~Transaction();
    void commit();
    bool nested() const { return !outer_; }
    // Whether the transaction (the savepoint) is still open: not committed,
    // and not rolled back by SQLite after a failure.
    bool live() const;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    [[noreturn]] void raiseRolledBack() const;
    const Connection& c_;
    std::shared_ptr<TransactionState> state_;
    bool outer_ = false;      // began the transaction (else a savepoint inside another)
    uint64_t rollbacks_ = 0;  // the connection's rollback count when it began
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
