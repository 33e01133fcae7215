// Contact-preference defaults (see preferences.h).
#include "correspondence/preferences.h"

#include <string>

#include "foundation/context.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;

namespace {

// The order is fixed by the default switches: position i of `gxcontact<k>` belongs to letter i
// here, so "1010" means l and s on, e and t off.
constexpr char kChannels[] = {'l', 'e', 's', 't'};

std::string field(const runtime::MemVars& v, const std::string& name) {
    auto f = v.find(name);
    return f ? f->text() : std::string();
}

std::string flagName(int k, char channel) { return "xcontact" + std::to_string(k) + channel; }

bool flag(const runtime::MemVars& v, const std::string& name) {
    auto f = v.find(name);
    return f && f->logical();
}

// Pass 1 and 2's first step: a client excluded from mail shots loses every
// category-4 flag that is on.
void excludeFromMailShots(runtime::MemVars& client, bool& xupdated) {
    for (char c : kChannels) {
        // A missing flag reads as off, so none is created here and `xupdated` changes only when a
        // flag was really on.
        if (!flag(client, flagName(4, c))) continue;
        client.set(flagName(4, c), Value(false));
        xupdated = true;
    }
}

// Whether the client can be reached by the channel letter of a preference.
std::optional<char> reachable(const runtime::MemVars& client, char preference) {
    auto any = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (!blank(field(client, n))) return true;
        return false;
    };
    // One filled address line is enough for a letter. The mobile number serves both S and T, so a
    // client with only a mobile can be reached either way.
    switch (preference) {
        case 'L':
            if (any({"address1", "address2", "address3", "town", "county", "postcode"})) return 'l';
            return std::nullopt;
        case 'E': return any({"email"}) ? std::optional<char>('e') : std::nullopt;
        case 'S': return any({"telmobile"}) ? std::optional<char>('s') : std::nullopt;
        case 'T': return any({"telhome", "telwork", "telmobile"}) ? std::optional<char>('t') : std::nullopt;
        default: return std::nullopt;
    }
}

}  // namespace

// The first pass overwrites the flags with the defaults and the second adds one preferred channel
// per category; the other way round, the defaults would wipe that channel. With defaults "1000",
// preferences "ES", no e-mail and a mobile number, the category ends with l and s on.
void updateclientpreferences(Context& cx, runtime::MemVars& xclient, bool& xupdated) {
    runtime::ProcFrame frame(cx.db, "UPDATECLIENTPREFERENCES");
    const bool excluded = flag(xclient, "mmexclude");
    for (int k = 1; k <= 4; ++k) {
        if (k == 4 && excluded) {
            excludeFromMailShots(xclient, xupdated);
            continue;
        }
        const std::string defaults = field(cx.db.vars, "gxcontact" + std::to_string(k));
        for (std::size_t i = 0; i < 4; ++i) {
            // A default string shorter than four characters leaves the remaining channels off.
            const bool on = i < defaults.size() && defaults[i] == '1';
            const std::string name = flagName(k, kChannels[i]);
            // A missing flag is stored even when its default is off, so that it exists afterwards,
            // but that alone does not count as a change.
            if (flag(xclient, name) != on || !xclient.exists(name)) {
                if (flag(xclient, name) != on) xupdated = true;
                xclient.set(name, Value(on));
            }
        }
    }
    for (int k = 1; k <= 4; ++k) {
        // The first pass has already cleared category 4; skipping it here keeps a preferred
        // channel from being switched on again.
        if (k == 4 && excluded) {
            excludeFromMailShots(xclient, xupdated);
            continue;
        }
        const std::string order = field(cx.db.vars, "gpcontact" + std::to_string(k)).substr(0, 4);
        // Letters that are unknown or cannot reach the client are passed over, and the first that
        // can ends the search. When none can, the defaults stand.
        for (char p : order) {
            if (auto channel = reachable(xclient, p)) {
                xclient.set(flagName(k, *channel), Value(true));
                xupdated = true;
                break;
            }
        }
    }
}

}  // namespace zor
