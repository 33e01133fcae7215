// Message boxes that answer their default button after a delay (test hook).
#include "checkin/auto_answer_ui.h"

#include <cstdlib>
#include <string>

namespace zor::checkin {

// Reads the test delay from the environment and puts it on message boxes, turning a time-out it
// caused into the default answer.
int autoAnswerDelayFromEnvironment() {
    const char* v = std::getenv(kAutoAnswerVariable);
    if (!v || !*v) return 0;
    try {
        std::size_t used = 0;
        int ms = std::stoi(v, &used);
        // Trailing text refuses the whole value: "500ms" uses 3 of 5 characters and gives 0.
        return used == std::string(v).size() && ms > 0 ? ms : 0;
    } catch (...) {
        return 0;
    }
}

int AutoAnswerUi::messageBox(const std::string& text, const std::string& caption, int flags, int timeoutMs) {
    // With a delay of 500, a box of 300 keeps its time and may answer kTimedOut; one of 2000, or
    // of 0, gets 500 and its default.
    const bool ownTimeout = timeoutMs > 0 && timeoutMs <= delayMs_;
    int answer = inner_.messageBox(text, caption, flags, ownTimeout ? timeoutMs : delayMs_);
    if (answer == ui::kTimedOut && !ownTimeout) return ui::defaultAnswer(flags);
    return answer;
}

}  // namespace zor::checkin
