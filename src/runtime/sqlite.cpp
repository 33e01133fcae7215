/*
 * Wraps SQLite for the runtime: opening a connection, compiling and stepping statements, nested
 * transactions, and moving values between Value and SQLite's storage. A Connection shares two
 * records with the objects made on it, a cache of idle compiled statements and a count of
 * rollbacks. A Statement takes its compiled form from the cache or makes one, and hands it back
 * when it ends. Failures seen in check() and step() are noted in the shared transaction state, so
 * that a Transaction whose work SQLite has already undone can raise the first cause instead of
 * committing nothing.
 */
#include "runtime/sqlite.h"

#include <sqlite3.h>

#include <cmath>
#include <unordered_map>

#include "runtime/errors.h"
#include "runtime/text.h"

namespace zor::runtime {

// Without `create` a missing file is an error, not a new database. SQLITE_OPEN_NOMUTEX leaves out
// the connection's lock, so two threads must not use one connection at the same time.
Connection Connection::open(const std::string& path, bool create, const std::string& vfs) {
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, vfs.empty() ? nullptr : vfs.c_str());
    if (rc != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails; the error is built from it first,
        // and only then is it closed.
        RuntimeError e = errorFromSqlite(rc, db, path);
        sqlite3_close(db);
        throw e;
    }
    // From here on result codes carry their extended detail in the higher bits, so a comparison
    // with a primary code needs rc & 0xff.
    sqlite3_extended_result_codes(db, 1);
    return Connection(db);
}

// Compiled statements not in use, by their exact SQL text. It is a multimap because two live
// Statements of the same text each own a compiled copy, and both may come back. `closed` tells a
// Statement that outlives its connection to finalize its copy itself.
struct StatementCache {
    static constexpr std::size_t kMaxIdle = 64;
    std::unordered_multimap<std::string, sqlite3_stmt*> idle;
    bool closed = false;
};

struct TransactionState {
    int depth = 0;                // Transaction objects alive on the connection
    uint64_t rollbacks = 0;       // transactions rolled back, counted by the rollback hook
    uint64_t outerRollbacks = 0;  // `rollbacks` when the outermost live Transaction began
    int abortRc = 0;              // the failure after which SQLite rolled the open transaction back
};

namespace {

// SQLite calls the rollback hook for a ROLLBACK and for a rollback of its
// own after a failure, but not for ROLLBACK TO a savepoint.
void countRollback(void* state) { ++static_cast<TransactionState*>(state)->rollbacks; }

// Keeps the failure that ended a transaction that Transaction objects hold.
void noteFailure(TransactionState* t, sqlite3* db, int rc) {
    // A failure that leaves the transaction open, as a broken constraint usually does, is not
    // kept: autocommit is back on only when the transaction is gone. The first failure wins, since
    // later ones are mostly its consequences.
    if (t && t->depth > 0 && t->abortRc == 0 && sqlite3_get_autocommit(db)) t->abortRc = rc;
}

}  // namespace

Connection::Connection(sqlite3* db)
    : db_(db), cache_(std::make_shared<StatementCache>()), tx_(std::make_shared<TransactionState>()) {
    // The hook holds a bare pointer to the state. The state lives on the heap, so the pointer
    // stays good when the Connection is moved, but the hook must be removed before the state is
    // let go.
    sqlite3_rollback_hook(db_, countRollback, tx_.get());
}

bool Connection::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }
uint64_t Connection::rollbackCount() const { return tx_ ? tx_->rollbacks : 0; }

// Marks the cache closed before dropping it, so Statements still alive no longer return to it.
// sqlite3_close_v2 accepts such statements and frees the connection when the last is finalized. A
// second call finds null members and does nothing.
void Connection::release() {
    if (cache_) {
        cache_->closed = true;
        for (auto& [sql, st] : cache_->idle) sqlite3_finalize(st);
        cache_->idle.clear();
        cache_.reset();
    }
    if (db_) {
        sqlite3_rollback_hook(db_, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }
    db_ = nullptr;
    tx_.reset();
}

Connection::~Connection() { release(); }

Connection& Connection::operator=(Connection&& o) noexcept {
    if (this != &o) {
        release();
        db_ = std::exchange(o.db_, nullptr);
        cache_ = std::move(o.cache_);
        tx_ = std::move(o.tx_);
    }
    return *this;
}

// Runs one or more statements separated by semicolons, stopping at the first that fails; what
// earlier ones did stays unless a transaction undoes it. The copy supplies the terminating zero
// that sqlite3_exec needs.
void Connection::exec(std::string_view sql) {
    char* msg = nullptr;
    std::string s(sql);
    int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &msg);
    if (msg) sqlite3_free(msg);
    check(rc, s);
}

