// Rows put straight into a table for a test's fixture, past the data layer
// (no stamps, no audit rows): each value is bound, so any text passes whole.
//
//   test::insertRow(cx.db, "holding", {{"holdindex", Value("H1")}, {"clientno", Value("00001ABC123")}});
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runtime/session.h"
#include "runtime/value.h"

namespace zor::test {

using Row = std::vector<std::pair<std::string, runtime::Value>>;

// Inserts one row of (field, value) pairs into `table`; fields not named
// take their defaults.
void insertRow(runtime::Session& db, const std::string& table, const Row& row);

}  // namespace zor::test
