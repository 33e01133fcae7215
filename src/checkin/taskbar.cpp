// The taskbar routines: the kiosk's requests, in order, to its run's taskbar.
#include "checkin/taskbar.h"

namespace zor::checkin {

void enableTaskbarAndStart(Taskbar& taskbar, bool enable) {
    taskbar.enableWindow(kTaskbarClass, enable);
    taskbar.enableWindow(kStartButtonClass, enable);
}

void HideTaskBar(Taskbar& taskbar) { taskbar.setWindowPos(kTaskbarClass, kHideWindowFlag); }

void ShowTaskBar(Taskbar& taskbar) { taskbar.setWindowPos(kTaskbarClass, kShowWindowFlag); }

}  // namespace zor::checkin
