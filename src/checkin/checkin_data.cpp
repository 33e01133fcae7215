// Data helpers of the check-in routines.
#include "checkin/checkin_data.h"

#include <string>

#include "foundation/dataaccess.h"
#include "runtime/errors.h"

namespace zor::checkin {

// Runs a select into a named cursor through dosqlselect and raises kSqlError on a negative answer,
// so a count that comes back is 0 or more, and 0 means no rows rather than a failure.
int selectIntoCursor(Context& cx, std::string_view fields, std::string_view from, std::string_view cursor,
                     std::string_view where, std::string_view order, const runtime::Params& params,
                     std::source_location at) {
    int n = dosqlselect(cx, fields, from, "CURSOR", cursor, where, {}, order, {}, params, at);
    if (n < 0)
        runtime::raise(runtime::err::kSqlError,
                       "select from " + std::string(from) + " answered " + std::to_string(n));
    return n;
}

}  // namespace zor::checkin
