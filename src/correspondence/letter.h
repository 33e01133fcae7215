// The letter compiler and the letter text.
//
// `CompileLetter` merges a whole text: it finds each merge code in turn, has
// the merge-field engine (correspondence/merge_engine.h) resolve it and puts
// the result in its place, searching again from the start until no code is
// left, so a merged value that holds a code is merged in its turn.
//
// Markers: a marker ends at the first ">>" after the first "<<" of the text
// and begins at the last "<<" before that ">>"; so "Next >> <<DATE>>" still
// merges its code and a stray "<<" before a real code leaves the stray as
// text. At most 1,000 replacements are made in one text; a value that
// reproduces its own code stops there, the codes left as written.
//
// `lettertext` gives the text that the letter layout prints for the current
// row of the letter cursor `mail` (clientno, contactid, lettertext memo,
// and optionally agedowing, practitner, aptindex, invoiceto).
#pragma once

#include <string>

#include "foundation/merge_context.h"

namespace zor {

struct Context;

// The text with every merge code replaced. `xskipprompt` is passed to the
// engine (unattended). `xishtml` marks an HTML text: each value is
// HTML-escaped where it is put in ("<<" and ">>" excepted), its line feeds
// removed and its carriage returns written "<br>". The merge context's
// marker entries (lcfoundtext, lclength) serve the current step only and
// are as the caller had them afterwards. An empty contact title or
// department takes the line end after its code with it, and only a line end
// (carriage return and line feed).
std::string CompileLetter(Context& cx, MergeContext& mc, std::string text, bool xskipprompt, bool xishtml);

// The text to print for the current row of `mail`: the row's stored text
// when it has one (or, in a statement run with a numeric `agedowing`,
// always), unless `xforcereplace`; otherwise `templateText` merged, attended,
// for the row's client and addressed contact in a merge context of its own.
// `xnopercbar` has no effect. The caller's selected table is selected again;
// nothing is written back to the row. "" when `mail` is not open.
std::string lettertext(Context& cx, const std::string& templateText, bool xnopercbar, bool xforcereplace);
// The same with the template in the run's variable `lettertext`, where the
// letter run keeps it before the layout is printed.
std::string lettertext(Context& cx, bool xnopercbar, bool xforcereplace);

}  // namespace zor
