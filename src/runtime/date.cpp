/*
 * Turns calendar dates into day numbers and back, and reads and writes them as storage, British
 * and DTOS text. Numbers are made in fromYmd, which checks the calendar and answers an empty date
 * for anything else; the year, month and day getters undo the sum through civilFromDays. The
 * parsers check the shape of the text, then leave the calendar check to fromYmd and turn its empty
 * answer into nullopt, so a blank text (an empty date) stays distinct from a wrong one (nullopt).
 */
#include "runtime/date.h"

#include <cstdio>

#include "runtime/text.h"

namespace zor::runtime {

namespace {

// Days from civil (Howard Hinnant's algorithm), shifted so 0001-01-01 is day 1.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from 1 March, which puts the leap day last and keeps the month sum free of
    // leap cases. 1 January 1970 becomes year 1969 with doy 306, and the result is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;  // days since 1970-01-01
}

constexpr int64_t kEpochShift = 719162 + 1;  // 1970-01-01 is day 719163 when 0001-01-01 is day 1

// The inverse of daysFromCivil, taking days since 1970-01-01, so callers must subtract kEpochShift
// from a Date's number first.
void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    // Integer division rounds toward zero, so negative numbers are moved down first to land in the
    // era below.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// Must pass before toInt, which checks nothing itself. Empty text fails, so a missing part is not
// read as 0.
bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

int toInt(std::string_view s) {
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

}  // namespace

// The smallest date accepted, 0001-01-01, gives day 1, so no real date collides with 0, the empty
// value. 29 February passes for 2000 but not for 1900, which divides by 100 and not by 400.
Date Date::fromYmd(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return {};
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int maxd = mdays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > maxd) return {};
    return Date{static_cast<int32_t>(daysFromCivil(year, unsigned(month), unsigned(day)) + kEpochShift)};
}

int Date::year() const {
    if (empty()) return 0;
    int y, m, d;
    civilFromDays(day - kEpochShift, y, m, d);
    return y;
}

int Date::month() const {
    if (empty()) return 0;
    int y, m, d;
    civilFromDays(day - kEpochShift, y, m, d);
    return m;
}

int Date::dayOfMonth() const {
    if (empty()) return 0;
    int y, m, d;
    civilFromDays(day - kEpochShift, y, m, d);
    return d;
}

int Date::dayOfWeek() const {
    if (empty()) return 0;
    // 1970-01-01 was a Thursday (DOW 5 with Sunday = 1).
    int64_t since = day - kEpochShift;
    // Adding 7 keeps the remainder positive before 1970. The day before the epoch has since = -1,
    // giving (-1 + 7 + 4) % 7 = 3, so Wednesday is 4.
    int64_t w = ((since % 7) + 7 + 4) % 7;  // 0 = Sunday
    return static_cast<int>(w) + 1;
}

Date Date::plusDays(int n) const { return empty() ? Date{} : Date{day + n}; }

// Zero padding to fixed widths makes these texts sort as the dates do, with the empty text first.
std::string toStorageText(Date d) {
    if (d.empty()) return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.dayOfMonth());
    return buf;
}

std::string toStorageText(DateTime t) {
    if (t.empty()) return {};
    char buf[40];
    // 34200005 splits into 34200 seconds and 5 ms, written as 09:30:00.005.
    int s = t.msec / 1000, ms = t.msec % 1000;
    if (ms)
        std::snprintf(buf, sizeof buf, "%s %02d:%02d:%02d.%03d", toStorageText(t.date).c_str(), s / 3600, s / 60 % 60,
                      s % 60, ms);
    else
        std::snprintf(buf, sizeof buf, "%s %02d:%02d:%02d", toStorageText(t.date).c_str(), s / 3600, s / 60 % 60, s % 60);
    return buf;
}

std::optional<Date> dateFromStorageText(std::string_view s) {
    s = trimView(s);
    if (s.empty()) return Date{};
    // The length test comes first because the two index reads rely on it. Text after the tenth
    // character is not looked at, so a date-time text gives its date.
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    auto y = s.substr(0, 4), m = s.substr(5, 2), d = s.substr(8, 2);
    if (!allDigits(y) || !allDigits(m) || !allDigits(d)) return std::nullopt;
    Date r = Date::fromYmd(toInt(y), toInt(m), toInt(d));
    if (r.empty()) return std::nullopt;
    return r;
}

