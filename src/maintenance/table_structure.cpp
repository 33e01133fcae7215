// sqlmodifytable and tableaddindexkey over the data set's database; see
// table_structure.h.
#include "maintenance/table_structure.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "foundation/ids.h"
#include "foundation/msgbox.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "runtime/text.h"

namespace zor {

using runtime::Connection;
using runtime::Date;
using runtime::DateTime;
using runtime::FieldDef;
using runtime::Statement;
using runtime::Structure;
using runtime::Value;

namespace {

bool isNumberType(char t) { return t == 'N' || t == 'F' || t == 'I' || t == 'Y'; }
bool isBinaryType(char t) { return t == 'G' || t == 'W'; }

// The decimals and width a number field holds.
int numberDecimals(const FieldDef& f) { return f.type == 'I' ? 0 : f.type == 'Y' ? 4 : f.decimals; }
int numberWidth(const FieldDef& f) { return f.type == 'I' ? 11 : f.type == 'Y' ? 20 : f.width; }

// The field asked for, with the fixed widths of the kinds that have one.
FieldDef askedField(std::string name, char type, int width, int decimals) {
    // The caller's width survives only for C, N and F, and decimals only for N and F. A D asked
    // for with width 10 still becomes width 8.
    FieldDef f{std::move(name), type, width, 0};
    switch (type) {
        case 'C': break;
        case 'N': case 'F': f.decimals = decimals > 0 ? decimals : 0; break;
        case 'L': f.width = 1; break;
        case 'D': case 'T': case 'Y': f.width = 8; f.decimals = type == 'Y' ? 4 : 0; break;
        default: f.width = 4; break;  // I M G W
    }
    return f;
}

// A text that is a number: an optional sign, digits with at most one point.
std::optional<double> numberFromText(std::string_view s) {
    // Blank text counts as 0. "-12.5" and ".5" are accepted; "1,000", "1e3" and a lone "-" are
    // not, so strtod never gets to read just the front part of a text.
    std::string t = trim(s);
    if (t.empty()) return 0.0;
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    bool digits = false, point = false;
    for (std::size_t k = i; k < t.size(); ++k) {
        if (std::isdigit(static_cast<unsigned char>(t[k]))) digits = true;
        else if (t[k] == '.' && !point) point = true;
        else return std::nullopt;
    }
    if (!digits) return std::nullopt;
    return std::strtod(t.c_str(), nullptr);
}

// A value's text form in a text or memo column; nullopt for binary data.
std::optional<std::string> textForm(const Value& v, const FieldDef& from) {
    // A number is written with the old field's decimals, and an empty date becomes empty text. Of
    // the binary values only an empty one has a text form; the rest answer nullopt, which
    // carryOver treats as a loss.
    switch (v.type()) {
        case runtime::ValueType::Null: return std::string();
        case runtime::ValueType::Text: case runtime::ValueType::Memo: return v.text();
        case runtime::ValueType::Number: return runtime::formatNumber(v.number(), numberDecimals(from));
        case runtime::ValueType::Logical: return std::string(v.logical() ? "T" : "F");
        case runtime::ValueType::Date: return v.date().empty() ? std::string() : runtime::toBritish(v.date());
        case runtime::ValueType::DateTime:
            return v.dateTime().empty() ? std::string() : runtime::toBritish(v.dateTime());
        case runtime::ValueType::Binary: if (v.text().empty()) return std::string(); return std::nullopt;
    }
    return std::nullopt;
}

// Null is counted as text here, so the branches of carryOver that test for text take it along with
// blank text.
bool isTextLike(const Value& v) { return v.isText() || v.isMemo() || v.isNull(); }

// A value read from a column of field `from`, typed by the field.
Value valueOf(sqlite3_value* sv, const FieldDef& from) {
    // The value's storage class in SQLite is looked at before the field's type, because a column
    // can hold a value of another class than it declares. A NULL becomes the empty value of the
    // old field's type.
    switch (sqlite3_value_type(sv)) {
        case SQLITE_NULL: return Value::emptyOf(from.type);
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: {
            double x = sqlite3_value_double(sv);
            if (from.type == 'L') return Value(x != 0);
            return Value(x);
        }
        case SQLITE_BLOB: {
            const void* p = sqlite3_value_blob(sv);
            int n = sqlite3_value_bytes(sv);
            return Value::binary(p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : "");
        }
        default: break;
    }
    const unsigned char* p = sqlite3_value_text(sv);
    std::string s = p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_value_bytes(sv)))
                      : std::string();
    // A stored text that does not parse as a date or datetime falls through and stays plain text.
    // carryOver can then try other readings or refuse it, so it is not silently turned into an
    // empty date.
    if (from.type == 'D') {
        if (auto d = runtime::dateFromStorageText(s)) return Value(*d);
    } else if (from.type == 'T') {
        if (auto t = runtime::dateTimeFromStorageText(s)) return Value(*t);
    } else if (from.type == 'M') {
        return Value::memo(s);
    } else if (isBinaryType(from.type)) {
        return Value::binary(s);
    }
    return Value(s);
}

