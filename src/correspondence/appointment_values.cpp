// Appointment merge values beside the list (see appointment_values.h).
//
// "Now" is whole minutes (DT2MINS of a date and an "HH:MM" time), so an
// appointment in the current minute is neither before nor after it. Client
// numbers and record ids compare exactly; an empty client number finds no
// appointment.
#include "correspondence/appointment_values.h"

#include <cstdio>
#include <vector>

#include "correspondence/client_values.h"
#include "correspondence/merge_lookup.h"
#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/datetime.h"
#include "foundation/host.h"
#include "foundation/loaders.h"
#include "foundation/msgbox.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "runtime/workarea.h"

namespace zor {

using runtime::Date;
using runtime::Value;
using runtime::WorkArea;

namespace {

constexpr const char* kPickCursor = "temp";          // the pick's cursor, shown by the browse form
constexpr const char* kRowCursor = "zor_apptmerge";  // the appointment whose detail is merged
constexpr const char* kDnaCursor = "zor_dnacount";
constexpr const char* kNotFound = "{Not found}";


// "HH:MM" of the clock's time now.
std::string timeNow(Context& cx) {
    const int64_t minutes = cx.db.clock().now().msec / 60000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
    return buf;
}

// The minute stamp of the date (empty: today) and time (empty: now).
int64_t moment(Context& cx, Date date, std::string_view time) {
    if (date.empty()) date = cx.db.clock().today();
    std::string at = blank(time) ? timeNow(cx) : std::string(trim(time)).substr(0, 5);
    return DT2MINS(date, at);
}

std::string weekdayName(Date d) {
    static const char* names[] = {"", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    int dow = d.dayOfWeek();
    return dow >= 1 && dow <= 7 ? names[dow] : "";
}

void closeIfUsed(Context& cx, const char* alias) {
    if (cx.db.used(alias)) cx.db.close(alias);
}

// Closes the cursors of one getapptmerge call and selects the caller's area
// again, whichever way the call ends.
struct MergeCursors {
    Context& cx;
    runtime::SelectedAreaGuard keep;
    explicit MergeCursors(Context& c) : cx(c), keep(c.db) {}
    ~MergeCursors() {
        closeIfUsed(cx, kPickCursor);
        closeIfUsed(cx, kRowCursor);
    }
};

// The pick of "this" appointment through the browse form. Answers the
// chosen aptindex, or nullopt with the text to merge instead.
struct Pick {
    std::optional<std::string> aptindex;
    std::string failure;
};

Pick pickAppointment(Context& cx, MergeContext& mc, const std::string& client, int64_t now) {
    showNotice(cx, "Please Wait... Retrieving appointment details");
    // A select that fails (after the data layer's retries) is told to the user.
    int n = selectOrMinusOne(cx, "diaryuser, room, date, time, duration, appttype, aptindex, datetimlog, treatid",
                           "appointm", "CURSOR", kPickCursor, "clientno = :zor_client", "date, time",
                           {{"zor_client", Value(client)}});
    if (n < 0 || !cx.db.used(kPickCursor)) {
        clearNotice(cx);
        OKbox(cx, "A problem has occured while retrieving appointment information from the file. Please try again.");
        return {std::nullopt, kNotFound};
    }
    WorkArea& rows = *cx.db.area(kPickCursor);
    // The first appointment at or after now; with none, the last one.
    int64_t startRow = 0, row = 0;
    for (rows.goTop(); !rows.eof(); rows.skip()) {
        ++row;
        if (rows.get("datetimlog").number() >= static_cast<double>(now)) {
            startRow = row;
            break;
        }
    }
    if (startRow == 0) {
        rows.goBottom();
        startRow = row;
    }
    clearNotice(cx);
    double browseretval = -1;
    if (n > 0 && cx.host) {
        std::string name;
        if (auto v = mc.vars.find("fullname"))
            name = trim(v->text());
        else if (auto c = mc.vars.find("clientname"))
            name = trim(c->text());
        else
            name = client;  // neither name in the memory copy: the client number stands in
        browseretval = cx.host->browse(kPickCursor, "diaryuser,date,time,duration,room,appttype",
                                       name +
                                           ":: Client Appointment Details Required. Select an appointment or "
                                           "press Cancel to abort",
                                       false, startRow);
    }
    if (browseretval == -1 || rows.eof()) {
        cx.db.close(kPickCursor);
        return {std::nullopt, "{Appointment Details not found}"};
    }
    std::string aptindex = rtrim(rows.get("aptindex").text());
    if (WorkArea* mail = cx.db.area("mail")) {
        const runtime::FieldDef* f = mail->field("aptindex");
        if (f && f->type == 'C') cx.db.tryStep([&] { mail->replace("aptindex", Value(aptindex)); });
    }
    return {aptindex, {}};
}

// A field of the appointment by name: text and memo trimmed, a date
// dd/mm/yyyy, a number to the nearest whole number; other kinds and
// unknown names "{Not found}". The name is looked up among the cursor's
// fields, never put into a statement.
std::string fieldText(const WorkArea& row, std::string_view name) {
    const runtime::FieldDef* f = row.field(lower(name));
    if (!f) return kNotFound;
    const Value v = row.get(f->name);
    switch (f->type) {
        case 'C':
        case 'M': return trim(v.text());
        case 'D': return runtime::toBritish(v.date());
        case 'N':
        case 'F':
        case 'I':
        case 'Y': return runtime::formatNumber(v.number(), 0);
        default: return kNotFound;
    }
}

// The charge item of the appointment type: its code, and the charglst row.
std::string typeChargeCode(Context& cx, const WorkArea& row) {
    const std::string type = rtrim(row.get("appttype").text());
    if (blank(type)) return {};
    return lookUpText(cx, "code", "appttype", "appttype = :zor_type", {{"zor_type", Value(type)}});
}

std::string detail(Context& cx, const WorkArea& row, std::string_view key) {
    const Date date = row.get("date").date();
    if (key == "date") return runtime::toBritish(date);
    if (key == "fulldate") return fulldate(date);
    if (key == "day") return weekdayName(date);
    if (key == "time") return TIME12hour(row.get("time").text());
    if (key == "duration") return runtime::formatNumber(row.get("duration").number(), 0);
    if (key == "diaryuser" || key == "location" || key == "room" || key == "appttype") return trim(row.get(key).text());
    if (key == "locationaddress") {
        const std::string loc = rtrim(row.get("location").text());
        if (blank(loc)) return {};
        return lookUpText(cx, "locaddress", "location", "location = :zor_loc", {{"zor_loc", Value(loc)}});
    }
    if (key == "chargecode") return typeChargeCode(cx, row);
    if (key == "chargedesc" || key == "chargeamount") {
        const std::string code = typeChargeCode(cx, row);
        if (code.empty()) return {};
        const runtime::Params params = {{"zor_code", Value(code)}};
        if (key == "chargedesc") return lookUpText(cx, "descriptn", "charglst", "code = :zor_code", params);
        // The gross price, or the net one when the gross is zero, with the
        // decimals the price field stores.
        auto gross = lookUpValue(cx, "gross", "charglst", "code = :zor_code", params);
        if (!gross) return {};
        const bool useNet = gross->number() == 0;
        const Value amount =
            useNet ? lookUpValue(cx, "net", "charglst", "code = :zor_code", params).value_or(Value(0)) : *gross;
        int decimals = 2;
        for (const auto& fd : cx.db.structureOf("charglst"))
            if (fd.name == (useNet ? "net" : "gross")) decimals = fd.decimals;
        return runtime::formatNumber(amount.number(), decimals);
    }
    return fieldText(row, key);
}

}  // namespace

Date nextapptdate(Context& cx, std::string_view clientno, Date date, std::string_view time, std::string_view treatid,
                  bool excludeDnas) {
    runtime::ProcFrame frame(cx.db, "NEXTAPPTDATE");
    const std::string client = rtrim(clientno);
    if (blank(client)) return {};
    std::string where = "clientno = :zor_client AND datetimlog > :zor_now";
    runtime::Params params = {{"zor_client", Value(client)},
                              {"zor_now", Value(static_cast<double>(moment(cx, date, time)))}};
    if (!blank(treatid)) {
        where += " AND treatid = :zor_treat";
        params.emplace_back("zor_treat", Value(rtrim(treatid)));
    }
    if (excludeDnas) where += " AND NOT dna";
    auto v = lookUpValue(cx, "date", "appointm", where, params, "datetimlog");
    return v ? v->date() : Date{};
}

Date lastapptdate(Context& cx, std::string_view clientno) {
    runtime::ProcFrame frame(cx.db, "LASTAPPTDATE");
    const std::string client = rtrim(clientno);
    if (blank(client)) return {};
    auto v = lookUpValue(cx, "date", "appointm", "clientno = :zor_client AND datetimlog < :zor_now",
                         {{"zor_client", Value(client)}, {"zor_now", Value(static_cast<double>(moment(cx, {}, {})))}},
                         "datetimlog DESC");
    return v ? v->date() : Date{};
}

// With a count, the earliest `count` appointments before the moment are
// looked at, and any further ones in the same minute as the last of them.
int dnacount(Context& cx, std::string_view clientno, Date date, std::string_view time, std::optional<int> count) {
    runtime::ProcFrame frame(cx.db, "DNACOUNT");
    runtime::SelectedAreaGuard keep(cx.db);
    const std::string client = rtrim(clientno);
    // An empty client number names no client: the walk-ins' blank numbers are not counted.
    if (blank(client)) return 0;
    if (count && *count < 1) return 0;
    int n =
        dosqlselect(cx, "datetimlog, dna", "appointm", "CURSOR", kDnaCursor,
                    "clientno = :zor_client AND datetimlog < :zor_now", "", "datetimlog", "",
                    {{"zor_client", Value(client)}, {"zor_now", Value(static_cast<double>(moment(cx, date, time)))}});
    int dnas = 0;
    if (n > 0 && cx.db.used(kDnaCursor)) {
        WorkArea& rows = *cx.db.area(kDnaCursor);
        int taken = 0;
        double boundary = 0;
        for (rows.goTop(); !rows.eof(); rows.skip()) {
            const double at = rows.get("datetimlog").number();
            if (count && taken >= *count && at != boundary) break;
            ++taken;
            boundary = at;
            if (rows.get("dna").logical()) ++dnas;
        }
    }
    closeIfUsed(cx, kDnaCursor);
    return dnas;
}

std::string getapptmerge(Context& cx, MergeContext& mc, std::string_view key, int kind) {
    runtime::ProcFrame frame(cx.db, "GETAPPTMERGE");
    MergeCursors cursors(cx);
    const std::string client = rtrim(mc.clientno());
    std::string aptindex = mc.xaptindex ? rtrim(*mc.xaptindex) : std::string();
    const int64_t now = moment(cx, {}, {});
    if (blank(client)) return "{No Client selected - Appointment Details Not found}";
    if (kind == 0 && blank(aptindex)) {
        Pick pick = pickAppointment(cx, mc, client, now);
        if (!pick.aptindex) return pick.failure;
        aptindex = *pick.aptindex;
        // A caller that holds the appointment in context keeps the choice
        // for the rest of its merge; otherwise it serves this code only.
        if (mc.xaptindex) mc.xaptindex = aptindex;
    }
    std::string where = "clientno = :zor_client";
    runtime::Params params = {{"zor_client", Value(client)}, {"zor_now", Value(static_cast<double>(now))}};
    if (kind > 0) where += " AND datetimlog > :zor_now";
    if (kind < 0) where += " AND datetimlog < :zor_now";
    if (!blank(aptindex)) {
        where += " AND aptindex = :zor_apt";
        params.emplace_back("zor_apt", Value(aptindex));
    }
    int n = dosqlselect(cx, "*", "appointm", "CURSOR", kRowCursor, where, "",
                        kind < 0 ? "datetimlog DESC" : "datetimlog", "", params);
    if (n <= 0 || !cx.db.used(kRowCursor)) return kNotFound;
    WorkArea& row = *cx.db.area(kRowCursor);
    row.goTop();
    cx.g.gtreatid = rtrim(row.get("treatid").text());
    return detail(cx, row, key);
}

}  // namespace zor
