// Text helpers of the runtime: case folding (ASCII, as the platform's
// UPPER/LOWER on the clinic's Latin texts), trimming, padding, proper case,
// and the platform's two text comparisons.
//
// Exact comparison ignores trailing blanks on both sides. The platform's "="
// (prefix comparison) is true when the stored value, read as padded with
// blanks to its field's width, begins with the search text; an empty search
// text matches nothing (never every row), and keys are never compared this way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zor {

std::string upper(std::string_view s);
std::string lower(std::string_view s);
bool iequals(std::string_view a, std::string_view b);  // ASCII case-insensitive, no trimming

std::string_view trimView(std::string_view s);   // blanks, tabs, CR, LF and NUL both ends
std::string trim(std::string_view s);
bool blank(std::string_view s);                  // empty once trimmed (only blanks, tabs, CR, LF, NUL)
std::string rtrim(std::string_view s);           // trailing blanks only (the platform's RTRIM)
std::string ltrim(std::string_view s);           // leading blanks only
std::string padr(std::string_view s, std::size_t width, char fill = ' ');  // pad or cut to width
std::string padl(std::string_view s, std::size_t width, char fill = ' ');  // pad on the left or cut
std::string replicate(std::string_view s, std::size_t times);

// The platform's PROPER: the first letter of each blank-separated word
// capital, the rest lower case ("o'brien smith-jones" -> "O'brien Smith-jones").
std::string proper(std::string_view s);

// Exact: equal once trailing blanks are ignored on both sides.
bool textEqualsExact(std::string_view stored, std::string_view search);
// Prefix ("="): stored, read as padded with blanks, begins with search
// (blanks included: "SMITH " does not find "SMITHSON"); an empty or blank
// search matches nothing.
bool textEqualsPrefix(std::string_view stored, std::string_view search);

std::vector<std::string> split(std::string_view s, char sep);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
bool istartsWith(std::string_view s, std::string_view prefix);  // ASCII case-insensitive

}  // namespace zor
