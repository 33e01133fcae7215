// The audit trail set against the table it describes, for tests that stop
// or fail writes part-way: for every key of a keyed table that either the
// table or the trail names, the row is there exactly when the trail holds
// one INSERT row more than DELETE rows for it.
//
//   EXPECT_EQ(test::auditMismatches(cx.db, "appointm", "aptindex"), std::vector<std::string>{});
#pragma once

#include <string>
#include <vector>

#include "runtime/session.h"

namespace zor::test {

// One line per key where `table` (keyed by `keyField`) and the trail's rows
// of that table (by `table` in capitals, `indexkey`) disagree: "KEY: row
// present, 0 INSERT and 0 DELETE rows" and the like. Empty when they agree.
std::vector<std::string> auditMismatches(runtime::Session& db, const std::string& table, const std::string& keyField);

// The trail's rows of `action` for `table` (any case) and key `indexkey`.
int auditRowsFor(runtime::Session& db, const std::string& table, const std::string& action,
                 const std::string& indexkey);

}  // namespace zor::test
