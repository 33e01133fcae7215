// Step 4.0.59 of the structure upgrade: the custom-form question lines take
// their own copy of the library questions' headings and properties
// (`updatezorform2`, question_fields.h), then templates get their
// attachment list `atemplate.attachment` M.
//
// The backup of the custom-form tables is written in the step's `before`,
// ahead of its transaction, and only while `zorform2` still lacks `ftype`.
#pragma once

#include "maintenance/upgrade_steps.h"
#include "runtime/status.h"

namespace zor {

// What step 4.0.59 calls outside the upgrade: nothing so far.
struct V59Services {};

// Adds step 4.0.59 to `steps` (the registry must hold no step at or above
// 4.0.59 yet).
Status addV59Steps(UpgradeSteps& steps, V59Services services = {});

}  // namespace zor
