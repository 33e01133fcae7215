// The merge context: what one merge (a letter, an e-mail or SMS text, a
// word-processor document, a single code) shares between its caller, the
// merge-field engine and the merge values. Every merge routine takes it
// explicitly. One context serves one merge: no client, contact or
// appointment of one letter is left for the next.
//
// Presence is part of the rules: the engine and the values test whether the
// caller holds an entry (an absent `xaptindex` lives for one call only, an
// absent `amergeclientcontact` is built for the code in hand, an absent
// `contactid` counts as ""), so the optional entries are std::optional.
//
// The client memory copy and any other variable that the caller makes
// visible to the merge (`m.practitner`, `xxformtreatid`, ...) live in the
// context's own variables `vars`, never in the run's memory variables: a
// template can reach only what the merge was given (no code reaches
// `m.wordpwd`).
#pragma once

#include <optional>
#include <string>

#include "runtime/memvars.h"

namespace zor {

struct MergeContext {
    // --- The code in hand, set by the caller before each engine call ---
    std::string xthistext;               // the marker upper-cased, without its format letter: "<<CODE>>"
    std::string xprefix = "*";           // the format letter upper-cased, "*" for none
    std::string lcmergefield;            // the code name: no "<<", ">>" or format letter; upper case
    std::optional<std::string> lcfoundtext;  // the marker exactly as written (the optional-code rule)
    std::optional<int> lclength;         // characters of the caller's text the result replaces
    std::optional<bool> xmergeisrtf;     // the result goes into rich text

    // --- What the merge is about ---
    std::optional<std::string> xcustomformindexkey;  // the custom-form instance the text belongs to
    std::optional<std::string> xaptindex;            // the appointment in context (held by the caller)
    std::optional<std::string> emailhtml;            // m.emailhtml: set and not empty for an HTML e-mail
    std::optional<std::string> contactid;            // m.contactid: the contact the text is addressed to
    // The client's contact links: rows of (type id, contact id, chosen flag).
    std::optional<runtime::MemVars::Array> amergeclientcontact;
    // The contact cache of the getters: one row of 13 columns (contactid,
    // contact, title, department, company, address1..3, town, county,
    // postcode, country, salutation), values with their trailing blanks.
    std::optional<runtime::MemVars::Array> acontact;

    // The client memory copy (`m.<field>` of a `client` row; `clientno` may
    // be present and empty) and the caller's other variables.
    runtime::MemVars vars;

    // The alias of the table whose current row the fields-and-expressions
    // step reads ("" for none); the cursor `mail` of a letter run is read
    // by name from the session.
    std::string selectedAlias;

    // Written by the prompt form: the answer typed in.
    std::string xvalue;

    // Whether the caller holds a client number (an empty one counts).
    bool hasClient() const { return vars.exists("clientno"); }
    std::string clientno() const { return hasClient() ? vars.get("clientno").text() : std::string(); }
};

}  // namespace zor
