// The data-access layer: one family of calls through which the library
// reads and changes the clinic database. `dosqlselect` reads into a cursor,
// a table, an array, memory variables or an empty table file; `dosqlupdate`,
// `dosqlinsert` and `dosqldelete` change one table, stamp the rows and write
// the audit row of every keyed change; the `...2` calls apply a change row
// by row so that each row gets its own audit row.
//
// Every call answers a number: zero or more is a row count (1 for an
// insert), -1 a statement that failed, other negative numbers the argument
// check that refused the call (see each contract).
//
// How callers' values reach a statement. Condition, grouping, ordering and
// having texts are SQLite SQL written by our own callers; they name values
// as `:name` parameters, and the caller passes the values beside the text
// in `params` (a name not passed takes the memory variable of that name;
// with neither the statement fails with error 12). Dates are passed as date
// values, never as date texts inside the SQL. No caller-supplied value is
// ever spliced into the text.
//
//     using zor::runtime::Value;
//     int n = dosqlselect(cx, "*", "appointm", "CURSOR", "today",
//                         "clientno = :clientno AND date = :day", "", "time", "",
//                         {{"clientno", Value(xclientno)}, {"day", Value(cx.db.clock().today())}});
//
// The layer's own key condition is bound the same way; its text form,
// `aptindex = "ABC1232024031500012345"`, is still what the audit row of a
// delete stores. Keys compare exactly: a key shorter than its field never
// matches longer keys, and an empty key matches no row.
//
// Updates lists: ordered (field name, value) pairs; each value keeps its
// type and is bound, so quotes, line breaks and long memo texts pass whole.
// Text is cut to its field's width and stored without trailing blanks.
//
// Stamp fields (unless the caller opts out with `xskipdt`): an insert sets
// adddate (today), addtime ("hh:mm:ss") and adduser (cx.g.uinitials); an
// update sets moddate, modtime and moduser. A stamp field that the caller
// names in its updates list is written once, with the caller's value.
//
// A keyed change and its audit row are written in one transaction (a
// savepoint inside the caller's): a program stopped between them leaves
// neither. When the audit row cannot be written (after one retry) while
// the transaction stays open, the change is committed alone and error.log
// gets one line. When SQLite rolled the transaction back under the failed
// insert (a full disk, an I/O error), or the failure is the storage's
// (runtime::isStorageFailure), nothing is retried and nothing committed:
// the change and its audit row are both absent, error.log gets one line
// ("Change not made ..."), and the call answers -1 with the failure in
// cx.db.lastError().
//
// Where an error arose: each call takes the caller's place as its last,
// defaulted argument (`where`), and an error that reaches the caller's trap
// is reported at the caller's routine and line, not inside this layer.
//
// Tables are opened by bare name (cx.db.use, shared) and every write closes
// its table afterwards, also one the caller had open. Work names:
// `sqlresults` and `sqltemp` are the layer's own cursor names.
#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/updatelist.h"
#include "runtime/session.h"
#include "runtime/value.h"

