// The client-number conversion of the structure upgrade: client numbers of
// five digits become eleven characters, the five digits followed by the
// installation's six-character site code, in every table that carries one;
// `client` gains `systemid` C(6), the site code of the installation that
// converts.
//
// The conversion runs inside one step of the upgrade (one transaction): it
// takes all the tables to itself first, so that nothing is changed when one
// of them is missing or held by somebody else, and a failure part-way rolls
// back with the step, so no table stays converted on its own.
#pragma once

#include <string>
#include <vector>

#include "maintenance/upgrade_run.h"

namespace zor {

struct Context;

// The tables whose `clientno` the conversion widens, in its order.
const std::vector<std::string>& clientNumberTables();

// Widens `clientno` of every client-number table from C(5) to C(11),
// appending the site code `cx.inst.systemId` to every number that is not
// empty, and gives `client` its `systemid` column with the site code in
// every row (only when it had none). A table whose `clientno` is wider than
// five characters is left alone. Adds one to run.xupdatesmade per table
// widened. False, with no table converted, when a table is missing or
// cannot be had to itself; false when a change fails (the step then rolls
// back). Shows no box of its own; a failed structure change is told as
// sqlmodifytable tells it.
bool updateclientno(Context& cx, UpgradeRun& run);

// Closes each client-number table that the program has open under its
// table name.
void closeclientfiles(Context& cx);

}  // namespace zor
