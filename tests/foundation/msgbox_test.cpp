// The message-box family, the progress window and the notices against the
// scripted user interface, and with no user interface attached.
#include "foundation/msgbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "runtime/session.h"
#include "support/scripted_ui.h"

namespace zor {
namespace {

using test::ScriptedUi;

constexpr const char* kTitle = "Zorvane Clinic Suite";

// Ties a context to the scripted interface, which records what is shown and hands out queued
// answers. Tests of the detached behaviour set cx.ui back to null.
class MsgboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        cx.g.gsystemtitle = kTitle;
        cx.ui = &ui;
    }

    // Declared before cx because members are built in declaration order and cx is constructed from
    // it.
    runtime::Session session;
    Context cx{session};
    ScriptedUi ui;
};

// One call of the family: what it shows and what it answers.
struct BoxCase {
    const char* name;
    // The int casts let helpers that answer a bool share one signature with those that answer a
    // number.
    std::function<int(Context&)> call;
    std::optional<int> userAnswer;  // nullopt: the default button is taken
    int flags;
    // In milliseconds whatever unit the helper takes; 0 means the box waits without a limit.
    int timeoutMs;
    // The helper's own answer, not the button's code: yesnocancbox gives 1, 2 or 3 for Yes, No or
    // Cancel.
    int result;
};

// The flags add up from a button set, an icon and a default button: 547 is 3 + 32 + 512,
// Yes/No/Cancel with the third button as default. stopbox takes seconds, so 1.5 becomes 1500,
// while infobox takes milliseconds and passes 2000 on as it is. A negative time-out becomes 0, and
// 1e12 seconds is held at the largest int instead of overflowing. A time-out counts as refusal in
// the asking boxes but as true in stopbox and infobox; messagebox hands back the raw -1.
const BoxCase kBoxCases[] = {
    {"OKbox", [](Context& c) { return int(OKbox(c, "Saved")); }, ui::kOk, 48, 0, 1},
    {"okcancbox OK", [](Context& c) { return int(okcancbox(c, "Go on?")); }, ui::kOk, 289, 0, 1},
    {"okcancbox Cancel", [](Context& c) { return int(okcancbox(c, "Go on?")); }, ui::kCancel, 289, 0, 0},
    {"okcancbox default", [](Context& c) { return int(okcancbox(c, "Go on?")); }, std::nullopt, 289, 0, 0},
    {"okcancbox timed out", [](Context& c) { return int(okcancbox(c, "Go on?")); }, ui::kTimedOut, 289, 0, 0},
    {"yesnobox Yes", [](Context& c) { return int(yesnobox(c, "Sure?")); }, ui::kYes, 292, 0, 1},
    {"yesnobox No", [](Context& c) { return int(yesnobox(c, "Sure?")); }, ui::kNo, 292, 0, 0},
    {"yesnobox default", [](Context& c) { return int(yesnobox(c, "Sure?")); }, std::nullopt, 292, 0, 0},
    {"yesnocancbox Yes", [](Context& c) { return yesnocancbox(c, "Save?"); }, ui::kYes, 547, 0, 1},
    {"yesnocancbox No", [](Context& c) { return yesnocancbox(c, "Save?"); }, ui::kNo, 547, 0, 2},
    {"yesnocancbox Cancel", [](Context& c) { return yesnocancbox(c, "Save?"); }, ui::kCancel, 547, 0, 3},
    {"yesnocancbox default", [](Context& c) { return yesnocancbox(c, "Save?"); }, std::nullopt, 547, 0, 3},
    {"yesnocancbox timed out", [](Context& c) { return yesnocancbox(c, "Save?"); }, ui::kTimedOut, 547, 0, 3},
    {"stopbox without time-out", [](Context& c) { return int(stopbox(c, "Stop")); }, ui::kOk, 16, 0, 1},
    {"stopbox 3 seconds", [](Context& c) { return int(stopbox(c, "Stop", 3)); }, ui::kTimedOut, 16, 3000, 1},
    {"stopbox 1.5 seconds", [](Context& c) { return int(stopbox(c, "Stop", 1.5)); }, ui::kOk, 16, 1500, 1},
    {"stopbox 0 seconds", [](Context& c) { return int(stopbox(c, "Stop", 0)); }, ui::kOk, 16, 0, 1},
    {"stopbox negative seconds", [](Context& c) { return int(stopbox(c, "Stop", -2)); }, ui::kOk, 16, 0, 1},
    {"stopbox huge seconds", [](Context& c) { return int(stopbox(c, "Stop", 1e12)); }, ui::kOk, 16,
     std::numeric_limits<int>::max(), 1},
    {"infobox without time-out", [](Context& c) { return int(infobox(c, "Note")); }, ui::kOk, 64, 0, 1},
    {"infobox 2000 ms", [](Context& c) { return int(infobox(c, "Note", 2000)); }, ui::kTimedOut, 64, 2000, 1},
    {"messagebox retry/cancel", [](Context& c) { return messagebox(c, "Index", 21); }, ui::kRetry, 21, 0, 4},
    {"messagebox abort/retry/ignore", [](Context& c) { return messagebox(c, "Problem", 274); }, ui::kAbort, 274, 0, 3},
    {"messagebox yes/no default", [](Context& c) { return messagebox(c, "Mail?", 4); }, std::nullopt, 4, 0, 6},
    {"messagebox with time-out", [](Context& c) { return messagebox(c, "Bye", 0, std::nullopt, 500); },
     ui::kTimedOut, 0, 500, -1},
};

