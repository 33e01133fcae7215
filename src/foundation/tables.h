// Opening and closing tables by name: `opendbf` opens a table or cursor by
// its bare name through the search path (or selects it when its alias is
// open already), shared or exclusive, with an order; `closedbf` closes an
// alias, selecting it first; `closeIfUsed` closes one without selecting.
#pragma once

#include <string_view>

namespace zor {

struct Context;

// Opens `xfile` under `xalias` (default the file's name) and selects it.
// An alias already open is selected and keeps its row and order; asked for
// exclusive use, it is reopened exclusively in the same work area (and is
// left closed when that fails). A new open gets no order and stands on its
// first row. A tag `xindex`, when given, becomes the controlling order.
// Sets `wasused`: true when the alias was open already, false when this
// call opened it (unchanged on failure). Answers true when the table is
// open and selected, false when `xfile` is empty or the open failed (the
// failure first reaches the armed trap, when there is one). Outside
// developer mode it leaves err_proc armed after a failed open, also while
// loading, and after a successful one loaderror while loading, else err_proc.
bool opendbf(Context& cx, bool& wasused, std::string_view xfile, std::string_view xindex = {},
             bool xexclusive = false, std::string_view xalias = {});
// The same for a caller that does not keep `wasused`.
bool opendbf(Context& cx, std::string_view xfile, std::string_view xindex = {}, bool xexclusive = false,
             std::string_view xalias = {});

// Closes the table open under `xfile` (an alias) and leaves its emptied work
// area selected; nothing changes when no table is open under it.
void closedbf(Context& cx, std::string_view xfile);

// Closes the work area `alias` when it is open, leaving the selection as it
// is (a closed selected area stays selected, empty).
void closeIfUsed(Context& cx, std::string_view alias);

}  // namespace zor
