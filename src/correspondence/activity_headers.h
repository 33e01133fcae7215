// Header completion and reminder moves.
//
// `CheckActivityCategoryCompleted` closes an appointment's open header of a
// category (1 "APPT. CONF", 2 "APPT. DUE", 3 "FOLLOW UP") once, for every
// channel the client wants in that category (the client's flags
// xcontact<k>l, e, s, t for "LETTER", "E-MAIL", "SMS", "TELEPHONE"), the
// first channel activity of that type in stored order is completed (any
// completion counts, the "Not Sent" ones too). A booking confirmation it
// closes also clears the appointment's `tobeconf`.
//
// `movereminder` moves the one reminder header of an appointment by the
// days the appointment moved.
//
// Keys compare exactly and an empty appointment key matches nothing, so no
// call closes or moves a header of another appointment.
#pragma once

#include <string_view>

#include "runtime/date.h"

namespace zor {

struct Context;

// True when it closed the header; false when there was nothing to close
// yet, the category has no header, or a read or the update failed.
bool CheckActivityCategoryCompleted(Context& cx, std::string_view xaptindex, int xcategory,
                                    std::string_view xclientno = {});

// With exactly one "APPT. DUE" header of the appointment (open or
// completed), moves its due date by (new - old) days and tells the user;
// nothing otherwise, nor with an empty key or date.
void movereminder(Context& cx, std::string_view xaptindex, runtime::Date xolddate, runtime::Date xnewdate);

}  // namespace zor
