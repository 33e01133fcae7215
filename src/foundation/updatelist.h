// The updates list: a change as the data-access layer writes it and the
// audit trail records it, (field name, value) pairs in order. Each value
// keeps its type and is bound, never spliced into SQL; an empty list is no
// list.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runtime/value.h"

namespace zor {

using UpdateList = std::vector<std::pair<std::string, runtime::Value>>;

}  // namespace zor
