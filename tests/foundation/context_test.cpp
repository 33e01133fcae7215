// The traps a Context arms go with it: when it ends, the session's trap is
// the one it found, so no trap is left referring to a Context that is gone.
#include "foundation/context.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/errtraps.h"
#include "runtime/errors.h"
#include "runtime/session.h"

namespace zor {
namespace {

using runtime::ErrorEvent;
using runtime::TrapAction;

void failingStep() { runtime::raise(runtime::err::kSqlError, "failing on purpose"); }

TEST(ContextTest, TrapsArmedThroughAContextEndWithIt) {
    runtime::Session session;
    {
        auto cx = std::make_unique<Context>(session);
        armErrProc(*cx);
        ASSERT_TRUE(session.traps.armed());
        ASSERT_FALSE(session.traps.name.empty());
    }
    EXPECT_FALSE(session.traps.armed()) << "err_proc referred to the Context that ended";
    EXPECT_EQ(session.traps.name, "");
    // A later failure reaches the caller instead of a trap of the gone Context.
    EXPECT_THROW(session.guard([] { failingStep(); }), runtime::RuntimeError);
}

TEST(ContextTest, TheTrapInForceBeforeTheContextComesBack) {
    runtime::Session session;
    int outer = 0;
    session.traps.arm([&](const ErrorEvent&) {
        ++outer;
        return TrapAction::Resume;
    });
    session.traps.name = "outer";
    Context first(session);
    {
        Context second(session);  // a context of its own on the same session
        second.db.traps.arm([](const ErrorEvent&) { return TrapAction::Reset; });
        second.db.traps.name = "second";
    }
    EXPECT_EQ(session.traps.name, "outer");
    session.guard([] { failingStep(); });
    EXPECT_EQ(outer, 1) << "the outer trap answered, not the gone one's";
}

}  // namespace
}  // namespace zor
