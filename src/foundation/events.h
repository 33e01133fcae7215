// Visit-event ids: one row of table `eventid` ties together one client's
// appointment, consultation and charges of one day. An event is carried by
// at most one appointment and at most one consultation and by any number of
// charges; a client can have several events on one day.
#pragma once

#include <string>
#include <string_view>

#include "foundation/context.h"
#include "runtime/date.h"

namespace zor {

// The visit-event id a new or changed row of the caller's kind should carry.
// `xwherefrom` is "DIARY" (appointm), "CONSULTATION" or "CHARGES" (upper-cased;
// a text beginning with a kind counts as it); `xindex` is the caller's own
// row key (aptindex, consultid; may be empty; not used for CHARGES).
// Candidates are the client's events of the day not carried by another row
// of the caller's table (for DIARY and CONSULTATION). None: a new event is
// inserted (with its stamps and audit row) and its id answered whatever the
// insert's result; one: its id; several: the first when `xsilent`, else the
// user's choice on the host's `selectevent` form, a new event when the user
// chooses none (or there is no host). An empty client number, date or kind
// always makes a new event. Answers "-1" for an unknown kind, writing
// nothing. The selected work area is the same on return.
std::string geteventid(Context& cx, std::string_view xclientno, runtime::Date xdate, std::string_view xwherefrom,
                       std::string_view xindex = {}, std::string_view xpractitner = {}, bool xsilent = false);

// Deletes the event `xeventid` (with its DELETE audit row) unless another row
// still carries it: for "APPOINTM" a charge or a consultation; for "CHARGES"
// an appointment, a consultation or a charge other than `xindex` (its
// chgindex); for "CONSULTATION" a charge or an appointment. Any other kind
// does nothing.
void deleteeventid(Context& cx, std::string_view xeventid, std::string_view xwherefrom, std::string_view xindex = {});

}  // namespace zor
