// Small data helpers shared by the check-in routines: closing a work area
// only when it is open. (A select that raises instead of answering a
// failure code is selectOrRaise, foundation/dataaccess.h.)
#pragma once

#include <string_view>

#include "foundation/context.h"
#include "runtime/session.h"

namespace zor::checkin {

// Closes the work area `alias` when it is open.
void closeIfUsed(Context& cx, std::string_view alias);

}  // namespace zor::checkin
