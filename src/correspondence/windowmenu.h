// The clinic program's "Window" menu entries: bringing a form's window
// back, or removing the entry of a window that has gone.
#pragma once

#include <string>

namespace zor {

struct Context;

// reopenwindow: with a window named `xformname` open, brings it to the
// front. Otherwise, while the application object exists and the "Window"
// menu is defined, removes the last entry whose prompt begins with
// `xcaption` (only that one), and releases the menu, its title leaving the
// menu bar, when no entry is left. An empty window name does nothing; an
// empty caption removes nothing (every prompt begins with the empty text).
void reopenwindow(Context& cx, const std::string& xcaption, const std::string& xformname);

}  // namespace zor
