// The companion-program refresh: the data location holds the companion
// programs of the clinic system (the sync server, the auto updater, the
// remote administration program, the image program) and a library; new
// copies arrive in its `update` folder. The refresh, run first in every
// upgrade run, moves them into place, silently:
//
//   file                    installed missing   both present               default
//   zor4-sync-server.exe    copy erased         replaced by a newer copy,  4.0.0000
//                                               only while it is not running
//   zor-auto-updater.exe    installed           replaced by a newer copy   4.0.0000
//   zor4-remote-admin.exe   copy erased         replaced by a newer copy   1.0.0000
//   (runtime encryption     -                   -                          -
//    add-on)
//   physiotec.dll           installed           left unchanged             -
//   zor-image.exe           installed           replaced by a newer copy   1.0.0000
//
// The runtime's encryption add-on library of the original platform has no
// file in our runtime (SQLite needs no add-on), so its row never acts.
// `physiotec.dll` is a file of that name, copied and never loaded.
//
// Rules:
//  - "newer": getnumericversion of the copy's version tag is strictly above
//    the installed file's; an unreadable version counts as the row's default.
//    The sync server's running test (its flag) comes first: while it runs,
//    both count as the default, so nothing is replaced.
//  - Only a signed copy is installed (maintenance/update_signature.h): an
//    unsigned or altered copy stays in `update`, as a failed copy does, and
//    error.log gets one line. Erasing an unneeded copy needs no signature.
//  - Whole files only: the copy's verified bytes are written to a temporary
//    file beside the installed one and renamed over it; the update copy
//    (and its signature) is erased only after the rename. A copy that fails
//    leaves both files as they were, for the next run.
//  - One refresh at a time per data location (a lock in its `.zorlocks`
//    folder); a run that finds another refreshing leaves the work to it.
// Nothing is shown and nothing raises.
#pragma once

#include "foundation/context.h"

namespace zor {

// Refreshes the companions of the data location cx.g.currentdatafolder.
void refreshCompanionPrograms(Context& cx);

}  // namespace zor
