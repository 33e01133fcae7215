// A taskbar double for the kiosk's tests: keeps every request in order and
// the state the requests would leave a desktop's taskbar in.
#pragma once

#include <string>
#include <vector>

#include "checkin/taskbar.h"

namespace zor::checkin::testing {

class RecordingTaskbar : public Taskbar {
public:
    struct Call {
        std::string routine;      // "EnableWindow" or "SetWindowPos"
        std::string windowClass;  // kTaskbarClass or kStartButtonClass
        int argument = 0;         // EnableWindow: 1 enable, 0 disable; SetWindowPos: its flags
        bool operator==(const Call&) const = default;
    };

    void enableWindow(const std::string& windowClass, bool enable) override {
        calls.push_back({"EnableWindow", windowClass, enable ? 1 : 0});
        if (windowClass == kTaskbarClass) taskbarEnabled = enable;
        else if (windowClass == kStartButtonClass) startButtonEnabled = enable;
    }
    void setWindowPos(const std::string& windowClass, int flags) override {
        calls.push_back({"SetWindowPos", windowClass, flags});
        if (windowClass != kTaskbarClass) return;
        if (flags & kHideWindowFlag) taskbarVisible = false;
        if (flags & kShowWindowFlag) taskbarVisible = true;
    }

    bool taskbarEnabled = true;
    bool startButtonEnabled = true;
    bool taskbarVisible = true;
    std::vector<Call> calls;
};

}  // namespace zor::checkin::testing
