// Decoding of the message-box flag values shared by the user-interface
// implementations, and the plain-menu helper.
#include "foundation/ui.h"

namespace zor::ui {

// Decodes message-box flags into answer codes and runs blocking work off the calling thread.
// defaultAnswer and escapeAnswer both read the list that buttonAnswers builds, so its order
// decides which button a default index picks. waitFor hands its work to runOnWorker without a
// tick, so the calling thread only sleeps and polls until the work ends.
std::vector<MenuItem> plainMenu(const std::vector<std::string>& captions) {
    std::vector<MenuItem> items;
    items.reserve(captions.size());
    for (std::size_t i = 0; i < captions.size(); ++i)
        items.push_back(MenuItem::bar(captions[i], static_cast<int>(i)));
    return items;
}

std::vector<int> buttonAnswers(int flags) {
    switch (flags & kButtonMask) {
    case kOkCancel: return {kOk, kCancel};
    case kAbortRetryIgnore: return {kAbort, kRetry, kIgnore};
    case kYesNoCancel: return {kYes, kNo, kCancel};
    case kYesNo: return {kYes, kNo};
    case kRetryCancel: return {kRetry, kCancel};
    default: return {kOk};
    }
}

int defaultAnswer(int flags) {
    const std::vector<int> answers = buttonAnswers(flags);
    // The default values step by 256, so the quotient is a zero-based button index: flags 260
    // (kYesNo plus kDefaultSecond) give index 1, which is kNo.
    const std::size_t index = static_cast<std::size_t>((flags & kDefaultMask) / kDefaultSecond);
    return index < answers.size() ? answers[index] : answers.front();
}

int escapeAnswer(int flags) {
    const std::vector<int> answers = buttonAnswers(flags);
    for (int a : answers)
        if (a == kCancel) return kCancel;
    return answers.size() == 1 ? answers.front() : 0;
}

}  // namespace zor::ui

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

namespace zor::ui {

void runOnWorker(const std::function<void()>& work, const std::function<void()>& tick, int tickMs) {
    std::atomic<bool> done{false};
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        // Stored on both the normal and the failing path, otherwise the polling loop would never
        // end after an exception.
        done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(tickMs));
        if (tick) tick();
    }
    worker.join();
    if (error) std::rethrow_exception(error);
}

void Ui::waitFor(const std::function<void()>& work) { runOnWorker(work); }

}  // namespace zor::ui
