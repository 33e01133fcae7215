/*
 * Finds fields, tags and tables by scanning in order without regard to case; the pointers answered
 * last only while the owning vector is unchanged.
 */
#include "runtime/catalogue.h"

#include <algorithm>

#include "runtime/text.h"

namespace zor::runtime {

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

Catalogue::Catalogue(std::vector<TableDef> tables) : tables_(std::move(tables)) {
    // Compares bytes, so case counts here; find's linear scan does not depend on this order.
    std::sort(tables_.begin(), tables_.end(), [](const TableDef& a, const TableDef& b) { return a.name < b.name; });
}

const TableDef* Catalogue::find(std::string_view tableName) const {
    for (const auto& t : tables_)
        if (iequals(t.name, tableName)) return &t;
    return nullptr;
}

}  // namespace zor::runtime
