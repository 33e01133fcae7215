// The merge-field pick menus: the main menu `mergepopup` of the merge codes
// the merge engine understands and its submenus (appointment codes, the
// codes of each contact-list type, custom-form merge fields, treatment
// fields, the other fields of the client record). A pick hands its code
// back into the caller's `rmwhat`; leaving without a pick leaves it alone.
#pragma once

#include <string>

#include "correspondence/popupmenus.h"

namespace zor {

struct Context;

// mergepopup: the main menu, standing at `lncol`; its submenus stand 40
// columns right of it. Bars 7 and 8 carry today's date in their captions.
PopupMenu mergepopup(Context& cx, int lncol = 0);
// The submenus, each made from the data as it stands.
PopupMenu mergeappointmentpopup(Context& cx, int column = -1);
PopupMenu mergecontactpopup(Context& cx, const std::string& mergeid, int column = -1);
PopupMenu mergeformspopup(Context& cx, int column = -1);
PopupMenu mergetreatpopup(Context& cx, int column = -1);
PopupMenu mergeclientpopup(Context& cx, int column = -1);

// Shows `mergepopup` and hands the pick back into `rmwhat`; answers
// whether a code was picked.
bool pickMergeCode(Context& cx, std::string& rmwhat, int lncol = 0);

// popupvalid: the selection action of the clinic program's pick menu
// `actpopup`: the value into the caller's `rmwhat`.
void popupvalid(const std::string& value, std::string& rmwhat);

}  // namespace zor
