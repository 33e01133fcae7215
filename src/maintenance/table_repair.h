// The integrity copy of a table: every row copied to a scratch table file,
// the table emptied and the rows appended back, in one transaction, so that
// a failure at any point leaves the table as it was.
//
// The reindex, the start-up check and the memo repair of `reindexerror` use
// it where the platform copied a damaged table out and back.
#pragma once

#include <string>
#include <string_view>

#include "runtime/status.h"

namespace zor {

struct Context;

// Copies the rows of table `table` of the data set (main schema) to the
// table file `scratchPath` (made anew), empties the table and appends them
// back, all in one transaction; the table's rowids are kept. Answers the
// failure, with the table untouched, when any step fails. Needs no work
// area; the scratch file is detached again before it answers.
Status integrityCopy(Context& cx, std::string_view table, const std::string& scratchPath);

// Copies the whole table (rows as they are) to the table file `path`,
// replacing an earlier copy.
Status copyTableToFile(Context& cx, std::string_view table, const std::string& path);

}  // namespace zor