TEST_F(MsgboxTest, EachBoxShowsItsFlagsCaptionAndTimeOutAndAnswers) {
    for (const BoxCase& c : kBoxCases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        ui.answers.clear();
        // With no answer queued the scripted interface takes the default button, which is how the
        // "default" rows are played.
        if (c.userAnswer) ui.answers.push_back(*c.userAnswer);
        EXPECT_EQ(c.call(cx), c.result);
        // Has to stop the test on failure, because the lines below index the first box.
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].flags, c.flags);
        EXPECT_EQ(ui.boxes[0].caption, kTitle);
        EXPECT_EQ(ui.boxes[0].timeoutMs, c.timeoutMs);
    }
}

// With nobody to ask, a box must answer what its default button would. That makes unattended runs
// take the cautious choice: okcancbox and yesnobox refuse, and yesnocancbox answers 3 for Cancel.
TEST_F(MsgboxTest, WithoutUserInterfaceEachBoxAnswersItsDefaultButton) {
    cx.ui = nullptr;
    for (const BoxCase& c : kBoxCases) {
        // A row with a scripted answer needs a user to give it, so its result says nothing about
        // the detached case.
        if (c.userAnswer) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(cx), c.result);
    }
    EXPECT_FALSE(okcancbox(cx, "x"));
    EXPECT_FALSE(yesnobox(cx, "x"));
    EXPECT_EQ(yesnocancbox(cx, "x"), 3);
    EXPECT_TRUE(OKbox(cx, "x"));
    EXPECT_TRUE(stopbox(cx, "x", 3));
    EXPECT_TRUE(infobox(cx, "x", 2000));
    EXPECT_EQ(messagebox(cx, "x", 21), ui::kRetry);
    // 274 is 2 + 16 + 256: of Abort, Retry and Ignore the second button is the default, hence
    // Retry.
    EXPECT_EQ(messagebox(cx, "x", 274), ui::kRetry);
    EXPECT_EQ(messagebox(cx, "x", 4), ui::kYes);
    EXPECT_EQ(messagebox(cx, "x", 0), ui::kOk);
    // The scripted interface still exists but is detached, so a recorded box would mean the null
    // pointer was bypassed.
    EXPECT_TRUE(ui.boxes.empty());
}

// The text holds a \r, angle brackets and trailing blanks to show that nothing is trimmed,
// converted or taken as markup on the way to the interface. The title is changed after SetUp, so
// the caption must be read at call time.
TEST_F(MsgboxTest, MessageIsShownUnchangedAndCaptionIsTheCurrentTitle) {
    cx.g.gsystemtitle = "Another Title";
    const std::string text = "Line one\rLine <two>  with blanks  ";
    OKbox(cx, text);
    messagebox(cx, text, 0, std::string("Own caption"));
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].text, text);
    EXPECT_EQ(ui.boxes[0].caption, "Another Title");
    EXPECT_EQ(ui.boxes[1].caption, "Own caption");
}

struct FlagCase {
    int flags;
    int defaultAnswer;
    // 0 stands for a box that Escape cannot answer, as with Yes/No or Abort/Retry/Ignore, which
    // have no Cancel button.
    int escapeAnswer;
};

