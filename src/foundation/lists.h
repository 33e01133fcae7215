// List texts and named arrays, the activity-type pick list, and HTML colours.
//
// A list text holds elements separated by ";" (blanks around an element are
// ignored when it is read); array2str writes each element followed by "; ",
// the last one too. The arrays are the run's named arrays
// (cx.db.vars.array(name)), one element per row in the first column.
#pragma once

#include <string>
#include <string_view>

namespace zor {

struct Context;

// Re-makes the named array from a list text: one element per ";"-separated
// piece, each trimmed of blanks at both ends, sorted ascending. An empty
// text gives one empty element; two separators in a row give an empty
// element (which sorts first).
void str2array(Context& cx, std::string_view xstring, std::string_view xarray);

// Sorts the named array ascending in place and answers its elements in
// order, each without trailing blanks and followed by "; ". An array with
// no element answers "".
std::string array2str(Context& cx, std::string_view xarray);

// The activity-type pick list: a shortcut menu at the mouse pointer with
// one bar per distinct non-empty `type` of the active activity templates
// (`atemplate`, selected into the cursor `atemptemp`, closed before the menu
// shows), in ascending order; a single bar "{No Types Specified in
// Templates}" that picks nothing when there is none (or the select failed).
// Answers the chosen type as a condition of our SQL, `type = 'LETTER'`, the
// value an SQL string literal with its single quotes doubled; "" when
// nothing was picked.
std::string typepopup(Context& cx);

inline constexpr const char* kNoTemplateTypes = "{No Types Specified in Templates}";

// The HTML colour "#RRGGBB" (upper-case hexadecimal) of a colour number
// red + green * 256 + blue * 65536 (its whole part); each part is written
// as its last two digits; "#000000" for zero, a negative number or one that
// is not finite.
std::string hexcolor(double colorval);

}  // namespace zor
