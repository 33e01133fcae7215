// The merge-field engine.
#pragma once

#include <string>

#include "foundation/merge_context.h"

namespace zor {

struct Context;

// The merge-field engine: the text of the code in hand (mc.xthistext ...).
std::string processmergefield(Context& cx, MergeContext& mc, bool xskipprompt);

}  // namespace zor
