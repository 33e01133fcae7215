// Data sets: the folders and the database of one data set of the clinic.
//
// Layout under a data root (the data folder, `currentdatafolder`):
//   <root>/<set>/data/zorclinic.db   the data set's tables (main schema)
//   <root>/temp/                     the runs' work databases
//   <root>/<set>/log/                the data set's dated logs
//   <root>/log/                      the data root's log folder
// A new data set holds every table of the schema catalogue with its tags,
// the one configuration row of `zorcfg`, and the rows of `reindex` (one per
// catalogued tag, its key the SQLite index expression).
#pragma once

#include <string>

namespace zor::runtime {

struct DataSetPaths {
    std::string root;     // the data root, with a trailing '/'
    std::string set;      // the data set's folder name, with a trailing '/' ("livedata/")
    std::string dataFolder() const { return root + set + "data/"; }
    std::string tempFolder() const { return root + "temp/"; }
    std::string logFolder() const { return root + set + "log/"; }
    std::string rootLogFolder() const { return root + "log/"; }
    std::string databasePath() const;
};

// Makes the folders and the database with every catalogued table; answers
// false (and changes nothing) when the data set's database exists already.
bool createDataSet(const DataSetPaths& paths);

// Adds to an existing data set every catalogued table it lacks (with tags);
// answers the number of tables made.
int addMissingTables(const DataSetPaths& paths);

}  // namespace zor::runtime
