// Filter pick-lists (see filter_popups.h).
#include "foundation/filter_popups.h"

#include <string_view>
#include <vector>

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/msgbox.h"
#include "foundation/ui.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"

namespace zor {

namespace {

// One price-list pick-list over `column` (a name of our own, never a
// caller's text).
std::string chargeListPopup(Context& cx, std::string_view column, const char* placeholder) {
    std::vector<std::string> values;
    const std::string col(column);
    // The trim test drops values made of spaces only, and null ones too, because a comparison with
    // NULL is not true in SQL.
    int n = selectOrMinusOne(cx, "DISTINCT " + col, "charglst", "CURSOR", "atemptemp",
                             "isactive <> 0 AND trim(" + col + ") <> ''", col);
    // The cursor is closed whenever its area exists, even with no rows, so that `atemptemp` is
    // free for the next pick-list.
    if (runtime::WorkArea* wa = cx.db.area("atemptemp")) {
        if (n > 0)
            for (wa->goTop(); !wa->eof(); wa->skip()) values.push_back(wa->get(col).text());
        cx.db.close("atemptemp");
    }

    if (values.empty()) {
        // The result is ignored: picking the placeholder and dismissing the menu both end in no
        // condition.
        popupMenu(cx, {ui::MenuItem::bar(placeholder, 0)});
        return {};
    }
    // The pick is used as an index from 0 into `values`, unlike categorypopup, whose bars count
    // from 1. A negative pick means no choice.
    int picked = popupMenu(cx, ui::plainMenu(values));
    if (picked < 0 || picked >= static_cast<int>(values.size())) return {};
    // The stored text goes in untrimmed so that the equality test still matches; O'Neil under
    // `supplier` gives supplier = 'O''Neil'.
    return col + " = " + runtime::quoteLiteral(values[static_cast<std::size_t>(picked)]);
}

}  // namespace

std::string categorypopup(Context& cx) {
    runtime::ProcFrame frame(cx.db, "CATEGORYPOPUP");
    std::vector<ui::MenuItem> bars;
    // Bars are numbered from 1 so that the pick is itself the category number: "Referral", the
    // fifth caption, answers "category = 5". Reordering the captions would change what each bar
    // filters on.
    int number = 1;
    for (const char* caption : kActivityCategories) bars.push_back(ui::MenuItem::bar(caption, number++));
    int picked = popupMenu(cx, bars);
    if (picked < 1 || picked > static_cast<int>(std::size(kActivityCategories))) return {};
    return "category = " + std::to_string(picked);
}

std::string chtypepopup(Context& cx) {
    runtime::ProcFrame frame(cx.db, "CHTYPEPOPUP");
    return chargeListPopup(cx, "type", kNoChargeTypes);
}

std::string chcategorypopup(Context& cx) {
    runtime::ProcFrame frame(cx.db, "CHCATEGORYPOPUP");
    return chargeListPopup(cx, "category", kNoChargeCategories);
}

std::string chsupplierpopup(Context& cx) {
    runtime::ProcFrame frame(cx.db, "CHSUPPLIERPOPUP");
    return chargeListPopup(cx, "supplier", kNoChargeSuppliers);
}

}  // namespace zor
