// Client details and address blocks: small look-ups by client number for
// the clinic program's forms and reports and for the correspondence
// routines, the name-and-address blocks of letters and labels, and the
// report helpers `age` and `groupval`. They read `client` and `contacts`
// and change nothing in them; `getclientstatus` also sets the application
// object's `clientstatus` (cx.host).
//
// Resources: every look-up selects the caller's work area again and closes
// the tables it opened itself; a table that was open stays open. The client
// getters also give an open `client` back in the caller's order on the
// caller's row (a caller at end of file is left where the seek left it);
// `clientpaddress` leaves an open `client` in `clientno` order on the client
// looked up (or at end of file).
//
// Client numbers compare exactly: a short number never finds a longer one,
// and an empty number finds nothing and opens no table.
#pragma once

#include <string>
#include <string_view>

#include "records/names.h"
#include "runtime/date.h"
#include "runtime/value.h"

namespace zor {

struct Context;

// `fullname` of the client, trimmed; "" when the number is empty or the
// client is not found (or `client` cannot be opened).
std::string getfullname(Context& cx, std::string_view clientno);

// The field as stored, padded with blanks to its width; "" for an empty
// number, blanks of the field's width for a client not found.
std::string getemailaddress(Context& cx, std::string_view clientno);
std::string gettelhome(Context& cx, std::string_view clientno);
std::string gettelwork(Context& cx, std::string_view clientno);
std::string gettelmobile(Context& cx, std::string_view clientno);

// -1 when the client's status, upper-cased, begins with "DECEASED", else 0.
// A client found sets the application object's clientstatus to the status,
// trimmed; an empty number sets it to ""; a client not found leaves it.
int getclientstatus(Context& cx, std::string_view clientno);

// The client's name-and-address block: the trimmed full name, then the
// postal address when any of paddress1 ... ppostcode is filled (pcountry
// alone does not count), else the home address: lines 1 to 3, town, county
// and postcode, each trimmed and only when filled, then the chosen country
// when the table has `country` and it is filled. Every line ends CR LF.
// "" for an empty number, a client not found, or a table that did not open.
std::string clientpaddress(Context& cx, std::string_view clientno);

// The name-and-address block of the current row of the selected table: the
// trimmed `fullname` when the table has it and no `name`, else `name` as
// stored (padded to its width); then address1, address2, address3, town,
// county, postcode and `country` (when the table has it), each trimmed and
// only when filled; every line ends CR LF. Moves nothing. A table without
// `fullname` and `name` or without the address fields raises error 12.
std::string nameaddress(Context& cx);

// A one-line address of the client's GP (the `contacts` row whose `id` is
// the client's `gpid`, read through second copies `clookup` and `cgp`):
// company, address1, address2, address3, town and county, each trimmed and
// followed by ", " when filled, by one blank when empty, then the postcode
// padded to its width. A client without a GP, or a GP not found, gives
// blanks only; an empty number gives "".
std::string getgps(Context& cx, std::string_view clientno);

// Whole years from `dob` to today (the session clock), counted as birthdays
// are: one less while this year's birthday is still to come; someone born
// on 29 February has a birthday on 1 March in other years. 0 for an empty
// date; a date after today gives minus the whole years from today to it.
int age(Context& cx, runtime::Date dob);
// The same against a given day.
int ageOn(runtime::Date dob, runtime::Date today);

// The value of the field named by `grouplevel` in the currently selected
// work area, with its own type. A text up to and including its first full
// stop (an alias) is dropped, so "anyalias.surname" reads `surname` of the
// selected table. The name is only looked up among the table's fields, never
// evaluated: another name raises error 12, no selected table error 13.
runtime::Value groupval(Context& cx, std::string_view grouplevel);

}  // namespace zor
