// Placeholder bodies of the merge values while they are being built; each
// moves to its own file with its implementation.
#include "correspondence/services.h"

namespace zor {

std::string getpractitle(Context&, std::string_view) { return ""; }
std::string getpracregno(Context&, std::string_view) { return ""; }
std::string getmedicalhistory(Context&, std::string_view, int, bool) { return ""; }

}  // namespace zor
