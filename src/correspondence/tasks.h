// Task activities: `createactivity` adds one task to the activity list (by
// default an "ACTION") for the clinic program's current client or for a
// third party, assigned to every user, open or already completed.
#pragma once

#include <string>
#include <string_view>

#include "runtime/date.h"

namespace zor {

struct Context;

// Inserts the task (stamped and audited) and answers its new key, which it
// also puts into m.actindex when the caller declared that variable. The
// client is the host's current client (`clientno`, its name from the work
// table `cclient`); a third party is named as getinvoicee names it, padded
// to 80. Notes given are followed by CR LF CR LF before the line "Added by
// <uname> on dd/mm/yyyy at hh:mm:ss". A failed insert is not reported (the
// key is answered all the same). Leaves the caller's work area selected.
std::string createactivity(Context& cx, std::string_view xsubject = {}, std::string_view lnotes = {},
                           runtime::Date xduedate = {}, std::string_view xtype = {}, bool xcompleted = false,
                           bool xis3rdparty = false, std::string_view xcontactid = {});

}  // namespace zor
