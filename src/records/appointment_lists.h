// A client's appointments as printable lines for merged letters and the
// treatment-episode merge values.
#pragma once

#include <string>
#include <string_view>

#include "foundation/merge_context.h"
#include "runtime/date.h"

namespace zor {

struct Context;

// The client's appointments, oldest first, one line each:
// "Mon 04/03/2024 at 9:30 am with SMITH" followed by ", " and the
// location's label when it has one, "<br/>" when the merge context's
// `emailhtml` is set and not empty (an HTML e-mail), and CR LF.
// `which` -1 lists those before the moment, 1 those after it, 0 all; the
// moment is `date` (empty: today) and `time` ("HH:MM" or "HH:MM:SS",
// empty: now), in whole minutes, so an appointment in that minute is
// neither past nor future. DNAs are left out unless `includeDnas`; with a
// treatment id only that episode's. At most 101 lines. None:
// "No Past Appointments Booked", "No Future Appointments Booked" or
// "No Appointments Booked". The caller's selected table is selected again.
std::string getmergeappts(Context& cx, std::string_view clientno, runtime::Date date = {},
                          std::string_view time = {}, bool includeDnas = false, std::string_view treatid = {},
                          int which = 0, const MergeContext* mc = nullptr);
std::string getfutureappts(Context& cx, std::string_view clientno, runtime::Date date = {},
                           std::string_view time = {}, bool includeDnas = false, std::string_view treatid = {},
                           const MergeContext* mc = nullptr);
std::string getpastappts(Context& cx, std::string_view clientno, runtime::Date date = {},
                         std::string_view time = {}, bool includeDnas = false, std::string_view treatid = {},
                         const MergeContext* mc = nullptr);
std::string getallappts(Context& cx, std::string_view clientno, runtime::Date date = {}, std::string_view time = {},
                        bool includeDnas = false, std::string_view treatid = {}, const MergeContext* mc = nullptr);

}  // namespace zor
