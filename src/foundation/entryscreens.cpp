// Routines of the older data-entry screens (see entryscreens.h).
#include "foundation/entryscreens.h"

#include <string>

#include "foundation/context.h"
#include "foundation/host.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

// Serves the entry screens by changing shared memory variables and passing screen work to cx.host,
// which may be null. PROPNAME rewrites the edited field's variable before refreshing it, setname
// derives one variable from another, and CLOSEVALID sets the closing flags.
bool PROPNAME(Context& cx) {
    if (!cx.host) return true;
    std::string name = cx.host->editingfield();
    if (blank(name)) return true;
    std::optional<runtime::Value> v = cx.db.vars.find(name);
    // A missing variable or one that is not text is left alone, with no refresh.
    if (v && v->isText()) {
        cx.db.vars.set(name, runtime::Value(proper(v->text())));
        cx.host->refreshfield(name);
    }
    return true;
}

void setname(Context& cx) {
    runtime::Value tag = cx.db.vars.get("indextag");
    std::string t = tag.text();
    struct Name {
        const char* prefix;
        const char* name;
    };
    static const Name kNames[] = {
        {"DATETIMLOG", "DATE/TIME (Descending)"},
        {"SPOT_URN", "SPOT U.R.N."},
        {"DTOS(", "DATE / TIME"},
        {"RESULTSKEY", "SPOT U.R.N. + Coverage"},
    };
    for (const auto& n : kNames)
        if (startsWith(t, n.prefix)) {
            cx.db.vars.set("indexname", runtime::Value(n.name));
            return;
        }
    // An unlisted tag is passed on as the value itself.
    cx.db.vars.set("indexname", tag);
}

void CLOSEVALID(Context& cx) {
    // The flags are set before endreads, so whatever it sets off finds them in place.
    cx.db.vars.set("closeappt", runtime::Value(true));
    cx.db.vars.set("quitting", runtime::Value(true));
    cx.g.appin = false;
    if (cx.host) cx.host->endreads(false);
}

bool FormIsObject(Context& cx) { return cx.host && cx.host->hasactiveform(); }

}  // namespace zor
