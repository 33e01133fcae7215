// The data-access layer: statement building, argument checks, stamps, the
// select's logged retries and the transaction that holds a keyed change
// together with its audit row.
#include "foundation/dataaccess.h"

#include <algorithm>

#include "foundation/audit.h"
#include "foundation/context.h"
#include "foundation/errorlog.h"
#include "foundation/ids.h"
#include "foundation/msgbox.h"
#include "foundation/tables.h"
#include "runtime/files.h"
#include "runtime/text.h"

namespace zor {

using runtime::Params;
using runtime::RuntimeError;
using runtime::Statement;
using runtime::Structure;
using runtime::Value;
using runtime::WorkArea;

using runtime::timeText;

namespace {

// The key's bound parameter: finalCondition writes this name into the SQL and withKey binds it, so
// a caller's own parameters must not use it.
constexpr const char* kKeyParam = "zor_key";
constexpr const char* kProgressCaption = "Please Wait, Updating Records";
// dosqlinsert2 leaves these fields out of a copied row, so the copy gets its own add stamps, or
// none with `xskipdt`, instead of the source's.
constexpr const char* kStampFields[] = {"adddate", "addtime", "adduser", "moddate", "modtime", "moduser"};


// Compares without regard to case or outer blanks, so " ModDate" in a caller's list counts as
// "moddate".
bool listNames(const UpdateList& list, std::string_view field) {
    for (const auto& [name, v] : list)
        if (iequals(trim(name), field)) return true;
    return false;
}

// The three stamps of an insert ("add") or an update ("mod"), less those the
// caller names in its list.
std::vector<std::pair<std::string, Value>> stamps(Context& cx, const char* prefix, const UpdateList& list) {
    // One clock reading serves both the date and the time, so the pair cannot straddle midnight.
    runtime::DateTime now = cx.db.clock().now();
    std::string p(prefix);
    std::vector<std::pair<std::string, Value>> out;
    std::pair<std::string, Value> all[] = {
        {p + "date", Value(now.date)}, {p + "time", Value(timeText(now))}, {p + "user", Value(cx.g.uinitials)}};
    // A stamp the caller names keeps the caller's value; adding it as well would put the same
    // column into the statement twice.
    for (auto& s : all)
        if (!listNames(list, s.first)) out.push_back(std::move(s));
    return out;
}

// A value as the field it goes into stores it; unknown fields pass as they
// are (the statement then refuses them).
Value forField(const WorkArea& wa, std::string_view field, const Value& v) {
    const runtime::FieldDef* f = wa.field(field);
    if (!f) return v;
    return runtime::coerceForField(v, f->type, f->width, f->decimals);
}

// The final condition of a keyed call: the SQL that runs (the caller's text
// in brackets, so its "or" cannot escape the key) and the text form that
// an audit row stores.
struct Condition {
    std::string sql;
    // Holds the key itself, where `sql` holds only a parameter's name.
    std::string text;
    // Tells withKey that `sql` contains the key's parameter and needs a value for it.
    bool keyed = false;
    // dosqlupdate and dosqldelete refuse an empty condition, which keeps them from running over
    // the whole table.
    bool empty() const { return sql.empty(); }
};

// For `a = 1 or b = 2`, field "ClientNo" and key "C7 ", `sql` becomes (a = 1 or b = 2) AND the
// quoted clientno = :zor_key, and `text` ends in: and ClientNo = "C7". The key part needs both
// field and key: with only one of them the condition is `xwhere` alone, or empty when that is
// blank too.
Condition finalCondition(std::string_view xwhere, std::string_view xindexfield, std::string_view xindexkey) {
    bool hasWhere = !blank(xwhere), hasField = !blank(xindexfield), hasKey = !blank(xindexkey);
    Condition c;
    std::string keySql = runtime::quoteIdent(lower(trim(xindexfield))) + " = :" + kKeyParam;
    if (hasField && hasKey) {
        c.keyed = true;
        if (hasWhere) {
            c.sql = "(" + std::string(xwhere) + ") AND " + keySql;
            c.text = std::string(xwhere) + " and " + keyConditionText(xindexfield, xindexkey);
        } else {
            c.sql = keySql;
            c.text = keyConditionText(xindexfield, xindexkey);
        }
    } else if (hasWhere) {
        c.sql = std::string(xwhere);
        c.text = std::string(xwhere);
    }
    return c;
}

// The key is bound without trailing blanks, as keyConditionText writes it, so the statement and
// the audit text name the same key. Without a key part the caller's parameters go on unchanged.
Params withKey(const Params& params, const Condition& c, std::string_view xindexkey) {
    Params all = params;
    if (c.keyed) all.emplace_back(kKeyParam, Value(rtrim(xindexkey)));
    return all;
}

// The table of a write, opened shared under its own name (or the open one).
WorkArea& writeArea(Context& cx, const std::string& table) {
    // dosqlinsert and dosqldelete call this inside their tryStep, so an error raised while opening
    // the table ends as -1 there.
    if (WorkArea* wa = cx.db.area(table)) return *wa;
    return cx.db.use(table);
}

// Runs a change statement ending in RETURNING *: answers the rows it
// changed and keeps the first one as the record for the audit row.
int64_t runChange(Context& cx, WorkArea& wa, const std::string& sql, const Params& params, AuditRecord& first) {
    // The statement is stepped to its end because the count comes from the returned rows.
    // RETURNING * hands back the new state of an inserted or updated row and the old state of a
    // deleted one.
    Statement st = cx.db.prepare(sql, params);
    const Structure& fields = wa.fields();
    int64_t n = 0;
    while (st.step()) {
        // Only the first row is kept: a condition that changes five rows answers 5 but yields one
        // record, and so one audit row.
        if (n++ == 0) {
            // The structure is copied, since auditAfterFailure may need the record after closedbf
            // has been called for the table.
            first.fields = fields;
            first.values.clear();
            int cols = st.columnCount();
            for (int i = 0; i < cols; ++i) {
                // Columns are matched to fields by position, relying on RETURNING * following the
                // table's field order. A column beyond the known fields is read with type '?'.
                char type = static_cast<std::size_t>(i) < fields.size() ? fields[static_cast<std::size_t>(i)].type : '?';
                first.values.push_back(st.column(i, type));
            }
        }
    }
    return n;
}

// What a keyed change does after its statement, inside its transaction:
// the audit row, written in the same transaction. A failure to build the
// record's details commits the change first and then reaches the caller's
// error handling (which may retry the audit row on its own). An audit row
// that cannot be written commits the change alone, unless the failure took
// the transaction with it or is the storage's: then the change goes too.
struct ChangeAudit {
    // Each routine sets its own rule: an insert needs an index field and a table other than
    // `audit`, an update an index field and a changed row, a delete just a deleted row.
    bool wanted = false;
    std::string action, table, where, key;
    // Points at the caller's list, which must outlive this object; it stays null for a delete, and
    // an empty list is used then.
    const UpdateList* list = nullptr;
};

// Answers true when the record's details could not be built: the change
// is committed then, without its audit row, and the caller must run
// auditAfterFailure once its own catching trap is gone.
bool commitWithAudit(Context& cx, runtime::Transaction& tx, const ChangeAudit& a, const AuditRecord& record) {
    // The observer runs for unaudited changes too, and before any commit, so an error it raises
    // leaves the change uncommitted.
    if (cx.writeObserver) cx.writeObserver->afterChange(a.table);
    if (!a.wanted) {
        tx.commit();
        return false;
    }
    static const UpdateList kNone;
    const UpdateList& list = a.list ? *a.list : kNone;
    AuditRow row;
    // Only the building is caught here, and its failure is remembered in `built`. The client
    // number is passed empty, so it comes from the record's `clientno` when the table has that
    // field.
    bool built = cx.db.tryStep([&] { row = buildChangeAuditRow(cx, a.action, "", a.table, list, a.where, a.key, record); });
    if (built) {
        Status written = writeAuditRow(cx, row);
        // A transaction that is no longer live has been rolled back by SQLite already, so the
        // commit below would have no change left to keep.
        if (!written && (!tx.live() || runtime::isStorageFailure(written.code()))) {
            // The change must not stand without its row (the sync server
            // would never hear of it), and the row must not stand without
            // its change: both go, and the caller is told.
            UpdateErrorLog(cx, "Change not made, its audit row could not be written (error #" +
                                   std::to_string(written.code()) + "): " + row.action + " " + row.table + " " +
                                   row.indexkey);
            // Throwing skips the commit, and the tryStep of the calling write routine turns the
            // error into -1. The session's recorded error is preferred; one made from the status
            // serves when there is none.
            if (cx.db.lastError()) throw *cx.db.lastError();
            throw RuntimeError(written.code(), written.message());
        }
    }
    tx.commit();
    // True stands for a failed build only. A row that was built but could not be inserted, with
    // the change committed alone, answers false, so nobody tries it again.
    return !built;
}

// The failure to build a change's details, handed to the caller's error
// handling: an armed trap may retry (the audit row is then written alone),
// resume or reset; with no trap the error propagates.
void auditAfterFailure(Context& cx, const ChangeAudit& a, const AuditRecord& record,
                       const std::source_location& where) {
    static const UpdateList kNone;
    const UpdateList& list = a.list ? *a.list : kNone;
    runtime::CallerFrame caller(cx.db, where);
    runtime::ProcFrame frame(cx.db, "DOSQLAUDIT");
    // The guard may run this step again when a trap asks for a retry, so each run builds the row
    // afresh from `record`, which stays the same.
    cx.db.guard(where, [&] {
        AuditRow again = buildChangeAuditRow(cx, a.action, "", a.table, list, a.where, a.key, record);
        // The change is committed already; a failure has its error.log line.
        static_cast<void>(writeAuditRow(cx, again));
    });
}

// One select statement's result, read whole.
struct SelectResult {
    // The three members run in parallel: in every row, value i belongs to names[i] and was read as
    // types[i].
    std::vector<std::string> names;
    std::vector<char> types;  // field type letters; '?' for expressions
    std::vector<std::vector<Value>> rows;
};

// A result column's field name: lower case, without a table prefix.
std::string resultColumnName(const Statement& st, int i) {
    // "Client.Name" is lowered to "client.name" and cut after its last dot to "name". An
    // expression is cut the same way, max(c.age) giving "age)", so it needs an alias to match a
    // field or variable.
    std::string n = lower(st.columnName(i));
    auto dot = n.rfind('.');
    return dot == std::string::npos ? n : n.substr(dot + 1);
}

// All rows are read before dosqlselect writes to its destination, and a failure part-way answers
// nothing, so a retry starts without leftover rows.
SelectResult readSelect(Context& cx, const std::string& sql, const Params& params) {
    Statement st = cx.db.prepare(sql, params);
    SelectResult r;
    int cols = st.columnCount();
    for (int i = 0; i < cols; ++i) {
        std::string n = resultColumnName(st, i);
        r.names.push_back(n);
        // A plain table column has a declared type to take the field letter from; an expression
        // has none in SQLite and gets '?'.
        auto f = runtime::fieldFromDeclType(n, st.columnDeclType(i));
        r.types.push_back(f ? f->type : '?');
    }
    while (st.step()) {
        std::vector<Value> row;
        row.reserve(static_cast<std::size_t>(cols));
        for (int i = 0; i < cols; ++i) row.push_back(st.column(i, r.types[static_cast<std::size_t>(i)]));
        r.rows.push_back(std::move(row));
    }
    return r;
}

// The structure of a select's result, for an empty table file.
Structure resultStructure(Context& cx, const std::string& sql, const Params& params) {
    // The statement is prepared but never stepped, as the column names and declared types are
    // known without a row. A column without a usable declared type becomes a character field of
    // width 254.
    Statement st = cx.db.prepare(sql, params);
    Structure s;
    int cols = st.columnCount();
    for (int i = 0; i < cols; ++i) {
        std::string n = resultColumnName(st, i);
        auto f = runtime::fieldFromDeclType(n, st.columnDeclType(i));
        s.push_back(f ? *f : runtime::FieldDef{n, 'C', 254, 0});
    }
    return s;
}

// "Clients c, visits v" gives clients and visits: the list is split at commas and each piece cut
// at its first blank or tab, which drops aliases. In a join written without commas only the first
// table is seen.
std::vector<std::string> fromTables(std::string_view from) {
    std::vector<std::string> out;
    for (const auto& piece : split(from, ',')) {
        std::string t = trim(piece);
        auto sp = t.find_first_of(" \t");
        if (sp != std::string::npos) t = t.substr(0, sp);
        if (!t.empty()) out.push_back(lower(t));
    }
    return out;
}

std::string numberText(long long n) { return std::to_string(n); }

// The two settings are joined as they stand, so the separator between them has to be part of one
// of them.
bool dataSetFolderExists(Context& cx) {
    return runtime::folderExists(cx.g.currentdatafolder + cx.g.currentdatabase);
}

}  // namespace

// Field " clientno " and key "A1  " give clientno = "A1". The field loses blanks at both ends, the
// key only its trailing ones, since leading blanks count as part of a key.
std::string keyConditionText(std::string_view xindexfield, std::string_view xindexkey) {
    return std::string(trimView(xindexfield)) + " = \"" + rtrim(xindexkey) + "\"";
}

// Answers the number of rows selected, 0 for STRUCTURE, or a negative code: -10 for a missing
// argument, -11 for an unknown destination kind, -1 when the destination is not open or the select
// failed and a trap let the run go on.
int dosqlselect(Context& cx, std::string_view xsqlselectstring, std::string_view xsqlfrom,
                std::string_view xsqlintotype, std::string_view xsqlinto, std::string_view xsqlwhere,
                std::string_view xsqlgroup, std::string_view xsqlorder, std::string_view xsqlhaving,
                const Params& params, std::source_location where) {
    std::string kind = upper(trim(xsqlintotype));
    if (blank(xsqlselectstring) || blank(xsqlfrom) || kind.empty() || blank(xsqlinto)) return -10;
    static const char* kKinds[] = {"CURSOR", "TCURSOR", "TABLE", "ARRAY", "STRUCTURE", "MEMVAR", "APPTABLE"};
    if (std::none_of(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return kind == k; })) return -11;
    runtime::CallerFrame caller(cx.db, where);
    runtime::ProcFrame frame(cx.db, "DOSQLSELECT");
    std::string dest = lower(trim(xsqlinto));

