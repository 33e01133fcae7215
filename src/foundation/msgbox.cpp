// The message-box family, the progress window and the passing notices over
// the user-interface seam (see msgbox.h).
#include "foundation/msgbox.h"

#include <climits>
#include <cmath>

#include "runtime/text.h"

namespace zor {

namespace {

// Turns the library's calls to the user into calls on cx.ui and supplies what they leave out:
// flags, caption, limits and percentage labels. The boxes meet in ask, which also settles the
// answer when no interface is attached, so callers need no test of their own. The progress and
// notice routines keep no state here: they ask the interface whether a window is open and
// otherwise just pass values on.
constexpr int kOkBoxFlags = ui::kOkOnly | ui::kIconExclamation;                              // 48
// The default is the second button, Cancel. With no interface okcancbox therefore answers false,
// and mexit stops at its question.
constexpr int kOkCancelFlags = ui::kOkCancel | ui::kIconQuestion | ui::kDefaultSecond;       // 289
constexpr int kYesNoFlags = ui::kYesNo | ui::kIconQuestion | ui::kDefaultSecond;             // 292
constexpr int kYesNoCancelFlags = ui::kYesNoCancel | ui::kIconQuestion | ui::kDefaultThird;  // 547
constexpr int kStopFlags = ui::kOkOnly | ui::kIconStop;                                      // 16
constexpr int kInfoFlags = ui::kOkOnly | ui::kIconInformation;                               // 64

int ask(Context& cx, const std::string& text, const std::string& caption, int flags, int timeoutMs) {
    if (cx.ui == nullptr) return ui::defaultAnswer(flags);
    return cx.ui->messageBox(text, caption, flags, timeoutMs < 0 ? 0 : timeoutMs);
}

int secondsToMs(double seconds) {
    if (!(seconds > 0)) return 0;  // zero, negative or not a number: no time-out
    // Rounded to whole milliseconds: 2.5 seconds gives 2500, while 0.0004 seconds gives 0 and so
    // waits without a time-out.
    const double ms = std::round(seconds * 1000.0);
    // The limit is tested while the value is still a double, because converting one beyond the int
    // range is undefined.
    return ms >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

double clampPercent(double p) {
    if (!(p > 0)) return 0;  // below zero or not a number
    return p > 100 ? 100 : p;
}

std::string percentLabel(double clamped) {
    // Needs a clamped value, so the conversion to int cannot overflow. Rounding down keeps 99.9 at
    // "99%"; "100%" appears only at the full value.
    return std::to_string(static_cast<int>(std::floor(clamped))) + "%";
}

}  // namespace

bool OKbox(Context& cx, const std::string& message) {
    ask(cx, message, cx.g.gsystemtitle, kOkBoxFlags, 0);
    return true;
}

bool okcancbox(Context& cx, const std::string& message) {
    return ask(cx, message, cx.g.gsystemtitle, kOkCancelFlags, 0) == ui::kOk;
}

bool yesnobox(Context& cx, const std::string& message) {
    return ask(cx, message, cx.g.gsystemtitle, kYesNoFlags, 0) == ui::kYes;
}

int yesnocancbox(Context& cx, const std::string& message) {
    switch (ask(cx, message, cx.g.gsystemtitle, kYesNoCancelFlags, 0)) {
    case ui::kYes: return 1;
    case ui::kNo: return 2;
    // Any answer other than Yes or No counts as Cancel, so an unexpected code never reads as
    // consent.
    default: return 3;
    }
}

bool stopbox(Context& cx, const std::string& message, double timeoutSeconds) {
    ask(cx, message, cx.g.gsystemtitle, kStopFlags, secondsToMs(timeoutSeconds));
    return true;
}

bool infobox(Context& cx, const std::string& message, int timeoutMs) {
    ask(cx, message, cx.g.gsystemtitle, kInfoFlags, timeoutMs);
    return true;
}

int messagebox(Context& cx, const std::string& text, int flags,
               const std::optional<std::string>& caption, int timeoutMs) {
    // Only a missing caption takes the product title; an empty one that was given stays empty.
    return ask(cx, text, caption ? *caption : cx.g.gsystemtitle, flags, timeoutMs);
}

void actIPERC(Context& cx, const std::string& caption1, const std::string& caption2, bool noBar) {
    if (cx.ui == nullptr) return;
    std::string first = trim(caption1);
    if (first.empty()) first = kDefaultProgressCaption;
    const std::string second = trim(caption2);
    // Decided after trimming, so a second caption of blanks opens no second bar.
    const bool twoBars = !second.empty();

    // An open window is reused at its old size: a second caption given to a
    // one-bar window falls outside it and is not seen.
    cx.ui->progressOpen(noBar ? 0 : (twoBars ? 2 : 1));
    cx.ui->progressCaption(1, first);
    if (noBar) return;
    cx.ui->progressBar(1, 0, "0%");
    if (twoBars) {
        cx.ui->progressCaption(2, second);
        cx.ui->progressBar(2, 0, "0%");
    }
}

void updPERC(Context& cx, double percent1, double percent2) {
    if (cx.ui == nullptr) return;
    if (cx.ui->progressBars() < 0) actIPERC(cx);
    const double first = clampPercent(percent1);
    cx.ui->progressBar(1, first, percentLabel(first));
    // Zero means "leave the second bar alone", so it cannot be emptied with 0. A negative value
    // does that: -1 passes this test, is clamped to 0 and shows "0%".
    if (percent2 != 0) {
        const double second = clampPercent(percent2);
        cx.ui->progressBar(2, second, percentLabel(second));
    }
}

void deactIPERC(Context& cx) {
    if (cx.ui != nullptr) cx.ui->progressClose();
}

void PLEASEWAIT(Context& cx, const std::string& onOff) {
    if (cx.ui == nullptr) return;
    if (istartsWith(onOff, "OFF"))
        cx.ui->clearNotice();
    else
        cx.ui->notice(kPleaseWaitNotice);
}

void showNotice(Context& cx, const std::string& text) {
    if (cx.ui != nullptr) cx.ui->notice(text);
}

void clearNotice(Context& cx) {
    if (cx.ui != nullptr) cx.ui->clearNotice();
}

int popupMenu(Context& cx, const std::vector<ui::MenuItem>& items) {
    if (cx.ui == nullptr) return -1;
    return cx.ui->popupMenu(items);
}

}  // namespace zor