void resultOf(sqlite3_context* ctx, const Value& v) {
    switch (v.type()) {
        case runtime::ValueType::Number: {
            double x = v.number();
            // Whole numbers go back as integers, so 12.0 is stored as 12. The limit lies just
            // under 2 to the power 53, up to which a double holds every whole number exactly, and
            // it keeps the cast within 64 bits.
            if (std::floor(x) == x && std::fabs(x) < 9e15) sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(x));
            else sqlite3_result_double(ctx, x);
            return;
        }
        case runtime::ValueType::Logical: sqlite3_result_int(ctx, v.logical() ? 1 : 0); return;
        case runtime::ValueType::Binary: {
            std::string b = v.text();
            // SQLITE_TRANSIENT makes SQLite take its own copy at once; the local string is gone
            // when this function returns. The text results below need it for the same reason.
            sqlite3_result_blob(ctx, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            return;
        }
        case runtime::ValueType::Date: {
            std::string s = runtime::toStorageText(v.date());
            sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            return;
        }
        case runtime::ValueType::DateTime: {
            std::string s = runtime::toStorageText(v.dateTime());
            sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            return;
        }
        default: {
            // Null is written as empty text, because the columns are declared NOT NULL.
            std::string s = v.isNull() ? std::string() : v.text();
            sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            return;
        }
    }
}

// What the copy of a changed column knows: the old and the new field, and
// the first value it could not carry over.
struct Carry {
    FieldDef from, to;
    bool lost = false;
    int64_t lostRow = 0;
    std::string lostText;
};

// SQLite calls this once per row as zor_carry(column, rowid) during the INSERT of `rebuild`. The
// Carry registered with the function supplies both field definitions and receives the details of a
// loss.
void carryFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* c = static_cast<Carry*>(sqlite3_user_data(ctx));
    Value v = valueOf(argv[0], c->from);
    std::optional<Value> out = carryOver(v, c->from, c->to);
    if (!out) {
        if (!c->lost) {
            c->lost = true;
            c->lostRow = sqlite3_value_int64(argv[1]);
            // textForm has no answer only for binary data that is not empty, hence the fixed
            // wording.
            c->lostText = textForm(v, c->from).value_or(std::string("(binary data)"));
        }
        // This makes the running INSERT fail, which raises out of `rebuild` and undoes the change.
        // The user is shown lostValueMessage, built from the Carry, rather than this text.
        sqlite3_result_error(ctx, "a value cannot be carried over", -1);
        return;
    }
    resultOf(ctx, *out);
}

