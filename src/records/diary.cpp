// Diary slots, working hours and room conflicts (see diary.h).
#include "records/diary.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/context.h"
#include "foundation/dataenv.h"
#include "foundation/datetime.h"
#include "foundation/host.h"
#include "foundation/msgbox.h"
#include "foundation/tables.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "schema/clinic.h"

namespace zor {

using runtime::Date;
using runtime::Value;
using runtime::WorkArea;

namespace {

constexpr const char* kWeek = "cdiarwk";
constexpr int kNameWidth = 30;  // diaryuser and room of diarweek and appointm

// A diary user or room as the key parts write it: padded to 30. Empty when
// the name is empty or longer than the field, so that it finds nothing.
std::string keyName(std::string_view name) {
    std::string n = rtrim(name);
    if (trim(n).empty() || n.size() > static_cast<std::size_t>(kNameWidth)) return {};
    return padr(n, kNameWidth);
}

// The width of a catalogued field; 0 when the catalogue does not hold it.
int fieldWidth(std::string_view table, std::string_view field) {
    const runtime::TableDef* t = schema::findTable(table);
    const runtime::FieldDef* f = t ? t->field(field) : nullptr;
    return f ? f->width : 0;
}

// One minute before a time, "HH:MM".
std::string minuteBefore(std::string_view time) { return mins2time(TIME2mins(time) - 1); }

bool covers(std::string_view starttime, std::string_view endtime, std::string_view t) {
    return std::string_view(starttime) <= t && t <= std::string_view(minuteBefore(endtime));
}

// Reads `treatrooms` of the apptcfg row: opens the table, reads the field
// of its first row and closes it again; a table the caller had open stays
// open on its record.
int readTreatrooms(Context& cx) {
    bool wasused = false;
    if (!opendbf(cx, wasused, "apptcfg")) return 0;
    WorkArea& wa = cx.db.selectedArea();
    runtime::WorkArea::Position callers = wa.position();
    wa.goTop();
    int rooms = static_cast<int>(wa.get("treatrooms").number());
    if (wasused) wa.restore(callers);
    else closedbf(cx, "apptcfg");
    return rooms;
}

// Whether the slot look-ups work by diary user (else by room).
bool layoutByUser(Context& cx) {
    if (!cx.host) return true;
    std::optional<int> roomuser = cx.host->diaryroomuser();
    return !roomuser || *roomuser == 1;
}

// The key expression of a tag of an open work area.
std::string tagExpression(WorkArea& wa, std::string_view tag) {
    for (const auto& t : wa.tags())
        if (t.tag == tag) return t.expression;
    runtime::raise(runtime::err::kIndexFileMissing, "tag '" + std::string(tag) + "' of '" + wa.alias() + "'");
}

// The rows of cdiarwk whose key in the tag `tag` begins with `prefix` (a
// name, week and day laid out as the key does), in the tag's order: a
// range of the tag's index, read by one statement.
runtime::Statement periodsWithPrefix(Context& cx, WorkArea& wa, std::string_view tag, const std::string& prefix) {
    const std::string key = tagExpression(wa, tag);
    return cx.db.prepare("SELECT rowid, starttime, endtime, location FROM " + wa.qualifiedName() + " WHERE " + key +
                             " >= :zor_lo AND " + key + " < :zor_hi ORDER BY " + key + ", rowid",
                         {{"zor_lo", Value(prefix)}, {"zor_hi", Value(prefix + "\x7f")}});
}

// The key prefix of a name's periods of one week and weekday.
std::string periodPrefix(const std::string& keyName, Date week, const std::string& day) {
    return keyName + padr(runtime::toStorageText(week), 10) + padr(day, 9);
}

// The covering period of a date: the periods of the name, the date's week
// and weekday in start order (tag `day` by user, `room` by room), the first
// that covers the time and whose location passes `accept`. Leaves cdiarwk
// selected in that order, on the period found (answering true); false when
// there is none, the pointer left where it was.
template <class Accept>
bool findCoveringPeriod(Context& cx, std::string_view name, Date date, std::string_view time, bool byUser,
                        Accept accept) {
    opencursor(cx, kWeek);
    WorkArea& wa = cx.db.selectedArea();
    const char* tag = byUser ? "day" : "room";
    wa.setOrder(tag);
    std::string key = keyName(name);
    if (key.empty() || date.empty()) return false;
    int64_t found = 0;
    {
        runtime::Statement st = periodsWithPrefix(cx, wa, tag, periodPrefix(key, THISMONDAY(date), weekdayName(date)));
        while (!found && st.step())
            if (covers(st.columnText(1), st.columnText(2), time) && accept(st.columnText(3))) found = st.columnInt(0);
    }
    if (!found) return false;
    wa.goTo(found);
    return true;
}

bool acceptAny(const std::string&) { return true; }

// The lengths in minutes of a period.
int64_t periodMinutes(std::string_view starttime, std::string_view endtime) {
    return TIME2mins(endtime) - TIME2mins(starttime);
}

// Opens appointm unless it is open (noting which), in the order `appdate`,
// and answers the total duration of the user's entries dated from..to whose
// kind passes `unavailable` (true: kind "U" only; false: every kind but
// "U"), calling `each` with the duration and description of each.
template <class Each>
double appdateWalk(Context& cx, Date xfrom, Date xto, std::string_view xuser, bool unavailable, Each each) {
    std::string key = keyName(xuser);
    if (xfrom.empty() || xto.empty() || key.empty()) return 0;
    runtime::SelectedAreaGuard keep(cx.db);
    bool wasused = false;
    if (!opendbf(cx, wasused, "appointm", "appdate")) return 0;
    WorkArea& wa = cx.db.selectedArea();
    // One range over the tag's key: the user's entries of the dates in
    // order, as the walk date by date reads them.
    const runtime::IndexDef* tag = schema::findTable("appointm")->index("appdate");
    std::string sql = "SELECT duration, clientname FROM " + wa.qualifiedName() + " WHERE " + tag->expression +
                      " BETWEEN :zor_lo AND :zor_hi AND " + (unavailable ? "apttype = 'U'" : "apttype <> 'U'") +
                      " ORDER BY " + tag->expression + ", rowid";
    double minutes = 0;
    {
        runtime::Statement st = cx.db.prepare(sql, {{"zor_lo", Value(key + runtime::toStorageText(xfrom))},
                                                    {"zor_hi", Value(key + runtime::toStorageText(xto))}});
        while (st.step()) {
            double duration = st.columnDouble(0);
            minutes += duration;
            each(duration, st.columnText(1));
        }
    }
    if (!wasused) closedbf(cx, "appointm");
    return minutes / 60.0;
}

// Books hours under a text into a caller's two-column array.
void bookHours(HoursArray& a, const std::string& text, double hours) {
    for (auto& row : a) {
        if (row.size() < 2) row.resize(2, Value(0));
        if (row[0].isText() && textEqualsExact(row[0].text(), text)) {
            row[1] = Value(row[1].number() + hours);
            return;
        }
    }
    if (!a.empty() && a.front().size() >= 1 && a.front()[0].isText() && a.front()[0].text() == "{None}") {
        a.front().resize(2);
        a.front()[0] = Value(text);
        a.front()[1] = Value(hours);
        return;
    }
    a.push_back({Value(text), Value(hours)});
}

}  // namespace

std::string weekdayName(Date d) {
    static constexpr const char* kDays[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                            "THURSDAY", "FRIDAY", "SATURDAY"};
    int dow = d.dayOfWeek();
    return dow >= 1 && dow <= 7 ? kDays[dow - 1] : "";
}

std::string bookingConflictQuestion(std::string_view time, std::string_view endtime) {
    return "There are now more diary users with conflicting appointments between " + std::string(time) + " and " +
           std::string(endtime) + " than the number of treatment rooms. Is this OK?";
}

std::string periodConflictQuestion(std::string_view starttime, std::string_view endtime) {
    return "This slot will mean that the number of diary users with a conflicting slot between " +
           std::string(starttime) + " and " + std::string(endtime) +
           " is more than the number of treatment rooms available. Is this OK?";
}

// ------------------------------------------------------------ covering period

int getslotminute(Context& cx, std::string_view xuser, Date xdate, std::string_view xtime, int xduration,
                  SlotFlags& flags) {
    runtime::ProcFrame frame(cx.db, "GETSLOTMINUTE");
    runtime::SelectedAreaGuard keep(cx.db);
    int minutes = cx.g.gslotminute;
    if (findCoveringPeriod(cx, xuser, xdate, xtime, layoutByUser(cx), acceptAny)) {
        WorkArea& wa = cx.db.selectedArea();
        std::string end = mins2time(TIME2mins(xtime) + xduration);
        std::string start = wa.get("starttime").text(), finish = wa.get("endtime").text();
        if (end < start || end > finish) flags.xslotoverlap = true;
        flags.xslotfound = true;
        int slot = static_cast<int>(wa.get("slotminute").number());
        if (slot > 0) minutes = slot;
    }
    return minutes;
}

std::string getslotdesc(Context& cx, std::string_view xuser, Date xdate, std::string_view xtime) {
    runtime::ProcFrame frame(cx.db, "GETSLOTDESC");
    runtime::SelectedAreaGuard keep(cx.db);
    if (!findCoveringPeriod(cx, xuser, xdate, xtime, layoutByUser(cx), acceptAny)) return {};
    return padr(cx.db.selectedArea().get("slotdesc").text(), fieldWidth("diarweek", "slotdesc"));
}

std::string getslotlocation(Context& cx, std::string_view xuser, Date xdate, std::string_view xtime) {
    runtime::ProcFrame frame(cx.db, "GETSLOTLOCATION");
    runtime::SelectedAreaGuard keep(cx.db);
    if (!findCoveringPeriod(cx, xuser, xdate, xtime, layoutByUser(cx), acceptAny)) return {};
    return padr(cx.db.selectedArea().get("location").text(), fieldWidth("diarweek", "location"));
}

bool slotexists(Context& cx, std::string_view xuser, Date xdate, std::string_view xtime, int xlocuser,
                std::string_view xlocation) {
    runtime::ProcFrame frame(cx.db, "SLOTEXISTS");
    runtime::SelectedAreaGuard keep(cx.db);
    bool anyLocation = trim(xlocation).empty();
    return findCoveringPeriod(cx, xuser, xdate, xtime, xlocuser == 1, [&](const std::string& location) {
        return anyLocation || textEqualsExact(location, rtrim(xlocation));
    });
}

bool inscheduledtime(Context& cx, std::string_view xuser, Date xdate, std::string_view xtime) {
    runtime::ProcFrame frame(cx.db, "INSCHEDULEDTIME");
    runtime::SelectedAreaGuard keep(cx.db);
    return findCoveringPeriod(cx, xuser, xdate, xtime, true, acceptAny);
}

bool inclinichours(Context& cx, std::string_view xtime) {
    return std::string_view(cx.g.gdaystart) <= xtime && xtime <= std::string_view(minuteBefore(cx.g.gdayend));
}

// ------------------------------------------------------------ room conflicts

DiaryBooking DiaryBooking::fromMemvars(const runtime::MemVars& vars) {
    auto get = [&](const char* n) { return vars.find(n).value_or(Value()); };
    DiaryBooking b;
    b.diaryuser = get("diaryuser").text();
    b.date = get("date").date();
    b.time = get("time").text();
    b.datetimlog = get("datetimlog").number();
    b.duration = get("duration").number();
    return b;
}

bool checkfullconflict(Context& cx, std::string_view xmode) {
    return checkfullconflict(cx, xmode, DiaryBooking::fromMemvars(cx.db.vars));
}

bool checkfullconflict(Context& cx, std::string_view xmode, const DiaryBooking& booking) {
    runtime::ProcFrame frame(cx.db, "CHECKFULLCONFLICT");
    int rooms = readTreatrooms(cx);
    if (!opendbf(cx, "appointm")) return true;
    WorkArea& wa = cx.db.selectedArea();
    if (rooms == 0) return true;
    bool changing = trim(xmode) == "M";
    int64_t self = changing ? wa.recno() : 0;

    // The tag's key begins with the user (30) and datetimlog (12); the
    // entries of kinds U, A and N and the entry being changed are hidden.
    const std::string key = schema::findTable("appointm")->index("chdatetiml")->expression;
    const std::string from = " FROM " + wa.qualifiedName() + " WHERE ";
    const std::string visible = " AND apttype NOT IN ('U', 'A', 'N') AND rowid <> :zor_self";
    const std::string fields = "SELECT diaryuser, date, datetimlog, duration";
    const std::string before =
        fields + from + key + " < :zor_key" + visible + " ORDER BY " + key + " DESC, rowid DESC LIMIT 1";
    const std::string atOrAfter =
        fields + from + key + " >= :zor_key" + visible + " ORDER BY " + key + ", rowid LIMIT 1";

    const double first = booking.datetimlog, last = booking.datetimlog + booking.duration - 1;
    const std::string bookingDate = runtime::toStorageText(booking.date);
    auto overlaps = [&](runtime::Statement& st, const std::string& user) {
        if (!st.step()) return false;
        if (!textEqualsExact(st.columnText(0), user) || st.columnText(1) != bookingDate) return false;
        double e1 = st.columnDouble(2), e2 = e1 + st.columnDouble(3) - 1;
        auto in = [](double x, double lo, double hi) { return x >= lo && x <= hi; };
        return in(first, e1, e2) || in(last, e1, e2) || in(e1, first, last) || in(e2, first, last);
    };

    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%12lld", static_cast<long long>(std::floor(booking.datetimlog)));
    int count = 0;
    const runtime::MemVars::Array* users = cx.db.vars.findArray("adiaryuser");
    if (users) {
        for (const auto& row : *users) {
            if (count > rooms) break;
            if (row.empty()) continue;
            std::string user = rtrim(row[0].text());
            if (textEqualsExact(user, booking.diaryuser)) continue;
            std::string name = keyName(user);
            if (name.empty()) continue;
            runtime::Params params = {{"zor_key", Value(name + stamp)},
                                      {"zor_self", Value(static_cast<long long>(self))}};
            runtime::Statement prev = cx.db.prepare(before, params);
            if (overlaps(prev, user)) {
                ++count;
                continue;
            }
            runtime::Statement next = cx.db.prepare(atOrAfter, params);
            if (overlaps(next, user)) ++count;
        }
    }

    wa.setOrder("chdatetiml");
    if (changing && self) wa.goTo(self);
    if (count >= rooms) {
        std::string end = MINS2DT(static_cast<double>(DT2MINS(booking.date, booking.time)) + booking.duration);
        return yesnobox(cx, bookingConflictQuestion(booking.time, end));
    }
    return true;
}

bool checkdiaryconflict(Context& cx, std::string_view xmode, const DiaryPeriod& period) {
    runtime::ProcFrame frame(cx.db, "CHECKDIARYCONFLICT");
    int rooms = readTreatrooms(cx);
    opencursor(cx, kWeek);
    WorkArea& wa = cx.db.selectedArea();
    wa.setOrder("day");
    if (rooms == 0) return true;
    bool changing = trim(xmode) == "M";
    int64_t self = changing ? wa.recno() : 0;

    const std::string s = period.starttime, e = period.endtime;
    auto overlaps = [&](const std::string& ps, const std::string& pe) {
        return (s < pe && e >= pe) || (e > ps && s <= ps) || (s >= ps && e <= pe);
    };
    const std::string day = upper(trim(period.whichday));

    int count = 0;
    const runtime::MemVars::Array* users = cx.db.vars.findArray("adiaryuser");
    if (users && !day.empty()) {
        for (const auto& row : *users) {
            if (count > rooms) break;
            if (row.empty()) continue;
            std::string user = rtrim(row[0].text());
            if (textEqualsExact(user, period.diaryuser)) continue;
            std::string name = keyName(user);
            if (name.empty()) continue;
            runtime::Statement st = periodsWithPrefix(cx, wa, "day", periodPrefix(name, period.wcommdate, day));
            while (st.step()) {
                if (st.columnInt(0) == self) continue;
                if (overlaps(st.columnText(1), st.columnText(2))) {
                    ++count;
                    break;
                }
            }
        }
    }
    if (count >= rooms) return yesnobox(cx, periodConflictQuestion(period.starttime, period.endtime));
    return true;
}

// ------------------------------------------------------------ hours totals

double defaweekhours(Context& cx, Date xfrom, Date xto) {
    runtime::ProcFrame frame(cx.db, "DEFAWEEKHOURS");
    if (xfrom.empty() || xto.empty()) return 0;
    runtime::SelectedAreaGuard keep(cx.db);
    bool wasused = false;
    if (!opendbf(cx, wasused, "workweek")) return 0;
    WorkArea& wa = cx.db.selectedArea();
    int64_t perDay[8] = {};  // by the platform's day of week, Sunday 1
    for (wa.goTop(); !wa.eof(); wa.skip()) {
        std::string day = trim(wa.get("day").text());
        for (int dow = 1; dow <= 7; ++dow)
            if (day == weekdayName(Date::fromYmd(2024, 1, 6 + dow)))  // 07/01/2024 is a Sunday
                perDay[dow] += periodMinutes(wa.get("starttime").text(), wa.get("endtime").text());
    }
    closedbf(cx, "workweek");
    int64_t minutes = 0;
    for (Date d = xfrom; d <= xto; d = d.plusDays(1)) minutes += perDay[d.dayOfWeek()];
    return static_cast<double>(minutes) / 60.0;
}

double userhours(Context& cx, Date xfrom, Date xto, std::string_view xuser) {
    runtime::ProcFrame frame(cx.db, "USERHOURS");
    if (xfrom.empty() || xto.empty()) return 0;
    runtime::SelectedAreaGuard keep(cx.db);
    opencursor(cx, kWeek);
    WorkArea& wa = cx.db.selectedArea();
    bool withUser = !trim(xuser).empty();
    std::string user = rtrim(xuser);

    struct Period {
        Date week;
        std::string day;
        int64_t minutes;
    };
    std::vector<Period> periods;
    std::string name = keyName(user);
    if (withUser && name.empty()) {
        cx.db.close(kWeek);
        return 0;
    }
    {
        // The user's rows are one range of the tag `day` (the user first).
        std::string sql = "SELECT wcommdate, day, starttime, endtime FROM " + wa.qualifiedName();
        const std::string key = tagExpression(wa, "day");
        if (withUser) sql += " WHERE " + key + " >= :zor_lo AND " + key + " < :zor_hi";
        runtime::Statement st = cx.db.prepare(sql, {{"zor_lo", Value(name)}, {"zor_hi", Value(name + "\x7f")}});
        while (st.step())
            periods.push_back({st.column(0, 'D').date(), rtrim(st.columnText(1)),
                               periodMinutes(st.columnText(2), st.columnText(3))});
    }
    int64_t minutes = 0;
    for (Date d = xfrom; d <= xto; d = d.plusDays(1)) {
        std::string day = weekdayName(d);
        if (!withUser) {
            for (const auto& p : periods)
                if (p.day == day) minutes += p.minutes;
            continue;
        }
        Date monday = THISMONDAY(d);
        int64_t week = 0, defaults = 0;
        bool any = false;
        for (const auto& p : periods) {
            if (p.day != day) continue;
            if (p.week == monday) {
                week += p.minutes;
                any = true;
            } else if (p.week.empty()) {
                defaults += p.minutes;
            }
        }
        minutes += any ? week : defaults;
    }
    cx.db.close(kWeek);
    return static_cast<double>(minutes) / 60.0;
}

double diaryhours(Context& cx, Date xfrom, Date xto, std::string_view xuser) {
    runtime::ProcFrame frame(cx.db, "DIARYHOURS");
    return appdateWalk(cx, xfrom, xto, xuser, false, [](double, const std::string&) {});
}

double undiaryhours(Context& cx, Date xfrom, Date xto, std::string_view xuser, HoursArray& aunavail,
                    HoursArray& aunavailt) {
    runtime::ProcFrame frame(cx.db, "UNDIARYHOURS");
    std::string user = trim(xuser);
    return appdateWalk(cx, xfrom, xto, xuser, true, [&](double duration, const std::string& description) {
        double hours = duration / 60.0;
        bookHours(aunavail, user + " - " + trim(description), hours);
        bookHours(aunavailt, trim(description), hours);
    });
}

// ------------------------------------------------------------ previous appointment, time bands

void checkprevappointment(Context& cx, std::string_view xclientno, std::string_view xdiaryuser, Date xdate,
                          std::string_view xtime) {
    runtime::ProcFrame frame(cx.db, "CHECKPREVAPPOINTMENT");
    if (trim(xclientno).empty() || trim(xdiaryuser).empty() || xdate.empty() || trim(xtime).empty()) return;
    std::string clientno = rtrim(xclientno);
    if (clientno.size() > 11) return;
    runtime::SelectedAreaGuard keep(cx.db);
    if (!opendbf(cx, "appointm", "clientno_d")) return;
    WorkArea& wa = cx.db.selectedArea();
    // The first entry at or after the key in the descending order: the
    // greatest key not above it, a key that begins with it included.
    const std::string key = schema::findTable("appointm")->index("clientno_d")->expression;
    std::string search = padr(clientno, 11) + padr(runtime::toStorageText(xdate), 10) + minuteBefore(xtime);
    int64_t found = 0;
    {
        runtime::Statement st =
            cx.db.prepare("SELECT rowid FROM " + wa.qualifiedName() + " WHERE " + key +
                              " < :zor_key || char(127) ORDER BY " + key + " DESC, rowid DESC LIMIT 1",
                          {{"zor_key", Value(search)}});
        if (st.step()) found = st.columnInt(0);
    }
    if (found) wa.goTo(found);
    else {
        wa.goBottom();
        wa.skip();
    }
    if (wa.eof() || !textEqualsExact(wa.get("clientno").text(), clientno)) return;
    std::string seenBy = wa.get("diaryuser").text();
    if (!textEqualsExact(seenBy, rtrim(xdiaryuser))) OKbox(cx, "This client was last seen by " + trim(seenBy));
}

std::string timeband(Context& cx, std::string_view xtime, std::optional<double> xband) {
    runtime::ProcFrame frame(cx.db, "TIMEBAND");
    double band = 0;
    if (xband) {
        band = *xband;
    } else {
        if (!cx.g.gband) {
            std::string answer = "60";
            if (cx.host) cx.host->getvalue(kTimeBandTitle, kTimeBandPrompt, answer);
            double value = Value(trim(answer)).number();
            if (value == 0) {
                cx.g.gband = 1440;
                return "00:00";
            }
            cx.g.gband = value;
        }
        band = *cx.g.gband;
    }
    // A band of no length (or a negative one) would divide by zero or step
    // backwards: the whole day is one band.
    if (!(band > 0)) band = 1440;
    double minutes = static_cast<double>(TIME2mins(xtime));
    double start = minutes - std::fmod(minutes, band);
    return mins2time(static_cast<int64_t>(std::floor(start)));
}

}  // namespace zor
