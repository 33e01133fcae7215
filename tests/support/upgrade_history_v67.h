// The structure history of the upgrade steps 4.0.67 to 4.0.69: the columns
// these steps bring, absent before their version, the older forms they
// change, and the table they bring whole.
#pragma once

#include <vector>

#include "support/upgrade_fixture.h"

namespace zor::test {

void addHistoryV67(std::vector<StructureChange>& history);

}  // namespace zor::test
