// Date and time conversions: times of day to minutes or seconds and back,
// 12-hour and 24-hour texts, the diary's minute stamp `datetimlog`, week and
// month arithmetic, day counts from 1 January 100, month names.
//
// Times of day are read by position: hours in characters 1-2, minutes in
// 4-5, seconds in 7-8 ("09:30", "09:30:15"). Each part reads as the number
// it begins with (leading blanks skipped), 0 when it is not a number, so a
// time without its leading zero ("9:30") is misread, as stored data expects.
// Every split of a count into hours, minutes and seconds is done on the
// whole count with division and remainders, so a field never shows 60.
// Weeks run Monday to Sunday. All routines are pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/date.h"

namespace zor {

// --- Times of day ---
// Hours × 60 + minutes of a time text; seconds are ignored ("09:30" gives 570).
int64_t TIME2mins(std::string_view time);
// Hours × 3600 + minutes × 60; seconds are ignored.
int64_t TIME2SECS(std::string_view time);
// "HH:MM" of whole minutes (0 to 5999); hours are not wrapped (1500 gives "25:00").
std::string mins2time(int64_t minutes);
// "HH:MM" of seconds taken to the nearest minute, a half minute up (3599 gives "01:00").
std::string secs2time(double seconds);
// "HH:MM:SS" of whole seconds, any fraction dropped (3660 gives "01:01:00").
std::string secs2time2(double seconds);
// "HH:MM:SS" of a fraction of a day, taken to the nearest second, a half up (0.5 gives "12:00:00").
std::string DEC2TIME(double dayFraction);
// 12-hour text of "HH:MM": "9:30 am", "12:05 am" (00:05), "12:45 pm", "1:05 pm".
std::string TIME12hour(std::string_view time);
// "HH:MM" of a 12-hour text; only a lower-case "am" marks the morning
// ("9:05 am" gives "09:05", "9:05 AM" gives "21:05", "12:30 am" gives "00:30").
// An hour whose digits are too many to read as a number is an invalid time:
// the answer is the empty text.
std::string TIME24hour(std::string_view time12);
// Duration text: "45mins", "1hr", "1hr30min", "0mins".
std::string mins2hrs(int64_t minutes);

// --- Dates with times ---
// `datetimlog`: whole minutes from 1 January 1900 00:00 to the date and the
// time text (days × 1440 + hours × 60 + minutes; seconds ignored).
int64_t DT2MINS(runtime::Date date, std::string_view time);
// DT2MINS plus the seconds of "HH:MM:SS" divided by 100 ("10:30:45" adds 0.45).
double DT2MINS2(runtime::Date date, std::string_view time);
// The time of day "HH:MM" of a minute stamp (its whole part).
std::string MINS2DT(double minutes);
// With a selector (callers pass 1): the date of a minute stamp, 1 January
// 1900 plus its whole days. The selector's value is not looked at.
runtime::Date MINS2DT(double minutes, int selector);
// Days from 1 January 100 to the date plus (hours × 60 + minutes) / 1440.
double DT2DEC(runtime::Date date, std::string_view time);

// --- Dates ---
// The Monday on or before the date (a Sunday gives the Monday six days before).
runtime::Date THISMONDAY(runtime::Date d);
// The first Sunday after the date (a Sunday gives the next week's Sunday).
runtime::Date nextsunday(runtime::Date d);
// The first day of the date's month.
runtime::Date firstofmonth(runtime::Date d);
// 1 + whole weeks from the Monday of the week holding 1 January of the
// date's year to the Monday of the date's week (53 or 54 weeks a year).
int weekno(runtime::Date d);
// The week-commencing Monday plus 0 for "MONDAY" ... 6 for "SUNDAY"; the
// name is in capitals and begins with the whole day name (trailing blanks
// do not matter); any other name gives an empty date.
runtime::Date wcmon2date(runtime::Date monday, std::string_view dayName);
// "dd/mm/yyyy" read by position (day 1-2, month 4-5, year 7-10; a blank may
// stand for a leading zero); an impossible date gives an empty date.
runtime::Date c2d(std::string_view text);
// Days from 1 January 100 to the date (proleptic Gregorian calendar).
int64_t JULDATE(runtime::Date d);
// 1 January 100 plus `days`; undoes JULDATE.
runtime::Date DATEJUL(int64_t days);
// "YYYYDDD": 1 January of the year plus the day of the year minus 1
// ("2024060" gives 29/02/2024); empty when the year is not a year.
runtime::Date YEARJUL(std::string_view yearAndDay);
// "01" to "12" of a month name by its first three letters in any case;
// two blanks for an empty name; "" for any other name.
std::string cmth2mth(std::string_view monthName);

}  // namespace zor
