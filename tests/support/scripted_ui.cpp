// The scripted, recording user interface for tests (see scripted_ui.h).
#include "support/scripted_ui.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include <sstream>

namespace zor::test {

// Plays the user for a test: it hands out scripted answers and records what was shown. Box answers
// come from `onBox`, then the queue, then the default of the flags. Apart from the output window's
// lines, what is shown also leaves a line in `events`, so a test can check order across boxes,
// notices, menus and progress. Progress calls are logged even with no window open, but captions
// and bars change `progress` only while one is.
const ScriptedUi::Box& ScriptedUi::lastBox() const {
    // EXPECT_FALSE marks the test failed but lets it run on, so the returned reference still needs
    // a box that outlives the call.
    static const Box none;
    EXPECT_FALSE(boxes.empty()) << "no message box was shown";
    return boxes.empty() ? none : boxes.back();
}

int ScriptedUi::messageBox(const std::string& text, const std::string& caption, int flags,
                           int timeoutMs) {
    Box box{text, caption, flags, timeoutMs, 0};
    // `onBox` sees the box with answer 0 and leaves the queue untouched.
    if (onBox) {
        box.answer = onBox(box);
        unscriptedInARow_ = 0;
    } else if (!answers.empty()) {
        box.answer = answers.front();
        answers.pop_front();
        unscriptedInARow_ = 0;
    } else {
        box.answer = ui::defaultAnswer(flags);
        // A routine that asks again after every default answer (a trap
        // retrying a failure that will not go away) would never end: stop
        // the test instead of letting it run until memory runs out.
        if (++unscriptedInARow_ > kMostUnscriptedBoxes)
            throw std::runtime_error("ScriptedUi: more than " + std::to_string(kMostUnscriptedBoxes) +
                                     " boxes in a row answered by default, the last: " + text);
    }
    // Recorded only once answered: the 1001st default answer in a row throws above and leaves no
    // entry here.
    events.push_back("box " + caption + ": " + text);
    boxes.push_back(box);
    return box.answer;
}

void ScriptedUi::progressOpen(int bars) {
    if (!progress.open) {
        // A new window starts blank, so the running count is carried over the reset. Opening while
        // one is open keeps its bars and captions and only logs the call.
        const int opens = progress.opens + 1;
        progress = Progress{};
        progress.open = true;
        progress.bars = bars;
        progress.opens = opens;
    }
    events.push_back("progressOpen " + std::to_string(bars));
}

int ScriptedUi::progressBars() const {
    return progress.open ? progress.bars : -1;
}

void ScriptedUi::progressCaption(int line, const std::string& text) {
    events.push_back("progressCaption " + std::to_string(line) + ": " + text);
    if (!progress.open) return;
    if (line == 1) progress.caption1 = text;
    else if (line == 2 && progress.bars >= 2) progress.caption2 = text;
}

void ScriptedUi::progressBar(int bar, double percent, const std::string& label) {
    std::ostringstream line;
    line << "progressBar " << bar << ": " << percent << " " << label;
    events.push_back(line.str());
    // With one bar open, an update for bar 2 is logged but not stored.
    if (!progress.open || bar > progress.bars) return;
    if (bar == 1) {
        progress.percent1 = percent;
        progress.label1 = label;
    } else if (bar == 2) {
        progress.percent2 = percent;
        progress.label2 = label;
    }
}

void ScriptedUi::progressClose() {
    events.push_back("progressClose");
    // Captions and percentages stay readable after closing, until the next window opens.
    progress.open = false;
}

void ScriptedUi::notice(const std::string& text) {
    events.push_back("notice: " + text);
    notices.push_back(text);
    noticeShowing = text;
}

void ScriptedUi::clearNotice() {
    events.push_back("clearNotice");
    ++noticeClears;
    noticeShowing.reset();
}

int ScriptedUi::popupMenu(const std::vector<ui::MenuItem>& items) {
    events.push_back("menu " + std::to_string(items.size()));
    menus.push_back(items);
    if (menuAnswers.empty()) return -1;
    const int id = menuAnswers.front();
    menuAnswers.pop_front();
    return id;
}

void ScriptedUi::outputLine(const std::string& text) { output.push_back(text); }

void ScriptedUi::outputAt(int column, const std::string& text) {
    if (output.empty()) output.emplace_back();
    std::string& line = output.back();
    // Pads with spaces up to the end of the new text, then overwrites in place: "xy" at column 4
    // of "ab" gives "ab  xy". A longer line keeps its tail.
    if (line.size() < static_cast<std::size_t>(column) + text.size()) line.resize(column + text.size(), ' ');
    line.replace(column, text.size(), text);
}

void ScriptedUi::bell() {
    ++bells;
    events.push_back("bell");
}

void ScriptedUi::waitFor(const std::function<void()>& work) {
    ++waits;
    events.push_back("waitFor");
    ui::runOnWorker(work, whileWaiting, 1);
}

}  // namespace zor::test
