// Single-value look-ups of the merge values: one column of the first row
// that a select finds, read through the data layer with every value bound.
#pragma once

#include <optional>
#include <string_view>

#include "runtime/session.h"
#include "runtime/value.h"

namespace zor {

struct Context;

// The first column of the first row of `select column from table where
// where order by order`; nullopt when no row matches or the select fails.
// The caller's selected work area is selected again.
std::optional<runtime::Value> lookUpValue(Context& cx, std::string_view column, std::string_view from,
                                          std::string_view where, const runtime::Params& params,
                                          std::string_view order = {});

// The same, as trimmed text; "" when nothing is found.
std::string lookUpText(Context& cx, std::string_view column, std::string_view from, std::string_view where,
                       const runtime::Params& params, std::string_view order = {});

}  // namespace zor
