// Launchers of the clinic program's custom-form and consultation-print
// forms: each opens its form through the host with its arguments in order.
// Without a clinic program attached nothing opens.
#pragma once

#include <string_view>

#include "runtime/date.h"

namespace zor {

struct Context;

// Opens `customform` with its nine arguments, in this order.
void customformrecalculate(Context& cx, std::string_view clientno, std::string_view clientdetails,
                           std::string_view formid, std::string_view consultid, std::string_view treatid,
                           double formno, bool modeless, bool example, bool silent);

// Opens `consultationprint` with its twelve arguments, in this order.
void consultationprint(Context& cx, std::string_view clientno, double option, std::string_view treatid,
                       std::string_view consultid, runtime::Date fromdate, runtime::Date todate,
                       std::string_view formid, double formno, bool htmlpreview, bool example, bool silent,
                       bool pdf);

}  // namespace zor
