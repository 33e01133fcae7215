// Access-right tests and the wording of a refusal.
#include "foundation/rights.h"

#include <vector>

#include "foundation/context.h"
#include "foundation/msgbox.h"
#include "foundation/tables.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

namespace {

// Decides whether a user's rights list bars a function and words the refusal. Both public checks
// put the question to the same test, so they cannot disagree; menucheck reduces the verdict to
// true or false, while securitycheck uses the third verdict to choose between the general message
// and one that names the item. Only the barred case opens the security table.
enum class Verdict { Allowed, Barred, NoRights };

Verdict test(const Context& cx, std::string_view id, std::string_view letter) {
    const std::vector<std::string>& list = cx.g.guseraccess;
    if (!list.empty() && list.front() == "{None}") return Verdict::NoRights;
    // Steps by two so that only the id positions are compared; the first matching id decides.
    for (std::size_t i = 0; i < list.size(); i += 2) {
        if (!textEqualsExact(list[i], id)) continue;
        // Without a letter to look for, or with an id that ends the list without its letters,
        // nothing is barred.
        if (letter.empty() || i + 1 >= list.size()) return Verdict::Allowed;
        // With the pair "0012", "AD", the letter "D" is barred and "P" is allowed.
        return list[i + 1].find(letter) == std::string::npos ? Verdict::Allowed : Verdict::Barred;
    }
    return Verdict::Allowed;
}

struct Wording {
    const char* verb;
    const char* ending;
};

Wording wordingOf(std::string_view letter) {
    if (letter == "S") return {"Select ", ""};
    if (letter == "A") return {"Add ", ""};
    if (letter == "M") return {"Modify ", ""};
    if (letter == "D") return {"Delete ", ""};
    if (letter == "P") return {"Print ", ""};
    if (letter == "V") return {"Preview ", ""};
    if (letter == "E") return {"Export ", ""};
    if (letter == "O") return {"access ", " except for your own records"};
    return {"", ""};
}

}  // namespace

std::string refusalText(std::string_view xcheckfunction, std::string_view object) {
    Wording w = wordingOf(xcheckfunction);
    std::string obj(object);
    // A name ending in "s" is taken as a plural and gets no article: "Invoices" stays as it is,
    // "Invoice" becomes "the Invoice".
    if (obj.empty()) obj = "this item";
    else if (obj.back() != 's') obj = "the " + obj;
    return std::string("Your Access Rights do not allow you to ") + w.verb + obj + w.ending;
}

bool menucheck(Context& cx, std::string_view xcheckid, std::string_view xcheckfunction) {
    return test(cx, xcheckid, xcheckfunction) == Verdict::Allowed;
}

bool securitycheck(Context& cx, std::string_view xcheckid, std::string_view xcheckfunction) {
    Verdict v = test(cx, xcheckid, xcheckfunction);
    if (v == Verdict::Allowed) return true;
    if (v == Verdict::NoRights) {
        OKbox(cx, kNoRightsText);
        return false;
    }
    // Must be read before opendbf, which changes the selected area.
    int callerArea = cx.db.selected();
    std::string object;
    bool wasused = false;
    if (opendbf(cx, wasused, "security", "id")) {
        if (runtime::WorkArea* wa = cx.db.area("security")) {
            if (wa->seek(runtime::Value(rtrim(xcheckid)))) {
                object = trim(wa->get("item").text());
                if (object.empty()) object = trim(wa->get("subgroup").text());
            }
        }
        if (!wasused) closedbf(cx, "security");
    }
    // Reached even when the table or row was not found; object is then empty and the text says
    // "this item".
    OKbox(cx, refusalText(xcheckfunction, object));
    cx.db.select(callerArea);
    return false;
}

}  // namespace zor
