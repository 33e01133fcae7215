// The table groups of the schema catalogue. Each X(fn) names a function
// `void fn(std::vector<TableDef>&)` defined in src/runtime/schema_<group>.cpp.
// To add a group: write its file and add one line here.
#pragma once

#include <vector>

#include "runtime/schema.h"

#define ZOR_SCHEMA_GROUPS(X) \
    X(schemaConfigTables)    \
    X(schemaAuditTables)     \
    X(schemaClientTables)    \
    X(schemaDiaryTables)     \
    X(schemaAccountTables)   \
    X(schemaTreatmentTables) \
    X(schemaServiceTables)

namespace zor::runtime {
#define ZOR_SCHEMA_GROUP_DECL(fn) void fn(std::vector<TableDef>& out);
ZOR_SCHEMA_GROUPS(ZOR_SCHEMA_GROUP_DECL)
#undef ZOR_SCHEMA_GROUP_DECL
}  // namespace zor::runtime
