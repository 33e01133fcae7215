// Diary slots, working hours and room conflicts: which working period of a
// diary user (or room) covers a moment, with its slot length, description
// and location; whether a booking or a working period would put more diary
// users to work at once than the clinic has treatment rooms; the clinic's
// opening hours and a user's working, booked and unavailable hours over a
// range of dates; who saw a client last; time bands and the clinic day.
//
// Working periods are the rows of the work table `cdiarwk` (every row of
// `diarweek`, reached through opencursor). The periods of a date are the
// rows whose `wcommdate` is the Monday of the date's week and whose `day` is
// the date's weekday in capitals; default-week rows (empty `wcommdate`)
// count only for userhours. A period covers a time T when `starttime` <= T
// <= one minute before `endtime` (09:00-12:00 covers 09:00 to 11:59); times
// are "HH:MM" texts compared as texts.
//
// Diary users and rooms compare exactly (trailing blanks ignored); an empty
// name, or an empty date, is covered by no period. The slot look-ups read a
// range of the tag `day` (by user) or `room` (by room) of cdiarwk and leave
// cdiarwk in that order, on the covering period when there is one; the room
// check reads appointm through its tag `chdatetiml`. Every routine selects
// again the work area selected on entry, except the two conflict checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/date.h"
#include "runtime/memvars.h"

