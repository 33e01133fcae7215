// The merge services of the procedure library: one merge code resolved on
// its own (`mergefield`), every code of an open word-processor document
// (`resolvewordmergefields`), a client field of the current letter for the
// letter layouts (`resolvefield`) and the selection action of the
// merge-field menus (`MergePopupValid`).
//
// A merge context serves one merge: the caller builds one per letter or
// document (its client, contact and appointment), and these routines keep
// nothing between calls, so nothing of one letter reaches the next.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "correspondence/document.h"
#include "correspondence/merge_engine.h"
#include "foundation/merge_context.h"

namespace zor {

struct Context;

// What resolves the code in hand: processmergefield, or a test's stand-in.
using MergeFieldEngine = std::function<std::string(Context&, MergeContext&, bool xskipprompt)>;
inline const MergeFieldEngine kMergeFieldEngine = [](Context& cx, MergeContext& mc, bool xskipprompt) {
    return processmergefield(cx, mc, xskipprompt);
};

// The most codes merged into one text (one story of a document): a value
// that reproduces its own code would otherwise be merged without end.
inline constexpr int kMaxMergesPerText = 1000;

// Sets the code in hand from a marker as written: `lcfoundtext` the marker;
// when its fourth character is a colon, `xprefix` its third character
// upper-cased and `xthistext` "<<" and the upper-cased rest after the colon,
// else `xprefix` "*" and `xthistext` the upper-cased marker; `lcmergefield`
// `xthistext` without its first and last two characters. `lclength` is
// cleared: these callers replace the marker whatever the engine does with it.
void setMergeCode(MergeContext& mc, std::string_view marker);

// One marker ("<<SURNAME>>", "<<U:SURNAME>>") merged unattended: codes that
// would ask the user are not asked. Answers the engine's text; the caller's
// selected work area is selected again.
std::string mergefield(Context& cx, MergeContext& mc, std::string_view marker,
                       const MergeFieldEngine& engine = kMergeFieldEngine);

// Replaces every marker of every story of the open document (main text,
// headers, footers, text boxes ...) by the engine's result, attended, the
// search starting again at the story's beginning after each replacement
// (so a result holding a code is merged in turn), at most kMaxMergesPerText
// per story; then updates the document's fields. Both word processors the
// clinic may use (`gwordapp`) are merged the same way. The caller's
// selected work area is selected again.
void resolvewordmergefields(Context& cx, MergeContext& mc, Document& doc,
                            const MergeFieldEngine& engine = kMergeFieldEngine);

// A field of the `client` row of the current row of the letter cursor
// `mail`. A format letter and colon in front ("U:surname") are dropped. A
// date gives dd/mm/yyyy, a number its value rounded to a whole number and
// right-aligned in 10 characters, a logical "Yes" or "No", anything else
// its trimmed text. "<<name>>" (the name as passed) when there is no `mail`
// row, the client is not found, or `client` has no field of that name (the
// name is only ever compared with the table's field names). The caller's
// selected work area is selected again; `client` is left as found.
std::string resolvefield(Context& cx, std::string_view name);

// The selection action of every merge-field menu bar: leaves the chosen
// code in the menu caller's `rmwhat`. Picking a bar closes the menu
// `mergepopup` with its submenus (ui::Ui::popupMenu answers then).
void MergePopupValid(std::string& rmwhat, std::string_view code);

}  // namespace zor
