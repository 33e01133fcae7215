// The data helpers that the check-in routines share: closeIfUsed
// (foundation/tables.h) closes a work area only when it is open; a select
// that raises instead of answering a failure code is selectOrRaise
// (foundation/dataaccess.h).
#pragma once

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/tables.h"
#include "runtime/session.h"
