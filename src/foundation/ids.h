// Record ids and client numbers.
//
// A record id is 22 characters: the installation's system id (6), the date
// as YYYYMMDD (8) and the milliseconds since midnight, zero-padded (8), as
// in "ABC1232024123123595899". Ids of an installation sort in the order
// they were made.
//
// Every program sharing a data root serialises its ids through the lock
// file `zor-uniqueid.lock` in that root, which holds the date-and-time part
// of the last id issued (16 digits). An id takes one clock reading; when
// that reading is not later than the last id's (the same millisecond, a
// clock stepped back, another program a moment ahead), the id is the last
// one plus one millisecond in the same layout, rolling over midnight into
// the next date. So ids never repeat and always increase across programs.
//
// A client number is 11 characters: a five-digit counter, zero-padded,
// followed by the system id; the counter is `nextclient` of the `zorcfg` row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/context.h"
#include "runtime/date.h"

namespace zor {

// A fresh record id (cx.inst.systemId, date, milliseconds), later than every
// id issued before it from this data root (cx.g.currentdatafolder) and by
// this run. Touches no table; cannot fail (without a usable data root the
// ids are ordered within the run only).
std::string uniqueid(Context& cx);
// `n` fresh record ids in ascending order, under one hold of the id lock,
// for filling a whole table with ids: each the last plus a millisecond, or
// a later clock reading (read every 1,000 ids), as `n` quick calls of
// uniqueid would give them.
std::vector<std::string> uniqueids(Context& cx, std::size_t n);

// The date-and-time part of a record id for a clock reading: "YYYYMMDD"
// followed by the milliseconds since midnight as eight digits.
std::string idStamp(const runtime::DateTime& t);
// The stamp one millisecond after `stamp` (16 digits), rolling past
// midnight into the next date; "" when `stamp` is not a valid stamp.
std::string nextIdStamp(std::string_view stamp);

// The next client number for `xwhich` "CLIENT" (any case; a text beginning
// with it counts): the counter followed by the system id, 11 characters.
// Reads and advances `nextclient` of `zorcfg` in one transaction (no stamps,
// no audit row), skipping a number already used by a client of this
// installation. Answers "" for any other kind (touching no table) and when
// the counter cannot be read or advanced.
std::string getnextindex(Context& cx, std::string_view xwhich);

}  // namespace zor