    // The statement. SQLite wants HAVING straight after GROUP BY.
    std::string sql = "SELECT " + std::string(xsqlselectstring) + " FROM " + std::string(xsqlfrom);
    // A condition that is never true, as only the columns matter here; the caller's `xsqlwhere` is
    // not used for this kind.
    if (kind == "STRUCTURE") sql += " WHERE 0";
    else if (!blank(xsqlwhere)) sql += " WHERE " + std::string(xsqlwhere);
    if (!blank(xsqlgroup)) sql += " GROUP BY " + std::string(xsqlgroup);
    if (!blank(xsqlhaving)) sql += " HAVING " + std::string(xsqlhaving);
    if (!blank(xsqlorder)) sql += " ORDER BY " + std::string(xsqlorder);

    WorkArea* target = nullptr;
    if (kind == "TABLE" || kind == "APPTABLE") {
        // Stays false when a trap resumes after a failure inside the guard, which ends the call
        // before any select is run.
        bool open = false;
        cx.db.guard(where, [&] {
            target = cx.db.area(dest);
            if (!target) runtime::raise(runtime::err::kAliasNotFound, "alias '" + dest + "'");
            cx.db.select(dest);
            // TABLE is emptied before the select runs, so a select that fails later leaves it
            // empty; APPTABLE keeps its rows and gets the new ones added.
            if (kind == "TABLE") target->zap();
            open = true;
        });
        if (!open) return -1;
    }

