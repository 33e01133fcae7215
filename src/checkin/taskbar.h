// The desktop's taskbar and Start button, as the kiosk asks for them.
//
// The kiosk disables the taskbar and the Start button while it runs and
// enables them again when it closes; the check-in form makes sure the
// taskbar shows when the form closes. A Linux kiosk has no taskbar of its
// own to disable: the session it runs in is locked down instead (see
// docs/kiosk.md). This stand-in keeps what was asked, in order, so that the
// start-up, the shutdown and the tests can see it. One per process.
#pragma once

#include <string>
#include <vector>

namespace zor::checkin {

// The window classes the kiosk acts on: the taskbar and the Start button.
inline constexpr const char* kTaskbarClass = "Shell_TrayWnd";
inline constexpr const char* kStartButtonClass = "Button";

class Taskbar {
public:
    struct Call {
        std::string routine;      // "EnableWindow" or "SetWindowPos"
        std::string windowClass;  // kTaskbarClass or kStartButtonClass
        int argument = 0;         // EnableWindow: 1 enable, 0 disable; SetWindowPos: 128 hide, 64 show
        bool operator==(const Call&) const = default;
    };

    // EnableWindow on the first window of `windowClass`.
    void enableWindow(const std::string& windowClass, bool enable);
    // SetWindowPos on the taskbar with the show (64) or hide (128) flag.
    void setWindowPos(const std::string& windowClass, int flags);

    bool taskbarEnabled() const { return taskbarEnabled_; }
    bool startButtonEnabled() const { return startEnabled_; }
    bool taskbarVisible() const { return taskbarVisible_; }
    const std::vector<Call>& calls() const { return calls_; }
    // Back to the state of a fresh session (everything enabled and shown, no calls).
    void reset();

private:
    bool taskbarEnabled_ = true;
    bool startEnabled_ = true;
    bool taskbarVisible_ = true;
    std::vector<Call> calls_;
};

// The process's taskbar stand-in.
Taskbar& kioskTaskbar();

// Disables (false) or enables (true) the taskbar and then the Start button.
void enableTaskbarAndStart(bool enable);

// Hides the taskbar (SetWindowPos flag 128).
void HideTaskBar();
// Shows the taskbar (SetWindowPos flag 64). Runs when the check-in form closes.
void ShowTaskBar();

}  // namespace zor::checkin
