// Named pop-up menus as a tree of bars: each bar carries the code a pick
// stores (or nothing), a separator, or the submenu it opens, made afresh
// from the data each time the menu is shown. `showPopup` hands the tree to
// the shortcut-menu seam (ui::Ui::popupMenu) and answers the picked bar's
// code.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zor {

struct Context;
struct PopupMenu;

struct PopupBar {
    std::string caption;
    std::optional<std::string> code;       // what a pick stores; nullopt stores nothing
    bool separator = false;
    std::string submenu;                   // the submenu's name when the bar opens one
    std::function<PopupMenu()> build;      // makes that submenu from the data

    static PopupBar pick(std::string caption, std::optional<std::string> code) {
        PopupBar b;
        b.caption = std::move(caption);
        b.code = std::move(code);
        return b;
    }
    static PopupBar line() {
        PopupBar b;
        b.separator = true;
        return b;
    }
    static PopupBar opens(std::string caption, std::string submenu, std::function<PopupMenu()> build) {
        PopupBar b;
        b.caption = std::move(caption);
        b.submenu = std::move(submenu);
        b.build = std::move(build);
        return b;
    }
};

struct PopupMenu {
    std::string name;
    int column = -1;  // the screen column it stands at; -1 at the mouse
    std::vector<PopupBar> bars;
};

// Shows the menu (its submenus built now, from the data as it stands) and
// waits for a pick. Answers the picked bar's code; nullopt when the menu was
// dismissed or the bar stores nothing.
std::optional<std::string> showPopup(Context& cx, const PopupMenu& menu);

}  // namespace zor
