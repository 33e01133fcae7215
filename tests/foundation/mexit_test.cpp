// The exit routine per mode, queued-mail count and answers.
#include "foundation/mexit.h"

#include <gtest/gtest.h>

#include <optional>

#include "foundation/mail.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"

namespace zor {
namespace {

using runtime::Value;

// A mail route whose queue holds `count` messages (nullopt: no queue).
class QueueCount : public MailSender {
public:
    // Each case sets this before the call. The exit routine is expected to treat nullopt and 0
    // alike, while a positive count brings up the unsent-mail question.
    std::optional<int> count;
    // Both send routes report failure and deliver nothing, so this object contributes just its
    // queue count to a test.
    bool sendoutlookemail(Context&, const std::string&, const std::string&, const std::string&,
                          const std::vector<MailAttachment>&, const std::string&, MailHandBack*) override {
        return false;
    }
    bool sendsmtpemail(Context&, const std::string&, const std::string&, const std::string&, const std::string&,
                       const SmtpOptions&) override {
        return false;
    }
    std::optional<int> getqueuedcount() override { return count; }
};

class MexitTest : public test::DataSetTest {
protected:
    // The name carries two trailing blanks on purpose: LogOutAuditRow expects it trimmed in the
    // audit text. With appin starting true, a change to false can be seen.
    void SetUp() override {
        cx.host = &host;
        cx.g.uname = "Jane Smith  ";
        cx.g.appin = true;
    }

    // Counts the whole table, not the rows of one call, so a caller that compares counts per case
    // has to empty the table first.
    int auditRows() { return static_cast<int>(cx.db.scalar("SELECT count(*) FROM audit")->number()); }