// The default comes from the 256-steps: 3 alone gives Yes, while 547 adds 512 and moves to the
// third button, Cancel. A position past the last button (768 on a lone OK) falls back to the
// first, and an unknown button set is treated as OK.
TEST(BoxFlags, DefaultAndEscapeAnswersFollowTheFlagValue) {
    const FlagCase cases[] = {
        {0, ui::kOk, ui::kOk},         {48, ui::kOk, ui::kOk},
        {1, ui::kOk, ui::kCancel},     {289, ui::kCancel, ui::kCancel},
        {292, ui::kNo, 0},             {547, ui::kCancel, ui::kCancel},
        {3, ui::kYes, ui::kCancel},    {21, ui::kRetry, ui::kCancel},
        {274, ui::kRetry, 0},          {2 + 512, ui::kIgnore, 0},
        {4, ui::kYes, 0},              {768, ui::kOk, ui::kOk},  // a fourth button OK alone lacks
        {6, ui::kOk, ui::kOk},                                   // a button set not used here
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(ui::defaultAnswer(c.flags), c.defaultAnswer);
        EXPECT_EQ(ui::escapeAnswer(c.flags), c.escapeAnswer);
    }
    EXPECT_EQ(ui::buttonAnswers(274), (std::vector<int>{ui::kAbort, ui::kRetry, ui::kIgnore}));
}

TEST_F(MsgboxTest, ActipercOpensOneBarWithTheDefaultCaption) {
    actIPERC(cx);
    EXPECT_TRUE(ui.progress.open);
    EXPECT_EQ(ui.progress.bars, 1);
    EXPECT_EQ(ui.progress.caption1, "Processing...");
    EXPECT_EQ(ui.progress.label1, "0%");
    EXPECT_EQ(ui.progress.percent1, 0);

    // Closing first matters: a second actIPERC on an open window would reuse it rather than open a
    // new one.
    deactIPERC(cx);
    actIPERC(cx, "   Please Wait, Updating Records  ");
    EXPECT_EQ(ui.progress.caption1, "Please Wait, Updating Records");
}

// A second caption is what asks for the second bar; no separate argument sets the count.
TEST_F(MsgboxTest, ActipercWithTwoCaptionsOpensTwoBars) {
    actIPERC(cx, "Tables", " Records ");
    EXPECT_EQ(ui.progress.bars, 2);
    EXPECT_EQ(ui.progress.caption1, "Tables");
    EXPECT_EQ(ui.progress.caption2, "Records");
    EXPECT_EQ(ui.progress.label1, "0%");
    EXPECT_EQ(ui.progress.label2, "0%");
}

TEST_F(MsgboxTest, ActipercWithoutBarWritesOnlyTheCaption) {
    actIPERC(cx, "Copying files", "", true);
    EXPECT_EQ(ui.progress.bars, 0);
    EXPECT_EQ(ui.progress.caption1, "Copying files");
    // Looks through the whole event log, since a bar update sent to a window without bars would
    // not show in the recorded state.
    for (const std::string& e : ui.events) EXPECT_EQ(e.find("progressBar"), std::string::npos) << e;
}

// The bar count is fixed when the window opens. The second call may change the first caption and
// resets the percentage, here from 60 to 0, but its second caption has no place in a one-bar
// window and is dropped.
TEST_F(MsgboxTest, ActipercReusesAnOpenWindowAtItsSize) {
    actIPERC(cx, "First");
    updPERC(cx, 60);
    actIPERC(cx, "Second", "Sub-step");
    EXPECT_EQ(ui.progress.opens, 1);
    EXPECT_EQ(ui.progress.bars, 1);
    EXPECT_EQ(ui.progress.caption1, "Second");
    EXPECT_EQ(ui.progress.caption2, "");  // outside the one-bar window
    EXPECT_EQ(ui.progress.label1, "0%");
}

struct PercentCase {
    double given;
    double shown;
    const char* label;
};

// The bar gets the clamped value with its fraction, while the label drops the fraction: 45.7 moves
// the bar to 45.7 and reads "45%". Because 99.99 reads "99%", the label does not claim 100% before
// the work is done. NaN needs its own handling, as comparisons with it are false and a plain clamp
// would let it through.
TEST_F(MsgboxTest, UpdpercClampsAndShowsTheWholePercent) {
    const PercentCase cases[] = {
        {-5, 0, "0%"},       {150, 100, "100%"}, {45.7, 45.7, "45%"},
        {99.99, 99.99, "99%"}, {100, 100, "100%"}, {0, 0, "0%"},
        {std::nan(""), 0, "0%"},
    };
    actIPERC(cx);
    for (const PercentCase& c : cases) {
        SCOPED_TRACE(c.given);
        updPERC(cx, c.given);
        EXPECT_DOUBLE_EQ(ui.progress.percent1, c.shown);
        EXPECT_EQ(ui.progress.label1, c.label);
    }
}

// Progress may go backwards, for instance when a caller starts another pass in the same window.
TEST_F(MsgboxTest, UpdpercShrinksTheBar) {
    actIPERC(cx);
    updPERC(cx, 80);
    updPERC(cx, 30);
    EXPECT_EQ(ui.progress.percent1, 30);
    EXPECT_EQ(ui.progress.label1, "30%");
}

