/*
 * Turns field structures into SQLite DDL and reads them back, with a column's declared type
 * carrying its field's letter, width and decimals. declTypeOf writes that text for createTableSql
 * and fieldFromDeclType parses it for readStructure, so a type changed in one must be changed in
 * the other. Tags go the same way: createIndexSql stores the index under indexName, and readTags
 * takes the tag out of the stored name and SQL. Table names are lowercased on both sides so that
 * they meet.
 */
#include "runtime/structure.h"

#include <sqlite3.h>

#include <cstdlib>

#include "runtime/sqlite.h"
#include "runtime/text.h"

namespace zor::runtime {

// Types written without a width get it back from fieldFromDeclType. An unknown letter is written
// as CHAR and so reads back as 'C', with width 254 when its own is not positive.
std::string declTypeOf(const FieldDef& f) {
    switch (f.type) {
        case 'C': return "CHAR(" + std::to_string(f.width) + ")";
        case 'N': return "NUMERIC(" + std::to_string(f.width) + "," + std::to_string(f.decimals) + ")";
        case 'F': return "FLOAT(" + std::to_string(f.width) + "," + std::to_string(f.decimals) + ")";
        case 'I': return "INTEGER";
        case 'Y': return "CURRENCY";
        case 'L': return "LOGICAL";
        case 'D': return "DATE";
        case 'T': return "DATETIME";
        case 'M': return "MEMOTEXT";
        case 'G': return "GENERAL BLOB";
        case 'W': return "BLOB";
        default: return "CHAR(" + std::to_string(f.width > 0 ? f.width : 254) + ")";
    }
}

namespace {

// "NUMERIC(10,2)" gives w = 10 and d = 2; "CHAR(30)" gives 30 and 0. Without a parenthesis both
// stay 0, and the callers take a width of 0 as missing and put in a default.
void parseWidth(std::string_view t, int& w, int& d) {
    auto open = t.find('(');
    w = 0;
    d = 0;
    if (open == std::string_view::npos) return;
    auto close = t.find(')', open);
    std::string inner(t.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
    auto comma = inner.find(',');
    w = std::atoi(inner.substr(0, comma).c_str());
    if (comma != std::string::npos) d = std::atoi(inner.substr(comma + 1).c_str());
}

// The columns are NOT NULL, so an insert that leaves one out needs this SQL literal to succeed.
// 'G' and 'W' get a zero-length blob, while dates get the empty text.
std::string emptyDefault(char t) {
    switch (t) {
        case 'N': case 'F': case 'I': case 'Y': case 'L': return "0";
        case 'G': case 'W': return "x''";
        default: return "''";
    }
}

}  // namespace

std::optional<FieldDef> fieldFromDeclType(std::string_view name, std::string_view declType) {
    std::string t = upper(trim(declType));
    if (t.empty()) return std::nullopt;
    FieldDef f;
    f.name = lower(name);
    // Prefix tests let a type carry its "(w,d)"; DATE is compared whole because DATETIME begins
    // with the same letters.
    auto starts = [&](std::string_view p) { return startsWith(t, p); };
    if (starts("CHAR") || starts("VARCHAR")) {
        f.type = 'C';
        parseWidth(t, f.width, f.decimals);
        f.decimals = 0;
        if (f.width <= 0) f.width = 254;
    } else if (starts("NUMERIC") || starts("DECIMAL")) {
        f.type = 'N';
        parseWidth(t, f.width, f.decimals);
        if (f.width <= 0) f.width = 20;
    } else if (starts("FLOAT")) {
        f.type = 'F';
        parseWidth(t, f.width, f.decimals);
        if (f.width <= 0) f.width = 20;
    } else if (starts("INTEGER") || t == "INT") {
        f.type = 'I';
        f.width = 4;
    } else if (starts("CURRENCY")) {
        f.type = 'Y';
        f.width = 8;
        f.decimals = 4;
    } else if (starts("LOGICAL")) {
        f.type = 'L';
        f.width = 1;
    } else if (t == "DATE") {
        f.type = 'D';
        f.width = 8;
    } else if (t == "DATETIME") {
        f.type = 'T';
        f.width = 8;
    } else if (starts("MEMO")) {
        f.type = 'M';
        f.width = 4;
    } else if (starts("GENERAL")) {
        f.type = 'G';
        f.width = 4;
    } else if (t == "BLOB") {
        f.type = 'W';
        f.width = 4;
    } else if (t == "TEXT") {
        f.type = 'M';
        f.width = 4;
    } else if (t == "REAL" || t == "DOUBLE") {
        f.type = 'F';
        f.width = 20;
        f.decimals = 6;
    } else {
        return std::nullopt;
    }
    return f;
}

std::string createTableSql(std::string_view schema, std::string_view table, const Structure& fields) {
    std::string sql = "CREATE TABLE " + quoteIdent(schema) + "." + quoteIdent(lower(table)) + " (";
    bool first = true;
    for (const auto& f : fields) {
        if (!first) sql += ", ";
        first = false;
        sql += quoteIdent(lower(f.name)) + " " + declTypeOf(f) + " NOT NULL DEFAULT " + emptyDefault(f.type);
    }
    return sql + ")";
}

std::string indexName(std::string_view table, std::string_view tag) { return lower(table) + "." + lower(tag); }

// The schema stands before the index name only, since SQLite takes a bare table name after ON. The
// expression goes in unquoted, as SQL, so it can be a function call as well as a column.
std::string createIndexSql(std::string_view schema, std::string_view table, const IndexDef& tag) {
    std::string sql = std::string("CREATE ") + (tag.unique ? "UNIQUE " : "") + "INDEX " + quoteIdent(schema) + "." +
                      quoteIdent(indexName(table, tag.tag)) + " ON " + quoteIdent(lower(table)) + " (" +
                      tag.expression + (tag.descending ? " DESC" : "") + ")";
    return sql;
}

// The table comes first because its indexes need it. No Transaction is opened here: when a later
// exec raises, undoing the earlier ones is up to a transaction the caller holds.
void createCatalogTable(Connection& c, std::string_view schema, const TableDef& def) {
    c.exec(createTableSql(schema, def.name, def.fields));
    for (const auto& i : def.indexes) c.exec(createIndexSql(schema, def.name, i));
}

Structure readStructure(const Connection& c, std::string_view schema, std::string_view table) {
    Structure out;
    // The schema goes as the function's second argument: a schema before
    // the function's name is not heeded, and the name alone finds a cursor
    // (temp) of that name first.
    Statement st(c, "SELECT name, type FROM pragma_table_info(?1, ?2)");
    st.bind(1, Value(lower(table)));
    st.bind(2, Value(std::string(schema)));
    while (st.step()) {
        std::string name = st.columnText(0);
        auto f = fieldFromDeclType(name, st.columnText(1));
        // A missing or unknown type still yields a field, so no column returned by the query drops
        // out of the structure.
        if (!f) f = FieldDef{lower(name), 'C', 254, 0};
        out.push_back(*f);
    }
    return out;
}

std::vector<IndexDef> readTags(const Connection& c, std::string_view schema, std::string_view table) {
    std::vector<IndexDef> out;
    // SQLite keeps a null sql for the indexes it makes itself for UNIQUE and PRIMARY KEY
    // constraints; the last condition leaves them out.
    Statement st(c, "SELECT name, sql FROM " + quoteIdent(schema) +
                        ".sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL");
    st.bind(1, Value(lower(table)));
    std::string prefix = lower(table) + ".";
    while (st.step()) {
        std::string name = st.columnText(0);
        if (!startsWith(name, prefix)) continue;
        std::string sql = st.columnText(1);
        IndexDef d;
        d.tag = name.substr(prefix.size());
        d.unique = istartsWith(sql, "CREATE UNIQUE");
        // The key is the text between the parenthesis after ON "table" and the last one.
        auto on = sql.find(" ON ");
        auto open = on == std::string::npos ? std::string::npos : sql.find('(', on);
        // Searched from the end because the key may hold parentheses of its own: (upper(surname)
        // DESC) gives upper(surname) DESC, which ends as the expression upper(surname) with
        // descending set.
        auto close = sql.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close <= open) continue;
        std::string expr = trim(sql.substr(open + 1, close - open - 1));
        if (endsWith(upper(expr), " DESC")) {
            d.descending = true;
            expr = trim(expr.substr(0, expr.size() - 5));
        }
        d.expression = expr;
        out.push_back(d);
    }
    return out;
}

}  // namespace zor::runtime
