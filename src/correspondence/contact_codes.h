// Contact-type merge codes: a code made of a contact-list type's merge id
// and a suffix ("<<GP-NAME>>", "<<INS-ADDRESS>>") merges the details of the
// client's third party of that type, read through the contact getters of
// records/contact_merge.h.
//
// The types are the rows of the run's list `acontactlist` (loaded by
// loadaclientcontact, columns type, compname, contname, contlistid, ...,
// mergeid), in list order; the first whose trimmed merge id, after "<<",
// begins the marker takes the code, and no later type is tried. A type with
// an empty merge id takes every code that reaches it. The list's blank
// placeholder row (no contact types set up) is no type.
//
// The client's links are the merge context's `amergeclientcontact`: rows of
// (type id, contact id, chosen flag), built for the code in hand when the
// caller holds none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/merge_context.h"
#include "runtime/memvars.h"

namespace zor {

struct Context;

// The client's contact links as rows (contlistid, contactid, false), in
// table order; the single row ("", "", false) for an empty client number or
// a client without links.
runtime::MemVars::Array clientcontactlinks(Context& cx, std::string_view clientno);

// The contact-type text of the code in hand (mc.xthistext):
//  - nullopt when no type takes the code, or when a type takes it, a
//    contact is found and the suffix is none of the twenty: the engine then
//    goes on to fields (the contact choice has been made);
//  - otherwise the value for each chosen contact, joined by
//    "Additional <heading>" lines, or "{<merge id><suffix> - Contact ID Not
//    Found}" when no contact results.
// The contacts: the client's links of the type (a chosen link alone; one
// link; unattended, every link; attended with none or several, the host's
// `selectcontact` form); without a client number, the addressed contact
// (mc.contactid, made "" when absent). An empty "-TITLE>>" or
// "-DEPARTMENT>>" value grows mc.lclength by 2 when the caller holds it;
// the caller keeps the growth only where a line end follows the code.
std::optional<std::string> contacttypemerge(Context& cx, MergeContext& mc, bool skipprompt);

}  // namespace zor
