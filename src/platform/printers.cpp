/*
 * Keeps the run's own printer choice: setCurrent stores only a name that installed() lists, and
 * current falls back to systemDefault while nothing is stored.
 */
#include "platform/printers.h"

namespace zor::platform {

Printers::~Printers() = default;

std::string Printers::current() {
    if (current_) return *current_;
    return systemDefault();
}

Status Printers::setCurrent(const std::string& name) {
    for (const PrinterInfo& p : installed()) {
        if (p.name == name && !name.empty()) {
            current_ = name;
            return Status::success();
        }
    }
    return Status::failure("The printer \"" + name + "\" is not installed.");
}

}  // namespace zor::platform
