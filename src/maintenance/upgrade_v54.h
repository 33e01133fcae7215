// Upgrade steps 4.0.54 and 4.0.5404: the treatment episodes' billing
// columns, filled from the charges of the episodes' visits, the users' check
// of waiting activities at exit, and the payments' expiry texts that hold
// nothing but two apostrophes.
//
// Step 4.0.54 ensures the eight billing columns of `treatment`; when the
// last of them, `conslimit`, was just added (or changed), every episode is
// billed as its visits' charges say: the charge of the visit whose
// consultation comes last in the consultations' tag `treatid` order wins,
// an episode without a charged visit is billed to the client (`invoiceto`
// 1), and `referdate` is the earliest entry date before today of the
// visits' appointments. When `uprofile.xmsgonexit` was just added, users
// whose task bar holds option 0802 get 0803 beside it, and users with a
// reminder interval look for waiting activities at exit.
//
// Step 4.0.5404 empties every `payhead.expdate` that begins with two
// apostrophes, at every run of the step.
#pragma once

#include <string>

#include "maintenance/upgrade_steps.h"

namespace zor {

// What steps 4.0.54 and 4.0.5404 call outside the upgrade: nothing yet.
struct V54Services {};

// Adds the steps 4.0.54 and 4.0.5404 to `steps`, in order (the registry must
// hold no step at or above 4.0.54 yet).
Status addV54Steps(UpgradeSteps& steps, V54Services services = {});

// The progress caption of the episodes' billing fill.
inline constexpr const char* kTreatmentBillingProgress = "Please Wait - Updating Treatment Episodes";

}  // namespace zor
