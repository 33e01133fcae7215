// The clinic program interface by role: the run controls that every reset
// and exit rely on must be written by each host, every other member answers
// as a form closed without a choice, and a routine can take one role alone.
#include "foundation/host.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace zor {
namespace {

// Writes the four run controls and nothing else.
struct MinimalHost : Host {
    int ended = 0, cleared = 0, cancelled = 0;
    void endreads(bool) override { ++ended; }
    void clearevents() override { ++cleared; }
    void setshutdownhandler(std::function<void()>) override {}
    void cancelprogram() override { ++cancelled; }
};

// Forgets to cancel the program.
struct ForgetfulHost : Host {
    void endreads(bool) override {}
    void clearevents() override {}
    void setshutdownhandler(std::function<void()>) override {}
};

static_assert(!std::is_abstract_v<MinimalHost>, "the four run controls are all a host must write");
static_assert(std::is_abstract_v<ForgetfulHost>, "a host without cancelprogram must not build");
static_assert(std::is_base_of_v<ProgramRun, Host> && std::is_base_of_v<AppObject, Host> &&
              std::is_base_of_v<AnswerForms, Host> && std::is_base_of_v<RecordForms, Host> &&
              std::is_base_of_v<OpenForms, Host>);

// A routine that needs only the run controls.
void resetScreens(ProgramRun& run) {
    run.endreads();
    run.clearevents();
}

TEST(HostTest, UnwrittenMembersAnswerAsAFormClosedWithoutAChoice) {
    MinimalHost host;
    std::string answer = "kept";
    EXPECT_FALSE(host.getvalue("Title", "Prompt", answer));
    EXPECT_EQ(answer, "kept");
    EXPECT_EQ(host.selectevent("000123", runtime::Date{}, "", ""), "");
    EXPECT_EQ(host.treatmentselect({}), "");
    EXPECT_FALSE(host.updateinstall({}));
    EXPECT_EQ(host.smscredits(), -2);
    EXPECT_LT(host.winsock("127.0.0.1", 9100, "x"), 0);
    EXPECT_FALSE(host.formopen("checkclient"));
    EXPECT_EQ(host.diaryroomuser(), std::nullopt);
    EXPECT_EQ(host.workTablePath("cclient"), "");
    EXPECT_FALSE(host.hasactiveform());
}

TEST(HostTest, ARoutineTakesOneRole) {
    MinimalHost host;
    Host* asHost = &host;  // as cx.host holds it
    resetScreens(*asHost);
    EXPECT_EQ(host.ended, 1);
    EXPECT_EQ(host.cleared, 1);
}

}  // namespace
}  // namespace zor