    std::vector<std::string> tables = fromTables(xsqlfrom);
    bool single = tables.size() == 1;
    // Noted before the statement runs, so that the tidying up afterwards can tell a table the
    // caller had open from one opened on the way.
    bool leaveOpen = single && cx.db.used(tables.front());

    SelectResult result;
    runtime::Structure structure;
    int64_t count = 0;
    // One step shared by the first try, the retries and the last guarded try. It sets variables
    // outside itself, each run replacing what an earlier one left.
    auto attempt = [&] {
        if (kind == "CURSOR" || kind == "TCURSOR") {
            WorkArea& wa = cx.db.selectIntoCursor(dest, sql, params, kind == "TCURSOR");
            count = wa.rowCount();
        } else if (kind == "STRUCTURE") {
            structure = resultStructure(cx, sql, params);
            count = 0;
        } else {
            result = readSelect(cx, sql, params);
            count = static_cast<int64_t>(result.rows.size());
        }
    };

    // A failed first try is followed by up to 11 passes with half a second after each failed one,
    // about 5.5 seconds of waiting, and then by one guarded try. A success on the first pass is
    // logged as attempt #0, on the second as #1.
    if (!cx.db.tryStep(attempt)) {
        int number = cx.db.lastError() ? cx.db.lastError()->number() : 0;
        UpdateErrorLog(cx, "SQL Select Error #" + numberText(number) + ". Will retry.");
        bool ok = false;
        for (int retry = 0; retry <= 10 && !ok; ++retry) {
            if (dataSetFolderExists(cx)) {
                ok = cx.db.tryStep(attempt);
                if (!ok) number = cx.db.lastError() ? cx.db.lastError()->number() : 0;
            } else {
                // With the data folder gone no select is tried in this pass; -2 is logged in place
                // of an error number, and the wait gives the folder time to return.
                number = -2;
            }
            if (ok) {
                UpdateErrorLog(cx, "SQL Select Succeeded after attempt #" + numberText(retry));
                break;
            }
            cx.db.clock().sleepMs(500);
            UpdateErrorLog(cx, "SQL Select Error #" + numberText(number) + ". Retry #" + numberText(retry + 1));
        }
        if (!ok) {
            // The tries above swallow their errors; this one lets the error reach the caller's
            // trap. If the trap resumes without a success, `ok` is still false and the answer is
            // -1.
            cx.db.guard(where, [&] {
                attempt();
                ok = true;
            });
            if (!ok) return -1;
        }
    }

