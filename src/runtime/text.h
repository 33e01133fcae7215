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
// Pad or cut to `width` bytes. A cut never splits a UTF-8 character: the
// bytes of one that the cut would split are dropped and the room padded.
std::string padr(std::string_view s, std::size_t width, char fill = ' ');
std::string padl(std::string_view s, std::size_t width, char fill = ' ');  // pad on the left or cut

// UTF-8 and text from outside. Widths are in bytes, as field widths are.
// A well-formed UTF-8 character is one of the forms Unicode allows (no
// overlong forms, no surrogates, nothing above U+10FFFF); any other byte,
// such as Windows-1252 text from an old file, counts as a character of one
// byte.
//
// The length of the well-formed UTF-8 character of more than one byte that
// begins at `at`; 1 for an ASCII byte, 0 for a byte that begins none.
std::size_t utf8CharLength(std::string_view s, std::size_t at);
// Where a cut of `s` to `width` bytes falls: `width`, less the bytes of a
// well-formed UTF-8 character that the cut would split (at most three);
// s.size() when it fits.
std::size_t cutPoint(std::string_view s, std::size_t width);
// `s` cut at cutPoint (not padded).
std::string cutToWidth(std::string_view s, std::size_t width);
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

// The text with HTML's own characters written as entities (&, <, >, " and ').
std::string htmlEscape(std::string_view s);

}  // namespace zor
