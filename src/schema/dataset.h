// Making a clinic data set: its folders (runtime/dataset.h) and a database
// holding every table of the clinic's catalogue with its tags, the one
// configuration row of `zorcfg` (its `updversion` the program's version,
// ZOR_VERSION, so that the first log-in finds the structure up to date), and
// the rows of `reindex` (one per catalogued tag, its key the SQLite index
// expression).
#pragma once

#include "runtime/dataset.h"

namespace zor::runtime { class Connection; }

namespace zor::schema {

// Makes the folders and the database with every catalogued table; answers
// false (and changes nothing) when the data set's database exists already.
bool createDataSet(const runtime::DataSetPaths& paths);

// Makes the folders that the log-in's check of the data folder makes or
// requires, where missing (in lower case, as the routines that use them
// spell them): the data root's `update`, `livedata` and `demodata`, and the
// data set's `annotations`, `backup`, `charts`, `currentusers`, `documents`,
// `formats`, `graphics`, `invoicelayouts`, `letters`, `restore`,
// `standardcharts` and `standardletters`. Answers false when one could not
// be made. Not part of createDataSet: the tests of older installations
// make those folders in their own spelling.
bool makeCheckedFolders(const runtime::DataSetPaths& paths);

// Adds to an existing data set every catalogued table it lacks (with tags)
// and every catalogued tag that an existing table lacks; answers the number
// of tables made.
int addMissingTables(const runtime::DataSetPaths& paths);
// The same on an open connection to the data set's database (schema main),
// inside the caller's transaction when one is open; the `reindex` rows are
// not written again (writeReindexRows).
int addMissingTables(runtime::Connection& c);

// Writes the `reindex` rows again from the catalogue (one per tag), as a new
// data set has them, replacing those there.
void writeReindexRows(runtime::Connection& c);

}  // namespace zor::schema
