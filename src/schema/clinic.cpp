/*
 * Gathers the table groups into one catalogue, built on the first call and shared by every later
 * one, lookups included.
 */
#include "schema/clinic.h"

namespace zor::schema {

const runtime::Catalogue& catalogue() {
    static const runtime::Catalogue tables = [] {
        std::vector<TableDef> out;
        // A group missing from this list still compiles, but its tables are absent.
        for (auto group : {&configTables, &auditTables, &clientTables, &diaryTables, &accountTables,
                           &treatmentTables, &serviceTables, &correspondenceTables, &listTables})
            group(out);
        return runtime::Catalogue(std::move(out));
    }();
    return tables;
}

const TableDef* findTable(std::string_view tableName) { return catalogue().find(tableName); }

}  // namespace zor::schema
