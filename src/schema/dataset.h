// Making a clinic data set: its folders (runtime/dataset.h) and a database
// holding every table of the clinic's catalogue with its tags, the one
// configuration row of `zorcfg`, and the rows of `reindex` (one per catalogued
// tag, its key the SQLite index expression).
#pragma once

#include "runtime/dataset.h"

namespace zor::schema {

// Makes the folders and the database with every catalogued table; answers
// false (and changes nothing) when the data set's database exists already.
bool createDataSet(const runtime::DataSetPaths& paths);

// Adds to an existing data set every catalogued table it lacks (with tags)
// and every catalogued tag that an existing table lacks; answers the number
// of tables made.
int addMissingTables(const runtime::DataSetPaths& paths);

}  // namespace zor::schema
