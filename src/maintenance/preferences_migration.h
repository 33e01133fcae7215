// The contact-preference columns of the structure upgrade: per client, by
// which channels (letter, e-mail, SMS, telephone) the client is contacted
// about each of the first four activity categories; per clinic, the channel
// order and defaults; the appointment settings that switch the appointment
// activities on, with their starting values; the activity's link to its
// appointment (with its index tag) and its category.
#pragma once

#include "maintenance/upgrade_run.h"

namespace zor {

struct Context;

// Ensures the columns of `client`, `zorcfg` and `apptcfg` in their order,
// then `activity.aptindex` C(22) and `activity.category` N(2). When
// `apptcfg.followuser` was just made, the first `apptcfg` row gets the
// starting values; when `activity.aptindex` was just made, its tag
// `aptindex` is built. False at the first failed column (sqlmodifytable has
// told the user); inside a step the step then rolls back whole.
bool updateclientpreferences1(Context& cx, UpgradeRun& run);

}  // namespace zor
