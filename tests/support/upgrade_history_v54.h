// The structure history of the upgrade steps 4.0.54, 4.0.5404 and 4.0.61 to
// 4.0.65: the columns these steps bring, absent before their version.
#pragma once

#include <vector>

#include "support/upgrade_fixture.h"

namespace zor::test {

void addHistoryV54(std::vector<StructureChange>& history);

}  // namespace zor::test
