// Launchers of the custom-form and consultation-print forms.
#include "correspondence/form_launchers.h"

#include "foundation/context.h"
#include "foundation/host.h"

namespace zor {

using runtime::Value;

// Packs its arguments into one list for the host's "customform" form. The list goes by position,
// so its order must stay as the form expects.
void customformrecalculate(Context& cx, std::string_view clientno, std::string_view clientdetails,
                           std::string_view formid, std::string_view consultid, std::string_view treatid,
                           double formno, bool modeless, bool example, bool silent) {
    // Without a host there is nothing to open the form, and the call ends with no sign to the
    // caller.
    if (!cx.host) return;
    cx.host->openform("customform", {Value(clientno), Value(clientdetails), Value(formid), Value(consultid),
                                     Value(treatid), Value(formno), Value(modeless), Value(example),
                                     Value(silent)});
}

// Works like customformrecalculate, with twelve values for "consultationprint". Several neighbours
// share a type, such as the four closing flags, so a swapped pair would still compile.
void consultationprint(Context& cx, std::string_view clientno, double option, std::string_view treatid,
                       std::string_view consultid, runtime::Date fromdate, runtime::Date todate,
                       std::string_view formid, double formno, bool htmlpreview, bool example, bool silent,
                       bool pdf) {
    // A run without a host prints nothing and reports nothing.
    if (!cx.host) return;
    cx.host->openform("consultationprint",
                      {Value(clientno), Value(option), Value(treatid), Value(consultid), Value(fromdate),
                       Value(todate), Value(formid), Value(formno), Value(htmlpreview), Value(example),
                       Value(silent), Value(pdf)});
}

}  // namespace zor
