// Dates and date-times of the runtime.
//
// A Date is a day number (days since 0001-01-01 of the proleptic Gregorian
// calendar, day 1 being that date) or empty (0), as the platform's blank
// date. A DateTime is a date with the milliseconds since its midnight, or
// empty. Both order and compare as the platform does: empty before any date.
//
// Storage form (SQLite text): a date as "YYYY-MM-DD", a date-time as
// "YYYY-MM-DD HH:MM:SS" (with ".mmm" when milliseconds are not zero); the
// empty value of either is the empty text.
//
// Display and input are British: day/month/year with four-digit years;
// two-digit years roll over at 50 (00-49 are 20xx, 50-99 are 19xx).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zor::runtime {

struct Date {
    int32_t day = 0;  // days since 0001-01-01 (that day is 1); 0 = empty

    bool empty() const { return day == 0; }
    static Date fromYmd(int year, int month, int day);  // empty when not a real date
    int year() const;
    int month() const;
    int dayOfMonth() const;
    int dayOfWeek() const;  // the platform's DOW with Sunday = 1 ... Saturday = 7; 0 when empty
    Date plusDays(int n) const;  // empty stays empty
    friend bool operator==(Date a, Date b) { return a.day == b.day; }
    friend auto operator<=>(Date a, Date b) { return a.day <=> b.day; }
};

struct DateTime {
    Date date;           // empty date = empty date-time
    int32_t msec = 0;    // milliseconds since the date's midnight, 0..86399999

    bool empty() const { return date.empty(); }
    friend bool operator==(DateTime a, DateTime b) { return a.date == b.date && a.msec == b.msec; }
    friend auto operator<=>(DateTime a, DateTime b) {
        if (auto c = a.date <=> b.date; c != 0) return c;
        return a.msec <=> b.msec;
    }
};

// Storage texts.
std::string toStorageText(Date d);        // "YYYY-MM-DD" or ""
std::string toStorageText(DateTime t);    // "YYYY-MM-DD HH:MM:SS[.mmm]" or ""
std::optional<Date> dateFromStorageText(std::string_view s);          // "" gives an empty date; nullopt when malformed
std::optional<DateTime> dateTimeFromStorageText(std::string_view s);  // "" gives empty; a bare date is taken at midnight

// British display: "dd/mm/yyyy"; the empty date as "  /  /    ".
std::string toBritish(Date d);
// British date-time: "dd/mm/yyyy hh:mm:ss"; empty as "  /  /    " followed by nothing.
std::string toBritish(DateTime t);
// British input: "d/m/yyyy", "dd/mm/yy" (rollover at 50), blanks or "  /  /    " give empty;
// nullopt when the text is not a date.
std::optional<Date> parseBritishDate(std::string_view s);

// The platform's TIME(): the time of day as "hh:mm:ss", 24-hour clock.
std::string timeText(DateTime t);

// The platform's DTOS: "YYYYMMDD", eight blanks for the empty date.
std::string dtos(Date d);

}  // namespace zor::runtime
