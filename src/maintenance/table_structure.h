// The table-structure routines of the structure upgrade: `sqlmodifytable`
// makes sure one column of one table of the data set exists with a type and
// width, and `tableaddindexkey` gives a table its sync key `indexkey` C(22)
// and fills it. Both count their changes in the run's `xupdatesmade`.
//
// In the data set's database (docs/architecture.md, "The structure
// upgrade"): a table's file exists when the database has the table; its
// structure is the columns' declared types. An added column is ALTER TABLE
// ... ADD COLUMN with its declared type, NOT NULL and its empty value. A
// change of type or width copies the table into a new one with the same
// columns in the same order, every row with its rowid, and every index made
// again. A value that cannot be carried over whole (other than text cut to a
// narrower width and decimals that were not asked for) fails the change with
// a box naming the table, column and value; nothing is changed then.
//
// A change needs the table to itself: its lock file held exclusively, which
// is refused while another program or another work area has it open. Inside
// a step the lock is kept until the step ends, and the failure box is shown
// after the step's rollback (upgrade_run.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "maintenance/upgrade_run.h"
#include "runtime/catalogue.h"
#include "runtime/value.h"

namespace zor {

// Makes sure `field` of `table` is there with `type` ("C" when empty; C N L
// D T M, also F I Y G W), `width` (compared for C and N only) and `decimals`
// (0 when not given; a number column of the right width is left alone
// whatever its decimals). Answers 1 when the column was added or changed, 0
// when the table is not in the data set or the column is as asked, -1 when
// the structure cannot be read (no box) or the change failed (a box). Sets
// run.xupdated to the answer; a 1 adds one to run.xupdatesmade. Closes the
// program's own work area of the table (the one under the table's name)
// first; shows "Please wait, making database updates." while it changes it.
int sqlmodifytable(Context& cx, UpgradeRun& run, std::string_view table, std::string_view field, double width,
                   std::string_view type = {}, double decimals = 0);

// Makes sure `table` has `indexkey` C(22) and, when it was just added or
// changed, gives every row a fresh record id. Answers false when the change
// failed (sqlmodifytable has told the user), true otherwise, also for a
// table that is not in the data set. Errors of the fill reach the armed trap.
bool tableaddindexkey(Context& cx, UpgradeRun& run, std::string_view table);

// The failure box of a change that could not be made.
std::string modifyFailureMessage(std::string_view table);
// The notice shown while a table is changed.
inline constexpr const char* kMakingUpdatesNotice = "Please wait, making database updates.";

// A value carried from a column of field `from` to one of field `to`:
// nullopt when it cannot be carried over whole (beyond text cut to a
// narrower width and numbers rounded to fewer decimals). Text keeps its
// first `to.width` bytes; numbers round half away from zero; memo and text
// go both ways; a date becomes a date-time at 00:00:00 and a date-time at
// 00:00:00 a date; trimmed text that is a number becomes that number, a
// date text (stored or British form) that date; empty values stay empty.
std::optional<runtime::Value> carryOver(const runtime::Value& v, const runtime::FieldDef& from,
                                        const runtime::FieldDef& to);

}  // namespace zor
