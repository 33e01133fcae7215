// A test hook of the kiosk program: message boxes that answer themselves.
//
// When the environment variable ZOR_TEST_AUTOANSWER holds a number of
// milliseconds (above 0), the kiosk wraps its user interface in
// AutoAnswerUi: every box that would wait for a touch closes by itself
// after that time and answers its default button, as a person pressing
// Enter would. Boxes with a shorter time-out of their own keep it. Used by
// the tests that start the real program; never set on a clinic's kiosk.
#pragma once

#include "foundation/ui.h"

namespace zor::checkin {

inline constexpr const char* kAutoAnswerVariable = "ZOR_TEST_AUTOANSWER";

// The delay ZOR_TEST_AUTOANSWER asks for, in milliseconds; 0 when it is
// unset, empty, not a number or not above 0.
int autoAnswerDelayFromEnvironment();

class AutoAnswerUi : public ui::Ui {
public:
    AutoAnswerUi(ui::Ui& inner, int delayMs) : inner_(inner), delayMs_(delayMs) {}

    int messageBox(const std::string& text, const std::string& caption, int flags, int timeoutMs) override;
    void progressOpen(int bars) override { inner_.progressOpen(bars); }
    int progressBars() const override { return inner_.progressBars(); }
    void progressCaption(int line, const std::string& text) override { inner_.progressCaption(line, text); }
    void progressBar(int bar, double percent, const std::string& label) override {
        inner_.progressBar(bar, percent, label);
    }
    void progressClose() override { inner_.progressClose(); }
    void notice(const std::string& text) override { inner_.notice(text); }
    void clearNotice() override { inner_.clearNotice(); }
    // Menus are dismissed at once (no pick).
    int popupMenu(const std::vector<ui::MenuItem>&) override { return -1; }

private:
    ui::Ui& inner_;
    int delayMs_;
};

}  // namespace zor::checkin
