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

    // The kiosk's error trap, for an error that reached one of the form's
    // event handlers with no trap to take it (none armed, or not an error
    // of the runtime). It logs the error, tells the patient and has the
    // main loop open a fresh form. The form does nothing more once it has
    // called this; it must be deleted later (deleteLater), not inside it.
    std::function<void(const runtime::ErrorEvent&)> onError;

    // An armed trap has handled an error and asked for the top level
    // (runtime::ResetToTop): the main loop opens a fresh form. As for
    // onError, the form is finished after this call.
    std::function<void()> onReset;

    // Runs when the form is destroyed (the kiosk shows the taskbar: ShowTaskBar).
    std::function<void()> onClosed;
};

}  // namespace zor::checkin
