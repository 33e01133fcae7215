// Contacts, invoicees and third parties: the look-ups of the third parties
// in `contacts` and of the clients' links to them in `clientcontact`.
//
// Two keys of `contacts` are in use. contactname, contactcompany and
// contactaddress find a contact by the older key `id` (tag `id`; the
// client's GP, client.gpid, is found this way). getcompany, getcontact,
// getinvoicee, get3rdparty and get3rdpartycontacts find it by `contactid`
// through the data layer's select; a failed select counts as not found and
// shows nothing. Keys and client numbers compare exactly, and an empty one
// (blanks only) finds nothing: each routine answers its empty answer.
//
// Values left for the caller. Where the routine's contract names memory
// variables (m.contact, m.company ...), it sets those the caller declared
// (cx.db.vars) to their empty values before its select and fills them from
// the row found; those the caller did not declare end with the routine.
//
// Contact types are the rows of acontactlist (loadaclientcontact), always
// found by their `contlistid` (column 4, compared exactly), never by their
// position in the list.
//
// Every routine selects again the work area selected on entry, and closes
// only the tables that it opened itself. Nothing here writes.
#pragma once

#include <string>
#include <string_view>

namespace zor {

struct Context;

// --- By the older key `id` ---
// When `contacts` is open already, its order and (for contactname and
// contactcompany) its record are set back afterwards; otherwise it is
// opened and closed again.

// The GP's `name` when the contact's `invoiceto` is 2, otherwise its
// `company`, padded as stored; "" when no contact has the id.
std::string contactname(Context& cx, std::string_view xid);
// `company` padded as stored; "" when not found.
std::string contactcompany(Context& cx, std::string_view xid);
// The address block: `name` trimmed (also when empty), then company,
// address1, address2, address3, town, county and postcode, each trimmed and
// only when not empty; every line ends with CR LF. "" when not found. An
// open `contacts` is left on the record found.
std::string contactaddress(Context& cx, std::string_view xid);

// --- By `contactid` ---

// `company` of the company row, padded as stored; "**COMPANY NAME NOT
// FOUND**" when there is none; "" for an empty id. Sets m.company, m.email,
// m.tel.
std::string getcompany(Context& cx, std::string_view xcompanyid);

// `contact` padded as stored; "**CONTACT NAME NOT FOUND**" when not found;
// "" for an empty id. With `xshowwarning` and a warning, shows it in a stop
// box (the heading line, CR CR, the warning). Sets m.contact, m.title,
// m.company, m.email, m.tel, m.directtel, m.companyid, m.warning.
std::string getcontact(Context& cx, std::string_view xcontactid, bool xshowwarning = false);

// The name under which the contact (or, without a contact id, the client)
// is invoiced, padded or cut to exactly 80 characters: the company trimmed
// and ", " with the person trimmed, or the person as stored when there is
// no company; "**CONTACT NAME NOT FOUND**" padded when no contact has the
// id; without a contact id the client's fullname (80 blanks when no client
// has the number); "" (not padded) with neither. With `xshowwarning`, a
// found contact's warning and the client's details for its contact type
// (when the client's link to it has a text or a number) are shown: one stop
// box with the warning (and the details), else an OK box with the details.
// Sets m.contact, m.company, m.contlistid, m.warning, and m.text, m.number
// (the link) and m.fullname (the client) when it reads them. When the
// contact is found and `xcontlistid` is given, sets it to the contact's
// `contlistid`.
std::string getinvoicee(Context& cx, std::string_view xcontactid = {}, bool xshowwarning = false,
                        std::string_view xclientno = {}, std::string* xcontlistid = nullptr);

// The third party's name as getinvoicee builds it, 80 characters; 80 blanks
// for an empty id; the padded not-found text. With `xshowwarning` and a
// warning, the stop box (no client details). Sets m.contact, m.company,
// m.contlistid, m.warning and, when found, `xcontlistid`.
std::string get3rdparty(Context& cx, std::string_view xcontactid, bool xshowwarning = false,
                        std::string* xcontlistid = nullptr);

// One line per clientcontact row of the client, in the select's order:
// the contact type's heading (getcontactheader option 1), ": ", then the
// contact's name, its company, the link's text and the link's number (ten
// positions, four decimals), each trimmed and only when not empty, the last
// three each after ", "; each line ends with CR LF. "" when the client has
// no link or the number is empty. Uses and closes the cursor `sql3rdparty`.
std::string get3rdpartycontacts(Context& cx, std::string_view xclientno);

// The heading of the contact type whose contlistid equals `xcontlistid`:
// option 1 (also 0, for an empty option) the person heading, the company
// heading, both joined by "/", or the type's name when neither is set;
// 2 the person heading; 3 the company heading; each trimmed. "" when no
// type has that number, for an empty number and for any other option.
std::string getcontactheader(Context& cx, std::string_view xcontlistid, int xoption = 1);

inline constexpr const char* kContactNotFound = "**CONTACT NAME NOT FOUND**";
inline constexpr const char* kCompanyNotFound = "**COMPANY NAME NOT FOUND**";

}  // namespace zor
