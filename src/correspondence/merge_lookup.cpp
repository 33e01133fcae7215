// Single-value look-ups of the merge values (see merge_lookup.h).
#include "correspondence/merge_lookup.h"

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "runtime/text.h"

namespace zor {

std::optional<runtime::Value> lookUpValue(Context& cx, std::string_view column, std::string_view from,
                                          std::string_view where, const runtime::Params& params,
                                          std::string_view order) {
    // Puts the caller's selected work area back on every way out, an exception from the select
    // included.
    runtime::SelectedAreaGuard keep(cx.db);
    const char* scratch = "zor_mergelookup";
    // Emptied first so that rows of an earlier look-up under the same name cannot be taken for
    // this one's.
    cx.db.vars.setArray(scratch, {});
    int n = dosqlselect(cx, column, from, "ARRAY", scratch, where, "", order, "", params);
    std::optional<runtime::Value> v;
    const auto* rows = cx.db.vars.findArray(scratch);
    // The value is copied out here because rows points into the scratch array, which the next line
    // empties.
    if (n > 0 && rows && !rows->empty() && !rows->front().empty()) v = rows->front().front();
    cx.db.vars.setArray(scratch, {});
    return v;
}

std::string lookUpText(Context& cx, std::string_view column, std::string_view from, std::string_view where,
                       const runtime::Params& params, std::string_view order) {
    auto v = lookUpValue(cx, column, from, where, params, order);
    // A blank value found and no row at all both give ""; call lookUpValue where the difference
    // matters.
    return v ? trim(v->text()) : std::string();
}

}  // namespace zor
