// The structure history of the upgrade steps 4.0.50 to 4.0.52: the columns
// they bring, absent before their version, the older forms of the columns
// they change, and the symbol tables that 4.0.50 brings whole.
#pragma once

#include <vector>

#include "support/upgrade_fixture.h"

namespace zor::test {

void addHistoryV50(std::vector<StructureChange>& history);

}  // namespace zor::test
