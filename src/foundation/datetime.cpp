// Date and time conversions (see datetime.h).
#include "foundation/datetime.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "runtime/text.h"

namespace zor {

using runtime::Date;

namespace {

// Turns time texts, counts of minutes or seconds and runtime::Date values into one another,
// keeping no state between calls. A text is cut by position with part, read by leadingNumber and
// combined into one count; a count goes back to text by division and remainder through twoDigits.
// Dates take part as differences of day numbers from a fixed epoch: 1900 for the minute stamps,
// the year 100 for the Julian counts. Week arithmetic rests on THISMONDAY, which weekno applies to
// both ends of its span.
constexpr int64_t kMinutesPerDay = 1440;

// The number a text begins with, after leading blanks; 0 when there is none,
// nullopt when its digits run past what an int64_t holds (the reading stops
// before it would overflow).
std::optional<int64_t> leadingNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    // One sign may stand directly before the digits; a sign with no digit after it still gives 0.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        int digit = s[i] - '0';
        // Tested before the multiplication because signed overflow is undefined. With n at
        // 922337203685477580 a digit 7 still fits and gives the maximum, while an 8 is refused.
        if (n > (kMax - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return negative ? -n : n;
}

// A part of at most two characters, which always fits.
int64_t partNumber(std::string_view s) { return leadingNumber(s).value_or(0); }

// Characters `from` (1-based) for `count`, as far as the text goes.
std::string_view part(std::string_view s, std::size_t from, std::size_t count) {
    // substr throws when it starts beyond the end, so a text too short for the part gives an empty
    // view, which partNumber reads as 0.
    if (from - 1 >= s.size()) return {};
    return s.substr(from - 1, count);
}

// The positions are fixed, so "9:30" reads "9:" as 9 hours and the lone "0" in position 4 as 0
// minutes, 540 in all.
int64_t hoursOf(std::string_view t) { return partNumber(part(t, 1, 2)); }
int64_t minutesOf(std::string_view t) { return partNumber(part(t, 4, 2)); }
int64_t secondsOf(std::string_view t) { return partNumber(part(t, 7, 2)); }

// Two is the least width, not a limit: 125 stays "125", which lets the hours of long durations
// show in full.
std::string twoDigits(int64_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(n));
    return buf;
}

std::string hms(int64_t seconds) {
    return twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
}

Date epoch1900() { return Date::fromYmd(1900, 1, 1); }
Date epoch100() { return Date::fromYmd(100, 1, 1); }

// Negative when d lies before from.
int64_t daysFrom(Date from, Date d) { return static_cast<int64_t>(d.day) - from.day; }

}  // namespace

int64_t TIME2mins(std::string_view time) { return hoursOf(time) * 60 + minutesOf(time); }

int64_t TIME2SECS(std::string_view time) { return hoursOf(time) * 3600 + minutesOf(time) * 60; }

std::string mins2time(int64_t minutes) { return twoDigits(minutes / 60) + ":" + twoDigits(minutes % 60); }

std::string secs2time(double seconds) {
    // The half minute is added before the division: 3569 gives 59 minutes, 3570 gives 60.
    return mins2time(static_cast<int64_t>(std::floor((seconds + 30.0) / 60.0)));
}

std::string secs2time2(double seconds) { return hms(static_cast<int64_t>(std::trunc(seconds))); }

// A fraction just under 1 can round up to 86400 seconds and then shows as "24:00:00", as hours are
// not wrapped.
std::string DEC2TIME(double dayFraction) {
    // The product of a stored fraction and 86400 may fall a hair short of an
    // exact half second; a micro-second of slack rounds it up as intended.
    return hms(static_cast<int64_t>(std::floor(dayFraction * 86400.0 + 0.5 + 1e-6)));
}

std::string TIME12hour(std::string_view time) {
    int64_t t = TIME2mins(time);
    const char* suffix = t >= 720 ? " pm" : " am";
    // The hour from midnight is moved up to show as 12 and hours from 13:00 move down: 5 becomes
    // 725 ("12:05"), 785 becomes 65 ("1:05"). 12:00 to 12:59 stays as it is.
    int64_t shown = t >= 780 ? t - 720 : (t < 60 ? t + 720 : t);
    return std::to_string(shown / 60) + ":" + twoDigits(shown % 60) + suffix;
}

std::string TIME24hour(std::string_view time12) {
    std::size_t colon = time12.find(':');
    std::string_view before = colon == std::string_view::npos ? time12 : time12.substr(0, colon);
    // Two characters at most, which leaves the am or pm ending out of the minutes.
    std::string_view after = colon == std::string_view::npos ? std::string_view() : time12.substr(colon + 1, 2);
    std::string hour = trim(before);
    // An hour too long to be read as a number is no time at all.
    std::optional<int64_t> read = leadingNumber(hour);
    // The upper bound keeps h + 12 below from overflowing.
    if (!read || *read > std::numeric_limits<int64_t>::max() - 12) return {};
    int64_t h = *read;
    std::string hh;
    if (time12.find("am") != std::string_view::npos)
        hh = h == 12 ? "00" : padl(hour, 2, '0');
    else
        hh = h == 12 ? "12" : std::to_string(h + 12);
    return hh + ":" + std::string(after);
}

std::string mins2hrs(int64_t minutes) {
    // Negative counts also end here, so -90 gives "-90mins".
    if (minutes < 60) return std::to_string(minutes) + "mins";
    std::string s = std::to_string(minutes / 60) + "hr";
    if (minutes % 60 != 0) s += std::to_string(minutes % 60) + "min";
    return s;
}

int64_t DT2MINS(Date date, std::string_view time) {
    return daysFrom(epoch1900(), date) * kMinutesPerDay + TIME2mins(time);
}

double DT2MINS2(Date date, std::string_view time) {
    // Two-digit seconds add at most 0.99, so the whole part remains the minute stamp that MINS2DT
    // takes by floor.
    return static_cast<double>(DT2MINS(date, time)) + static_cast<double>(secondsOf(time)) / 100.0;
}

std::string MINS2DT(double minutes) {
    int64_t m = static_cast<int64_t>(std::floor(minutes));
    // The remainder of a negative number is negative in C++, so a day is added and the remainder
    // taken again: -30 gives 1410, "23:30".
    int64_t r = ((m % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay;
    return twoDigits(r / 60) + ":" + twoDigits(r % 60);
}

Date MINS2DT(double minutes, int /*selector*/) {
    int64_t m = static_cast<int64_t>(std::floor(minutes));
    // Division truncates toward zero, so stamps before 1900 are rounded away from it to reach the
    // earlier day: -30 gives -1, 31 December 1899, which agrees with the "23:30" of the other
    // overload.
    int64_t days = m >= 0 ? m / kMinutesPerDay : -((-m + kMinutesPerDay - 1) / kMinutesPerDay);
    return epoch1900().plusDays(static_cast<int>(days));
}

double DT2DEC(Date date, std::string_view time) {
    return static_cast<double>(JULDATE(date)) + static_cast<double>(TIME2mins(time)) / 1440.0;
}

Date THISMONDAY(Date d) {
    if (d.empty()) return d;
    // dayOfWeek counts from Sunday as 1, so Monday (2) goes back 0 days and Sunday (1) goes back
    // 6.
    return d.plusDays(-((d.dayOfWeek() + 5) % 7));
}

Date nextsunday(Date d) {
    if (d.empty()) return d;
    // Saturday (7) moves 1 day and Sunday (1) moves 7, so the result is later than d.
    return d.plusDays(8 - d.dayOfWeek());
}

Date firstofmonth(Date d) {
    if (d.empty()) return d;
    return Date::fromYmd(d.year(), d.month(), 1);
}

int weekno(Date d) {
    if (d.empty()) return 0;
    // This Monday may fall in the previous year. For 2023 it is 26 December 2022, so Sunday 1
    // January is in week 1 and 2 January starts week 2.
    Date first = THISMONDAY(Date::fromYmd(d.year(), 1, 1));
    return 1 + static_cast<int>(daysFrom(first, THISMONDAY(d)) / 7);
}

Date wcmon2date(Date monday, std::string_view dayName) {
    static constexpr const char* kDays[] = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY",
                                            "FRIDAY", "SATURDAY", "SUNDAY"};
    for (int i = 0; i < 7; ++i)
        if (startsWith(dayName, kDays[i])) return monday.plusDays(i);
    return Date{};
}

Date c2d(std::string_view text) {
    int64_t y = partNumber(part(text, 7, 4));
    int64_t m = partNumber(part(text, 4, 2));
    int64_t d = partNumber(part(text, 1, 2));
    // Only the ranges are checked here; a day such as 31/02 passes and is left to fromYmd.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return Date{};
    return Date::fromYmd(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
}

int64_t JULDATE(Date d) { return daysFrom(epoch100(), d); }

Date DATEJUL(int64_t days) { return epoch100().plusDays(static_cast<int>(days)); }

Date YEARJUL(std::string_view yearAndDay) {
    int64_t y = partNumber(part(yearAndDay, 1, 4));
    int64_t n = partNumber(part(yearAndDay, 5, 3));
    if (y < 1 || y > 9999) return Date{};
    // Day 1 is 1 January itself, hence n - 1; a day past the year's end runs on, so "2023366"
    // gives 1 January 2024.
    return Date::fromYmd(static_cast<int>(y), 1, 1).plusDays(static_cast<int>(n - 1));
}

std::string cmth2mth(std::string_view monthName) {
    static constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    if (blank(monthName)) return "  ";
    // Letters after the third are not looked at, so "Sept" gives "09"; a name shorter than three
    // letters matches no month.
    std::string head = upper(monthName.substr(0, 3));
    for (int i = 0; i < 12; ++i)
        if (head == kMonths[i]) return twoDigits(i + 1);
    return {};
}

}  // namespace zor