    // Tables of the from list: a lone table stays open only when it was open
    // before; every table of a list is closed. The destination stays.
    if (!single) {
        // The destination may be named in the list itself and must survive. A table listed twice,
        // as in "visits a, visits b", is already closed at its second turn.
        for (const auto& t : tables)
            if (t != dest && cx.db.used(t)) cx.db.close(t);
    } else if (!leaveOpen && tables.front() != dest && cx.db.used(tables.front())) {
        cx.db.close(tables.front());
    }

    if (kind == "CURSOR" || kind == "TCURSOR") {
        cx.db.select(dest);
    } else if (kind == "TABLE" || kind == "APPTABLE") {
        // Looked up again by name, because tables were closed since the pointer was first taken.
        target = cx.db.area(dest);
        if (target) {
            for (const auto& row : result.rows) {
                std::vector<std::pair<std::string, Value>> values;
                // Columns are matched by name: those the target lacks are dropped, and target
                // fields the select does not name are not passed to append.
                for (std::size_t i = 0; i < row.size(); ++i)
                    if (target->field(result.names[i])) values.emplace_back(result.names[i], row[i]);
                target->append(values);
            }
            cx.db.select(dest);
        }
    } else if (kind == "ARRAY") {
        // An empty result leaves an existing array as it was, so callers have to look at the count
        // before using it.
        if (!result.rows.empty()) cx.db.vars.setArray(dest, result.rows);
    } else if (kind == "STRUCTURE") {
        // Uses `xsqlinto` in its own case rather than the lowered `dest`, because it names a file.
        cx.db.createTableFile(std::string(trim(xsqlinto)), structure);
    } else if (kind == "MEMVAR") {
        // Only variables that exist already are set, from the first row alone, although the count
        // answered covers all rows. Without a row they are emptied rather than left with old
        // values.
        for (std::size_t i = 0; i < result.names.size(); ++i) {
            const std::string& n = result.names[i];
            if (!cx.db.vars.exists(n)) continue;
            if (!result.rows.empty()) {
                cx.db.vars.set(n, result.rows.front()[i]);
            } else if (result.types[i] != '?') {
                cx.db.vars.set(n, Value::emptyOf(result.types[i]));
            } else {
                // An expression column has no type of its own, so the variable's present value
                // decides: a number becomes 0, a logical false, a date the empty date, anything
                // else an empty string.
                const Value& old = cx.db.vars.get(n);
                Value empty = old.isNumber() ? Value(0) : old.isLogical() ? Value(false)
                              : old.isDate() ? Value(runtime::Date{}) : Value(std::string());
                cx.db.vars.set(n, empty);
            }
        }
    }
    return static_cast<int>(count);
}

