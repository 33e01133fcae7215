// The structure history of step 4.0.59: the question-property columns of
// the custom-form lines and the templates' attachment list.
#pragma once

#include <vector>

#include "support/upgrade_fixture.h"

namespace zor::test {

void addHistoryV59(std::vector<StructureChange>& history);

}  // namespace zor::test
