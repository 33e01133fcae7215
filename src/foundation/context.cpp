// The run's context (see context.h): the session's trap as the Context
// found it comes back when the Context ends.
#include "foundation/context.h"

#include "runtime/session.h"

namespace zor {

Context::Context(runtime::Session& session)
    : db(session), trapBefore_(session.traps.current()), trapNameBefore_(session.traps.name) {}

Context::~Context() {
    db.traps.arm(std::move(trapBefore_));
    db.traps.name = std::move(trapNameBefore_);
}

}  // namespace zor
