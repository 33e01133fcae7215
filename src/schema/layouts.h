// The print layouts every new data set starts with, in its `formats`
// folder: the address label and the letter report (the layout text format
// is read by correspondence/layouts.h and described in docs/layouts.md).
#pragma once

#include <string>

namespace zor::schema {

inline constexpr const char* kLabelLayoutFile = "address.lbx";
inline constexpr const char* kLetterLayoutFile = "letter.frx";

// An 89 x 36 mm label holding the name and address block `m.address`.
std::string defaultLabelLayout();
// An A4 letter holding the `lettertext` field of each `mail` row, flowing
// over as many pages as it needs.
std::string defaultLetterLayout();

// Writes both into `formatsFolder` (made when missing) unless a file of
// that name is there already; false when one cannot be written.
bool writeDefaultLayouts(const std::string& formatsFolder);

}  // namespace zor::schema