// Whether every value of `from` is stored unchanged in `to`, so the copy
// moves the column as it is.
bool carriesAsIs(const FieldDef& from, const FieldDef& to) {
    // A narrower text column answers false, since its values must pass through carryOver to be
    // cut.
    if (from.type == 'C' && to.type == 'C') return to.width >= from.width;
    if (from.type == 'C' && to.type == 'M') return true;
    // Both sides of the point must have room. N(8,2) to N(10,3) is copied as it is, as 3 covers 2
    // and 7 covers 6; N(8,2) to N(8,3) leaves 5 places where 6 were, so each value is checked.
    if (from.type == 'N' && to.type == 'N')
        return to.decimals >= from.decimals && to.width - to.decimals >= from.width - from.decimals;
    return false;
}

bool tableInMain(const Connection& c, const std::string& t) {
    Statement st(c, "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?1");
    st.bind(1, Value(t));
    return st.step();
}

// Holds `t` to this run: its lock file exclusively, refused (1705) while
// another program or work area has it open. Kept for the open step.
void holdTable(Context& cx, UpgradeRun& run, const std::string& t) {
    // A second column change of the same table within a step finds the table held already and does
    // not lock it again. If the lock is refused, the raise leaves `heldTables` without an entry.
    if (run.heldTables.count(t)) return;
    run.heldTables.emplace(t, cx.db.lockTable(runtime::Location{"main", t}, true));
}

void addColumn(Connection& c, const std::string& t, const FieldDef& f) {
    // createTableSql writes the column as every column is written: its
    // declared type, NOT NULL and its empty value as default.
    std::string one = runtime::createTableSql("main", t, {f});
    // The column definition is what stands between the first "(" and the closing ")" of the
    // one-column CREATE TABLE. This relies on a table name without a "(" and on nothing following
    // the last bracket.
    std::string column = one.substr(one.find('(') + 1);
    column.pop_back();
    // SQLite adds a NOT NULL column only when it has a default that is not null; rows already in
    // the table then show that default.
    c.exec("ALTER TABLE main." + runtime::quoteIdent(t) + " ADD COLUMN " + column);
}

// Copies `t` into a table of the changed structure, with every row under its
// rowid, and makes its indexes and triggers again.
void rebuild(Connection& c, const std::string& t, const Structure& old, std::size_t at, const FieldDef& to,
             Carry& carry) {
    using runtime::quoteIdent;
    // Tags, other indexes and triggers are all read before the DROP TABLE below, which removes
    // them together with the table.
    std::vector<runtime::IndexDef> tags = runtime::readTags(c, "main", t);
    std::vector<std::string> others;  // indexes that are not tags, and triggers, as written
    {
        // Indexes that SQLite makes itself for a constraint have no SQL text and come back with
        // the new table, so they are left out.
        Statement st(c, "SELECT name, sql FROM main.sqlite_master WHERE tbl_name = ?1 AND type IN ('index', 'trigger')"
                        " AND sql IS NOT NULL");
        st.bind(1, Value(t));
        // A tag's index is named after its table and a point, such as "appt.indexkey" for `appt`.
        // Those are made again from `tags`; collecting them here too would create them twice.
        while (st.step())
            if (!startsWith(st.columnText(0), t + ".")) others.push_back(st.columnText(1));
    }
    Structure changed = old;
    changed[at] = to;
    const std::string work = "zor_rebuild_" + t;
    // Removes a work table still there under this name, as the CREATE would fail on it.
    c.exec("DROP TABLE IF EXISTS main." + quoteIdent(work));
    c.exec(runtime::createTableSql("main", work, changed));

    std::string columns, values;
    const bool asIs = carriesAsIs(old[at], to);
    for (std::size_t i = 0; i < old.size(); ++i) {
        const std::string q = quoteIdent(old[i].name);
        columns += ", " + q;
        // Only the changed column goes through the conversion. With columns a and b and b changed,
        // the SELECT reads rowid, a, zor_carry(b, rowid); the others are copied untouched.
        values += ", " + (i == at && !asIs ? "zor_carry(" + q + ", rowid)" : q);
    }
    // Must be filled before the INSERT runs, because carryFunction reads both definitions through
    // the registered pointer.
    carry.from = old[at];
    carry.to = to;
    if (!asIs)
        sqlite3_create_function_v2(c.handle(), "zor_carry", 2, SQLITE_UTF8, &carry, carryFunction, nullptr, nullptr,
                                   nullptr);
    // The registered function keeps a pointer to the caller's Carry. Removing it in a destructor
    // covers a failed INSERT as well; otherwise the connection would keep pointing at an object
    // that no longer exists.
    struct Unregister {
        Connection& c;
        bool on;
        ~Unregister() {
            if (on) sqlite3_create_function_v2(c.handle(), "zor_carry", 2, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                               nullptr, nullptr);
        }
    } unregister{c, !asIs};
    // Keeping the rowid means that records are found under their old numbers, and that the record
    // number in a loss message is the one in the unchanged table.
    c.exec("INSERT INTO main." + quoteIdent(work) + " (rowid" + columns + ") SELECT rowid" + values + " FROM main." +
           quoteIdent(t));
    // The order matters: the drop frees the table's name and its index names, the rename takes
    // over the table's name, and only then can the index and trigger statements, which name `t`,
    // be run.
    c.exec("DROP TABLE main." + quoteIdent(t));
    c.exec("ALTER TABLE main." + quoteIdent(work) + " RENAME TO " + quoteIdent(t));
    for (const auto& tag : tags) c.exec(runtime::createIndexSql("main", t, tag));
    for (const auto& sql : others) c.exec(sql);
}

