// The visit-event links of the diary, consultations and charges: their
// repair after a reindex (`redoevents`), a visit's one-line description
// (`geteventinfo`) and the diary notes list (`loaddiaryevent`).
//
// An appointment, the consultation written for it and its charges name one
// row of `eventid` (client number and date) through their `eventid` field
// (foundation/events.h).
#pragma once

#include <string>
#include <string_view>

namespace zor {

struct Context;

// Repairs the visit-event links in five steps, each with its progress line
// ("Step n of 5 ", the walked share at column 15 before every tenth row) in
// the user interface's output window:
//   1. events without a client take one from an appointment, consultation or
//      charge that names them;
//   2. appointments: unavailable times, group headers ("U", "N", "E") and
//      entries without a client lose their id; others without one get
//      `geteventid`'s (silent); an id with no event gets its event; an
//      event takes its appointment's client and date;
//   3. and 4. a consultation or charge whose event is missing or belongs to
//      another client or day takes the first event of its own client and day,
//      or a new one;
//   5. events that nothing names are deleted,
// then packs `eventid` when it can have it exclusively (nothing is said when
// another program holds it). The four tables are closed at the end. Changes
// are direct, without stamps or audit rows, but for the events that
// `geteventid` inserts.
void redoevents(Context& cx);

// "surname, first name (clientno) | yyyy-mm-dd" of the event's client, or
// with `xbydate` the date first; "{No Breakdown Value Found}" for an empty
// or unknown id or an event without a client, "{Client Not Found}" when its
// client is missing. Leaves `eventid` and `client` open.
std::string geteventinfo(Context& cx, std::string_view xeventid, bool xbydate);

// Replaces the array `adiaryevent` (cx.db.vars) with one text per `diarylog`
// row in ascending order: diaryuser at full width, day and month two wide,
// the year, "T" or "F" for every year, and the note at full width. With no
// row, or a failed select, it holds one element: false.
void loaddiaryevent(Context& cx);

}  // namespace zor