int selectOrRaise(Context& cx, std::string_view xsqlselectstring, std::string_view xsqlfrom,
                  std::string_view xsqlintotype, std::string_view xsqlinto, std::string_view xsqlwhere,
                  std::string_view xsqlorder, const Params& params, std::source_location where) {
    int n = dosqlselect(cx, xsqlselectstring, xsqlfrom, xsqlintotype, xsqlinto, xsqlwhere, {}, xsqlorder, {}, params,
                        where);
    // Only negative codes raise; a select that finds no row answers 0 as usual.
    if (n < 0)
        runtime::raise(runtime::err::kSqlError,
                       "select from " + std::string(xsqlfrom) + " answered " + std::to_string(n));
    return n;
}

int selectOrMinusOne(Context& cx, std::string_view xsqlselectstring, std::string_view xsqlfrom,
                     std::string_view xsqlintotype, std::string_view xsqlinto, std::string_view xsqlwhere,
                     std::string_view xsqlorder, const Params& params, std::source_location where) {
    try {
        // The codes -10 and -11 come back unchanged, so callers should test for a negative answer
        // rather than for -1.
        return dosqlselect(cx, xsqlselectstring, xsqlfrom, xsqlintotype, xsqlinto, xsqlwhere, {}, xsqlorder, {},
                           params, where);
    } catch (const RuntimeError&) {
        return -1;
    }
}

