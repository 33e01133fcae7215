// The kiosk's arrival row.
#include "checkin/arrival.h"

#include <cctype>
#include <cstdio>

#include "foundation/datetime.h"
#include "foundation/events.h"
#include "foundation/ids.h"
#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"

namespace zor::checkin {

using runtime::Value;

// Turns what the check-in form knows into a row of `appointm` and writes it. For a whole check-in,
// writeArrival runs buildArrival and then insertArrival inside one transaction; that order
// matters, because the insert uses the key and field list that the build puts into the shared
// Arrival. Its insertResult is what tells the caller whether the row stands.
std::string arrivalClientName(const ArrivalInputs& in) {
    if (!blank(in.fullname)) return in.fullname;
    return proper(trim(trim(in.firstname) + " " + trim(in.surname)));
}

Arrival buildArrival(Context& cx, const ArrivalInputs& in) {
    Arrival a;
    // A practitioner wins over a discipline; with neither, diaryuser is written empty.
    std::string diaryuser = !blank(in.practitner)   ? in.practitner
                            : !blank(in.discipline) ? in.discipline
                                                    : std::string();
    std::string clientno = in.clientno;
    std::string clientname = arrivalClientName(in);
    runtime::DateTime now = cx.db.clock().now();
    runtime::Date date = now.date;
    std::string time = runtime::timeText(now);
    // Date and time come from the one reading in `now`, so the minutes cannot mix two days when
    // midnight passes.
    int64_t datetimlog = DT2MINS(date, time);
    a.aptindex = uniqueid(cx);
    std::string tarrived = runtime::timeText(cx.db.clock().now());
    bool newclient = blank(clientno);
    // Needs the key drawn above, as the visit event is asked for by aptindex.
    std::string eventid = geteventid(cx, clientno, date, "DIARY", a.aptindex, "", true);

    a.fields = {
        {"diaryuser", Value(diaryuser)},
        {"clientno", Value(clientno)},
        {"clientname", Value(clientname)},
        {"date", Value(date)},
        {"time", Value(time)},
        {"datetimlog", Value(static_cast<long long>(datetimlog))},
        {"arrived", Value(true)},
        {"tarrived", Value(tarrived)},
        {"apttype", Value("W")},
        {"appttype", Value(in.reason)},
        {"newclient", Value(newclient)},
        {"eventid", Value(eventid)},
    };
    return a;
}

int insertArrival(Context& cx, Arrival& a) {
    a.insertResult = dosqlinsert(cx, "appointm", a.fields, "aptindex", a.aptindex);
    return a.insertResult;
}

Arrival writeArrival(Context& cx, const ArrivalInputs& in) {
    // Declared outside the step, so that insertResult survives a throw inside it.
    Arrival a;
    bool committed = cx.db.tryStep([&] {
        runtime::Transaction tx(cx.db.conn());
        a = buildArrival(cx, in);
        if (insertArrival(cx, a) < 1) {
            // The event goes with the row; dosqlinsert kept its failure.
            if (cx.db.lastError()) throw runtime::RuntimeError(*cx.db.lastError());
            runtime::raise(runtime::err::kSqlError, "dosqlinsert answered " + std::to_string(a.insertResult));
        }
        tx.commit();
    });
    // insertResult is still 0 if the build threw and 1 if only the commit failed; both become -1,
    // so a value of 1 means committed. A negative answer is kept.
    if (!committed && a.insertResult >= 0) a.insertResult = -1;
    return a;
}

}  // namespace zor::checkin
