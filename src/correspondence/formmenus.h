// The custom-form shortcut menu: the form of the open consultation's
// appointment type, the consultation forms, every in-use form by category
// ("All Forms ...") and the favourites. A pick puts the form's id into the
// caller's `xformid`; leaving without a pick leaves it alone.
#pragma once

#include <string>

#include "correspondence/popupmenus.h"

namespace zor {

struct Context;

// customformmainpopup: the menu `mainformpopup` at the mouse, with
// `categorypopup` and every `formpopup<n>` defined now, from `zorform1` as
// it stands. Forms not in use are never offered.
PopupMenu customformmainpopup(Context& cx);
// customformpopup: the submenu `formpopup<n>` of the in-use forms of exactly
// that category, in category order.
PopupMenu customformpopup(Context& cx, const std::string& category, int n);

// Shows `mainformpopup` and puts the pick into `xformid` ("" for "No
// Favourites Set Up"); answers whether a bar was picked.
bool pickCustomForm(Context& cx, std::string& xformid);

}  // namespace zor
