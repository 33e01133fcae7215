// The clinic's catalogue: every table of a clinic data set with its fields
// and index tags, written from the clinic's table definitions. Each group of
// tables (configuration, clients, diary, accounts, ...) lives in a file of its
// own, src/schema/tables_<group>.cpp, with one function that appends its
// tables; clinic.cpp lists the groups.
#pragma once

#include <string_view>
#include <vector>

#include "runtime/catalogue.h"

namespace zor::schema {

using runtime::FieldDef;
using runtime::IndexDef;
using runtime::TableDef;

// The clinic's current table structures, made once.
const runtime::Catalogue& catalogue();

// One table of the clinic's catalogue by bare name (case-insensitive);
// nullptr when absent.
const TableDef* findTable(std::string_view tableName);

// The table groups.
void configTables(std::vector<TableDef>& out);
void auditTables(std::vector<TableDef>& out);
void clientTables(std::vector<TableDef>& out);
void diaryTables(std::vector<TableDef>& out);
void accountTables(std::vector<TableDef>& out);
void treatmentTables(std::vector<TableDef>& out);
void serviceTables(std::vector<TableDef>& out);
void correspondenceTables(std::vector<TableDef>& out);
void listTables(std::vector<TableDef>& out);

}  // namespace zor::schema
