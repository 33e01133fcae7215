// The clinic program's data environment: connecting a run to a data set and
// taking it down again, the run's work tables, and the look-up lists loaded
// at connecting.
//
// Work tables are scratch copies of single records and lists that the
// program's forms and the library use. Each is a table of the run's own
// work database (schema `work`, private to the run and removed when the
// session disconnects), with the fields of a database table and its own
// index tags, opened exclusively under its alias. The application object
// (cx.host, workTablePath) records, per alias, the name of its table in the
// work database ("zw_" followed by the alias); routines reach a work table
// only through `opencursor`, which makes it again when it has gone.
//
//   alias      fields of       tags
//   ccharges   charges         -
//   cinvoice   invoice         -
//   cactivity  activity        -
//   cclient    client          -
//   clcontact  clientcontact's indexkey, contlistid, contactid, text, number,
//              note, summary, dateto, then status C(1)
//                              contlistid, contactid, indexkey
//   cappointm  appointm        -
//   cdiary     appointm        chdatetiml, rmdattiml, aptindex, rptindex
//   cdiarwk    diarweek        day, day_d, room, room_d, indexkey (filled
//                              with every row of diarweek)
//   cholding   holding         clientno, holdindex
//   ccons      consultation    consultid
//   cform      forms           consultid, qorder
//   ctreat     treatment       treatid
//   cannotate  annotations     questionid, indexkey
//   clhist     clientno C(11), corder N(5); made on first use, not at connecting
//
// Keys of several parts follow the catalogue's convention (schema/fields.h):
// texts padded to their widths, dates as their stored "YYYY-MM-DD" text
// padded to 10, numbers right-aligned. The diary key of chdatetiml (rmdattiml)
// is the diary user (room), datetimlog in 12, duration in 4, haptindex, and
// 200 less the character code of apttype in 3, as on appointm.
//
// Look-up lists (named arrays in cx.db.vars):
//   aappttype     every field of the active appointment types, in type order
//   atitle        title, sex of `title`, in title order; "None", "" when the
//                 select fails
//   aintrosource  introsourc of `introsourc`, in table order; "None" when the
//                 select fails
// An empty table leaves its list as one row of empty values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "schema/clinic.h"

namespace zor {

struct Context;

// The code of the one connection type: the data set's own tables.
inline constexpr int kLocalTablesConnection = 1;

// Connects the run to the data set `currentdatabase` ("livedata/") under the
// data root `currentdatafolder` (each with a trailing separator; the two
// stand in for cx.g's globals of those names during the call): connects the
// session, sets the search path to the data set's data folder, clears stale
// table backups there, makes the `output` and `temp` folders under the start
// folder, makes the thirteen work tables (cdiarwk filled) and loads the
// look-up lists, the appointment settings and the contact types. Another
// connection type does nothing. Answers true.
bool dosqlconnect(Context& cx, int xtype, const std::string& currentdatafolder, const std::string& currentdatabase);
// The same with the folders of cx.g.
bool dosqlconnect(Context& cx, int xtype);

// Closes and drops the thirteen work tables whose names are recorded, then
// disconnects the session (which removes the work database, `clhist` with it).
void dosqldisconnect(Context& cx);

// Makes the work table `xcursor` anew, empty, with the fields of the
// database table `xfile` (from the catalogue; a table the catalogue does not
// hold is copied from the data set) and no tags; records its name. An open
// alias is closed first; the earlier table of the alias is dropped.
void createcursor(Context& cx, std::string_view xfile, std::string_view xcursor);
// The same for `clcontact` (its field list above, no tags) and `clhist`.
void createclcontact(Context& cx);
void createclhist(Context& cx);

// Opens the work table `xcursorname` (any case) exclusively under its alias
// and selects it; an alias already open is only selected (its row and order
// stay). A work table whose name is unrecorded or whose table has gone is
// made again as at connecting: its fields and tags, cdiarwk filled again;
// an alias that is none of the fourteen is made from the database table of
// that name, without tags.
void opencursor(Context& cx, std::string_view xcursorname);

// Opens (or selects) cdiarwk, empties it and fills it with every row of
// `diarweek`; leaves it open and selected.
void loaddiarweek(Context& cx);

// The look-up lists (see above).
void loadappttype(Context& cx);
void loadtitle(Context& cx);
void loadintrosource(Context& cx);

// Erases the stale table backups of `folder`: each regular file named
// *.bak (any case) whose modification date is before yesterday, together
// with its *.tbk of the same name when there is one. A file is erased only
// while this call holds an exclusive lock on it (and on its .tbk), so a
// backup another program holds open stays; when the .tbk cannot be locked
// neither is erased. Only entries of `folder` itself are considered; links
// are never followed or erased. Errors are ignored. Answers the files erased.
int clearstalebackups(Context& cx, const std::string& folder);

// The work tables made at connecting, in that order, and the names of their
// source tables; the tags each work table carries.
struct WorkTableDef {
    std::string alias;
    std::string source;  // the database table whose fields it has
};
const std::vector<WorkTableDef>& workTables();
std::vector<runtime::IndexDef> workTableTags(std::string_view alias);

// The name of a work table's table in the work database ("zw_" + alias).
std::string workTableName(std::string_view alias);

}  // namespace zor
