// The configuration loaders: they turn the clinic's settings (the one-row
// tables `zorcfg` and `apptcfg`, the users `uprofile`, the contact types
// `contactlist`, the system settings file cx.g.ginifile and `navaho.ini` in
// the data root) into settings globals (cx.g), memory copies and lists
// (cx.db.vars) that the rest of the library reads without touching the
// tables again. Each can run again at any time; each run overwrites what the
// previous one set.
//
// Settings keys are read by the library's reading rule (readPrivStr): a
// missing file, section or key gives the empty text.
#pragma once

#include <source_location>
#include <string_view>

#include "runtime/session.h"

namespace zor {

struct Context;

// Refreshes the memory copies of the `zorcfg` row (one memory variable per
// field, declared with its field's empty value when missing; with no row
// each takes its empty value) and derives gvatreg, gvatregno, gpaydate,
// gtaxheading (trimmed, "VAT" when empty), the application object's
// fade-out flag, the four [Printers] globals and gsendmailvia (1 when
// [EMailSettings] SENDVIA begins with "1", else 0).
void loadzorcfg(Context& cx);

// Copies the first `apptcfg` row into its globals (l_fontname trimmed;
// contact2p and contact3p each into five globals), after writing "Weeks"
// into an empty remindintv of every row (update stamps, no audit row). Sets
// gnavahoip and gnavahoport from navaho.ini (lower case) when gjxdisptype
// is 3, else empty, and gticketprint from [Printers] TicketPrinter. With no
// row, or a failed select, nothing is set or changed. Uses and closes the
// cursor `apptcfgtemp`.
void loadapptcfg(Context& cx);

// Fills the user lists, one column of user names each, "{None Set Up}"
// alone when none is found: asystemusers (login true, by user_name),
// apractitioner (practitner "YES" in any case, by user_name), adiaryuser
// (diaryuser "YES" in any case, by `order`; only the logged-in user cx.g.uname
// when menucheck bars right 0201 letter O).
void loaduserarrays(Context& cx);

// Fills acontactlist with one row per `contactlist` row in corder order,
// twelve columns: type, compname, contname, contlistid, theading, nheading,
// incnotes, namecomp, numbmask, xsummary, incprofile, mergeid. With no row
// (or a failed select) it holds one row of twelve empty values.
void loadaclientcontact(Context& cx);

}  // namespace zor
