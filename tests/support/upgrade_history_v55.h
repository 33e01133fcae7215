// The structure history of upgrade step 4.0.55: the columns it brings,
// absent before its version, and the older forms it widens.
#pragma once

#include <vector>

#include "support/upgrade_fixture.h"

namespace zor::test {

void addHistoryV55(std::vector<StructureChange>& history);

}  // namespace zor::test
