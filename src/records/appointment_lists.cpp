// A client's appointment list for merged letters.
#include "records/appointment_lists.h"

#include <cstdio>

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/datetime.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "runtime/workarea.h"

namespace zor {

using runtime::Date;
using runtime::Value;

namespace {

constexpr int kMostLines = 100;  // the list stops once it holds more than this
// The list is read through this one cursor name, so it is closed on both ways out after the
// select.
constexpr const char* kCursor = "zor_mergeappts";

// Day numbers run from 1 for Sunday; the empty text at index 0 lets the number serve as the index.
// A number outside 1 to 7 gives an empty text.
std::string weekdayShort(Date d) {
    static const char* names[] = {"", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    int dow = d.dayOfWeek();
    return dow >= 1 && dow <= 7 ? names[dow] : "";
}

// "HH:MM" of the clock's time now.
std::string timeNow(Context& cx) {
    // Milliseconds since midnight, cut to whole minutes: 34,245,000 becomes 570, printed as
    // "09:30".
    const int64_t minutes = cx.db.clock().now().msec / 60000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
    return buf;
}

}  // namespace

std::string getmergeappts(Context& cx, std::string_view clientno, Date date, std::string_view time, bool includeDnas,
                          std::string_view treatid, int which, const MergeContext* mc) {
    runtime::ProcFrame frame(cx.db, "GETMERGEAPPTS");
    runtime::SelectedAreaGuard keep(cx.db);
    if (date.empty()) date = cx.db.clock().today();
    // Only the first five characters count, so "14:05:30" means 14:05. An empty time takes the
    // clock's time even when `date` is another day.
    std::string at = trim(time).empty() ? timeNow(cx) : std::string(trim(time)).substr(0, 5);
    const int64_t now = DT2MINS(date, at);
    const char* none = which < 0 ? "No Past Appointments Booked"
                       : which > 0 ? "No Future Appointments Booked"
                                   : "No Appointments Booked";
    // Trailing blanks go but leading ones stay, as they belong to the number compared. A number of
    // blanks alone gets the `none` text without a query.
    const std::string client = rtrim(clientno);
    if (trim(client).empty()) return none;

    std::string where = "a.clientno = :zor_client";
    runtime::Params params = {{"zor_client", Value(client)}, {"zor_now", Value(static_cast<double>(now))}};
    // Both comparisons are strict, so an appointment in the very minute of `now` falls in neither
    // list; `which` 0 adds no condition on time.
    if (which < 0) where += " AND a.datetimlog < :zor_now";
    if (which > 0) where += " AND a.datetimlog > :zor_now";
    if (!includeDnas) where += " AND NOT a.dna";
    if (!trim(treatid).empty()) {
        where += " AND a.treatid = :zor_treat";
        params.emplace_back("zor_treat", Value(rtrim(treatid)));
    }
    // The label comes from a subquery and not a join, so an appointment stays one row when
    // `location` holds a place twice, and COALESCE gives an empty label when it holds none.
    int n = dosqlselect(cx,
                        "a.date, a.time, a.diaryuser, COALESCE((SELECT l.labeltext FROM location l WHERE a.location <> '' "
                        "AND l.location = a.location LIMIT 1), '') AS label",
                        "appointm a", "CURSOR", kCursor, where, "", "a.datetimlog", "", params);
    // Zero rows and a failed select end alike, and a cursor left by an empty result still has to
    // be closed.
    if (n <= 0 || !cx.db.used(kCursor)) {
        if (cx.db.used(kCursor)) cx.db.close(kCursor);
        return none;
    }
    // `mc` may be null and so may its `emailhtml`; each is tested before it is followed.
    const bool htmlMail = mc && mc->emailhtml && !trim(*mc->emailhtml).empty();
    std::string out;
    int count = 0;
    runtime::WorkArea& rows = *cx.db.area(kCursor);
    for (rows.goTop(); !rows.eof(); rows.skip()) {
        const Date d = rows.get("date").date();
        out += weekdayShort(d) + " " + runtime::toBritish(d) + " at " + TIME12hour(rows.get("time").text()) +
               " with " + trim(rows.get("diaryuser").text());
        std::string label = trim(rows.get("label").text());
        if (!label.empty()) out += ", " + label;
        if (htmlMail) out += "<br/>";
        out += "\r\n";
        // The test comes after the line was added: at count 100 the loop goes on, at 101 it ends.
        if (++count > kMostLines) break;
    }
    // `rows` refers to the cursor's work area, so the close waits until the loop is done with it.
    cx.db.close(kCursor);
    return out;
}

std::string getfutureappts(Context& cx, std::string_view clientno, Date date, std::string_view time,
                           bool includeDnas, std::string_view treatid, const MergeContext* mc) {
    return getmergeappts(cx, clientno, date, time, includeDnas, treatid, 1, mc);
}

std::string getpastappts(Context& cx, std::string_view clientno, Date date, std::string_view time, bool includeDnas,
                         std::string_view treatid, const MergeContext* mc) {
    return getmergeappts(cx, clientno, date, time, includeDnas, treatid, -1, mc);
}

std::string getallappts(Context& cx, std::string_view clientno, Date date, std::string_view time, bool includeDnas,
                        std::string_view treatid, const MergeContext* mc) {
    return getmergeappts(cx, clientno, date, time, includeDnas, treatid, 0, mc);
}

}  // namespace zor
