// Client figures, commission and medical-history tests that the clinic
// program's reports, layouts and letters call for one value each: a
// client's spend and count of ordinary appointments over a period, a
// practitioner's commission for a charge type, and yes/no tests of a
// client's medical-history answers.
//
// Client numbers compare exactly and an empty one names no client (the
// figures are 0, the tests false). Each routine selects again the work area
// selected on entry.
#pragma once

#include <optional>
#include <string_view>

#include "runtime/date.h"

namespace zor {

struct Context;

// The sum of `net` of the client's `charges` rows dated xdatefrom to xdateto,
// both included; 0 when there is none or the select fails. Reads through
// the data layer into the memory variable xspend (declared for the call).
double getspend(Context& cx, std::string_view xclientno, runtime::Date xdatefrom, runtime::Date xdateto);

// The number of the client's `appointm` entries dated xdatefrom to xdateto,
// both included, whose kind `apttype` is empty and that are not marked
// `dna`; 0 when there is none or the select fails (memory variable xappts).
int getnoofappointments(Context& cx, std::string_view xclientno, runtime::Date xdatefrom, runtime::Date xdateto);

// The commission rate of a practitioner for a charge type: the `commsn`
// row of practitioner and type, its `fixedfee` when not 0, else its rate;
// without such a row the practitioner's default rate (uprofile.commsn; 0
// for an unknown practitioner). `uprofile` and `commsn` must be open (error
// 13 otherwise, for the caller's trap); they are sought on their tags
// user_name and practitner, whose records they leave on the rows found.
double commsnrate(Context& cx, std::string_view xpractitioner, std::string_view xtype);

// The commission on a charge of `xnet`: with a fixed fee, the fee when no
// paid percentage is passed or it is 100 or more, else 0; otherwise the
// rate / 100 x xnet to the nearest hundredth. The same look-ups as
// commsnrate.
double commsncalc(Context& cx, std::string_view xpractitioner, std::string_view xtype, double xnet,
                  std::optional<double> xpaidpercent = std::nullopt);

// True when the client's `medhist` answer to the question begins with
// "Yes" ("No"), in that case; false without such a row. Opens `medhist`
// when it is not open and leaves it open, in the order `clientno`.
bool mhyes(Context& cx, std::string_view xclientno, std::string_view xquestionid);
bool mhno(Context& cx, std::string_view xclientno, std::string_view xquestionid);

}  // namespace zor