// Gives forms such as "C(30)", "N(8,2)", "N(6)" without decimals, and the bare letter for the
// other types.
std::string notation(const FieldDef& f) {
    switch (f.type) {
        case 'C': return "C(" + std::to_string(f.width) + ")";
        case 'N': case 'F':
            return std::string(1, f.type) + "(" + std::to_string(f.width) +
                   (f.decimals ? "," + std::to_string(f.decimals) : std::string()) + ")";
        default: return std::string(1, f.type);
    }
}

std::string lostValueMessage(const std::string& t, const FieldDef& to, const Carry& c) {
    return "The " + to.name + " column of the " + upper(t) + " table cannot be changed to " + notation(to) +
           ": the value \"" + c.lostText + "\" of record " + std::to_string(c.lostRow) +
           " would be lost. No change has been made to the table.";
}

}  // namespace

std::string modifyFailureMessage(std::string_view table) {
    return "There are some database updates that need to be made to the <" + upper(trim(table)) +
           "> table. Please make sure that no other users are logged in and try logging in again to make these "
           "updates.";
}

// The target type picks the branch, and nullopt means that the value would be lost, which stops
// the whole column change. Null and empty values become the target's own empty value: blank text,
// 0, false or an empty date.
std::optional<Value> carryOver(const Value& v, const FieldDef& from, const FieldDef& to) {
    using VT = runtime::ValueType;
    const bool empty = v.isNull() || v.isEmpty();
    if (to.type == 'C' || to.type == 'M') {
        std::optional<std::string> s = textForm(v, from);
        if (!s) return std::nullopt;
        if (to.type == 'M') return Value::memo(*s);
        // Text cut to a narrower width is what the change asks for; any
        // other value must fit whole.
        if (!isTextLike(v) && cutPoint(*s, static_cast<std::size_t>(to.width)) < s->size()) return std::nullopt;
        // Only text can still be too long here: "ABCDE" going into C(3) is cut to three
        // characters, while the number 12345 has been refused above.
        return runtime::coerceForField(Value(*s), 'C', to.width, 0);
    }
    if (isNumberType(to.type)) {
        // x stays 0 for an empty date or empty binary value, which pass the last test below; one
        // that is not empty has no number and is refused.
        double x = 0;
        if (v.isNumber()) x = v.number();
        else if (v.isLogical()) x = v.logical() ? 1 : 0;
        else if (isTextLike(v)) {
            auto n = numberFromText(v.text());
            if (!n) return std::nullopt;
            x = *n;
        } else if (!empty) return std::nullopt;
        const int d = numberDecimals(to);
        // Rounding is accepted, but the rounded number must fit. For N(5,2), 12.3 becomes "12.30"
        // with 5 characters and passes; 99.996 rounds to "100.00" with 6 and is refused.
        double r = runtime::roundDecimal(x, d);
        if (static_cast<int>(runtime::formatNumber(r, d).size()) > numberWidth(to)) return std::nullopt;
        return Value(r);
    }
    if (to.type == 'L') {
        if (v.isLogical()) return v;
        if (v.isNumber()) {
            // Any number other than 0 and 1, such as 2, is refused rather than read as true, since
            // it could not be told from 1 afterwards.
            if (v.number() == 0 || v.number() == 1) return Value(v.number() == 1);
            return std::nullopt;
        }
        if (isTextLike(v)) {
            // Blank text is false. A word outside the two lists is refused, so a free-text column
            // cannot turn into false unnoticed.
            std::string t = upper(trim(v.text()));
            if (t == "T" || t == ".T." || t == "Y" || t == "TRUE" || t == "YES") return Value(true);
            if (t.empty() || t == "F" || t == ".F." || t == "N" || t == "FALSE" || t == "NO") return Value(false);
            return std::nullopt;
        }
        if (empty) return Value(false);
        return std::nullopt;
    }
    if (to.type == 'D' || to.type == 'T') {
        // Stays unset when the value gives no date, which is refused below; blank text sets it to
        // an empty DateTime instead. The storage form is tried before the British one.
        std::optional<DateTime> when;
        if (v.isDate()) when = DateTime{v.date(), 0};
        else if (v.isDateTime()) when = v.dateTime();
        else if (isTextLike(v)) {
            std::string t = trim(v.text());
            if (t.empty()) when = DateTime{};
            else if (auto st = runtime::dateTimeFromStorageText(t)) when = *st;
            else if (auto b = runtime::parseBritishDate(t)) when = DateTime{*b, 0};
        } else if (empty) when = DateTime{};
        if (!when) return std::nullopt;
        if (to.type == 'T') return Value(*when);
        // A datetime goes into a D column only at midnight; one at 09:30 is refused.
        if (when->msec != 0) return std::nullopt;  // the time of day would be lost
        return Value(when->date);
    }
    if (isBinaryType(to.type)) {
        if (v.isBinary()) return v;
        if (isTextLike(v)) return Value::binary(v.text());
        if (empty) return Value::binary("");
        return std::nullopt;
    }
    (void)VT::Null;
    // Reached only for a target letter that no branch above knows.
    return std::nullopt;
}

