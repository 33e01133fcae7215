// The structure history of upgrade step 4.0.53: the columns it brings,
// absent before it, and the older forms of those it changes (the
// estimates' number wider than six, the consultation's document and
// activity references as text, the charts' date choice of one digit).
#pragma once

#include <vector>

#include "support/upgrade_fixture.h"

namespace zor::test {

void addHistoryV53(std::vector<StructureChange>& history);

}  // namespace zor::test
