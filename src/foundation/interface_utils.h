// Interface utilities that the clinic program's forms, menus and key and
// mouse handlers call: entry checks of time fields, the help and web
// windows, the browse window with its double click and Enter, the F12
// look-up key, menu switching, pixels to character cells, a one-shot paste,
// the end of the event loop and the runtime's defaults.
//
// They talk to the user through cx.ui and to the clinic program through
// cx.host; without a host the host's part does nothing. Times of day are
// seconds since midnight, read from the session clock.
//
// Addresses: the help and web windows open only http and https addresses
// (webAddressAllowed); any other address (a file, a program's scheme) is
// refused without opening anything.
#pragma once

#include <string>
#include <string_view>

namespace zor {

struct Context;

// The time-of-day entry check of a masked field ("hh:mm", blanks where
// nothing was typed), under the heading "Time" or `heading`:
//  - mandatory and any blank: bell, "Please Enter the <heading>" for 2 s;
//  - not mandatory and exactly "  :  ": true;
//  - below "00:00" or above "23:59" as text: bell, "<heading> must be
//    between 00:00 and 23:59" until a key or click;
//  - minutes above "59": bell, "Invalid <heading> entered" the same way.
// True when acceptable.
bool validtime(Context& cx, std::string_view entry, bool mandatory);
bool validtime(Context& cx, std::string_view entry, std::string_view heading, bool mandatory);
// The same check for a duration, heading "Duration"; its range message has
// no blank after the heading ("Durationmust be between 00:00 and 23:59").
bool validduration(Context& cx, std::string_view entry, bool mandatory);
bool validduration(Context& cx, std::string_view entry, std::string_view heading, bool mandatory);

// The knowledge-base page of the active form, in the clinic program's form
// `website`: its article when the form's `helpcontextid` is a number other
// than 0 (an open `website` is closed first), the index page when it is 0
// or no form is active; nothing for a form without a numeric id. True.
bool runhelp(Context& cx);
// The help file at the topic of the active form's `helpcontextid` (0 when
// there is no active form or no such number): the form `helpfile`.
void prochelp(Context& cx);
// Brings the open window `webbrowser` to the front (it keeps its page), or
// opens the form `webbrowser` with the four arguments. Nothing for an
// address that is not http or https.
void webbrowser(Context& cx, std::string_view address, bool maximised, double width, double height);

// Whether an address may be opened by the help and web windows: an http or
// https address with a host (schemes in any case).
bool webAddressAllowed(std::string_view address);
// The knowledge-base addresses.
std::string helpArticleAddress(int helpid);
std::string helpIndexAddress();
inline constexpr const char* kHelpSite = "https://help.zorvane.example";

// Defines the window `browsewin` (25 rows by 113.6 columns of Arial 9, white,
// title " ", resizable, movable, closable, zoomable, not minimisable) when
// it does not exist, and centres it. True.
bool browsewin(Context& cx);
// A click of the left button in `browsewin`: `mousesecs` is the time of the
// last counted click (seconds since midnight, kept by the caller). Outside
// the window, past its last row or in its last two columns: mousesecs 0.
// Otherwise an Enter key is queued when the click came within the
// double-click interval of the last, and mousesecs becomes now.
void browsemouse(Context& cx, double& mousesecs);
// Enter in the client browse: the current row of the open `client` becomes
// the application's current client (oapp.clientno), and Ctrl+W ends the
// browse.
void clientbrowseenter(Context& cx);
// Waits until the double-click interval has passed since `firstclick`
// (seconds since midnight), polling keys with the mouse pointer hidden;
// true at once when a mouse click (key code 151) arrives, false when the
// interval ends. Other keys are taken from the buffer and dropped.
bool doubleclick(Context& cx, double firstclick);
// F12: in a window whose name begins "CLIENT" or "CONSULTA" (any case) the
// active form's own setf12; otherwise the look-up button "b" + the field
// being edited gets the focus and an Enter presses it (nothing when there is
// no such button).
void setf12(Context& cx);
// Disables the bars mnew, mdelete, mbrowse, msave, mcancel, msearch,
// mprint and mclose of the menu popup `file`.
void filemenuoff(Context& cx);
// Queues one paste (Ctrl+V) and removes the left button's handler.
void mousepaste(Context& cx);
// Pixels to character cells: rows (`rowOrColumn` 1) one per fifteen pixels
// (pixels times 0.06666666666); columns by the main window's width in cells
// over its width in pixels (0 when its width is not known).
double pixel2cell(Context& cx, double pixels, int rowOrColumn);
// Ends any pending read and the event loop.
void shutdown(Context& cx);
// The runtime's defaults again: the host's screen and keyboard settings,
// the search path set back to `xoldpath` (folders separated by ";" or ","),
// no error trap, every work area closed.
void nativemode(Context& cx, std::string_view xoldpath);
// Does nothing. True.
bool deskcut(Context& cx);

inline constexpr int kMouseClickKey = 151;

}  // namespace zor