std::optional<DateTime> dateTimeFromStorageText(std::string_view s) {
    s = trimView(s);
    if (s.empty()) return DateTime{};
    auto d = dateFromStorageText(s.substr(0, std::min<std::size_t>(10, s.size())));
    if (!d || d->empty()) return std::nullopt;
    DateTime t{*d, 0};
    if (s.size() == 10) return t;
    auto rest = s.substr(10);
    // Nine characters are the separator and hh:mm:ss; the fixed positions below depend on that
    // length.
    if (rest.size() < 9 || (rest[0] != ' ' && rest[0] != 'T') || rest[3] != ':' || rest[6] != ':') return std::nullopt;
    auto hh = rest.substr(1, 2), mm = rest.substr(4, 2), ss = rest.substr(7, 2);
    if (!allDigits(hh) || !allDigits(mm) || !allDigits(ss)) return std::nullopt;
    int h = toInt(hh), mi = toInt(mm), se = toInt(ss);
    if (h > 23 || mi > 59 || se > 59) return std::nullopt;
    int ms = 0;
    if (rest.size() > 9) {
        if (rest[9] != '.') return std::nullopt;
        // At most three digits are read and later ones are ignored. Shorter fractions are scaled
        // up to milliseconds: ".5" reads as 5 and becomes 500. A point with nothing after it is
        // refused.
        auto frac = rest.substr(10, 3);
        if (!allDigits(frac)) return std::nullopt;
        ms = toInt(frac);
        for (std::size_t i = frac.size(); i < 3; ++i) ms *= 10;
    }
    t.msec = ((h * 60 + mi) * 60 + se) * 1000 + ms;
    return t;
}

std::string toBritish(Date d) {
    if (d.empty()) return "  /  /    ";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.dayOfMonth(), d.month(), d.year());
    return buf;
}

std::string toBritish(DateTime t) {
    if (t.empty()) return "  /  /    ";
    char buf[48];
    int s = t.msec / 1000;
    std::snprintf(buf, sizeof buf, "%s %02d:%02d:%02d", toBritish(t.date).c_str(), s / 3600, s / 60 % 60, s % 60);
    return buf;
}

std::optional<Date> parseBritishDate(std::string_view s) {
    s = trimView(s);
    std::string compact;
    for (char c : s)
        if (c != ' ') compact += c;
    // Blanks were dropped wherever they stood, so the empty display form arrives here as "//".
    if (compact.empty() || compact == "//") return Date{};
    auto parts = split(compact, '/');
    if (parts.size() != 3) {
        parts = split(compact, '-');
        if (parts.size() != 3) parts = split(compact, '.');
        if (parts.size() != 3) return std::nullopt;
    }
    // The four-digit limit also keeps toInt far from overflow.
    for (auto& p : parts)
        if (!allDigits(p) || p.size() > 4) return std::nullopt;
    int d = toInt(parts[0]), m = toInt(parts[1]), y = toInt(parts[2]);
    // The number of digits typed decides, not the value: "24" is 2024, while "0024" stays year 24.
    if (parts[2].size() <= 2) y += (y < 50) ? 2000 : 1900;
    Date r = Date::fromYmd(y, m, d);
    if (r.empty()) return std::nullopt;
    return r;
}

// Only the milliseconds count here; the date is not looked at, so an empty date-time with msec 0
// gives "00:00:00" and not blanks.
std::string timeText(DateTime t) {
    int s = t.msec / 1000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600 % 24, s / 60 % 60, s % 60);
    return buf;
}

// Both forms are eight characters wide, so the text can serve in sort keys, blanks coming before
// any digit.
std::string dtos(Date d) {
    if (d.empty()) return std::string(8, ' ');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year(), d.month(), d.dayOfMonth());
    return buf;
}

}  // namespace zor::runtime
