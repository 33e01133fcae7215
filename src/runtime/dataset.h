// Data sets: the folders and the database of one data set.
//
// Layout under a data root (the data folder, `currentdatafolder`):
//   <root>/<set>/data/zorclinic.db   the data set's tables (main schema)
//   <root>/temp/                     the runs' work databases
//   <root>/<set>/log/                the data set's dated logs
//   <root>/log/                      the data root's log folder
// What a new data set holds is the clinic's business: src/schema/dataset.h.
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

}  // namespace zor::runtime
