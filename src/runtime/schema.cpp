/*
 * Builds the table catalogue on first use and looks tables, fields and tags up in it by name,
 * ignoring case. The finders return pointers into the stored lists, which for the catalogue stay
 * valid because it is constant once built.
 */
#include "runtime/schema.h"

#include <algorithm>
#include <mutex>

#include "runtime/schema_groups.h"
#include "runtime/text.h"

namespace zor::runtime {

namespace {

constexpr SchemaGroupFn kSchemaGroups[] = {
#define ZOR_SCHEMA_GROUP_ENTRY(fn) &fn,
    ZOR_SCHEMA_GROUPS(ZOR_SCHEMA_GROUP_ENTRY)
#undef ZOR_SCHEMA_GROUP_ENTRY
};

}  // namespace

const FieldDef* TableDef::field(std::string_view fieldName) const {
    for (const auto& f : fields)
        if (iequals(f.name, fieldName)) return &f;
    return nullptr;
}

const IndexDef* TableDef::index(std::string_view tagName) const {
    for (const auto& i : indexes)
        if (iequals(i.tag, tagName)) return &i;
    return nullptr;
}

const std::vector<TableDef>& catalogue() {
    // A local static is initialised once, even when several threads ask at the same time.
    static const std::vector<TableDef> tables = [] {
        std::vector<TableDef> out;
        for (auto fn : kSchemaGroups) fn(out);
        // Sorting makes the order independent of how the groups are listed.
        std::sort(out.begin(), out.end(), [](const TableDef& a, const TableDef& b) { return a.name < b.name; });
        return out;
    }();
    return tables;
}

const TableDef* findTable(std::string_view tableName) {
    const auto& all = catalogue();
    for (const auto& t : all)
        if (iequals(t.name, tableName)) return &t;
    return nullptr;
}

}  // namespace zor::runtime
