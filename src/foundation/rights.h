// Access rights: the two tests that routines ask before an action a right
// guards. Both read the logged-in user's rights list cx.g.guseraccess
// (pairs of entries: a four-digit right id, then the letters of the
// functions barred under it; a first entry "{None}" means no rights are set
// up). Ids are looked for only at the id positions of the list, so a
// letters entry never counts as an id. A right not in the list bars nothing.
//
// Function letters: S select, A add, M modify, D delete, P print,
// V preview, E export, O everything but the user's own records.
#pragma once

#include <string>
#include <string_view>

namespace zor {

struct Context;

// True when the function letter `xcheckfunction` is allowed under the right
// `xcheckid`; false when it is barred or the user has no rights set up.
// Shows nothing.
bool menucheck(Context& cx, std::string_view xcheckid, std::string_view xcheckfunction);

// The same answer; a refusal is explained in one OK box, worded from the
// `security` row of the right (its item, or its group when the item is
// empty). The caller's selected work area is selected again afterwards and
// `security` is closed unless it was open before.
bool securitycheck(Context& cx, std::string_view xcheckid, std::string_view xcheckfunction);

// The refusal text for a barred function; `object` is the guarded item as
// the security table names it ("" when no row or name was found).
std::string refusalText(std::string_view xcheckfunction, std::string_view object);

inline constexpr const char* kNoRightsText =
    "You do not have ANY Access Rights set up. Please refer to your System Administrator to set up your "
    "appropriate Access Rights.";

}  // namespace zor
