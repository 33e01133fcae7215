// Field structures of live tables and cursors, and the DDL that makes them.
//
// A table's structure is kept in the database itself, in each column's
// declared type, so any table or cursor, also one made from a select, can be
// asked for its fields at run time:
//   C -> CHAR(w)   N -> NUMERIC(w,d)  F -> FLOAT(w,d)  I -> INTEGER
//   Y -> CURRENCY  L -> LOGICAL       D -> DATE        T -> DATETIME
//   M -> MEMOTEXT  G -> GENERAL BLOB  W -> BLOB
// (chosen so SQLite's affinity keeps text as text: CHAR and MEMOTEXT have
// text affinity, DATE and DATETIME hold ISO texts that never look numeric).
// Every column is NOT NULL with its type's empty value as default, as the
// platform has no nulls.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/catalogue.h"

namespace zor::runtime {

class Connection;

using Structure = std::vector<FieldDef>;

std::string declTypeOf(const FieldDef& f);
// The field a declared type describes; nullopt for an unknown or empty type.
std::optional<FieldDef> fieldFromDeclType(std::string_view name, std::string_view declType);

// CREATE TABLE text for a structure in a schema ("main", "work", "temp"...).
std::string createTableSql(std::string_view schema, std::string_view table, const Structure& fields);
// The index name under which a tag of a table is kept ("client.surname").
std::string indexName(std::string_view table, std::string_view tag);
std::string createIndexSql(std::string_view schema, std::string_view table, const IndexDef& tag);

// Creates a catalogued table with its tags in a schema of the connection.
void createCatalogTable(Connection& c, std::string_view schema, const TableDef& def);

// The structure of a table in a schema, read from the database; empty when
// the table does not exist. Columns without a declared type come as C(254).
Structure readStructure(const Connection& c, std::string_view schema, std::string_view table);
// The tags of a table (tag name and expression) in a schema.
std::vector<IndexDef> readTags(const Connection& c, std::string_view schema, std::string_view table);

}  // namespace zor::runtime
