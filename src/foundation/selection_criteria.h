// The text form of a selection's criteria: the selection screens keep their
// criteria in the run's named array `aselecrit` (seven columns a row), and
// store them as one text made by aselecrit2str and read back by
// str2aselecrit.
//
// Text form: one line per criterion, each ending with CR LF, of seven fields
// each followed by "|": columns 1 to 5 trimmed; then the two values, each by
// its type: a number as "[" + the number 10 wide with 4 decimals (fewer
// when it does not fit) + "]", a date as "{" + dd/mm/yyyy + "}", a text
// trimmed.
//
// The empty selection is the placeholder row: "No Further Criteria", "*" and
// five empty texts. Column 2 of row 1 beginning with "*" marks it.
#pragma once

#include <string>
#include <string_view>

namespace zor {

struct Context;

// The text form of `aselecrit`: one line for each row whose column 1 is not
// empty, in row order; "" when there is none (or no array). A "|", CR or LF
// inside a value is written as a blank, so that one criterion cannot split
// into two fields or two lines of the stored selection. Reads only.
std::string aselecrit2str(Context& cx);

// Re-makes `aselecrit` from a text form: the placeholder row, then filled
// from each line holding at least six "|" (other lines are passed over); the
// first criterion read replaces the placeholder, each later one gets a row
// of its own, except that while row 1's column 2 begins with "*" a line
// fills row 1 again. A line without a seventh "|" has its second value equal
// to its first. Values beginning "{" are read as dates and "[" as numbers
// from the ten characters after them; any other stays text.
void str2aselecrit(Context& cx, std::string_view xstr);

inline constexpr const char* kNoFurtherCriteria = "No Further Criteria";

}  // namespace zor
