// The user-interface seam: what the procedure library asks of the screen.
//
// The library never draws anything itself. It talks to the user through one
// object behind `Context::ui`: modal message boxes with the standard
// message-box flag values and answer codes, the single progress window with
// up to two percentage bars, a passing notice that does not wait, and a
// shortcut menu at the mouse pointer. The Qt widgets implement it in
// foundation/qt/qt_ui.h; tests use tests/support/scripted_ui.h.
//
// The flag and answer helpers at the bottom decode the flag values the same
// way for every implementation (and for the library when no user interface
// is attached).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zor::ui {

// Message-box flags: one button set + one icon + one default-button value.
enum BoxFlags : int {
    kOkOnly = 0,              // OK
    kOkCancel = 1,            // OK, Cancel
    kAbortRetryIgnore = 2,    // Abort, Retry, Ignore
    kYesNoCancel = 3,         // Yes, No, Cancel
    kYesNo = 4,               // Yes, No
    kRetryCancel = 5,         // Retry, Cancel
    kButtonMask = 15,

    kIconNone = 0,
    kIconStop = 16,
    kIconQuestion = 32,
    kIconExclamation = 48,
    kIconInformation = 64,
    kIconMask = 240,

    kDefaultFirst = 0,
    kDefaultSecond = 256,
    kDefaultThird = 512,
    kDefaultMask = 3840,
};

// Message-box answers: the button chosen, or kTimedOut when the box closed
// itself after its time-out (no button is reported then).
enum Answer : int {
    kTimedOut = -1,
    kOk = 1,
    kCancel = 2,
    kAbort = 3,
    kRetry = 4,
    kIgnore = 5,
    kYes = 6,
    kNo = 7,
};

// One bar of a shortcut menu. `id` is what popupMenu answers when the bar
// is picked. A separator has no caption and is never picked; a bar with a
// submenu opens it instead of being picked.
struct MenuItem {
    std::string caption;
    int id = 0;
    bool enabled = true;
    bool separator = false;
    std::vector<MenuItem> submenu;
    // For a bar that opens a submenu: the screen column (in character cells
    // of the program's window font) at which the submenu stands; -1 beside
    // its bar.
    int column = -1;

    static MenuItem bar(std::string caption, int id, bool enabled = true) {
        MenuItem m;
        m.caption = std::move(caption);
        m.id = id;
        m.enabled = enabled;
        return m;
    }
    static MenuItem line() {
        MenuItem m;
        m.id = -1;
        m.separator = true;
        return m;
    }
    static MenuItem sub(std::string caption, std::vector<MenuItem> items, int column = -1) {
        MenuItem m;
        m.caption = std::move(caption);
        m.id = -1;
        m.submenu = std::move(items);
        m.column = column;
        return m;
    }
};

// A flat menu whose bars answer their position (0, 1, 2, ...).
std::vector<MenuItem> plainMenu(const std::vector<std::string>& captions);

class Ui {
public:
    virtual ~Ui() = default;

    // A modal message box. `text` is shown as given (line breaks are CR, LF
    // or CR LF); `flags` as BoxFlags; `timeoutMs` 0 = wait for an answer,
    // otherwise the box closes by itself after that many milliseconds and
    // answers kTimedOut. Escape or the close box answer escapeAnswer(flags)
    // where the button set allows it. Answers an Answer code.
    virtual int messageBox(const std::string& text, const std::string& caption, int flags,
                           int timeoutMs) = 0;

    // The progress window, titled "Please Wait"; at most one is open.
    // progressOpen: opens it with room for `bars` bars (0, 1 or 2), or, when
    // one is already open, keeps it at its size; either way brings it to the
    // front. It does not wait: the caller goes on and updates it.
    virtual void progressOpen(int bars) = 0;
    // How many bars the open window has room for; -1 when none is open.
    virtual int progressBars() const = 0;
    // Caption above bar `line` (1 or 2); ignored where the window has no room.
    virtual void progressCaption(int line, const std::string& text) = 0;
    // Fills bar `bar` (1 or 2) to `percent` (0 to 100, may shrink) and shows
    // `label` (such as "45%") beside it; ignored where the window has no room.
    virtual void progressBar(int bar, double percent, const std::string& label) = 0;
    // Closes the window; nothing when none is open.
    virtual void progressClose() = 0;

    // A passing notice (such as "Please Wait..."): shown at once without
    // waiting, replacing any notice already shown, until clearNotice.
    virtual void notice(const std::string& text) = 0;
    virtual void clearNotice() = 0;

    // A shortcut menu at the mouse pointer; waits for a pick. Answers the
    // picked bar's id, or -1 when the menu was dismissed.
    virtual int popupMenu(const std::vector<MenuItem>& items) = 0;

    // The output window of a long run (such as the reindex): `outputLine`
    // starts a new line holding `text`; `outputAt` writes `text` at a column
    // (0 = the first) of the current line, over what stood there. A user
    // interface without such a window shows nothing.
    virtual void outputLine(const std::string& text) { (void)text; }
    virtual void outputAt(int column, const std::string& text) { (void)column; (void)text; }

    // Sounds the bell (a warning that an entry was refused).
    virtual void bell() {}
    // Runs `work` on a worker thread and returns once it has finished,
    // keeping the event loop turning meanwhile with the user's input
    // blocked: the screen repaints and timers fire while a network call
    // waits, and no click starts other work. `work` touches no widget, no
    // Host and no Context of this thread. An exception of `work` is raised
    // again here, on the calling thread. The default runs it on a thread and
    // waits without turning any loop.
    virtual void waitFor(const std::function<void()>& work);
};

// Runs `work` on a thread of its own and waits for it, calling `tick`
// (when set) on the calling thread about every `tickMs` milliseconds while
// it runs; an exception of `work` is raised again on the calling thread.
void runOnWorker(const std::function<void()>& work, const std::function<void()>& tick = {}, int tickMs = 1);

// Flag decoding shared by every implementation.
// The answers of the buttons of `flags`, in the platform's order (OK Cancel;
// Abort Retry Ignore; Yes No Cancel; Yes No; Retry Cancel). An unknown button
// set counts as OK alone.
std::vector<int> buttonAnswers(int flags);
// The answer of the default button (the first when the flags name a button
// the set does not have).
int defaultAnswer(int flags);
// The answer of Escape or the close box: Cancel for sets with Cancel, OK for
// OK alone, 0 when the set cannot be dismissed that way (Yes No; Abort Retry
// Ignore).
int escapeAnswer(int flags);

}  // namespace zor::ui
