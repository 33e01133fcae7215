// The kiosk's test hook: boxes that answer their default button by themselves.
#include <gtest/gtest.h>

#include <cstdlib>

#include "checkin/auto_answer_ui.h"
#include "support/scripted_ui.h"

namespace zor::checkin {
namespace {

TEST(AutoAnswerUi, WaitingBoxesCloseAfterTheDelayWithTheirDefault) {
    test::ScriptedUi inner;
    AutoAnswerUi ui(inner, 200);
    inner.answers = {ui::kTimedOut, ui::kTimedOut, ui::kTimedOut, ui::kYes};
    EXPECT_EQ(ui.messageBox("Sure?", "ZOR", ui::kYesNo | ui::kDefaultSecond, 0), ui::kNo);
    EXPECT_EQ(inner.boxes[0].timeoutMs, 200);
    // A box with a shorter time-out of its own keeps it and its time-out answer.
    EXPECT_EQ(ui.messageBox("Saved", "ZOR", ui::kOkOnly, 50), ui::kTimedOut);
    EXPECT_EQ(inner.boxes[1].timeoutMs, 50);
    // A longer one is cut to the delay and answers its default.
    EXPECT_EQ(ui.messageBox("Wait", "ZOR", ui::kOkCancel, 5000), ui::kOk);
    EXPECT_EQ(inner.boxes[2].timeoutMs, 200);
    // A real answer passes through.
    EXPECT_EQ(ui.messageBox("Sure?", "ZOR", ui::kYesNo, 0), ui::kYes);
}

TEST(AutoAnswerUi, DelayFromTheEnvironment) {
    struct Case {
        const char* value;
        int delay;
    } cases[] = {{"250", 250}, {"", 0}, {"0", 0}, {"-5", 0}, {"12ms", 0}, {"abc", 0}};
    for (const auto& c : cases) {
        setenv(kAutoAnswerVariable, c.value, 1);
        EXPECT_EQ(autoAnswerDelayFromEnvironment(), c.delay) << "value \"" << c.value << "\"";
    }
    unsetenv(kAutoAnswerVariable);
    EXPECT_EQ(autoAnswerDelayFromEnvironment(), 0);
}

}  // namespace
}  // namespace zor::checkin