void Connection::check(int rc, std::string_view what) const {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
        noteFailure(tx_.get(), db_, rc);
        throw errorFromSqlite(rc, db_, what);
    }
}

int64_t Connection::changes() const { return sqlite3_changes64(db_); }
int64_t Connection::lastRowId() const { return sqlite3_last_insert_rowid(db_); }

// Compiles only the first statement of the text, as no tail is asked for. Text holding nothing but
// blanks or comments succeeds with a null st_.
Statement::Statement(const Connection& c, std::string_view sql)
    : db_(c.handle()), cache_(c.cache_), tx_(c.tx_), sql_(sql) {
    if (cache_) {
        auto it = cache_->idle.find(sql_);
        if (it != cache_->idle.end()) {
            st_ = it->second;
            // Taken out of the cache while in use, so no two Statements ever step the same
            // compiled copy.
            cache_->idle.erase(it);
            return;
        }
    }
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st_, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st_);
        st_ = nullptr;
        throw errorFromSqlite(rc, db_, sql);
    }
}

Statement::~Statement() {
    if (!st_) return;
    if (cache_ && !cache_->closed) {
        // Resetting ends the statement's hold on its read or write, and clearing the bindings
        // keeps the next user from inheriting old parameter values.
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        // At 64 idle statements one is finalized before this one enters. The one at begin() is an
        // arbitrary choice, not the oldest.
        if (cache_->idle.size() >= StatementCache::kMaxIdle) {
            sqlite3_finalize(cache_->idle.begin()->second);
            cache_->idle.erase(cache_->idle.begin());
        }
        cache_->idle.emplace(std::move(sql_), st_);
        return;
    }
    sqlite3_finalize(st_);
}

// Text and blobs are bound with SQLITE_TRANSIENT because the local string dies at the end of its
// case; SQLite must take its own copy. An empty string is bound as empty text, not as NULL.
void bindValue(sqlite3_stmt* st, int i, const Value& v) {
    switch (v.type()) {
        case ValueType::Null: sqlite3_bind_null(st, i); break;
        case ValueType::Text: {
            std::string s = v.text();
            sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            break;
        }
        case ValueType::Memo: {
            const std::string s = v.text();
            sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            break;
        }
        case ValueType::Binary: {
            const std::string s = v.text();
            sqlite3_bind_blob(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            break;
        }
        case ValueType::Number: {
            double d = v.number();
            // Whole numbers are stored as integers while a double still holds them exactly (2^53
            // is about 9.007e15): 5.0 is bound as 5, while 2.5 and 1e16 stay doubles. NaN fails
            // the first test and goes to sqlite3_bind_double, which stores NULL.
            if (std::floor(d) == d && std::fabs(d) < 9.0e15)
                sqlite3_bind_int64(st, i, static_cast<sqlite3_int64>(d));
            else
                sqlite3_bind_double(st, i, d);
            break;
        }
        case ValueType::Logical: sqlite3_bind_int(st, i, v.logical() ? 1 : 0); break;
        case ValueType::Date: {
            std::string s = toStorageText(v.date());
            sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            break;
        }
        case ValueType::DateTime: {
            std::string s = toStorageText(v.dateTime());
            sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            break;
        }
    }
}

Statement& Statement::bind(int index, const Value& v) {
    bindValue(st_, index, v);
    return *this;
}

// Adds the ':' when the name has no prefix, so "id" binds ":id". A name the statement does not use
// is passed over silently, so one list of values can serve several statements.
Statement& Statement::bind(std::string_view name, const Value& v) {
    std::string n(name);
    if (n.empty()) return *this;
    if (n[0] != ':' && n[0] != '@' && n[0] != '$') n = ":" + n;
    int idx = sqlite3_bind_parameter_index(st_, n.c_str());
    if (idx > 0) bindValue(st_, idx, v);
    return *this;
}

bool Statement::hasParameter(std::string_view name) const {
    std::string n(name);
    if (!n.empty() && n[0] != ':') n = ":" + n;
    return sqlite3_bind_parameter_index(st_, n.c_str()) > 0;
}

int Statement::parameterCount() const { return sqlite3_bind_parameter_count(st_); }

// Indexes start at 1. The name keeps its leading ':', '@' or '$', and a plain "?" answers an empty
// string.
std::string Statement::parameterName(int index) const {
    const char* n = sqlite3_bind_parameter_name(st_, index);
    return n ? n : "";
}

// True with a row ready to read, false at the end; anything else is noted for the open transaction
// and raised.
bool Statement::step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    noteFailure(tx_.get(), db_, rc);
    throw errorFromSqlite(rc, db_, sqlite3_sql(st_) ? sqlite3_sql(st_) : "");
}

