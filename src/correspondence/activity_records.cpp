// Activity records: vocabulary, header test, notes lines and due-date steps
// (see activity_records.h).
#include "correspondence/activity_records.h"

#include <cmath>

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

using runtime::Date;
using runtime::Value;

std::string activity::categoryLabel(int category) {
    switch (category) {
        case 1: return "Appointment Booking Confirmation";
        case 2: return "Appointment Reminder";
        case 3: return "Follow Up Appointment Reminder";
        case 4: return "Marketing / Mail Shot";
        case 5: return "Referral";
        case 6: return "Discharge";
        case 7: return "Non-specific / General";
        default: return "";
    }
}

// The padding matters for "APPT. DUE" and "FOLLOW UP", which have nine characters: an unpadded
// value would not equal the ten characters that the stored type is cut to.
std::string headerType(int category) {
    switch (category) {
        case 1: return padr(activity::kApptConf, activity::kTypeWidth);
        case 2: return padr(activity::kApptDue, activity::kTypeWidth);
        case 3: return padr(activity::kFollowUp, activity::kTypeWidth);
        default: return "";
    }
}

bool isHeaderType(std::string_view storedType, std::string_view header10) {
    // The "" that headerType gives for category 4, for example, is refused here and matches no
    // stored type.
    if (header10.size() != activity::kTypeWidth) return false;
    return padr(storedType, activity::kTypeWidth).substr(0, activity::kTypeWidth) == header10;
}

std::string headerCondition(const std::string& param) {
    // This is the SQL form of isHeaderType: printf fills short types with blanks to ten characters
    // and substr cuts longer ones. The two must change together. The parameter name goes into the
    // text as it is; the header value itself is bound by the caller.
    return "substr(printf('%-10s', type), 1, 10) = :" + param;
}

std::string notesline(Context& cx, std::string_view text, std::string_view oldnotes) {
    runtime::DateTime now = cx.db.clock().now();
    return runtime::toBritish(now.date) + " " + runtime::timeText(now) + " " + std::string(text) + "\r" +
           trim(oldnotes);
}

int addactivitynote(Context& cx, std::string_view actindex, std::string_view text) {
    if (blank(actindex)) return 0;
    auto notes = cx.db.scalar("SELECT notes FROM activity WHERE actindex = :k LIMIT 1",
                              {{"k", Value(rtrim(actindex))}});
    // A missing row ends here with 0, while an existing activity with empty notes goes on and gets
    // its first line.
    if (!notes) return 0;
    return dosqlupdate(cx, "activity", {{"notes", Value::memo(notesline(cx, text, notes->text()))}}, "actindex",
                       rtrim(actindex));
}

Date addCalendarMonths(Date d, int months) {
    if (d.empty()) return d;
    // Months are counted from year 0 with January as 0, so year ends need no special case. For
    // November 2023 plus 3: 2023 * 12 + 10 + 3 = 24289, which gives year 2024 and remainder 1,
    // hence February.
    int total = d.year() * 12 + (d.month() - 1) + months;
    int year = total / 12;
    int month = total % 12 + 1;
    // The loop relies on fromYmd giving an empty date for a day the month lacks: 31 January 2023
    // plus 1 month tries 31, 30 and 29, then returns 28 February. Days below 28 exist in every
    // month and skip the loop.
    for (int day = d.dayOfMonth(); day >= 28; --day) {
        Date r = Date::fromYmd(year, month, day);
        if (!r.empty()) return r;
    }
    return Date::fromYmd(year, month, d.dayOfMonth());
}

std::optional<Date> stepByUnit(Date from, double count, std::string_view unit, bool otherIsWeeks) {
    // The fraction is dropped towards zero: 2.9 becomes 2 and -1.5 becomes -1.
    const int n = static_cast<int>(std::trunc(count));
    const std::string u = upper(unit);
    if (startsWith(u, "YEAR")) return addCalendarMonths(from, 12 * n);
    if (startsWith(u, "DAY")) return from.plusDays(n);
    if (startsWith(u, "MONTH")) return addCalendarMonths(from, n);
    // This test must stay last, because `otherIsWeeks` accepts any unit, even an empty one. A
    // count of 2 gives 14 days.
    if (startsWith(u, "WEEK") || otherIsWeeks) return from.plusDays(7 * n);
    return std::nullopt;
}

std::optional<runtime::MemVars::Array> selectRows(Context& cx, const std::string& fields, const std::string& table,
                                                  const std::string& where, const std::string& order,
                                                  const runtime::Params& params) {
    static constexpr const char* kRows = "zor_activityrows";
    // The array name is shared by all calls, so it is emptied first and again after the rows are
    // copied out; a caller's result is not changed by the next read.
    cx.db.vars.setArray(kRows, {});
    runtime::SelectedAreaGuard keep(cx.db);
    int n = dosqlselect(cx, fields, table, "ARRAY", kRows, where, "", order, "", params);
    runtime::MemVars::Array rows = n > 0 ? cx.db.vars.array(kRows) : runtime::MemVars::Array{};
    cx.db.vars.setArray(kRows, {});
    // Zero rows give an empty array, not nullopt, so callers have to test for both before using
    // front().
    if (n < 0) return std::nullopt;
    return rows;
}

}  // namespace zor
