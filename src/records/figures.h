// One figure (a sum, a count) of the clinic's tables, selected through the
// data layer, as the record routines read their figures.
#pragma once

#include <string>

#include "runtime/session.h"

namespace zor {

struct Context;

// The value of `expression` over the rows of `table` matching `where`
// (callers' values bound in `params`), selected into the memory variable
// `name` (declared, as 0, for the call when the caller has not); 0 when the
// select yields no value or fails.
double selectFigure(Context& cx, const char* name, const std::string& expression, const char* table,
                    const std::string& where, const runtime::Params& params);

}  // namespace zor
