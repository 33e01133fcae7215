// Names in the clinic's stored form and in display form.
//
// Stored form (what the appointment import and the structure upgrade write
// into `client`): title, first name and surname in proper case (the first
// letter of each blank-separated word capital, the rest small). Within a
// surname the part up to and including the first apostrophe and the part
// after it are then put in proper case separately, and after that the same
// is done at the first hyphen, on the result of the apostrophe step. Since
// the platform's proper case capitalises only after blanks, the hyphen step
// puts the part before the hyphen back in proper case: "o'brien-smith" is
// stored as "O'brien-Smith" and "o'brien" as "O'Brien". A surname beginning
// "MC" in any case becomes "Mc" and the rest in proper case, trimmed
// ("mcdonald" -> "McDonald", "MCDONALD-SMITH" -> "McDonald-smith").
// `fullname` is the trimmed title, a blank, the trimmed first name, a blank
// and the trimmed surname, the whole trimmed, so an empty first name leaves
// two blanks between title and surname.
//
// Display form (`propersurname`, the letters' greeting): each rule starts
// again from the surname as passed, so a later rule replaces the result of
// an earlier one, and the "MC" rule answers a leading blank (" McDonald")
// that its callers trim.
#pragma once

#include <string>
#include <string_view>

namespace zor {

// A title or first name in stored form: proper case, blanks kept.
std::string storedName(std::string_view name);

// A surname in stored form (see above); blanks kept except where the "MC"
// rule trims.
std::string storedSurname(std::string_view surname);

// `fullname` from the three stored parts: trimmed title, blank, trimmed
// first name, blank, trimmed surname, the whole trimmed.
std::string storedFullname(std::string_view title, std::string_view firstname, std::string_view surname);

// The surname in display case: proper case; else, when it holds an
// apostrophe, the part up to and including the first apostrophe and the
// rest each in proper case; else, when it holds a hyphen, the same at the
// first hyphen (a hyphen's result replaces an apostrophe's); when it begins
// "MC" in any case, " Mc" (with the leading blank) followed by the rest in
// proper case, trimmed. Trailing blanks remain otherwise.
std::string propersurname(std::string_view surname);

// The name a letter greets the client by. When the trimmed first name is
// shorter than three characters or holds a full stop: the title trimmed in
// proper case, a blank and the trimmed `propersurname` of the surname (an
// empty title still leaves the blank). Otherwise, when the trimmed first
// name holds a blank: its first word (leading blanks passed over), in
// proper case. Otherwise the first name as passed, in proper case, with its
// trailing blanks.
std::string getsalutation(std::string_view title, std::string_view firstname, std::string_view surname);

}  // namespace zor