namespace zor {

struct Context;

// Told of each keyed write of the layer (Context::writeObserver). Tests
// stop or fail a write there; production code sets none.
class WriteObserver {
public:
    virtual ~WriteObserver() = default;
    // Called inside a keyed change's transaction, after its statement ran
    // and before its audit row is written; `table` in lower case. May raise
    // (the change is then rolled back and the call answers -1) or end the
    // process.
    virtual void afterChange(std::string_view table) = 0;
};

// Reads `select xsqlselectstring from xsqlfrom [where] [group by] [having]
// [order by]` into the destination `xsqlinto` by the kind `xsqlintotype`
// (any case): "CURSOR" read-only cursor, "TCURSOR" writable cursor (both left
// open and selected), "TABLE" (the open target emptied first) and "APPTABLE"
// (appended to) with fields matched by name, "ARRAY" (cx.db.vars.array; left
// as it was with no row), "STRUCTURE" (an empty table file of the result's
// fields written at the path `xsqlinto`; answers 0), "MEMVAR" (the first
// row into the memory variables that exist, named after the fields; with no
// row each gets its field type's empty value).
// Answers the rows selected, -10 (an empty select list, from list, kind or
// destination), -11 (an unknown kind), or -1 when the final attempt failed
// and the caller's error handling let the call go on. A failed statement is
// retried 11 times 0.5 s apart, each retry logged to error.log; the final
// attempt runs under the caller's armed trap (cx.db.traps).
// A single table in the from list stays open only when it was open before;
// every table of a comma-separated from list is closed.
int dosqlselect(Context& cx, std::string_view xsqlselectstring, std::string_view xsqlfrom,
                std::string_view xsqlintotype, std::string_view xsqlinto, std::string_view xsqlwhere = {},
                std::string_view xsqlgroup = {}, std::string_view xsqlorder = {}, std::string_view xsqlhaving = {},
                const runtime::Params& params = {},
                std::source_location where = std::source_location::current());

// The two ways of taking dosqlselect for callers that do not test its code
// case by case; both pass the same arguments on (no grouping or having).
//
// selectOrRaise: for callers whose failure is an error of their own (the
// kiosk's look-ups): a negative answer, a failure that the caller's trap
// let through, is raised as error 1526 naming the from list. Answers the
// rows selected.
int selectOrRaise(Context& cx, std::string_view xsqlselectstring, std::string_view xsqlfrom,
                  std::string_view xsqlintotype, std::string_view xsqlinto, std::string_view xsqlwhere = {},
                  std::string_view xsqlorder = {}, const runtime::Params& params = {},
                  std::source_location where = std::source_location::current());
// selectOrMinusOne: for callers that take a failed select as nothing found
// (the loaders' lists, the pick lists, the alerts): an error that no armed
// trap took answers -1 like any failed select (an armed trap decides as
// usual). Answers dosqlselect's code otherwise.
int selectOrMinusOne(Context& cx, std::string_view xsqlselectstring, std::string_view xsqlfrom,
                     std::string_view xsqlintotype, std::string_view xsqlinto, std::string_view xsqlwhere = {},
                     std::string_view xsqlorder = {}, const runtime::Params& params = {},
                     std::source_location where = std::source_location::current());

// Sets the listed fields (and the mod stamps) of the rows of `xtable` that
// match the final condition: the key condition `xindexfield = xindexkey`,
// the caller's `xwhere`, or both joined with " and ". Answers the rows
// changed, -1 (the statement failed), -20 (no table), -21 (no list, or its
// first row names no field), -23 (no condition, key field nor key), -24 (no
// condition and only one of key field and key), -25 (the table did not
// open). With a key field and at least one row changed, writes an UPDATE
// audit row. Leaves the table closed.
int dosqlupdate(Context& cx, std::string_view xtable, const UpdateList& xaupdates, std::string_view xindexfield = {},
                std::string_view xindexkey = {}, std::string_view xwhere = {}, bool xskipdt = false,
                const runtime::Params& params = {},
                std::source_location where = std::source_location::current());

// Inserts one row of `xtable` from the list, with `xindexfield` = `xindexkey`
// when a key field is given, and the add stamps. Answers 1, -1 (the
// statement failed), -30 (no table), -31 (no list, or its first row names no
// field). With a key field, and unless the table is `audit`, writes an
// INSERT audit row. Leaves the table closed.
int dosqlinsert(Context& cx, std::string_view xtable, const UpdateList& xaupdates, std::string_view xindexfield = {},
                std::string_view xindexkey = {}, bool xskipdt = false,
                std::source_location where = std::source_location::current());

// Deletes the rows of `xtable` matching the final condition (as the update
// builds it). Answers the rows deleted, -1 (the statement failed), -40 (no
// table), -41 (no condition could be made: a key without a key field), -42
// (neither a condition nor a key). When rows went, writes a DELETE audit
// row holding the final condition's text form. Leaves the table closed.
int dosqldelete(Context& cx, std::string_view xtable, std::string_view xindexfield = {},
                std::string_view xindexkey = {}, std::string_view xwhere = {}, const runtime::Params& params = {},
                std::source_location where = std::source_location::current());

// Row by row: selects the key field of the rows matching `xwhere` into the
// cursor `sqltemp`, then one keyed dosqlupdate (dosqldelete) per key, each
// with its own stamps and audit row. Above 10 rows the progress window
// "Please Wait, Updating Records" shows the position. Answers the total of
// the positive answers; `sqltemp` is closed afterwards.
int dosqlupdate2(Context& cx, std::string_view xtable, const UpdateList& xaupdates, std::string_view xindexfield,
                 std::string_view xwhere, bool xskipdt = false, const runtime::Params& params = {},
                 std::source_location where = std::source_location::current());
int dosqldelete2(Context& cx, std::string_view xtable, std::string_view xindexfield, std::string_view xwhere,
                 const runtime::Params& params = {},
                 std::source_location where = std::source_location::current());

// Copies the rows of the open table or cursor `xtable2` that match `xwhere`
// (empty = every row; evaluated on the source) into `xtable`, one audited
// dosqlinsert per row: the row's non-empty fields in field order, less the
// six stamp fields and the key field; the source row's key field first gets
// a new record id (uniqueid), so the source is changed by the copy. Answers
// the rows inserted; the source stays open and selected.
int dosqlinsert2(Context& cx, std::string_view xtable, std::string_view xtable2, std::string_view xindexfield,
                 std::string_view xwhere = {}, bool xskipdt = false, const runtime::Params& params = {},
                 std::source_location where = std::source_location::current());

// The text form of a key condition: `field = "key"` (the key trimmed).
std::string keyConditionText(std::string_view xindexfield, std::string_view xindexkey);

}  // namespace zor