// Answers the number of rows changed, which may be 0, or a negative code. The argument checks and
// the opening of the table come before the transaction, each with its own code; a failure of the
// statement or its commit answers -1.
int dosqlupdate(Context& cx, std::string_view xtable, const UpdateList& xaupdates, std::string_view xindexfield,
                std::string_view xindexkey, std::string_view xwhere, bool xskipdt, const Params& params,
                std::source_location where) {
    if (blank(xtable)) return -20;
    std::string table = lower(trim(xtable));
    if (xaupdates.empty() || blank(xaupdates.front().first)) return -21;
    if (blank(xwhere) && blank(xindexfield) && blank(xindexkey)) return -23;
    Condition cond = finalCondition(xwhere, xindexfield, xindexkey);
    // Reached by an index field without a key, or a key without a field, when there is no
    // `xwhere`: the check above lets either pass, but they form no condition.
    if (cond.empty()) return -24;
    runtime::CallerFrame caller(cx.db, where);
    runtime::ProcFrame frame(cx.db, "DOSQLUPDATE");

    bool wasused = false;
    if (!cx.db.used(table) && !opendbf(cx, wasused, table)) return -25;
    WorkArea* wa = cx.db.area(table);
    if (!wa) return -25;

    Params all = withKey(params, cond, xindexkey);
    std::string sql = "UPDATE " + wa->qualifiedName() + " SET ";
    int n = 0;
    // A list of name and age gives name = :zor_v1, age = :zor_v2, and the stamps go on from
    // :zor_v3. Binding is by name, so these can follow the caller's parameters and the key in
    // `all`, but a caller must not use such names itself.
    auto assign = [&](const std::string& field, const Value& v) {
        std::string p = "zor_v" + std::to_string(++n);
        sql += (n > 1 ? ", " : "") + runtime::quoteIdent(lower(trim(field))) + " = :" + p;
        all.emplace_back(p, forField(*wa, lower(trim(field)), v));
    };
    for (const auto& [field, v] : xaupdates) assign(field, v);
    if (!xskipdt)
        for (const auto& [field, v] : stamps(cx, "mod", xaupdates)) assign(field, v);
    sql += " WHERE " + cond.sql + " RETURNING *";

    int64_t changed = 0;
    AuditRecord record;
    ChangeAudit a;
    a.action = "UPDATE";
    a.table = table;
    a.where = cond.text;
    a.key = std::string(xindexkey);
    a.list = &xaupdates;
    bool detailsFailed = false;
    // An error in here leaves the transaction uncommitted and makes `ok` false, so a change and
    // its audit row share one outcome.
    bool ok = cx.db.tryStep([&] {
        runtime::Transaction tx(cx.db.conn());
        changed = runChange(cx, *wa, sql, all, record);
        // Can be decided only after the statement, when the count is known. An update by `xwhere`
        // alone, without an index field, gets no audit row.
        a.wanted = !blank(xindexfield) && changed > 0;
        detailsFailed = commitWithAudit(cx, tx, a, record);
    });
    closedbf(cx, table);
    // Must stay outside the tryStep above, which would catch the error before the caller's trap
    // could see it.
    if (ok && detailsFailed) auditAfterFailure(cx, a, record, where);
    return ok ? static_cast<int>(changed) : -1;
}

