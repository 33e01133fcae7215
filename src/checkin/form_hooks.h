// What the check-in form asks of the kiosk program around it: the shutdown
// question and the kiosk's error trap. The form calls these; the kiosk's
// start-up fills them in (apps/zorcheckin).
#pragma once

#include <functional>

#include "runtime/trap.h"

namespace zor::checkin {

struct FormHooks {
    // shutdowncheckin: asks whether the kiosk may close (its idle timer
    // stopped meanwhile). True when the close was confirmed and the kiosk
    // is ending; false when it goes on.
    std::function<bool()> shutdowncheckin;

    // The kiosk's error trap, for an error that left one of the form's
    // statements untrapped and reached its event handler. It logs the
    // error and answers what the form does next: Retry runs the handler
    // again, Resume ends the handler and the form goes on, Reset finishes
    // the form and calls onReset. Unset: Reset.
    std::function<runtime::TrapAction(const runtime::ErrorEvent&)> onError;

    // The top level was asked for (onError's Reset, or an armed trap's
    // Reset inside a statement: runtime::ResetToTop): the main loop opens a
    // fresh form. The form is finished before this call and does nothing
    // more; it must be deleted later (deleteLater), not inside it.
    std::function<void()> onReset;

    // Runs when the form is destroyed (the kiosk shows the taskbar: ShowTaskBar).
    std::function<void()> onClosed;
};

}  // namespace zor::checkin