namespace zor {

struct Context;

// The caller's `xslotfound` and `xslotoverlap`: getslotminute sets them to
// true and never to false, so the caller clears both before the call.
struct SlotFlags {
    bool xslotfound = false;    // a period covers the time
    bool xslotoverlap = false;  // the booking runs past the period's end (or starts before it)
};

// --- Covering period ---
// The slot look-ups work by diary user when no diary form is open (cx.host
// absent, or diaryroomuser() nullopt) or its roomuser is 1; otherwise by
// room, and `xuser` is then a room name.

// The covering period's `slotminute` when above zero, else gslotminute
// (also when nothing covers the time). With a covering period, sets
// flags.xslotfound, and flags.xslotoverlap when xtime + xduration minutes
// lies outside starttime..endtime (a booking may end exactly at endtime).
int getslotminute(Context& cx, std::string_view xuser, runtime::Date xdate, std::string_view xtime,
                  int xduration, SlotFlags& flags);
// The covering period's `slotdesc` (`location`), padded to its field's
// width as stored; "" when nothing covers the time.
std::string getslotdesc(Context& cx, std::string_view xuser, runtime::Date xdate, std::string_view xtime);
std::string getslotlocation(Context& cx, std::string_view xuser, runtime::Date xdate, std::string_view xtime);
// True when a period of the date covers the time and, when `xlocation` is
// not empty, has that location (compared exactly; a covering period with
// another location is passed over). `xlocuser` 1 works by user, anything
// else by room.
bool slotexists(Context& cx, std::string_view xuser, runtime::Date xdate, std::string_view xtime, int xlocuser,
                std::string_view xlocation = {});
// True when a period of the diary user on that date covers the time.
bool inscheduledtime(Context& cx, std::string_view xuser, runtime::Date xdate, std::string_view xtime);
// True when gdaystart <= xtime <= one minute before gdayend.
bool inclinichours(Context& cx, std::string_view xtime);

// --- Room conflicts ---

// The booking being saved: the caller's m.diaryuser, m.date, m.time,
// m.datetimlog and m.duration.
struct DiaryBooking {
    std::string diaryuser;
    runtime::Date date;
    std::string time;       // "HH:MM"
    double datetimlog = 0;  // minutes since 01/01/1900 00:00
    double duration = 0;    // minutes
    // The booking from the memory variables of those names (missing ones empty).
    static DiaryBooking fromMemvars(const runtime::MemVars& vars);
};

// Before a booking is saved: counts the other diary users of adiaryuser
// (in array order, stopping once the count exceeds the rooms) whose entry
// just before the booking's start, or first at or after it, is on the
// booking's date and overlaps it; entries of kinds "U", "A" and "N" are left
// out, and in mode "M" the current record of appointm (the entry being
// changed). Only those two neighbouring entries of each user are looked at.
// With treatrooms of apptcfg (read afresh) at 0 answers true at once. When
// the count reaches treatrooms, asks with yesnobox and answers Yes; else
// true. Opens appointm when it is not open, and leaves it selected in the
// order chdatetiml, on the record it stood on.
bool checkfullconflict(Context& cx, std::string_view xmode, const DiaryBooking& booking);
// The same for the booking in the memory variables m.diaryuser ... m.duration.
bool checkfullconflict(Context& cx, std::string_view xmode);

// The working period being saved: the caller's m.diaryuser, m.starttime,
// m.endtime and whichday, and the week it belongs to.
struct DiaryPeriod {
    std::string diaryuser;
    std::string starttime;  // "HH:MM"
    std::string endtime;    // "HH:MM"
    std::string whichday;   // the weekday name, any case
    // The Monday of the period's week; empty for the default week. The other
    // users' periods are taken from the same week.
    runtime::Date wcommdate;
};

// Before a working period is saved: counts the other diary users of
// adiaryuser with a period of the same week and weekday that overlaps it
// (periods that only touch do not), leaving out in mode "M" the current
// record of cdiarwk (the period being changed). With treatrooms at 0 answers
// true at once. When the count reaches treatrooms, asks with yesnobox and
// answers Yes; else true. Leaves cdiarwk selected in the order `day`, on the
// record it stood on.
bool checkdiaryconflict(Context& cx, std::string_view xmode, const DiaryPeriod& period);

// --- Hours over a range of dates (fractional hours; 0 for an empty date) ---

// The clinic's opening hours: for each date, the lengths of the `workweek`
// rows of its weekday. Opens workweek and closes it.
double defaweekhours(Context& cx, runtime::Date xfrom, runtime::Date xto);
// With a diary user: for each date the user's periods of that date, or when
// there are none the user's default-week rows of its weekday. Without one:
// for each date every cdiarwk row of its weekday, whatever its user and
// week. Closes cdiarwk at the end.
double userhours(Context& cx, runtime::Date xfrom, runtime::Date xto, std::string_view xuser = {});
// The durations of the user's appointm entries over the range, kind "U"
// left out. Opens appointm unless open (and closes it then); an open one is
// left in the order appdate. 0 when any argument is empty.
double diaryhours(Context& cx, runtime::Date xfrom, runtime::Date xto, std::string_view xuser);

// A caller's two-column array of unavailable hours: column 1 a text, column
// 2 a number of hours; a first row "{None}" marks it empty.
using HoursArray = runtime::MemVars::Array;

// The durations of the user's entries of kind "U" over the range, as
// diaryhours walks them. Each entry's hours are booked under
// "<user> - <description>" into `aunavail` and under "<description>" into
// `aunavailt` (trimmed; the description is the entry's clientname): a row
// holding that text exactly grows, else a "{None}" first row is taken over,
// else a row is added.
double undiaryhours(Context& cx, runtime::Date xfrom, runtime::Date xto, std::string_view xuser,
                    HoursArray& aunavail, HoursArray& aunavailt);

// --- Previous appointment and time bands ---

// When the client's latest entry starting before `xtime` on `xdate` (or,
// without one, the latest on an earlier date) was with another diary user,
// shows OKbox "This client was last seen by <user>". Nothing with any
// argument empty. Leaves appointm open in the order clientno_d.
void checkprevappointment(Context& cx, std::string_view xclientno, std::string_view xdiaryuser,
                          runtime::Date xdate, std::string_view xtime);

// The start of the band holding the time, "HH:MM". Without a band, the
// run's gband (asked once through the clinic program's getvalue form,
// default "60"; an answer of 0 makes it 1440 and answers "00:00" at once).
// A band that is not above zero counts as the whole day.
std::string timeband(Context& cx, std::string_view xtime, std::optional<double> xband = std::nullopt);

// Texts of the family.
inline constexpr const char* kTimeBandTitle = "Time Band Breakdown";
inline constexpr const char* kTimeBandPrompt = "Please enter the number of minutes breakdown required";
std::string bookingConflictQuestion(std::string_view time, std::string_view endtime);
std::string periodConflictQuestion(std::string_view starttime, std::string_view endtime);

// The weekday name in capitals ("MONDAY"); "" for the empty date.
std::string weekdayName(runtime::Date d);

}  // namespace zor
