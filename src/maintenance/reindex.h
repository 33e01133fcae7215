// Reindex and pack (`redocdx`): every listed table's index tags rebuilt
// from the reindex table `reindex`, and the data set's database compacted.
//
// In our store a table's "index file" is its tags (SQLite indexes named
// "<table>.<tag>"). The platform's "all index files removed", then each
// table rebuilt, becomes per table one transaction in which the tags are
// dropped and made again from the table's `reindex` rows (a tag whose key
// is unchanged is rebuilt in place with REINDEX, which keeps its
// direction); a stopped run leaves each table with its old or its new tags,
// never none. The table `log` is emptied in that same transaction. Every
// table that has a field `indexkey` gets tag `indexkey` as well.
//
// Pack is one VACUUM of the data set's database after the last table of a
// full run, with `reindexerror` armed: deleted rows are gone already, and a
// VACUUM cannot run inside a transaction. A single-table run (the start-up
// check's repairs) compacts nothing: the next full run does.
//
// Exclusive use is every listed table's lock file held at once, from the
// removal of the tags until the pack is done. The byte-level open test of
// a table is the database file opening for writing and the table's lock
// being free. Of the platform's open errors, 1707 is a listed tag missing,
// 2091 SQLite's corrupt-database error while reading the table; 41 has no
// SQLite cause (tests inject it, ReindexOptions::openFault).
//
// Names from `reindex` are used only when they are bare names (letters,
// digits, underscore), and quoted; a key expression is used only when it is
// one expression (no statement separator, no comment, no parenthesis closed
// that it did not open, no list at its top level) and is compiled as the one
// key of one CREATE INDEX statement. A row that fails is passed over with one
// error.log line, so stored data cannot change what a statement does.
//
// On the live data set a run holds `reindexing.now` in the data location by
// lock (the running-flag protocol of platform/running_flag.h) and asks a
// running sync server to pause through `pause-sync-server.now`.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/archiving.h"
#include "runtime/status.h"

namespace zor {

struct Context;

inline constexpr const char* kReindexLock = "reindexing.now";
inline constexpr const char* kPauseFile = "pause-sync-server.now";

// One row of `reindex`: a table name in capitals, a tag and its key.
struct ReindexRow {
    std::string dbf;
    std::string tag;
    std::string expression;
};

struct ReindexOptions {
    // Open failures injected for tests: the error number that opening
    // table `table` (lower case) raises before the real open; 0 for none.
    std::function<int(std::string_view table)> openFault;
    ArchiveOptions archive;
};

// The rows of `reindex`, trimmed: all, or those whose `dbf` equals `table`
// (whole name, any case); in the order of tag `tag` (`byTag`) or of `dbf`.
std::vector<ReindexRow> reindexRows(Context& cx, std::string_view table = {}, bool byTag = true);

// Whether `name` is a bare name: letters, digits and underscore, not empty.
bool bareName(std::string_view name);
// Whether `expression` is one SQL expression that cannot end or extend the
// statement it is put in (see the file head).
bool singleKeyExpression(std::string_view expression);

// Rebuilds the tags of table `table` from `rows` (the table's rows of
// `reindex`), in one transaction (a savepoint inside a caller's): tags not
// listed are dropped, listed ones made or rebuilt, `indexkey` added where
// the table has that field; `log` is emptied first. A row with an unusable
// name or key, or whose CREATE INDEX fails, is passed over with one
// error.log line (a tag it would replace stays). Progress lines
// "index tag: <tag>" go to the output window. Answers the failure when the
// transaction could not be committed (the table then keeps its old tags).
Status rebuildTags(Context& cx, std::string_view table, const std::vector<ReindexRow>& rows);

// The reindex. `table` empty: the full run; a table name: the single-table
// run over its rows. Called inside an open transaction (an upgrade step)
// the single-table run only rebuilds the table's tags there (rebuildTags):
// no admission, lock file, handshake or pack. Answers false when the run
// ended early for the lock, the sync server or a table that could not be
// used; true otherwise (also after the user cancelled, and when it refused
// because screens are open).
bool redocdx(Context& cx, std::string_view table = {}, const ReindexOptions& options = {});

// The messages of the run that tests and callers compare with.
namespace reindex_text {
inline constexpr const char* kCloseScreens =
    "Please close all screens that you have open before running the Re-Index option";
inline constexpr const char* kOkToReindex = "OK to Re-index All Datafiles?";
inline constexpr const char* kAnotherUser =
    "Another user appears to be already running the ZOR Reindex option. You can try logging out of ZOR and back in "
    "again to run the Reindex option.";
inline constexpr const char* kComplete = "All Re-Indexing Complete!";
}  // namespace reindex_text

}  // namespace zor
