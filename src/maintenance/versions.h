// Program versions: a version text as one number that orders versions
// (`getnumericversion`), the version of a program file, and the check of
// the running clinic program against the copy of it that waits in the data
// location's update folder (`CheckUpdateFolder`).
//
// Versions are texts major.minor.build ("4.0.69", "4.0.6903"). The number is
// major * 100000 + minor * 10000 + build, the build read as four digits
// filled with zeros on the right (69 counts 6900, 0069 counts 69). Versions
// keep their order only while the minor part stays within 0 to 9 and the
// build within four digits: 4.10.0 counts as 5.0.0.
#pragma once

#include <string>
#include <string_view>

#include "foundation/context.h"

namespace zor {

// The number of a version text; -1 for an empty (or blank) text.
//   major: the leading digits of the text up to its first dot, times
//          100000 (0 without a dot);
//   minor: the leading digits between the first and the second dot, times
//          10000 (0 without a second dot);
//   build: the leading digits of the four characters after the second dot,
//          the text first filled with "0000" (0 without a second dot).
// Leading digits stop at the first other character ("6a00" reads 6); no
// digits read 0.
long long getnumericversion(std::string_view version);

// The version text of a program file: its file-version tag, trimmed
// (platform/file_version.h), or `defaultVersion` when the file cannot be
// read or carries no tag, or the tag is empty.
std::string programFileVersion(const std::string& path, const std::string& defaultVersion);

// The version a waiting copy without a readable version counts as.
inline constexpr const char* kUnversionedCopy = "4.0.0000";

// Compares the running version (cx.g.version) with the copy of the clinic
// program (file cx.g.gexename) in the `update` folder of `location` (the
// folder found whatever its letter case):
//   0  no such copy, or a copy whose signature does not verify under the
//      installation's update key (error.log gets one line);
//   1  the copy has the running version;
//  -1  the versions differ: a stop box says which way and cx.g.goupdate is
//      set true.
// The copy's version is its file-version tag, or "4.0.0000" without one.
int CheckUpdateFolder(Context& cx, const std::string& location);

// The stop boxes of CheckUpdateFolder (<NAME> is cx.g.gsystemname).
std::string outOfDateMessage(const std::string& name);     // running version lower
std::string needsUpdatingMessage(const std::string& name); // running version higher

}  // namespace zor