void Statement::run() {
    while (step()) {
    }
}

// Leaves the bound values in place, so a statement can be run again after changing only some of
// them.
void Statement::reset() { sqlite3_reset(st_); }
void Statement::clearBindings() { sqlite3_clear_bindings(st_); }

int Statement::columnCount() const { return sqlite3_column_count(st_); }
std::string Statement::columnName(int i) const {
    const char* n = sqlite3_column_name(st_, i);
    return n ? n : "";
}
std::string Statement::columnDeclType(int i) const {
    const char* n = sqlite3_column_decltype(st_, i);
    return n ? n : "";
}
bool Statement::columnIsNull(int i) const { return sqlite3_column_type(st_, i) == SQLITE_NULL; }
int Statement::columnSqlType(int i) const { return sqlite3_column_type(st_, i); }
int64_t Statement::columnInt(int i) const { return sqlite3_column_int64(st_, i); }
double Statement::columnDouble(int i) const { return sqlite3_column_double(st_, i); }
std::string Statement::columnText(int i) const {
    const unsigned char* p = sqlite3_column_text(st_, i);
    // Asked after sqlite3_column_text, since the conversion to text can change the byte count.
    // Using the count keeps zero bytes inside the text.
    int n = sqlite3_column_bytes(st_, i);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}
