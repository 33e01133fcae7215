/*
 * Joins the data folder and the database's file name into one path.
 */
#include "runtime/dataset.h"

#include "runtime/session.h"

namespace zor::runtime {

std::string DataSetPaths::databasePath() const { return dataFolder() + kDataSetFileName; }

}  // namespace zor::runtime
