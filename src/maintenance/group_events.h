// Group appointments from the older group events: before 4.0.55 a group
// event was a row of `events` holding its attendees as a text list; from
// then on it is a header appointment of `apttype` "E" in `appointm`, whose
// `haptindex` is its own `aptindex`, and one appointment of `apttype` "A"
// per attendee pointing at it through `haptindex`.
//
// Step 4.0.55 makes the move in two conversions, each run when its trigger
// column of `appointm` has just been added: groupEventAttendees (after
// `haptindex`) makes the attendee rows and the headers they need,
// groupEventHeaders (after `maxattend`) completes every event's header.
// Both work inside the step's transaction with statements on the data set's
// tables (no work areas, no stamps of the data layer, no audit rows), so a
// stopped run leaves neither the column nor its conversion behind.
//
// The header's id rules of the second conversion (a new id for an event
// whose `aptindex` is empty or belongs to an appointment that is not a
// header) are applied before the first conversion makes rows, so attendees
// always end under their event's own header.
#pragma once

#include <string>
#include <vector>

#include "maintenance/upgrade_run.h"

namespace zor {

struct Context;

// One entry of an event's `attendlist`.
struct AttendeeEntry {
    std::string name;    // the text before the entry's "{", trimmed
    std::string number;  // the text between "{" and "}", trimmed; "" without a "{"
};

// The entries of an attendee list: each is the rest of the list up to and
// including its first "}"; reading ends when the rest is blank or holds no
// "}". An entry without "{" has the text before its "}" as its name.
std::vector<AttendeeEntry> readAttendList(const std::string& attendlist);

// The first conversion: for every event, in stored order, the attendee rows
// (a copy of the event's header, appended when missing, with the listed
// client, apttype "A", new `aptindex` and `eventid`, today's add stamps and
// `adduser` the run's starting version), one `eventid` row per attendee,
// and `noattend` the number of entries read. Builds the tag `haptindex`
// first (passed over silently when `appointm` cannot be had). Without an
// `events` table only the tag. Shows "Please Wait - Updating Events N%"
// per event.
void groupEventAttendees(Context& cx, UpgradeRun& run);

// The second conversion: every event's header completed with its ids,
// counts, name (`equipment`), client name or allocation note and its
// appointment type in capitals (added to `appttype` when missing, and given
// to the header's attendees too). False when the tag `haptindex` is missing
// and cannot be built (`appointm` held elsewhere); true otherwise, also
// without an `events` table.
bool groupEventHeaders(Context& cx, UpgradeRun& run);

// The notice shown while event `position` (from 1) of `count` is converted.
std::string eventsNotice(long long position, long long count);

}  // namespace zor
