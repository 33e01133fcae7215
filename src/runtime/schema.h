// The schema catalogue: every clinic table's field structure and index tags,
// written from the clinic's table definitions and readable at run time.
//
// A field has the platform's type letter, a width and decimals. The letters:
//   C text of fixed width (stored without trailing blanks, cut to width)
//   N number with width and decimals      F floating number (as N)
//   I integer (width 4)                    Y currency (width 8, 4 decimals)
//   L logical (width 1)                    D date (width 8, may be empty)
//   T date-time (width 8, may be empty)    M memo (text or binary, width 4)
//   G general (binary memo)               W blob (binary memo)
// An index tag has the platform's tag name and its key as an SQLite
// expression over the table's columns (for example "upper(surname)" or
// "practitner || type"); `descending` and `unique` are as the tag was made.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zor::runtime {

struct FieldDef {
    std::string name;  // lower case
    char type = 'C';   // one of C N F I Y L D T M G W
    int width = 0;     // characters (C), digits including sign and point (N, F)
    int decimals = 0;  // N, F and Y only
};

struct IndexDef {
    std::string tag;         // lower case tag name, unique per table
    std::string expression;  // SQLite expression over the table's columns
    bool descending = false;
    bool unique = false;
};

struct TableDef {
    std::string name;  // lower case bare table name
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;

    const FieldDef* field(std::string_view fieldName) const;  // case-insensitive; nullptr when absent
    const IndexDef* index(std::string_view tagName) const;    // case-insensitive; nullptr when absent
};

// The whole catalogue, in a stable order (tables sorted by name).
const std::vector<TableDef>& catalogue();

// One table of the catalogue by bare name (case-insensitive); nullptr when absent.
const TableDef* findTable(std::string_view tableName);

// Each group of tables (configuration, clients, diary, accounts, ...) lives
// in a file of its own, src/runtime/schema_<group>.cpp, with one function
// that appends its tables; schema.cpp lists the groups in kSchemaGroups.
using SchemaGroupFn = void (*)(std::vector<TableDef>& out);

}  // namespace zor::runtime