int dosqlinsert(Context& cx, std::string_view xtable, const UpdateList& xaupdates, std::string_view xindexfield,
                std::string_view xindexkey, bool xskipdt, std::source_location where) {
    if (blank(xtable)) return -30;
    if (xaupdates.empty() || blank(xaupdates.front().first)) return -31;
    std::string table = lower(trim(xtable));
    runtime::CallerFrame caller(cx.db, where);
    runtime::ProcFrame frame(cx.db, "DOSQLINSERT");

    AuditRecord record;
    ChangeAudit a;
    // Leaving out `audit` keeps an insert into the trail from producing a further row about
    // itself.
    a.wanted = !blank(xindexfield) && table != "audit";
    a.action = "INSERT";
    a.table = table;
    a.key = std::string(xindexkey);
    a.list = &xaupdates;
    bool detailsFailed = false;
    bool ok = cx.db.tryStep([&] {
        WorkArea& wa = writeArea(cx, table);
        Params all;
        std::string cols, vals;
        int n = 0;
        auto add = [&](const std::string& field, const Value& v) {
            std::string f = lower(trim(field));
            std::string p = "zor_v" + std::to_string(++n);
            cols += (n > 1 ? ", " : "") + runtime::quoteIdent(f);
            vals += (n > 1 ? ", :" : ":") + p;
            all.emplace_back(p, forField(wa, f, v));
        };
        for (const auto& [field, v] : xaupdates) add(field, v);
        // The key column is added here, so the caller's list must not name it as well, or the
        // column would appear twice.
        if (!blank(xindexfield)) add(std::string(xindexfield), Value(std::string(xindexkey)));
        if (!xskipdt)
            for (const auto& [field, v] : stamps(cx, "add", xaupdates)) add(field, v);
        std::string sql = "INSERT INTO " + wa.qualifiedName() + " (" + cols + ") VALUES (" + vals + ") RETURNING *";

        runtime::Transaction tx(cx.db.conn());
        runChange(cx, wa, sql, all, record);
        detailsFailed = commitWithAudit(cx, tx, a, record);
    });
    closedbf(cx, table);
    if (ok && detailsFailed) auditAfterFailure(cx, a, record, where);
    return ok ? 1 : -1;
}

int dosqldelete(Context& cx, std::string_view xtable, std::string_view xindexfield, std::string_view xindexkey,
                std::string_view xwhere, const Params& params, std::source_location where) {
    if (blank(xtable)) return -40;
    if (blank(xwhere) && blank(xindexkey)) return -42;
    Condition cond = finalCondition(xwhere, xindexfield, xindexkey);
    // A key without an index field passes the check above but forms no condition, and is refused
    // here with -41.
    if (cond.empty()) return -41;
    std::string table = lower(trim(xtable));
    runtime::CallerFrame caller(cx.db, where);
    runtime::ProcFrame frame(cx.db, "DOSQLDELETE");

    int64_t deleted = 0;
    AuditRecord record;
    ChangeAudit a;
    a.action = "DELETE";
    a.table = table;
    a.where = cond.text;
    a.key = std::string(xindexkey);
    bool detailsFailed = false;
    bool ok = cx.db.tryStep([&] {
        WorkArea& wa = writeArea(cx, table);
        std::string sql = "DELETE FROM " + wa.qualifiedName() + " WHERE " + cond.sql + " RETURNING *";
        runtime::Transaction tx(cx.db.conn());
        deleted = runChange(cx, wa, sql, withKey(params, cond, xindexkey), record);
        // Unlike an update, a delete by `xwhere` alone is audited too, provided it removed a row.
        a.wanted = deleted > 0;
        detailsFailed = commitWithAudit(cx, tx, a, record);
    });
    closedbf(cx, table);
    if (ok && detailsFailed) auditAfterFailure(cx, a, record, where);
    return ok ? static_cast<int>(deleted) : -1;
}

namespace {

// The keys of the rows matching `xwhere`, through a select into `sqltemp`.
// Answers the select's code; `keys` gets the keys.
int keysOf(Context& cx, std::string_view xtable, std::string_view xindexfield, std::string_view xwhere,
           const Params& params, std::vector<std::string>& keys, const std::source_location& where) {
    // The keys are copied out of the cursor before any write, so the changes that follow cannot
    // disturb the walk through them.
    int n = dosqlselect(cx, xindexfield, xtable, "CURSOR", "sqltemp", xwhere, {}, {}, {}, params, where);
    if (n < 0) return n;
    if (WorkArea* wa = cx.db.area("sqltemp")) {
        for (wa->goTop(); !wa->eof(); wa->skip()) keys.push_back(wa->row().front().text());
    }
    return n;
}

// A key whose change fails is passed over and not counted: of 12 keys with one failure and one row
// each, the answer is 11. The progress window appears from 11 keys on; the third of 12 shows 25
// percent.
template <class F>
int rowByRow(Context& cx, const std::vector<std::string>& keys, F&& one) {
    bool progress = keys.size() > 10;
    if (progress) actIPERC(cx, kProgressCaption);
    int total = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (progress) updPERC(cx, static_cast<double>(i + 1) / static_cast<double>(keys.size()) * 100.0);
        int r = one(keys[i]);
        if (r > 0) total += r;
    }
    if (progress) deactIPERC(cx);
    return total;
}

}  // namespace