TEST_F(MsgboxTest, UpdpercWithoutWindowOpensOneCaptionedProcessing) {
    updPERC(cx, 20);
    EXPECT_TRUE(ui.progress.open);
    EXPECT_EQ(ui.progress.bars, 1);
    EXPECT_EQ(ui.progress.caption1, "Processing...");
    EXPECT_EQ(ui.progress.label1, "20%");
    // Guards front(), which is undefined on an empty container.
    ASSERT_GE(ui.events.size(), 2u);
    EXPECT_EQ(ui.events.front(), "progressOpen 1");
}

// Zero means "leave it", just like a missing argument, so the second bar cannot be put back to 0
// through this call. The first bar moves each time regardless, and 250 is clamped to 100 as on the
// first bar.
TEST_F(MsgboxTest, UpdpercSecondBarOnlyWhenGivenAndNotZero) {
    actIPERC(cx, "Tables", "Rows");
    updPERC(cx, 10, 70.2);
    EXPECT_EQ(ui.progress.label2, "70%");
    updPERC(cx, 20);  // missing: second bar stays
    EXPECT_EQ(ui.progress.label2, "70%");
    updPERC(cx, 30, 0);  // zero: second bar stays
    EXPECT_EQ(ui.progress.percent2, 70.2);
    updPERC(cx, 40, 250);
    EXPECT_EQ(ui.progress.label2, "100%");
    EXPECT_EQ(ui.progress.label1, "40%");
}

TEST_F(MsgboxTest, DeactipercClosesAndNextActipercOpensAfresh) {
    actIPERC(cx, "One");
    deactIPERC(cx);
    EXPECT_FALSE(ui.progress.open);
    actIPERC(cx, "Two", "Three");
    // opens counts across windows: 2 shows a fresh window, which is why it can now have two bars.
    EXPECT_EQ(ui.progress.opens, 2);
    EXPECT_EQ(ui.progress.bars, 2);
}

// Three letters decide, in either case: "off" and "OFFLINE" clear the notice, while "Of" is too
// short to match and shows it. That makes two notices and two clears.
TEST_F(MsgboxTest, PleasewaitShowsUnlessTheValueBeginsWithOff) {
    PLEASEWAIT(cx);
    EXPECT_EQ(ui.noticeShowing, std::optional<std::string>("Please Wait..."));
    PLEASEWAIT(cx, "off");
    EXPECT_FALSE(ui.noticeShowing);
    PLEASEWAIT(cx, "Of");
    EXPECT_TRUE(ui.noticeShowing);
    PLEASEWAIT(cx, "OFFLINE");
    EXPECT_FALSE(ui.noticeShowing);
    EXPECT_EQ(ui.notices.size(), 2u);
    EXPECT_EQ(ui.noticeClears, 2);
}

TEST_F(MsgboxTest, PassingNoticeShowsAndClears) {
    showNotice(cx, "Please wait, making database updates.");
    EXPECT_EQ(ui.noticeShowing, std::optional<std::string>("Please wait, making database updates."));
    clearNotice(cx);
    EXPECT_FALSE(ui.noticeShowing);
}

TEST_F(MsgboxTest, PopupMenuAnswersThePickOrMinusOne) {
    const auto items = ui::plainMenu({"Referral", "Discharge"});
    ui.menuAnswers.push_back(1);
    EXPECT_EQ(popupMenu(cx, items), 1);
    // The one queued pick was used up by the call before, so this menu is left without a choice.
    EXPECT_EQ(popupMenu(cx, items), -1);
    ASSERT_EQ(ui.menus.size(), 2u);
    EXPECT_EQ(ui.menus[0][1].caption, "Discharge");
    // plainMenu numbers its items by position from 0. The first item therefore answers 0, and -1
    // stays free to mean no choice.
    EXPECT_EQ(ui.menus[0][1].id, 1);
}

// Long-running code can report progress without checking for an interface first; the calls return
// quietly, and the menu answers as if dismissed.
TEST_F(MsgboxTest, WithoutUserInterfaceProgressNoticeAndMenuDoNothing) {
    cx.ui = nullptr;
    actIPERC(cx, "a", "b");
    updPERC(cx, 50, 50);
    deactIPERC(cx);
    PLEASEWAIT(cx);
    showNotice(cx, "x");
    clearNotice(cx);
    EXPECT_EQ(popupMenu(cx, ui::plainMenu({"a"})), -1);
    EXPECT_TRUE(ui.events.empty());
}

}  // namespace
}  // namespace zor
