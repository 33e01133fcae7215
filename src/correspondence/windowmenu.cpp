/*
 * Works straight on the menu's own list of prompts, searching from the newest entry back, once the
 * host reports no open form of that name.
 */
#include "correspondence/windowmenu.h"

#include "foundation/context.h"
#include "foundation/host.h"
#include "runtime/text.h"

namespace zor {

void reopenwindow(Context& cx, const std::string& xcaption, const std::string& xformname) {
    if (blank(xformname) || !cx.host) return;
    if (cx.host->formopen(trim(xformname), true)) return;
    if (!cx.host->appobjectexists()) return;
    std::vector<std::string>* entries = cx.host->windowmenu();
    if (!entries || xcaption.empty()) return;
    for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
        if (it->compare(0, xcaption.size(), xcaption) == 0) {
            // erase needs a forward iterator; base() of the next reverse position points at this
            // element.
            entries->erase(std::next(it).base());
            break;
        }
    }
    if (entries->empty()) cx.host->releasewindowmenu();
}

}  // namespace zor
