// The texts of one third party (a `contacts` row) and of a client's link to
// it (a `clientcontact` row) for merged letters and the treatment-episode
// merge values.
//
// Most getters read a one-row cache, the array `acontact` of the run's
// memory variables (13 columns: contactid, contact, title, department,
// company, address1, address2, address3, town, county, postcode, country,
// salutation, values with their fields' trailing blanks), so the dozen codes
// of an address block cost one read. The merge that owns the cache declares
// it (an empty array named "acontact"); a getter that finds none works with
// a cache of its own call only. A cached getter answers "" for an empty id
// and reloads the cache when the id differs from the cached one (exactly).
#pragma once

#include <string>
#include <string_view>

#include "runtime/value.h"

namespace zor {

struct Context;

// Fills the declared cache from the `contacts` row of that id (all 13
// columns "" for an empty or unknown id); reselects the caller's table.
void mergecontactarray(Context& cx, std::string_view contactid);

std::string MergeGetcontact(Context& cx, std::string_view contactid);         // contact, trimmed
std::string MergeGetCompany(Context& cx, std::string_view contactid);         // company, trimmed
std::string MergeGetCompanycontact(Context& cx, std::string_view contactid);  // "company, contact"; either alone
std::string MergeGetcontactName(Context& cx, std::string_view contactid);     // contact, else company
// company and the address lines, each non-empty one trimmed and ended by CR LF.
std::string mergegetcontactaddress(Context& cx, std::string_view contactid);
// contact, title, department, then the lines of mergegetcontactaddress.
std::string MergeGetContactNameAddress(Context& cx, std::string_view contactid);
// salutation, else contact, else "Sir/Madam"; not trimmed.
std::string mergegetcontactsalutation(Context& cx, std::string_view contactid);
std::string MergeGetcontactdepartment(Context& cx, std::string_view contactid);  // not trimmed
std::string MergeGetcontacttitle(Context& cx, std::string_view contactid);       // not trimmed

// One named field of the contact's row, read past the cache into the memory
// variable of that name (set to "" first); "" when either argument is empty.
// Only fields of `contacts` are read: another name answers "".
runtime::Value MergeGetcontactDetails(Context& cx, std::string_view contactid, std::string_view field);

// The client's link to the contact: "" when either is empty or there is no link.
std::string MergeGetcontacttext(Context& cx, std::string_view clientno, std::string_view contactid);
std::string MergeGetcontactnote(Context& cx, std::string_view clientno, std::string_view contactid);
// The link's number with two decimals ("12.50").
std::string MergeGetcontactnumber(Context& cx, std::string_view clientno, std::string_view contactid);

}  // namespace zor
