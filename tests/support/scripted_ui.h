// A scripted, recording user interface for tests.
//
// Boxes take their answers from `answers` (front first); when it is empty
// they answer the default button of their flags, as a user pressing Enter
// would. `onBox`, when set, answers instead of the queue. Menus take their
// answers from `menuAnswers` (empty: dismissed, -1). Everything shown is
// recorded: boxes, the progress window's calls and its current state, the
// notices, the menus, and one line per call in `events` for order checks.
//
//   zor::test::ScriptedUi ui;
//   cx.ui = &ui;
//   ui.answers.push_back(zor::ui::kYes);
//   ... EXPECT_EQ(ui.boxes[0].text, "...");
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ui.h"

namespace zor::test {

class ScriptedUi : public ui::Ui {
public:
    struct Box {
        std::string text;
        std::string caption;
        int flags = 0;
        int timeoutMs = 0;
        int answer = 0;  // what the box answered
    };

    // The progress window as it stands (valid while `open`).
    struct Progress {
        bool open = false;
        int bars = 0;              // room for bars, fixed when the window opened
        std::string caption1, caption2;
        double percent1 = 0, percent2 = 0;
        std::string label1, label2;
        int opens = 0;             // progressOpen calls that created a window
    };

    // --- script ---
    std::deque<int> answers;                       // box answers, front first
    std::function<int(const Box&)> onBox;          // answers instead of the queue when set
    std::deque<int> menuAnswers;                   // menu picks (ids), front first
    // Called on the waiting thread about every millisecond while waitFor's
    // work runs (a stand-in for the event loop's timers).
    std::function<void()> whileWaiting;

    // --- record ---
    std::vector<Box> boxes;
    // More boxes than this in a row answered by their default (nothing
    // scripted) stop the test with an exception: a retry loop.
    static constexpr int kMostUnscriptedBoxes = 1000;
    Progress progress;
    std::vector<std::string> notices;              // every notice shown, in order
    std::vector<std::string> output;               // the output window's lines as they stand
    std::optional<std::string> noticeShowing;      // the notice on screen now
    int noticeClears = 0;
    int bells = 0;                                 // bell() calls
    std::vector<std::vector<ui::MenuItem>> menus;  // every menu shown
    std::vector<std::string> events;               // "box <caption>: <text>", "progressOpen 1", ...
    int waits = 0;                                 // waitFor calls

    // The last box shown; fails the current test when there was none.
    const Box& lastBox() const;

    int messageBox(const std::string& text, const std::string& caption, int flags,
                   int timeoutMs) override;
    void progressOpen(int bars) override;
    void outputLine(const std::string& text) override;
    void outputAt(int column, const std::string& text) override;
    int progressBars() const override;
    void progressCaption(int line, const std::string& text) override;
    void progressBar(int bar, double percent, const std::string& label) override;
    void progressClose() override;
    void notice(const std::string& text) override;
    void clearNotice() override;
    int popupMenu(const std::vector<ui::MenuItem>& items) override;
    void bell() override;
    void waitFor(const std::function<void()>& work) override;

private:
    int unscriptedInARow_ = 0;
};

}  // namespace zor::test
