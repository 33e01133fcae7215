// The desktop's taskbar and Start button, as the kiosk asks for them.
//
// The kiosk disables the taskbar and the Start button while it runs and
// enables them again when it closes; the check-in form makes sure the
// taskbar shows when the form closes. These requests go to a `Taskbar`,
// the seam that whoever builds the kiosk's run gives it (KioskRun's
// `taskbar`): the program gives it a `SessionTaskbar`, tests a double that
// records the requests. A Linux kiosk has no taskbar of its own to
// disable: the session it runs in is locked down instead (docs/kiosk.md),
// so the program's taskbar takes the requests and changes nothing.
#pragma once

#include <string>

namespace zor::checkin {

// The window classes the kiosk acts on: the taskbar and the Start button.
inline constexpr const char* kTaskbarClass = "Shell_TrayWnd";
inline constexpr const char* kStartButtonClass = "Button";
// SetWindowPos flags of the taskbar routines.
inline constexpr int kShowWindowFlag = 64;
inline constexpr int kHideWindowFlag = 128;

class Taskbar {
public:
    virtual ~Taskbar() = default;
    // EnableWindow on the first top-level window of `windowClass`
    // (kTaskbarClass or kStartButtonClass); a class without a window is
    // passed over.
    virtual void enableWindow(const std::string& windowClass, bool enable) = 0;
    // SetWindowPos on the window of `windowClass` with `flags`
    // (kShowWindowFlag or kHideWindowFlag).
    virtual void setWindowPos(const std::string& windowClass, int flags) = 0;
};

// The program's taskbar: the locked-down session has no taskbar for the
// kiosk to switch, so every request is passed over.
class SessionTaskbar : public Taskbar {
public:
    void enableWindow(const std::string&, bool) override {}
    void setWindowPos(const std::string&, int) override {}
};

// Disables (false) or enables (true) the taskbar and then the Start button.
void enableTaskbarAndStart(Taskbar& taskbar, bool enable);

// Hides the taskbar (SetWindowPos flag 128).
void HideTaskBar(Taskbar& taskbar);
// Shows the taskbar (SetWindowPos flag 64). Runs when the check-in form closes.
void ShowTaskBar(Taskbar& taskbar);

}  // namespace zor::checkin
