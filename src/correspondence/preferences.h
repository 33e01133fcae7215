// Contact-preference defaults: `updateclientpreferences` fills the channel
// flags xcontact<k>l, e, s, t (k = 1 to 4) of the client being edited from
// the clinic's default switches `gxcontact<k>` ("1" on, by position: letter,
// e-mail, SMS, telephone) and then switches on, per category, the first of
// the clinic's preferred channels `gpcontact<k>` ("L", "E", "S", "T") by
// which the client can be reached. A client excluded from mail shots
// (`mmexclude`) ends with every category-4 flag off.
#pragma once

#include "runtime/memvars.h"

namespace zor {

struct Context;

// Works on the caller's memory copy of the client row `xclient` (its m.
// fields; a missing field reads as empty) and the configuration's memory
// copies m.gxcontact<k> and m.gpcontact<k> (cx.db.vars); stores nothing.
// Sets `xupdated` true when it sets or changes a flag (never clears it);
// the second pass sets it whenever it switches a channel on, also one that
// was on already.
void updateclientpreferences(Context& cx, runtime::MemVars& xclient, bool& xupdated);

}  // namespace zor
