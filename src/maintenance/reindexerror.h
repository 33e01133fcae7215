// The trap of a table rebuild (`reindexerror`), armed by the reindex while
// it empties and packs the tables.
//
// Only error 41, a damaged memo file of the selected table, is handled: the
// user is asked whether to repair it. Every other error answers Resume, so
// the interrupted step is passed over and the rebuild goes on.
//
// In our store a table's memo fields are columns of its own rows, so the
// repair is the integrity copy: the table is first copied whole to the
// table file `<data folder>/<table>memo.dbf` (which keeps it as it was, as
// the platform's copies of the data and memo files did), then its rows are
// copied to a new table file under `<data root>/temp/`, removed and put
// back in one transaction, so no failure of the repair can lose a row.
#pragma once

#include "runtime/trap.h"

namespace zor {

struct Context;

// Handles one error event of a table rebuild as above; errors of the repair
// are noted and passed over. The selected work area is the table concerned.
// Answers Resume.
runtime::TrapAction reindexerror(Context& cx, const runtime::ErrorEvent& ev);
// reindexerror as a handler to arm (TrapScope).
runtime::TrapHandler reindexErrorTrap(Context& cx);

}  // namespace zor
