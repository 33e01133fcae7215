// Small routines of the older data-entry screens: proper-casing the field
// being edited, the display name of a sort order, the screen's close
// routine, and whether a form is active. What they do on the screen goes
// through the clinic program (cx.host).
#pragma once

namespace zor {

struct Context;

// Validation of the input field being edited (cx.host->editingfield()):
// when the memory variable of that name holds text, replaces it by its
// proper-case form and shows the field again. Answers true (the entry is
// always accepted).
bool PROPNAME(Context& cx);

// Sets the memory variable `indexname`, the display name of a sort order,
// from the memory variable `indextag` by its beginning: "DATETIMLOG" ->
// "DATE/TIME (Descending)", "SPOT_URN" -> "SPOT U.R.N.", "DTOS(" ->
// "DATE / TIME", "RESULTSKEY" -> "SPOT U.R.N. + Coverage", otherwise
// `indextag` itself. Raises 12 when `indextag` does not exist.
void setname(Context& cx);

// The screens' close routine: memory variables `closeappt` and `quitting`
// true, cx.g.appin false, and the screen's current read ended.
void CLOSEVALID(Context& cx);

// True when the screen has an active form.
bool FormIsObject(Context& cx);

}  // namespace zor
