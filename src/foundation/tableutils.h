// Table routines of the clinic program's screens and reports: one record
// appended from element XML, the export of a table to a delimited text
// file, a one-value table look-up, and the file-attribute setters.
#pragma once

#include <string>
#include <string_view>

#include "runtime/session.h"
#include "runtime/value.h"

namespace zor {

struct Context;

// Selects the table open under `xalias` and appends one record whose fields
// come from the element XML of one record (<field>value</field>, names in
// lower case; the first element of each field's name is taken): dates
// yyyy-mm-dd, numbers by their leading numeric text, logicals true unless
// the text begins with "false" (an empty element gives true), any other
// type the text unchanged (not trimmed, character references not decoded).
// A field whose element is missing keeps its blank value. Raises 13 when
// the alias is not open.
void xml2dbf(Context& cx, std::string_view xstring, std::string_view xalias);

// Exports the selected table, from its first row in its current order, to
// `xfilename`: with `xheader` a first line of the field names (upper case),
// then one line per row, each field followed by the separator ("," for
// dbf2txt, a tab for dbf2txttab) and every line ending CR LF. Dates
// dd/mm/yyyy, numbers with 4 decimals ("12.5000"), logicals T or F,
// date-times "dd/mm/yyyy hh:mm:ss", text and memo trimmed and between
// double quotes with each double quote inside doubled (so the file reads
// back as written), binary fields as "". With no table selected it raises
// 13 before it asks or touches the file. Asks before overwriting an
// existing file; shows the progress window while writing and "File
// generated: <path>" at the end. Answers true when the file was written;
// false when the user declined the overwrite, the file could not be
// created ("the file: <path> Could not be created.") or a write failed
// part-way ("the file: <path> Could not be written.", the writing stopped
// there and the progress window closed).
bool dbf2txt(Context& cx, std::string_view xfilename, bool xheader);
bool dbf2txttab(Context& cx, std::string_view xfilename, bool xheader);

// One value of a table. Table mode (`xxissql` false): opens the data set's
// table `xxalias` (a bare table name: letters, digits and "_" only; nothing
// else is taken, so no path is ever built from it) shared as a further
// instance under the alias `xxlookup`, finds the first row whose
// `xxsearchfield` equals `xxsearchvalue` (through the tag `xxtagname` when
// given; text compares only as far as the search value reaches) and answers
// its `xxreturnfield`, "" when no row matches. SQL mode: selects
// `xxsearchfield` (a field list; default the return field) from the table
// where `xxsearchvalue` (our SQL condition, values in `params`) into
// memory variables and answers the memory variable `xxreturnfield`: the
// first row's value, the field's blank value with no row, "" when the
// select fails. Failures answer texts: "table not specified", "requested
// field not specified", "look up value not specified", "look up field not
// specified", "error opening table", "error setting index tag", "error
// seeking search value", "error locating search value", "error selecting
// return value". Never raises; the caller's trap and selected work area are
// restored.
runtime::Value tablelookup(Context& cx, std::string_view xxalias, std::string_view xxreturnfield,
                           const runtime::Value& xxsearchvalue, std::string_view xxsearchfield = {},
                           std::string_view xxtagname = {}, bool xxissql = false,
                           const runtime::Params& params = {});

// The file-attribute setters. Windows attribute numbers: 1 read-only,
// 2 hidden, 4 system, 32 archive, 128 normal. On this system only
// read-only has a counterpart, the write permission bits: with 1 every
// write bit is cleared, without it the owner's write bit is set. Hidden,
// system and archive have none and are ignored. The result of the change
// is not reported.
//
// UnsetReadOnlyFlag: when the path is not empty and the file exists, sets
// its attributes to archive alone (32), which clears read-only.
void UnsetReadOnlyFlag(std::string_view tcfile);
// SetFileAttribute: when the path is not empty, sets the file's attributes
// to `tnattrib`.
void SetFileAttribute(std::string_view tcfile, int tnattrib);

// Windows attribute numbers.
inline constexpr int kAttrReadOnly = 1;
inline constexpr int kAttrArchive = 32;

}  // namespace zor
