// Small data helpers shared by the check-in routines: a select into a named
// cursor that raises instead of answering a failure code; closeIfUsed
// (foundation/tables.h) closes a work area only when it is open.
#pragma once

#include <source_location>
#include <string_view>

#include "foundation/context.h"
#include "foundation/tables.h"
#include "runtime/session.h"

namespace zor::checkin {

// dosqlselect of `fields` from `from` into the read-only cursor `cursor`
// (left open and selected). Answers the row count; a failure the caller's
// trap let through (a negative answer) is raised as error 1526. An error is
// reported at the caller's routine and line (`at`).
int selectIntoCursor(Context& cx, std::string_view fields, std::string_view from, std::string_view cursor,
                     std::string_view where, std::string_view order, const runtime::Params& params = {},
                     std::source_location at = std::source_location::current());

}  // namespace zor::checkin
