// The custom-form question fields of the structure upgrade: every question
// line of a form (`zorform2`) gets its own copy of its library question's
// heading and answer properties (`zorfield`), once per database, and every
// library question gets its merge code.
//
// `updatezorform2` runs inside step 4.0.59's transaction: the 60 property
// columns and the copy of the properties commit together or not at all, so
// a run stopped part-way leaves `zorform2` without `ftype` and the next run
// does the whole migration again. The backup of the three custom-form tables
// is written before the step's transaction begins (backupCustomForms): a
// table file per table in the data set's `backup` folder, replacing earlier
// copies; none on the demonstration data set.
#pragma once

#include <string>
#include <vector>

#include "maintenance/upgrade_run.h"
#include "maintenance/upgrade_steps.h"

namespace zor {

struct Context;

// The question-property columns of `zorform2`, in the order they are
// added: ftype ... mergefield, heading (60 columns).
const std::vector<ColumnCall>& questionPropertyColumns();

// Whether `zorform2` still needs the migration: the table is there and has
// no `ftype` column.
bool zorform2NeedsMigration(Context& cx);

// Copies `zorform1`, `zorform2` and `zorfield` (those the data set has) to
// the table files <data set>/backup/<table>.dbf, each written under a work
// name and moved into place, replacing an earlier copy. Needs no open
// transaction. Nothing on the demonstration data set. An error reaches the
// armed trap.
void backupCustomForms(Context& cx);

// The migration: true when `zorform2` has (or now has) the property columns,
// also when there is no `zorform2`; false at the first failed column (the
// box of sqlmodifytable is held in `run`). When it runs, ensures the 60
// columns in order and copies into every line whose `type` begins with
// "Question" the properties of the library question of its `questionid`
// (the first in `questionid` order; `heading` from `fheading`; columns
// `zorfield` lacks stay empty); other lines, lines without a `questionid`
// and lines of a missing question keep the new columns empty. Called with no transaction open, it first writes the
// backup itself (backupCustomForms); inside a step the step's `before` has.
bool updatezorform2(Context& cx, UpgradeRun& run);

// The merge code of a question's heading: "<<", the heading upper-cased,
// trimmed, cut to 46 characters, trimmed again, blanks made hyphens, ">>";
// then the punctuation removed, "--" made "-" in one pass from the left,
// and "<<NOTES>>" made empty.
std::string questionMergeCode(const std::string& fheading);
// The cleaning that every row's `mergefield` gets (the last three parts of
// questionMergeCode).
std::string cleanMergeCode(const std::string& mergefield);

// The question merge codes over `zorfield`: the rows of `ftype` 1 to 6, 7
// while `incnotes` is false, and 10 get questionMergeCode of `fheading`;
// then every row's `mergefield` is cleaned. Nothing when `zorfield` or its
// `mergefield` is missing. Writes no stamps and no audit rows.
void makequestionmergecodes(Context& cx);

}  // namespace zor
