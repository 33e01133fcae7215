/*
 * Builds the custom-form menu from zorform1 and turns a pick into a form id. The form queries
 * share one cursor alias, so each copies its rows out and closes the cursor before the next one
 * starts. The main menu stacks the visit's own form, the consultation forms, a submenu of
 * categories and the favourites. Submenus are held by value, so opening one does not go back to
 * the tables. A runtime error while building leaves a single bar with an empty id.
 */
#include "correspondence/formmenus.h"

#include "foundation/context.h"
#include "foundation/host.h"
#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "runtime/workarea.h"

namespace zor {

namespace {

using runtime::Value;

struct Form {
    std::string formid, heading, category;
};

// The rows of a select over zorform1 (formid, heading, category).
std::vector<Form> forms(Context& cx, const std::string& where, const std::string& order,
                        const runtime::Params& params = {}) {
    // The where and order texts go into the SQL as they stand, so they have to be fixed text;
    // values that vary go through params. The closing rowid gives rows with equal sort keys a
    // settled order.
    std::vector<Form> out;
    runtime::SelectedAreaGuard keep(cx.db);
    runtime::WorkArea& rows = cx.db.selectIntoCursor(
        "zformmenu", "SELECT formid, heading, category FROM main.zorform1 WHERE " + where + " ORDER BY " + order + ", rowid",
        params, false);
    for (rows.goTop(); !rows.eof(); rows.skip())
        out.push_back({rows.get("formid").text(), rows.get("heading").text(), rows.get("category").text()});
    cx.db.close("zformmenu");
    return out;
}

// The form linked to the appointment type of the open consultation's visit.
std::optional<Form> consultationForm(Context& cx) {
    if (!cx.host) return std::nullopt;
    std::optional<std::string> eventid = cx.host->consultationeventid();
    if (!eventid || blank(*eventid)) return std::nullopt;
    runtime::SelectedAreaGuard keep(cx.db);
    runtime::WorkArea& link = cx.db.selectIntoCursor(
        "zformlink",
        "SELECT t.formid FROM main.appointm a JOIN main.appttype t ON t.appttype = a.appttype "
        "WHERE a.eventid = :eventid ORDER BY a.rowid LIMIT 1",
        {{"eventid", Value(trim(*eventid))}}, false);
    // No linked row and a blank formid both come out as the empty string, which means no form.
    std::string formid = link.eof() ? "" : trim(link.get("formid").text());
    cx.db.close("zformlink");
    if (formid.empty()) return std::nullopt;
    std::vector<Form> f = forms(cx, "formid = :formid", "formid", {{"formid", Value(formid)}});
    if (f.empty()) return std::nullopt;
    return f.front();
}

PopupBar formBar(const Form& f) { return PopupBar::pick(trim(f.heading), f.formid); }

}  // namespace

PopupMenu customformpopup(Context& cx, const std::string& category, int n) {
    // Category is both filter and sort key here, so the bars of one submenu come in rowid order.
    PopupMenu m{"formpopup" + std::to_string(n), -1, {}};
    for (const Form& f : forms(cx, "inuse <> 0 AND category = :category", "category", {{"category", Value(category)}}))
        m.bars.push_back(formBar(f));
    return m;
}

PopupMenu customformmainpopup(Context& cx) {
    PopupMenu m{"mainformpopup", -1, {}};
    try {
        if (std::optional<Form> f = consultationForm(cx)) m.bars.push_back(formBar(*f));
        for (const Form& f : forms(cx, "consoption <> 0 AND inuse <> 0", "heading")) m.bars.push_back(formBar(f));
        if (!m.bars.empty()) m.bars.push_back(PopupBar::line());

        // The categories, each opening its own submenu, defined now.
        PopupMenu categories{"categorypopup", -1, {}};
        std::optional<std::string> last;
        for (const Form& f : forms(cx, "inuse <> 0", "category")) {
            // Rows arrive sorted by category, so repeats are neighbours and comparing with the
            // last one is enough: A, A, B gives formpopup1 and formpopup2. Because last starts
            // unset, an empty first category still counts as new.
            if (last && *last == f.category) continue;
            last = f.category;
            int n = static_cast<int>(categories.bars.size()) + 1;
            PopupMenu sub = customformpopup(cx, f.category, n);
            categories.bars.push_back(PopupBar::opens(trim(f.category), sub.name, [sub] { return sub; }));
        }
        m.bars.push_back(PopupBar::opens("All Forms ...", "categorypopup", [categories] { return categories; }));
        m.bars.push_back(PopupBar::line());

        // The count taken here shows afterwards whether the favourites query added a bar.
        std::size_t before = m.bars.size();
        for (const Form& f : forms(cx, "favourite <> 0 AND inuse <> 0", "heading")) m.bars.push_back(formBar(f));
        if (m.bars.size() == before) m.bars.push_back(PopupBar::pick("No Favourites Set Up", std::string()));
    } catch (const runtime::RuntimeError&) {
        // A data set without the form tables offers no forms.
        m.bars = {PopupBar::pick("No Favourites Set Up", std::string())};
    }
    return m;
}

bool pickCustomForm(Context& cx, std::string& xformid) {
    std::optional<std::string> picked = showPopup(cx, customformmainpopup(cx));
    if (!picked) return false;
    xformid = *picked;
    return true;
}

}  // namespace zor
