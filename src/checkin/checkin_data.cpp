// Data helpers of the check-in routines.
#include "checkin/checkin_data.h"

namespace zor::checkin {

void closeIfUsed(Context& cx, std::string_view alias) {
    if (cx.db.used(alias)) cx.db.close(alias);
}

}  // namespace zor::checkin