int sqlmodifytable(Context& cx, UpgradeRun& run, std::string_view table, std::string_view field, double width,
                   std::string_view type, double decimals) {
    // Each return below goes through this, so the run's `xupdated` always equals the answer given.
    auto answer = [&](int r) {
        run.xupdated = r;
        return r;
    };
    const std::string t = lower(trim(table));
    const std::string f = lower(trim(field));
    const std::string letterText = upper(trim(type));
    // Only the first letter of the type counts, and an empty type means C.
    const char letter = letterText.empty() ? 'C' : letterText[0];
    const int w = static_cast<int>(std::lround(width));
    const int d = static_cast<int>(std::lround(decimals));

    // The present structure, read under a silent trap: a failure is -1
    // without a box.
    bool exists = false;
    Structure present;
    if (!cx.db.tryStep([&] {
            const Connection& c = cx.db.conn();
            exists = tableInMain(c, t);
            if (exists) present = runtime::readStructure(c, "main", t);
        }))
        return answer(-1);
    // A table the data set does not have is nothing to do, not a failure, so the calling step goes
    // on.
    if (!exists) return answer(0);

    // The structure change needs the table to itself: the program's own
    // copy, open under the table's name, is closed first.
    if (runtime::WorkArea* own = cx.db.area(t); own && own->schema() == "main") cx.db.close(t);

    // One past the last field stands for "not found"; `add` below tests for it.
    std::size_t at = present.size();
    for (std::size_t i = 0; i < present.size(); ++i)
        if (present[i].name == f) at = i;
    const FieldDef asked = askedField(f, letter, w, d);
    const bool add = at == present.size();
    // For C and N another width counts as a change in either direction, so C(30) asked for as
    // C(20) is narrowed. For the other letters the type alone decides. A column already as asked
    // answers 0, which lets a step be run again.
    const bool change =
        !add && ((letter == 'C' || letter == 'N') ? present[at].width != w || present[at].type != letter
                                                  : present[at].type != letter);
    if (!add && !change) return answer(0);

    showNotice(cx, kMakingUpdatesNotice);
    // Lives outside tryStep, so the lost value is still known after the raise and the rollback.
    Carry carry;
    const bool ok = cx.db.tryStep([&] {
        // The lock comes before the transaction, so a table in use elsewhere is refused before
        // anything is written.
        holdTable(cx, run, t);
        runtime::Transaction tx(cx.db.conn());
        if (add) addColumn(cx.db.conn(), t, asked);
        else rebuild(cx.db.conn(), t, present, at, asked, carry);
        tx.commit();
    });
    clearNotice(cx);
    // Within an open step the locks are kept for its later calls; outside one they are released
    // here, whether or not the change succeeded.
    if (!run.stepOpen) run.releaseTables();
    if (!ok) {
        // `lost` tells a value that does not fit, which the user must look at, from other failures
        // such as a table in use.
        run.tell(cx, carry.lost ? lostValueMessage(t, asked, carry) : modifyFailureMessage(t));
        return answer(-1);
    }
    // Counts real changes only; the answers 0 and -1 leave it alone.
    ++run.xupdatesmade;
    return answer(1);
}

