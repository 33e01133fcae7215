// Placeholder bodies of the merge values while they are being built; each
// moves to its own file with its implementation.
#include "correspondence/appointment_values.h"
#include "correspondence/client_values.h"
#include "correspondence/customform_answers.h"
#include "correspondence/merge_engine.h"

namespace zor {

std::string getname(Context&, MergeContext&) { return ""; }
std::string getnamepaddress(Context&, MergeContext&) { return ""; }
std::string getpaddress(Context&, MergeContext&, bool) { return ""; }
std::string getnamefulladdress(Context&, MergeContext&) { return ""; }
std::string getfulladdress(Context&, MergeContext&) { return ""; }
std::string getnameadddob(Context&, MergeContext&, int) { return ""; }
std::string getlocationsc(Context&, MergeContext&) { return ""; }
std::string getlocationaddress(Context&, MergeContext&, std::string_view, std::string_view) { return ""; }
std::string getisalutation(Context&, MergeContext&) { return ""; }
std::string getisignoff(Context&, MergeContext&) { return ""; }
std::string longdate(Context&) { return ""; }
std::string fulldate(runtime::Date) { return ""; }
std::string shortfulldate(runtime::Date) { return ""; }

runtime::Date nextapptdate(Context&, std::string_view, runtime::Date, std::string_view, std::string_view, bool) {
    return {};
}
runtime::Date lastapptdate(Context&, std::string_view) { return {}; }
int dnacount(Context&, std::string_view, runtime::Date, std::string_view, std::optional<int>) { return 0; }
std::string getapptmerge(Context&, MergeContext&, std::string_view, int) { return "{Not found}"; }

std::string customformlookup(Context&, MergeContext&, bool) { return ""; }
std::string getcustomformmergefield(Context&, const std::string&) { return ""; }


}  // namespace zor
