// Appointment merge values beside the list (records/appointment_lists.h):
// the next and last appointment's date, the DNA count, and one detail of
// the client's next, last or chosen appointment (`getapptmerge`).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/merge_context.h"
#include "runtime/date.h"

namespace zor {

struct Context;

// The date of the first appointment after the moment (defaults today and
// now); an empty date when none or for an empty client number.
runtime::Date nextapptdate(Context& cx, std::string_view clientno, runtime::Date date = {}, std::string_view time = {},
                           std::string_view treatid = {}, bool excludeDnas = false);
// The date of the latest appointment before now; an empty date when none.
runtime::Date lastapptdate(Context& cx, std::string_view clientno);
// The number of DNA appointments before the moment, among the earliest
// `count` of them when a count is given.
int dnacount(Context& cx, std::string_view clientno, runtime::Date date = {}, std::string_view time = {},
             std::optional<int> count = std::nullopt);
// One detail of the merge client's appointment: kind 1 next, -1 last, 0 the
// one in context (asked for through the host's `browse` form when none is).
std::string getapptmerge(Context& cx, MergeContext& mc, std::string_view key, int kind);

}  // namespace zor
