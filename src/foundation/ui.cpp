// Decoding of the message-box flag values shared by the user-interface
// implementations, and the plain-menu helper.
#include "foundation/ui.h"

namespace zor::ui {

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
