// Record launchers: the entry points through which the clinic program's
// menus, look-up maintenance, Client Log and consultation screen open its
// own forms (cx.host) on the right records.
//
//  - Look-up launchers: each opens its look-up form with its arguments; the
//    look-up maintenance finds them by the names in `lookups`
//    (runlookupprocedure).
//  - List launchers: prepare a table for the general list form
//    `lookuptablelist`. Our tables have no standing filter or relation, so
//    the form is given them as arguments: the contacts lists open it with
//    the filter condition of our SQL ("invoiceto = 2"); the provider-code
//    list with "" and the link ("lucontact", "contactid": each row's
//    `contactid` found in `contacts` opened again under the alias
//    `lucontact` in order `contactid`). The prepared table is left open and
//    selected in its order.
//  - Client Log openers: look the record up first; a record that is gone
//    shows an OK box and opens nothing (the table looked up stays open and
//    the caller's work area is not selected again). Keys compare exactly.
//  - Print launchers: open the report selection `repsel` with (heading,
//    report, scope, alias, option): the scope a condition of our SQL over
//    the alias's table, values written as SQL literals, the dates of a
//    period as the memory variables m.datefrom and m.dateto (:datefrom,
//    :dateto), which these set.
//  - histsummary, getmhnotes: medical-history texts; symbolkey: one symbol
//    into the open consultation notes.
//
// Without a clinic program attached (cx.host null) nothing opens.
#pragma once

#include <string>
#include <string_view>

#include "runtime/date.h"

namespace zor {

struct Context;

// Look-up launchers, by name: the look-up form and its arguments.
void addcaldate(Context& cx);    // ludiarydates "{New}"
void modcaldate(Context& cx);    // ludiarydates "Modify"
void addcommsn(Context& cx);     // lucommsn "{New}"
void modcommsn(Context& cx);     // lucommsn "Modify"
void adefaptype(Context& cx);    // ludefaappttype "{New}"
void mdefaptype(Context& cx);    // ludefaappttype "{Modify}"
void addprovcod(Context& cx);    // luprovcode "{New}"
void modprovcod(Context& cx);    // luprovcode "Modify"
void lucharglst(Context& cx);    // lucharglst
void lustockbatch(Context& cx);  // stockbatchlist
void lulocation(Context& cx);    // locationlist
void ludepartment(Context& cx);  // departmentlist
void luroom(Context& cx);        // roomlist
void lublckappt(Context& cx);    // blckapptlist
void luslotdesc(Context& cx);    // slotdesclist
void lusymbols(Context& cx);     // symbolandtextmanager
void addtktno(Context& cx);      // ticketno "{New}"
void modtktno(Context& cx);      // ticketno "{Modify}"
void addtitle(Context& cx);      // lutitle "{New}"
void modtitle(Context& cx);      // lutitle "{Modify}"
void addhowpaid(Context& cx);    // luhowpaid "{New}"
void modhowpaid(Context& cx);    // luhowpaid "{Modify}"
void addnotes(Context& cx);      // lookupnotesitem "{New}"
void modnotes(Context& cx);      // lookupnotesitem "{Modify}"
void addapttype(Context& cx);    // appttype "{New}"
void modapttype(Context& cx);    // appttype
void addrfna(Context& cx);       // rfna "{New}"
void modrfna(Context& cx);       // rfna
void addreferra(Context& cx);    // referral "ADD"
void modreferra(Context& cx);    // referral "MODIFY"
void addsupplr(Context& cx);     // supplier "", "", "{New}"
// supplier with the current row's `supplier` and `indexfield` of the open
// work area `supplier` ("" each when it is not open), then "MODIFY".
void modsupplr(Context& cx);
// sendletter "{New}", 1, false, the practitioner.
void doletter(Context& cx, std::string_view practitioner);

// List launchers (see above).
void lugp(Context& cx);     // contacts with invoiceto 2 (general practitioners)
void luins(Context& cx);    // 3 (insurers)
void luclub(Context& cx);   // 4 (clubs)
void luother(Context& cx);  // 5 (other third parties)
// provcode in order practitner, linked to contacts as lucontact; lucontact
// is closed after the form.
void luprovcode(Context& cx);

// Runs the look-up or list launcher of that name (any case, blanks
// around it ignored), as the look-up maintenance does with the names of
// `lookups`. Answers false, running nothing, for a name that is none of them.
bool runlookupprocedure(Context& cx, std::string_view name);

// Client Log openers.
void logcharge(Context& cx, std::string_view chgindex);
void loginvoice(Context& cx, std::string_view invoicekey);  // invoice number (6) then system id (6)
void logpayments(Context& cx, std::string_view payindex);
// The activity is looked up in `activity`, then, when not there, in the
// archive `aarchive`.
void logactivity(Context& cx, std::string_view actindex);
void logmedhist(Context& cx, std::string_view key);
void logaddcharge(Context& cx, std::string_view clientno, std::string_view consultno, std::string_view fullname,
                  runtime::Date date, std::string_view practitioner);
void LogAddPayment(Context& cx, std::string_view clientno, std::string_view consultno, std::string_view fullname,
                   runtime::Date date, std::string_view practitioner);

// Print launchers. PRCLIENT: 1 client details, 2 the client's audit trail,
// of the current-client work table `cclient`; any other number opens
// nothing. Both restore the caller's work area and record.
void PRCLIENT(Context& cx, int which);
// PREXAMINAT: 1 to 6 (consultation details or treatment programme details,
// of the current record, of the client's, or of the client's in a period)
// over the consultation records open under the alias `consulta`.
void PREXAMINAT(Context& cx, int which, std::string_view clientno, runtime::Date datefrom, runtime::Date dateto);

// The medical-history summary of the current client (`cclient`), or one of
// the failure texts below.
std::string histsummary(Context& cx);
// All the trimmed notes of the client's medical-history rows, joined with
// nothing between them; "" for an empty client number or no rows.
std::string getmhnotes(Context& cx, std::string_view clientno);
// Puts the character `code` (0 to 255, a code of the symbol font) in the
// font `fontname` at `fontsize` into the consultation notes box being
// edited, then a blank in the box's own font; nothing when no consultation
// form is open or no box is being edited.
void symbolkey(Context& cx, std::string_view fontname, double fontsize, int code);

inline constexpr const char* kChargeGone =
    "This charge no longer appears to exist.  I suggest refreshing the Client Log";
inline constexpr const char* kInvoiceGone =
    "This invoice no longer appears to exist.  I suggest refreshing the Client Log";
inline constexpr const char* kPaymentGone =
    "This payment no longer appears to exist.  I suggest refreshing the Client Log";
inline constexpr const char* kActivityGone =
    "This activity no longer appears to exist.  I suggest refreshing the Client Log";
inline constexpr const char* kNoHistoryPrintRight = "You do not have access to Print Medical History details";
inline constexpr const char* kNoHistoryQuestions = "History Questions File Not Available";
inline constexpr const char* kNoHistoryFile = "History File Not Available";
inline constexpr const char* kNoHistoryRecorded = "No Medical History Recorded";

}  // namespace zor
