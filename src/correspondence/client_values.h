// Client merge values: the name, address blocks and dates that the merge
// codes of letters, e-mails and SMS texts print for the merge's client
// (the client memory copy in the merge context, `mc.vars`: m.fullname,
// m.title, m.address1 ...), and the dates in words.
#pragma once

#include <string>
#include <string_view>

#include "foundation/merge_context.h"
#include "runtime/date.h"

namespace zor {

struct Context;

std::string getname(Context& cx, MergeContext& mc);                            // m.fullname trimmed
std::string getnamepaddress(Context& cx, MergeContext& mc);                    // name and correspondence address block
std::string getpaddress(Context& cx, MergeContext& mc, bool oneLine = false);  // postal address block, or one line
std::string getnamefulladdress(Context& cx, MergeContext& mc);                 // name and home address block
std::string getfulladdress(Context& cx, MergeContext& mc);                     // home address block without the name
// One line of name, home address and birth date; level 0, 1 or 2.
std::string getnameadddob(Context& cx, MergeContext& mc, int level = 0);
std::string getlocationsc(Context& cx, MergeContext& mc);  // short code of the client's location
// The address of the client's location (a client number given) or of the default location.
std::string getlocationaddress(Context& cx, MergeContext& mc, std::string_view clientno, std::string_view location);
std::string getisalutation(Context& cx, MergeContext& mc);  // title and surname
std::string getisignoff(Context& cx, MergeContext& mc);     // "sincerely" or "faithfully"
std::string longdate(Context& cx);                          // today in words
std::string fulldate(runtime::Date date);                   // the date in words; "" for an empty date
std::string shortfulldate(runtime::Date date);              // the date in short words; "" for an empty date

}  // namespace zor
