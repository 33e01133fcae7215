// Sync preparation: `checksync` gives every row of the data set that has no
// sync identity yet (its 22-character text field `indexkey` empty) a fresh
// record id, and journals each change in the audit table, from which the
// sync server carries it to the clinic's other systems.
//
// The tables are those of the data set's database, in name order; tables
// whose names begin with "audit" (any case) are passed over, and a table
// takes part when it has a text field `indexkey`. Each new key and its
// audit row (action UPDATE, the table's name in capitals, the row's own
// `clientno` where the table has one) commit together.
#pragma once

#include "foundation/context.h"

namespace zor {

// Asks first; shows a passing note per table and a closing box. No result.
// A failure of a change or its audit row reaches the caller's armed trap
// (cx.db.traps) as procedure CHECKSYNC; without one it raises.
void checksync(Context& cx);

}  // namespace zor
