// The SMS credit check: when a send goes on, what it asks or tells, and the
// credits the browser form leaves.
#include "correspondence/sms_credits.h"

#include <gtest/gtest.h>

#include "foundation/context.h"
#include "runtime/session.h"
#include "support/recording_host.h"
#include "support/scripted_ui.h"

namespace zor {
namespace {

using runtime::Value;

// Compares a number of messages to send with the credits a scripted host reports, then checks the
// returned decision and any message box. The fixture wires a recording host and a scripted user
// interface into the context; a test queues the host's credits and the user's answer before the
// call and reads the recorded boxes after it. This hint ends the text of every box the cases
// expect, so they spell out only the part before it.
constexpr const char* kHint = "To purchase more SMS credits, go to Help > Buy SMS Credits.";

struct SmsCreditsTest : ::testing::Test {
    // Declared before the context because members are built in declaration order and the context
    // is constructed from this session.
    runtime::Session session;
    Context cx{session};
    test::ScriptedUi ui;
    test::RecordingHost host;
    SmsCreditsTest() {
        cx.ui = &ui;
        cx.host = &host;
    }
};

// With 10 credits for 10 messages the send goes on silently, so equality is enough. With 4 for 10
// the user chooses; with none, or no balance at all, the box only informs and the result is false.
// A single message gets wording without a count.
TEST_F(SmsCreditsTest, AsksTellsOrGoesOn) {
    struct Case {
        const char* name;
        int n;
        std::optional<double> credits;  // nullopt: the form leaves nothing
        int answer;                     // the box's answer, when asked
        bool expected;
        const char* box;                // "" = no box
        bool asks;
    } cases[] = {
        {"nothing to send", 0, std::nullopt, 0, true, "", false},
        {"enough", 10, 10, 0, true, "", false},
        {"ten with four left, going on", 10, 4, ui::kYes, true,
         "You do not have sufficient SMS credits remaining to send out 10 SMS messages.\r\r"
         "Would you like to continue sending SMS messages anyway (only 4 will be sent)?\r\r",
         true},
        {"ten with four left, stopping", 10, 4, ui::kNo, false,
         "You do not have sufficient SMS credits remaining to send out 10 SMS messages.\r\r"
         "Would you like to continue sending SMS messages anyway (only 4 will be sent)?\r\r",
         true},
        {"ten with none left", 10, 0, 0, false,
         "You do not have sufficient SMS credits remaining to send out 10 SMS messages.\r\r", false},
        {"ten with no balance", 10, std::nullopt, 0, false,
         "You do not have sufficient SMS credits remaining to send out 10 SMS messages.\r\r", false},
        {"one with none left", 1, 0, 0, false, "You do not have sufficient SMS credits remaining.\r\r", false},
    };
    for (const auto& c : cases) {
        // The host and the user interface serve all cases in turn, so leftover answers or boxes
        // from one case would distort the next.
        host.answers.clear();
        host.calls.clear();
        ui.boxes.clear();
        ui.answers.clear();
        if (c.credits) host.answers["smscredits"].push_back(Value(*c.credits));
        // An answer is queued only where a question is expected, matching the OK-only boxes, which
        // offer no choice.
        if (c.asks) ui.answers.push_back(c.answer);
        EXPECT_EQ(checkRemainingSMSCredits(cx, c.n), c.expected) << c.name;
        if (*c.box == '\0') {
            EXPECT_TRUE(ui.boxes.empty()) << c.name;
            continue;
        }
        // Stops here unless there is exactly one box, since the next lines index the first.
        ASSERT_EQ(ui.boxes.size(), 1u) << c.name;
        EXPECT_EQ(ui.boxes[0].text, std::string(c.box) + kHint) << c.name;
        // The flags word can carry other bits besides the buttons, so it is masked before
        // comparing.
        EXPECT_EQ(ui.boxes[0].flags & ui::kButtonMask, c.asks ? ui::kYesNo : ui::kOkOnly) << c.name;
    }
}

// One answer is queued, so the first call uses it up and returns 250. The second finds none and
// gets -2, the same value as when there is no host at all.
TEST_F(SmsCreditsTest, CreditsComeFromTheBrowserForm) {
    host.answers["smscredits"].push_back(Value(250));
    EXPECT_EQ(getSMSCredits(cx), 250);
    EXPECT_EQ(host.count("smscredits"), 1);
    EXPECT_EQ(getSMSCredits(cx), -2);  // the form left nothing
    cx.host = nullptr;
    EXPECT_EQ(getSMSCredits(cx), -2);
}

}  // namespace
}  // namespace zor