bool tableaddindexkey(Context& cx, UpgradeRun& run, std::string_view table) {
    const int r = sqlmodifytable(cx, run, table, "indexkey", 22, "C");
    if (r == -1) return false;
    // With answer 0 the column was already as asked and the existing keys stay, so a repeated call
    // does not hand out new ones.
    if (r == 1) {
        const std::string t = lower(trim(table));
        // The column change has finished its own transaction by now. An error from here on goes to
        // the armed trap through guard instead of becoming a false.
        cx.db.guard([&] {
            Connection& c = cx.db.conn();
            runtime::Transaction tx(c);
            std::vector<int64_t> rows;
            {
                // All rowids are read before the first UPDATE, which gives the number of ids to
                // draw and keeps the walk apart from the writes. The id at position i goes to the
                // row at position i.
                Statement st(c, "SELECT rowid FROM main." + runtime::quoteIdent(t) + " ORDER BY rowid");
                while (st.step()) rows.push_back(st.columnInt(0));
            }
            // One fresh id per row: rows that had an id get a new one.
            const std::vector<std::string> ids = uniqueids(cx, rows.size());
            Statement up(c, "UPDATE main." + runtime::quoteIdent(t) + " SET indexkey = ?1 WHERE rowid = ?2");
            for (std::size_t i = 0; i < rows.size(); ++i) {
                up.bind(1, Value(ids[i]));
                up.bind(2, Value(static_cast<long long>(rows[i])));
                up.run();
                // SQLite refuses new bindings on a statement that has run and has not been reset.
                up.reset();
            }
            // One commit for all rows, so a failure part of the way leaves no table with only some
            // rows keyed by this run.
            tx.commit();
        });
    }
    return true;
}

}  // namespace zor
