// The structure history of the earlier upgrade steps, 4.0.23 to 4.0.49,
// beyond what upgrade_fixture.cpp lists itself: the columns these steps
// bring, absent before their version, and the older forms they change.
#pragma once

#include <vector>

#include "support/upgrade_fixture.h"

namespace zor::test {

void addPre50History(std::vector<StructureChange>& history);

}  // namespace zor::test
