// Custom-form answers in merged text: a code that names a custom-form
// question's merge field (`zorform2.mergefield`) merges the client's
// answer (`forms`), chosen by the custom form in context (`gformno`) or
// the treatment episode.
#pragma once

#include <string>

#include "foundation/merge_context.h"

namespace zor {

struct Context;

// The custom-form look-up of the merge-field engine for the code in hand
// (mc.xthistext, mc.lcmergefield, with an item suffix ":N" or ":n"): the
// merged answer, or the texts in braces; cancels the format letter
// (mc.xprefix = "*") where its failures say so. `skipprompt` is the
// engine's unattended flag (the choice form opens all the same).
std::string customformlookup(Context& cx, MergeContext& mc, bool skipprompt);

// The text of the answer row in `formstemp` to the question row in
// `mergetemp`, by the item suffix `xsuffix`.
std::string getcustomformmergefield(Context& cx, const std::string& xsuffix);

}  // namespace zor
