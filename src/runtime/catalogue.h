// Table descriptions: a table's fields and index tags, and a catalogue of
// tables. The runtime knows what a table, a field and a tag are, not which
// tables a data set has: the clinic's catalogue (src/schema) and the older
// structures that the upgrade converts from are values of this type, handed
// to whatever makes or checks tables.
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
    // A table that a new data set is made without: the set-up that uses it
    // makes it (the SMS account), so its absence means "not set up". Older
    // data sets may hold it, and the upgrade brings it to this form.
    bool optional = false;

    const FieldDef* field(std::string_view fieldName) const;  // case-insensitive; nullptr when absent
    const IndexDef* index(std::string_view tagName) const;    // case-insensitive; nullptr when absent
};

// A set of table descriptions, in a stable order (sorted by name).
class Catalogue {
public:
    Catalogue() = default;
    explicit Catalogue(std::vector<TableDef> tables);  // sorts by name

    // One table by bare name (case-insensitive); nullptr when absent.
    const TableDef* find(std::string_view tableName) const;
    const std::vector<TableDef>& tables() const { return tables_; }
    auto begin() const { return tables_.begin(); }
    auto end() const { return tables_.end(); }
    bool empty() const { return tables_.empty(); }
    std::size_t size() const { return tables_.size(); }
    const TableDef& front() const { return tables_.front(); }

private:
    std::vector<TableDef> tables_;
};

}  // namespace zor::runtime