// Each key goes through dosqlupdate with a transaction and an audit row of its own, so rows done
// before a failure stay changed. A key shared by two rows is listed twice, and each pass changes
// and counts both, giving 4.
int dosqlupdate2(Context& cx, std::string_view xtable, const UpdateList& xaupdates, std::string_view xindexfield,
                 std::string_view xwhere, bool xskipdt, const Params& params, std::source_location where) {
    runtime::CallerFrame caller(cx.db, where);
    runtime::ProcFrame frame(cx.db, "DOSQLUPDATE2");
    std::vector<std::string> keys;
    int n = keysOf(cx, xtable, xindexfield, xwhere, params, keys, where);
    if (n < 0) return n;
    int total = rowByRow(cx, keys, [&](const std::string& key) {
        return dosqlupdate(cx, xtable, xaupdates, xindexfield, key, {}, xskipdt, {}, where);
    });
    cx.db.close("sqltemp");
    return total;
}

int dosqldelete2(Context& cx, std::string_view xtable, std::string_view xindexfield, std::string_view xwhere,
                 const Params& params, std::source_location where) {
    runtime::CallerFrame caller(cx.db, where);
    runtime::ProcFrame frame(cx.db, "DOSQLDELETE2");
    std::vector<std::string> keys;
    int n = keysOf(cx, xtable, xindexfield, xwhere, params, keys, where);
    if (n < 0) return n;
    // `xwhere` and its parameters served to find the keys; the delete itself goes by key alone, so
    // a row is not tested against the condition again.
    int total = rowByRow(cx, keys, [&](const std::string& key) { return dosqldelete(cx, xtable, xindexfield, key, {}, {}, where); });
    cx.db.close("sqltemp");
    return total;
}

// Copies rows of `xtable2`, which must be open already, into `xtable` under new keys, and answers
// how many inserts succeeded. Each insert has its own transaction, so one that fails does not undo
// the others.
int dosqlinsert2(Context& cx, std::string_view xtable, std::string_view xtable2, std::string_view xindexfield,
                 std::string_view xwhere, bool xskipdt, const Params& params, std::source_location where) {
    runtime::CallerFrame caller(cx.db, where);
    runtime::ProcFrame frame(cx.db, "DOSQLINSERT2");
    std::string source = lower(trim(xtable2));
    WorkArea* src = cx.db.area(source);
    if (!src) return -1;
    cx.db.select(source);
    std::string keyField = lower(trim(xindexfield));

    // The rows in the source's order, noted first: giving a row its new key
    // may move it in that order.
    std::vector<int64_t> rowids;
    for (src->goTop(); !src->eof(); src->skip()) rowids.push_back(src->recno());
    int64_t total = src->rowCount();

    std::string match;
    if (!blank(xwhere))
        match = "SELECT 1 FROM " + src->qualifiedName() + " WHERE rowid = :zor_rowid AND (" + std::string(xwhere) + ")";

    bool progress = total > 10;
    if (progress) actIPERC(cx, kProgressCaption);
    int count = 0;
    for (int64_t rowid : rowids) {
        if (!match.empty()) {
            Params p = params;
            p.emplace_back("zor_rowid", Value(static_cast<long long>(rowid)));
            if (!cx.db.scalar(match, p)) continue;
        }
        src->goTo(rowid);
        // A row that is no longer there when its turn comes is passed over.
        if (src->eof()) continue;
        if (progress) updPERC(cx, static_cast<double>(rowid) / static_cast<double>(total) * 100.0);
        UpdateList list;
        const Structure& fields = src->fields();
        std::vector<Value> row = src->row();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string& f = fields[i].name;
            // dosqlinsert adds the key column itself, with the new key.
            if (f == keyField) continue;
            if (std::any_of(std::begin(kStampFields), std::end(kStampFields), [&](const char* s) { return f == s; }))
                continue;
            // Left out of the statement, so the column takes its table default. A row with nothing
            // else to copy gives an empty list, which dosqlinsert refuses with -31, and it is not
            // counted.
            if (row[i].isEmpty()) continue;
            list.emplace_back(f, row[i]);
        }
        std::string id = uniqueid(cx);
        // The source row receives the same key as its copy, which links the two; this happens
        // before the insert, and only when the source has the key field.
        if (!keyField.empty() && src->field(keyField)) src->replace(keyField, Value(id));
        if (dosqlinsert(cx, xtable, list, xindexfield, id, xskipdt, where) == 1) ++count;
    }
    if (progress) deactIPERC(cx);
    // The inserts may have left another work area selected, so the source, if still open, is
    // selected again for the caller.
    if (cx.db.area(source)) cx.db.select(source);
    return count;
}

}  // namespace zor
