// The taskbar stand-in: records the kiosk's requests and keeps their effect.
#include "checkin/taskbar.h"

namespace zor::checkin {

namespace {
constexpr int kShowWindow = 64;
constexpr int kHideWindow = 128;
}  // namespace

void Taskbar::enableWindow(const std::string& windowClass, bool enable) {
    calls_.push_back({"EnableWindow", windowClass, enable ? 1 : 0});
    if (windowClass == kTaskbarClass) taskbarEnabled_ = enable;
    else if (windowClass == kStartButtonClass) startEnabled_ = enable;
}

void Taskbar::setWindowPos(const std::string& windowClass, int flags) {
    calls_.push_back({"SetWindowPos", windowClass, flags});
    if (windowClass != kTaskbarClass) return;
    if (flags & kHideWindow) taskbarVisible_ = false;
    if (flags & kShowWindow) taskbarVisible_ = true;
}

void Taskbar::reset() { *this = Taskbar(); }

Taskbar& kioskTaskbar() {
    static Taskbar taskbar;
    return taskbar;
}

void enableTaskbarAndStart(bool enable) {
    kioskTaskbar().enableWindow(kTaskbarClass, enable);
    kioskTaskbar().enableWindow(kStartButtonClass, enable);
}

void HideTaskBar() { kioskTaskbar().setWindowPos(kTaskbarClass, kHideWindow); }

void ShowTaskBar() { kioskTaskbar().setWindowPos(kTaskbarClass, kShowWindow); }

}  // namespace zor::checkin
