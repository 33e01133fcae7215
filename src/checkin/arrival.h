// The arrival row: the arrived walk-in entry of today that the kiosk adds to
// `appointm` when a patient reaches the closing page, with its visit-event
// id, its key and the data layer's stamps and audit row. A check-in writes
// the visit event and the arrival row (each with its audit row) in one
// transaction: whole or not at all.
#pragma once

#include <string>
#include <string_view>

#include "foundation/context.h"
#include "foundation/dataaccess.h"

namespace zor::checkin {

// What the check-in form knows of the patient when the row is written.
struct ArrivalInputs {
    std::string clientno;    // the confirmed client; empty when not identified
    std::string fullname;    // the confirmed client's fullname; empty when not identified
    std::string surname;     // as typed
    std::string firstname;   // as typed (may be empty)
    std::string reason;      // "Assessment" or "Routine"
    std::string discipline;  // set by a discipline key; no kiosk page has one
    std::string practitner;  // never set by the kiosk
};


// The name an arrival is filed under: the client's fullname, or for an
// unidentified patient the typed first name and surname (each trimmed, a
// blank between, the whole trimmed) in proper case by words.
std::string arrivalClientName(const ArrivalInputs& in);

struct Arrival {
    std::string aptindex;  // the new row's key
    UpdateList fields;     // the twelve fields in the order given to dosqlinsert
    int insertResult = 0;  // dosqlinsert's answer: 1 written, below 1 failed
};

// Works the row out, in this order: diaryuser, clientno, clientname, date,
// time, datetimlog, aptindex (uniqueid), arrived, tarrived (the clock read
// again), apttype "W", appttype, newclient, eventid (geteventid "DIARY",
// silent, which may add an `eventid` row with its audit row; outside a
// transaction of the caller's that row commits at once). Times are the
// session clock's, "hh:mm:ss".
Arrival buildArrival(Context& cx, const ArrivalInputs& in);

// Inserts the row into `appointm` through dosqlinsert with key field
// `aptindex`, which adds the stamps and the audit row. Answers (and keeps in
// insertResult) dosqlinsert's answer: 1 written, below 1 failed.
int insertArrival(Context& cx, Arrival& a);

// One check-in's writes: buildArrival then insertArrival in one
// transaction (a savepoint inside the caller's), so the visit event that
// geteventid may add, the arrival row and the audit row of each commit
// together. Answers the arrival with insertResult 1 when committed; else
// insertResult is below 1, nothing of the check-in is written, and
// cx.db.lastError() holds the failure (a full disk is error 56). A trap's
// reset (runtime::ResetToTop) passes through, also rolling back.
Arrival writeArrival(Context& cx, const ArrivalInputs& in);

}  // namespace zor::checkin