std::string Statement::columnBlob(int i) const {
    const void* p = sqlite3_column_blob(st_, i);
    int n = sqlite3_column_bytes(st_, i);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

// Reads a column as the field type `t` rather than as SQLite stored it. For the listed types NULL
// becomes that type's empty value (empty text, 0, false, an empty date); only an unlisted type
// answers a null Value.
Value Statement::column(int i, char t) const {
    // Read before any conversion, because SQLite leaves the column type undefined once a value has
    // been converted.
    int st = sqlite3_column_type(st_, i);
    switch (t) {
        case 'C':
            return st == SQLITE_NULL ? Value(std::string()) : Value(columnText(i));
        case 'M':
            if (st == SQLITE_BLOB) return Value::binary(columnBlob(i));
            return Value::memo(st == SQLITE_NULL ? std::string() : columnText(i));
        case 'G':
        case 'W':
        case 'Q':
            return Value::binary(st == SQLITE_NULL ? std::string() : columnBlob(i));
        case 'N':
        case 'F':
        case 'I':
        case 'Y':
        case 'B':
            if (st == SQLITE_NULL) return Value(0.0);
            // Integers beyond 2^53 lose their lowest digits here, as numbers are held as doubles.
            if (st == SQLITE_INTEGER) return Value(static_cast<double>(columnInt(i)));
            if (st == SQLITE_FLOAT) return Value(columnDouble(i));
            return Value(Value(columnText(i)).number());
        case 'L':
            if (st == SQLITE_NULL) return Value(false);
            if (st == SQLITE_TEXT) return Value(Value(columnText(i)).logical());
            return Value(columnInt(i) != 0);
        case 'D': {
            if (st == SQLITE_NULL) return Value(Date{});
            // Only the first ten characters count, so a time after the date is ignored; text that
            // does not read as a date gives the empty date.
            auto d = dateFromStorageText(columnText(i).substr(0, 10));
            return Value(d ? *d : Date{});
        }
        case 'T': {
            if (st == SQLITE_NULL) return Value(DateTime{});
            auto d = dateTimeFromStorageText(columnText(i));
            return Value(d ? *d : DateTime{});
        }
        default:
            switch (st) {
                case SQLITE_NULL: return Value();
                case SQLITE_INTEGER: return Value(static_cast<double>(columnInt(i)));
                case SQLITE_FLOAT: return Value(columnDouble(i));
                case SQLITE_BLOB: return Value::binary(columnBlob(i));
                default: return Value(columnText(i));
            }
    }
}

Transaction::Transaction(const Connection& c, bool immediate) : c_(c), state_(c.tx_) {
    sqlite3* db = c.handle();
    bool autocommit = sqlite3_get_autocommit(db) != 0;
    // Refuses to nest in a transaction that is already gone; otherwise this one would begin afresh
    // and commit without the outer work. The count also catches a rollback followed by a new
    // BEGIN: if the outermost began at 3 and the count is now 4, its transaction is lost although
    // autocommit is off.
    if (state_->depth > 0 && (autocommit || state_->rollbacks != state_->outerRollbacks)) raiseRolledBack();
    // A transaction begun by plain SQL also makes this one a savepoint, whose COMMIT is then left
    // to whoever began it. `immediate` matters only for a real BEGIN.
    outer_ = autocommit;
    // Savepoints of one name nest: ROLLBACK TO and RELEASE act on the
    // innermost one of that name.
    const_cast<Connection&>(c_).exec(!outer_ ? "SAVEPOINT zor_tx" : immediate ? "BEGIN IMMEDIATE" : "BEGIN");
    if (state_->depth == 0) {
        state_->outerRollbacks = state_->rollbacks;
        state_->abortRc = 0;
    }
    rollbacks_ = state_->rollbacks;
    // Raised last: if the BEGIN or SAVEPOINT throws, the destructor does not run and could not
    // lower it again.
    ++state_->depth;
}

Transaction::~Transaction() {
    --state_->depth;
    // Rolled back by SQLite already: nothing of ours is left to undo, and a
    // savepoint of our name may belong to a later transaction.
    if (done_ || !live()) return;
    if (outer_) {
        // Calls SQLite directly because Connection::exec raises on failure, which a destructor
        // must not do.
        sqlite3_exec(c_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        // ROLLBACK TO undoes the work but leaves the savepoint open; RELEASE then removes it.
        sqlite3_exec(c_.handle(), "ROLLBACK TO zor_tx; RELEASE zor_tx", nullptr, nullptr, nullptr);
    }
}

bool Transaction::live() const {
    sqlite3* db = c_.handle();  // null once the connection was closed under it
    return !done_ && db && !sqlite3_get_autocommit(db) && state_->rollbacks == rollbacks_;
}

// Raises the noted failure, such as a full disk, or SQLITE_ABORT when none was noted, as after a
// ROLLBACK run by hand. No handle is passed, since the connection may be closed by now.
void Transaction::raiseRolledBack() const {
    int rc = state_->abortRc != 0 ? state_->abortRc : SQLITE_ABORT;
    throw errorFromSqlite(rc, nullptr, "the transaction was rolled back");
}

// For a nested transaction RELEASE only merges the work into the enclosing one, which can still
// undo it. If the statement fails, done_ stays false and the destructor rolls back whatever is
// still open.
void Transaction::commit() {
    if (!live()) raiseRolledBack();
    const_cast<Connection&>(c_).exec(outer_ ? "COMMIT" : "RELEASE zor_tx");
    done_ = true;
}

// Fits a value to a field before it is stored. Types without a case, 'B' among them, pass through
// unchanged, and `decimals` is used for 'N' and 'F' only.
Value coerceForField(const Value& v, char t, int width, int decimals) {
    switch (t) {
        case 'C': {
            // The width counts bytes: "José" takes five in UTF-8, so a width of 4 would split the
            // last letter and leaves "Jos". A width of 0 means no cut. Trimming comes after the
            // cut, which may itself expose trailing blanks.
            std::string s = v.isText() || v.isMemo() ? v.text() : (v.isNull() ? std::string() : v.text());
            // Cut at the width, dropping no more than a UTF-8 character
            // the cut would split; other bytes are characters of their own.
            if (width > 0) s.resize(cutPoint(s, static_cast<std::size_t>(width)));
            return Value(rtrim(s));
        }
        case 'M':
            if (v.isBinary()) return v;
            return Value::memo(v.isNull() ? std::string() : v.text());
        case 'G':
        case 'W':
        case 'Q':
            return Value::binary(v.text());
        case 'N':
        case 'F':
            return Value(roundDecimal(v.number(), decimals));
        case 'Y':
            return Value(roundDecimal(v.number(), 4));
        case 'I':
            return Value(roundDecimal(v.number(), 0));
        case 'L':
            return Value(v.logical());
        case 'D':
            return Value(v.date());
        case 'T':
            return Value(v.dateTime());
        default:
            return v;
    }
}

// For table and column names, which SQLite cannot take as parameters. A quote inside is doubled:
// a"b becomes "a""b".
std::string quoteIdent(std::string_view name) {
    std::string r = "\"";
    for (char c : name) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

// The same for a text value in single quotes: it's becomes 'it''s'.
std::string quoteLiteral(std::string_view text) {
    std::string r = "'";
    for (char c : text) {
        if (c == '\'') r += '\'';
        r += c;
    }
    return r + "'";
}

}  // namespace zor::runtime