    test::RecordingHost host;
};

// Compared character for character with the recorded box text, including the doubled \r that
// separates the two paragraphs.
constexpr const char* kUnsent =
    "There are still unsent E-Mails queued to be sent. If you Exit now you will NOT send these E-Mails.\r\r"
    "Are you sure you want to Exit?";

// Runs one exit per row and compares the boxes, audit rows, session flags and host calls it leaves
// behind. A refusal at any question must leave the session as it was: "two queued, No" shows one
// box, writes no audit row, keeps appin true and does not end the loop.
TEST_F(MexitTest, ModesQueueAndAnswers) {
    struct Case {
        const char* name;
        const char* mode;
        std::optional<int> queued;     // nullopt: no mail queue object
        // Taken in the order the boxes appear: {kYes, kOk} answers the unsent-mail question first
        // and the exit question second.
        std::vector<int> answers;
        bool gxmsgonexit;
        std::optional<bool> reminders; // the due-activities offer's answer; nullopt: none installed
        // The flag's value before the call. The "reset after Abort" row starts with true and
        // expects it still true, since a reset must not clear an earlier decision to quit.
        bool dropdeadBefore;
        std::vector<std::string> boxes;
        int audit;
        bool newuser, appin, dropdead, loopEnded;
    } cases[] = {
        {"exit confirmed", "", std::nullopt, {ui::kOk}, false, std::nullopt, false,
         {"OK to Exit System ?"}, 1, false, false, true, true},
        {"exit cancelled", "", std::nullopt, {ui::kCancel}, false, std::nullopt, false,
         {"OK to Exit System ?"}, 0, false, true, false, false},
        // Blanks count as empty: a blank mode leaves the system as an empty one does.
        {"blank mode exits", "   ", std::nullopt, {ui::kOk}, false, std::nullopt, false,
         {"OK to Exit System ?"}, 1, false, false, true, true},
        {"tab and blanks exit", " \t ", std::nullopt, {ui::kOk}, false, std::nullopt, false,
         {"OK to Exit System ?"}, 1, false, false, true, true},
        {"log out confirmed", "LOGOUT", std::nullopt, {ui::kOk}, false, std::nullopt, false,
         {"OK to Exit System and Log In again?"}, 1, true, true, false, true},
        {"two queued, No", "", 2, {ui::kNo}, false, std::nullopt, false, {kUnsent}, 0, false, true, false, false},
        {"two queued, Yes then OK", "", 2, {ui::kYes, ui::kOk}, false, std::nullopt, false,
         {kUnsent, "OK to Exit System ?"}, 1, false, false, true, true},
        {"none queued", "", 0, {ui::kOk}, false, std::nullopt, false, {"OK to Exit System ?"}, 1, false, false,
         true, true},
        {"reset", "error", std::nullopt, {}, false, std::nullopt, false, {}, 0, true, true, false, true},
        {"reset after Abort keeps dropdead", "error", std::nullopt, {}, false, std::nullopt, true, {}, 0, true,
         true, true, true},
        {"reset with queued mail, No", "error", 1, {ui::kNo}, false, std::nullopt, false, {kUnsent}, 0, false,
         true, false, false},
        {"due activities processed now", "", std::nullopt, {ui::kOk}, true, false, false,
         {"OK to Exit System ?"}, 0, false, true, false, false},
        {"due activities later", "", std::nullopt, {ui::kOk}, true, true, false, {"OK to Exit System ?"}, 1,
         false, false, true, true},
        {"offer off", "", std::nullopt, {ui::kOk}, false, false, false, {"OK to Exit System ?"}, 1, false, false,
         true, true},
    };
    QueueCount mail;
    cx.mail = &mail;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the database, recorded boxes, host calls and flags are
        // put back here. Without this, rows and calls from one case would be counted in the next.
        cx.db.execute("DELETE FROM audit");
        ui.boxes.clear();
        host.calls.clear();
        host.answers.clear();
        mail.count = c.queued;
        ui.answers.assign(c.answers.begin(), c.answers.end());
        cx.g.newuser = false;
        cx.g.appin = true;
        cx.g.dropdead = c.dropdeadBefore;
        cx.g.gxmsgonexit = c.gxmsgonexit;
        int offers = 0;
        // The callback's answer says whether leaving may go on. With false the user handles the
        // activities now, so the exit stops after the OK: no audit row, and appin stays true.
        if (c.reminders) {
            bool answer = *c.reminders;
            cx.remindersDue = [&offers, answer](Context&) {
                ++offers;
                return answer;
            };
        } else {
            // Clears the callback of an earlier case, which holds a reference to that iteration's
            // offers counter.
            cx.remindersDue = nullptr;
        }

        mexit(cx, c.mode);

        std::vector<std::string> texts;
        for (const auto& b : ui.boxes) texts.push_back(b.text);
        EXPECT_EQ(texts, c.boxes);
        if (!ui.boxes.empty()) {
            // Looks at the first box alone. With queued mail that is the yes/no question (292),
            // otherwise the OK/Cancel question (289); in "two queued, Yes then OK" the second box
            // is checked by its text only.
            EXPECT_EQ(ui.boxes[0].flags, c.queued && *c.queued > 0 ? 292 : 289);
        }
        EXPECT_EQ(auditRows(), c.audit);
        EXPECT_EQ(cx.g.newuser, c.newuser);
        EXPECT_EQ(cx.g.appin, c.appin);
        EXPECT_EQ(cx.g.dropdead, c.dropdead);
        // Both host calls are needed to count as an ended loop, so a row expecting false also
        // passes when just one of them was made.
        EXPECT_EQ(host.count("endreads") > 0 && host.count("clearevents") > 0, c.loopEnded);
        // The offer is made once when it is switched on and a callback is installed, and not at
        // all when either is lacking.
        EXPECT_EQ(offers, c.gxmsgonexit && c.reminders ? 1 : 0);
    }
}

// Calls the routine without a mode and reads the row back column by column. The name appears
// without its trailing blanks, and client number and index key are empty.
TEST_F(MexitTest, LogOutAuditRow) {
    ui.answers = {ui::kOk};
    mexit(cx);
    auto st = cx.db.prepare("SELECT action, \"table\", clientno, indexkey, details, user FROM audit");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnText(0), "ACTION");
    EXPECT_EQ(st.columnText(1), "UPROFILE");
    EXPECT_EQ(st.columnText(2), "");
    EXPECT_EQ(st.columnText(3), "");
    EXPECT_EQ(st.columnText(4), "User Logged Out: Jane Smith from " + workstationIdentification());
    EXPECT_EQ(st.columnText(5), "SERVER");
    // A second step that finds nothing proves that one exit writes a single row.
    EXPECT_FALSE(st.step());
}

// The actual names depend on the machine, so just the shape is tested. In "PC # Ann" the separator
// is at 2 and the length 8 exceeds 2 + 3, so both sides have text.
TEST_F(MexitTest, WorkstationIdentificationIsHostHashUser) {
    std::string id = workstationIdentification();
    auto at = id.find(" # ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(at, 0u);
    EXPECT_GT(id.size(), at + 3);
}

}  // namespace
}  // namespace zor
