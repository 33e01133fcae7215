// The message-box family, the progress window and the passing notices: how
// every routine of the library talks to the user.
//
// Every box carries the product title `cx.g.gsystemtitle` as caption and a
// fixed button set, icon and default button. The progress window is the one
// window "Please Wait" with up to two percentage bars; the notice is a small
// window that does not wait.
//
// All calls go through `cx.ui`. With no user interface attached (a service
// run, a test without one) nothing is shown and each box answers as if its
// default button had been chosen.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/context.h"
#include "foundation/ui.h"

namespace zor {

// Exclamation box with OK (flags 48). Answers true.
bool OKbox(Context& cx, const std::string& message);

// Question box with OK and Cancel, Cancel the default (flags 289). True when
// OK is chosen; false for Cancel, the close box or Escape.
bool okcancbox(Context& cx, const std::string& message);

// Question box with Yes and No, No the default (flags 292). True for Yes.
bool yesnobox(Context& cx, const std::string& message);

// Question box with Yes, No and Cancel, Cancel the default (flags 547).
// Answers 1 for Yes, 2 for No, 3 for Cancel, Escape or the close box.
int yesnocancbox(Context& cx, const std::string& message);

// Stop box with OK (flags 16). `timeoutSeconds`: the box closes by itself
// after that many seconds; 0 (or less) waits for OK. Answers true.
bool stopbox(Context& cx, const std::string& message, double timeoutSeconds = 0);

// Information box with OK (flags 64). `timeoutMs`: the box closes by itself
// after that many milliseconds; 0 (or less) waits for OK. Answers true.
bool infobox(Context& cx, const std::string& message, int timeoutMs = 0);

// A plain box with the caller's flag value (ui::BoxFlags). The caption is
// `caption`, or the product title when none is given; `timeoutMs` 0 waits.
// Answers the ui::Answer code of the button chosen, ui::kTimedOut after a
// time-out, the default button's answer with no user interface.
int messagebox(Context& cx, const std::string& text, int flags,
               const std::optional<std::string>& caption = std::nullopt, int timeoutMs = 0);

// Opens the progress window, or reuses the open one at its old size, and
// shows `caption1` (trimmed; empty means "Processing...") over an empty bar
// at "0%", and `caption2` (when not empty) over a second bar. With `noBar`
// only the first caption is written and no bar is drawn.
void actIPERC(Context& cx, const std::string& caption1 = "", const std::string& caption2 = "",
              bool noBar = false);

// Fills the first bar to `percent1` and, when `percent2` is not zero, the
// second to `percent2`; each is clamped to 0-100 and shown as its whole part
// followed by "%" (45.7 shows "45%"). Opens a one-bar window captioned
// "Processing..." first when none is open.
void updPERC(Context& cx, double percent1, double percent2 = 0);

// Closes the progress window.
void deactIPERC(Context& cx);

// The "Please Wait..." notice: a value beginning with "OFF" (any case) clears
// it, anything else shows it.
void PLEASEWAIT(Context& cx, const std::string& onOff = "ON");

// A passing status message such as "Please wait, making database updates.",
// shown without waiting until clearNotice.
void showNotice(Context& cx, const std::string& text);
void clearNotice(Context& cx);

// A shortcut menu at the mouse pointer. Answers the picked bar's id, or -1
// when the menu was dismissed or no user interface is attached.
int popupMenu(Context& cx, const std::vector<ui::MenuItem>& items);

// Fixed texts of the family.
inline constexpr const char* kDefaultProgressCaption = "Processing...";
inline constexpr const char* kPleaseWaitNotice = "Please Wait...";

}  // namespace zor
