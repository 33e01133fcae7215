// The merge-field engine: resolves one merge code of a letter, e-mail, SMS
// text or word-processor document into its text. It never scans a text:
// finding the codes and putting the results in place is its callers' work
// (CompileLetter in correspondence/letter.h, the word-processor merge and
// the single-code merge).
//
// A merge code is "<<" + code + ">>", with an optional format letter:
// "<<X:CODE>>" (the marker's fourth character a colon). The caller fills the
// merge context (foundation/merge_context.h) before each call: mc.xthistext
// the marker upper-cased without its format letter, mc.xprefix the format
// letter upper-cased ("*" for none), mc.lcmergefield the code name, and the
// optional entries as it holds them.
//
// Order of test: the client copy; the 72 fixed codes; the contact-type
// codes (correspondence/contact_codes.h); fields and variables; the
// custom-form look-up; then the format letter, the optional-code rule and
// rich text. Failures are texts in braces in the code's place; the engine
// shows no message of its own.
//
// Codes never run as code. The fields-and-variables step takes a bare name
// (or "m." and a name) only and looks it up among the fields of the row of
// mc.selectedAlias, then among the merge context's own variables (mc.vars),
// never the run's other memory variables; anything else is a failed
// evaluation and goes to the custom-form look-up.
#pragma once

#include <string>
#include <string_view>

#include "foundation/merge_context.h"

namespace zor {

struct Context;

// The merged text of the code in hand (possibly empty). `xskipprompt` true
// is unattended: the prompt code gives "" without asking and no contact is
// asked for. Reads and writes the merge context as the contract above says;
// loads the client memory copy into mc.vars when the context holds a client
// number but no surname.
std::string processmergefield(Context& cx, MergeContext& mc, bool xskipprompt);

// How a caller puts results into its text.
enum class MergeMarkup {
    None,  // the result as the engine gives it
    Html,  // an HTML text: each value HTML-escaped ("<<" and ">>" kept)
};

// processmergefield for a caller that puts the result into marked-up text.
std::string processmergefield(Context& cx, MergeContext& mc, bool xskipprompt, MergeMarkup markup);

// Sets the code in hand from a marker as written ("<<x:Surname>>"): the
// format letter, mc.xthistext, mc.lcmergefield and mc.lcfoundtext.
void setmergecode(MergeContext& mc, std::string_view marker);

// Escapes for HTML text: & < > " and ' become entities, except that "<<"
// and ">>" stay as they are so that a value holding a code is merged too.
std::string htmlEscapeValue(std::string_view text);
// Escapes for rich text: \ { and } are preceded by a backslash.
std::string rtfEscape(std::string_view text);

// Loads the `client` row with that number into `vars`, one variable per
// field (memo fields included); blank values of each field's type for an
// empty number or a number no row holds.
void loadclientcopy(Context& cx, std::string_view clientno, runtime::MemVars& vars);

}  // namespace zor
