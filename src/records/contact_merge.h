// The texts of one third party (a `contacts` row) and of a client's link to
// it (a `clientcontact` row) for merged letters and the treatment-episode
// merge values.
//
// Most getters read a one-row cache, the merge context's `acontact` (13
// columns: contactid, contact, title, department, company, address1,
// address2, address3, town, county, postcode, country, salutation, values
// with their fields' trailing blanks), so the dozen codes of an address
// block cost one read. The merge that owns the cache declares it (an empty
// `acontact`); a getter whose context has none works with a cache of its own
// call only. A cached getter answers "" for an empty id and reloads the
// cache when the id differs from the cached one (exactly).
#pragma once

#include <string>
#include <string_view>

#include "foundation/merge_context.h"
#include "runtime/value.h"

namespace zor {

struct Context;

// Fills the declared cache from the `contacts` row of that id (all 13
// columns "" for an empty or unknown id); reselects the caller's table.
void mergecontactarray(Context& cx, MergeContext& mc, std::string_view contactid);

std::string MergeGetcontact(Context& cx, MergeContext& mc, std::string_view contactid);         // contact, trimmed
std::string MergeGetCompany(Context& cx, MergeContext& mc, std::string_view contactid);         // company, trimmed
std::string MergeGetCompanycontact(Context& cx, MergeContext& mc, std::string_view contactid);  // "company, contact"; either alone
std::string MergeGetcontactName(Context& cx, MergeContext& mc, std::string_view contactid);     // contact, else company
// company and the address lines, each non-empty one trimmed and ended by CR LF.
std::string mergegetcontactaddress(Context& cx, MergeContext& mc, std::string_view contactid);
// contact, title, department, then the lines of mergegetcontactaddress.
std::string MergeGetContactNameAddress(Context& cx, MergeContext& mc, std::string_view contactid);
// salutation, else contact, else "Sir/Madam"; not trimmed.
std::string mergegetcontactsalutation(Context& cx, MergeContext& mc, std::string_view contactid);
std::string MergeGetcontactdepartment(Context& cx, MergeContext& mc, std::string_view contactid);  // not trimmed
std::string MergeGetcontacttitle(Context& cx, MergeContext& mc, std::string_view contactid);       // not trimmed

// One named field of the contact's row, read past the cache into the merge
// context's variable of that name (its blank value first, which a missing
// row leaves); "" when either argument is empty. Only fields of `contacts`
// are read: another name answers "".
runtime::Value MergeGetcontactDetails(Context& cx, MergeContext& mc, std::string_view contactid,
                                      std::string_view field);

// The client's link to the contact: "" when either is empty or there is no link.
std::string MergeGetcontacttext(Context& cx, std::string_view clientno, std::string_view contactid);
std::string MergeGetcontactnote(Context& cx, std::string_view clientno, std::string_view contactid);
// The link's number with two decimals ("12.50").
std::string MergeGetcontactnumber(Context& cx, std::string_view clientno, std::string_view contactid);

}  // namespace zor
