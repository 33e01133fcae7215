// Opening and closing tables by name over the runtime's work areas.
#include "foundation/tables.h"

#include "foundation/context.h"
#include "foundation/errtraps.h"
#include "runtime/session.h"

namespace zor {

namespace {

// Trap hook points. The table-open trap (armed before the open while the
// program is not loading its tables) and the trap for what follows (the
// load trap while loading, else the global handler) are armed here through
// errtraps.h, which also sets errortimes to 0 before every open. Neither
// trap is armed in developer mode; the counter is reset all the same.
void armTableOpenTrap(Context& cx, std::string_view xfile, std::string_view xalias, bool xexclusive) {
    std::string asPassed = trim(xalias.empty() ? xfile : xalias);
    opendbfArmOpenTrap(cx, TableOpenRequest{trim(xfile), asPassed, xexclusive, cx.db.used(asPassed)});
}
void armTrapAfterOpen(Context& cx) { opendbfArmAfterOpen(cx); }

// Runs an open: under the armed trap when there is one (it may retry or
// resume), else caught. Answers false when the open did not happen.
template <class F>
bool runOpen(Context& cx, F&& open) {
    bool done = false;
    auto step = [&] {
        open();
        done = true;
    };
    if (cx.db.traps.armed()) {
        cx.db.guard("OPENDBF", 0, step);
        return done;
    }
    return cx.db.tryStep(step) && done;
}

}  // namespace

bool opendbf(Context& cx, bool& wasused, std::string_view xfile, std::string_view xindex, bool xexclusive,
             std::string_view xalias) {
    if (blank(xfile)) return false;
    runtime::ProcFrame frame(cx.db, "OPENDBF");
    std::string alias = lower(trim(xalias.empty() ? xfile : xalias));
    armTableOpenTrap(cx, xfile, xalias, xexclusive);

    bool wasOpen = false;
    if (runtime::WorkArea* wa = cx.db.area(alias)) {
        wasOpen = true;
        cx.db.select(alias);
        if (xexclusive && !wa->exclusive()) {
            int number = wa->number();
            cx.db.close(alias);
            cx.db.select(number);
            runOpen(cx, [&] { cx.db.use(xfile, alias, true, {}, number); });
        }
    } else {
        cx.db.select(0);
        runOpen(cx, [&] { cx.db.use(xfile, alias, xexclusive); });
    }
    runtime::WorkArea* wa = cx.db.area(alias);
    if (!wa) {
        // A failed open arms the global handler, also while loading: the
        // load trap is only for what follows a table that did open.
        if (!cx.g.developer) armErrProc(cx);
        return false;
    }
    if (!blank(xindex)) {
        if (!runOpen(cx, [&] { wa->setOrder(xindex); })) {
            if (!cx.g.developer) armTrapAfterOpen(cx);
            return false;
        }
    }
    cx.db.select(alias);
    wasused = wasOpen;
    if (!cx.g.developer) armTrapAfterOpen(cx);
    return true;
}

bool opendbf(Context& cx, std::string_view xfile, std::string_view xindex, bool xexclusive, std::string_view xalias) {
    bool wasused = false;
    return opendbf(cx, wasused, xfile, xindex, xexclusive, xalias);
}

void closeIfUsed(Context& cx, std::string_view alias) {
    if (cx.db.used(alias)) cx.db.close(alias);
}

void closedbf(Context& cx, std::string_view xfile) {
    if (!cx.db.used(xfile)) return;
    cx.db.select(xfile);
    cx.db.close(xfile);
}

}  // namespace zor
