/*
 * Flattens a tree of bars into menu items whose ids index one shared list of codes, so the id that
 * comes back leads straight to the picked bar's code.
 */
#include "correspondence/popupmenus.h"

#include "foundation/context.h"
#include "foundation/ui.h"

namespace zor {

namespace {

// The seam's items with ids 0, 1, 2 ... indexing `codes`.
std::vector<ui::MenuItem> items(const PopupMenu& menu, std::vector<std::optional<std::string>>& codes, int depth) {
    std::vector<ui::MenuItem> out;
    for (const PopupBar& b : menu.bars) {
        if (b.separator) {
            out.push_back(ui::MenuItem::line());
        } else if (b.build && depth < 8) {
            PopupMenu sub = b.build();
            out.push_back(ui::MenuItem::sub(b.caption, items(sub, codes, depth + 1), sub.column));
        } else {
            out.push_back(ui::MenuItem::bar(b.caption, static_cast<int>(codes.size())));
            codes.push_back(b.code);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> showPopup(Context& cx, const PopupMenu& menu) {
    if (!cx.ui) return std::nullopt;
    std::vector<std::optional<std::string>> codes;
    std::vector<ui::MenuItem> tree = items(menu, codes, 0);
    int picked = cx.ui->popupMenu(tree);
    // A negative id, or one past the list, counts as no pick.
    if (picked < 0 || static_cast<std::size_t>(picked) >= codes.size()) return std::nullopt;
    return codes[static_cast<std::size_t>(picked)];
}

}  // namespace zor
