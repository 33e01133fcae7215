/*
 * Builds the tree of pop-up menus from which a user picks a merge code, and hands the picked code
 * back to the caller. The main menu holds fixed codes and bars that open submenus; the submenus
 * for custom forms, treatment and client take their bars from the database, so new fields there
 * appear without a change here. Each bar pairs a caption with the text it stores, and the two may
 * differ. Control starts in pickMergeCode, which builds the main menu, shows it and stores the
 * choice; submenus come from callables held by their bars.
 */
#include "correspondence/mergemenus.h"

#include "correspondence/merge_services.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

#include "correspondence/client_values.h"
#include "foundation/context.h"
#include "foundation/dataenv.h"
#include "runtime/date.h"
#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "runtime/workarea.h"

namespace zor {

namespace {

// The unsigned char parameter matters: toupper is undefined for a negative char, which an accented
// letter can be.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

PopupBar code(const std::string& c) { return PopupBar::pick(c, c); }

// Submenus stand 40 to the right of the menu that opens them: a main menu at 10 gives 50 for all
// of its submenus.
int rightOf(int lncol) { return lncol + 40; }

// Field names compared whole and case-blind.
bool excluded(const std::set<std::string>& names, const std::string& field) { return names.count(upper(field)) > 0; }

}  // namespace

void popupvalid(const std::string& value, std::string& rmwhat) { rmwhat = value; }

PopupMenu mergepopup(Context& cx, int lncol) {
    PopupMenu m{"mergepopup", lncol, {}};
    for (const char* c : {"<<NAME/FULLADDRESS>>", "<<NAME/POSTALADDRESS>>", "<<PRACTITIONER>>", "<<PRACTITIONER-TITLE>>",
                          "<<PRACTITIONER-REGISTER-NO>>", "<<CURRENTUSER>>"})
        m.bars.push_back(code(c));
    // Today's date is in the caption only; picking the bar stores the bare code, which is why
    // caption and value are passed separately here and for the full date.
    m.bars.push_back(PopupBar::pick("<<DATE>> " + runtime::toBritish(cx.db.clock().today()), "<<DATE>>"));
    m.bars.push_back(PopupBar::pick("<<FULLDATE>> " + longdate(cx), "<<FULLDATE>>"));
    for (const char* c : {"<<CLIENTNAME>>", "<<FULLADDRESS>>", "<<POSTALADDRESS>>", "<<TITLE>>", "<<FIRSTNAME>>",
                          "<<SURNAME>>", "<<SALUTATION>>", "<<D.O.B>>", "<<NAME,ADDRESS,DOB>>", "<<NAME,ADDRESS>>",
                          "<<ADDRESS>>"})
        m.bars.push_back(code(c));
    int sub = rightOf(lncol);
    // The builder holds cx by reference, so the context must outlive the menu; sub is a local and
    // is therefore copied.
    m.bars.push_back(PopupBar::opens("Appointments...", "mergeappointmentpopup",
                                     [&cx, sub] { return mergeappointmentpopup(cx, sub); }));
    // One bar per contact-list type (acontactlist: column 1 the type, 12 its merge id).
    if (const runtime::MemVars::Array* types = cx.db.vars.findArray("acontactlist")) {
        for (const auto& row : *types) {
            std::string type = row.empty() ? "" : trim(row[0].text());
            if (type.empty()) continue;  // the one empty row of a list without types
            // Column 12 is index 11, so the row needs at least 12 values; a shorter one gives an
            // empty merge id instead of a read past its end.
            std::string mergeid = row.size() > 11 ? trim(row[11].text()) : "";
            // The contact bars all open a menu of the same name and differ only in the merge id.
            // It is captured by value because the loop's string is gone before the bar can be
            // picked.
            m.bars.push_back(PopupBar::opens(type + " Fields ....", "mergecontactpopup",
                                             [&cx, mergeid, sub] { return mergecontactpopup(cx, mergeid, sub); }));
        }
    }
    m.bars.push_back(PopupBar::opens("Custom Forms ....", "mergeformspopup", [&cx, sub] { return mergeformspopup(cx, sub); }));
    m.bars.push_back(
        PopupBar::opens("Treatment Episode ....", "mergetreatpopup", [&cx, sub] { return mergetreatpopup(cx, sub); }));
    m.bars.push_back(PopupBar::opens("More ....", "mergeclientpopup", [&cx, sub] { return mergeclientpopup(cx, sub); }));
    return m;
}

PopupMenu mergeappointmentpopup(Context&, int column) {
    // The 35 must equal the number of pairs: a surplus pair does not compile, but a missing one
    // leaves a pair of null pointers at the end, which the loop below would pass on as a caption
    // and a code.
    static const std::array<std::pair<const char*, const char*>, 35> kBars = {{
        {"This Appointment Date", "<<THISAPPTDATE>>"},
        {"This Appointment Full Date", "<<THISAPPTFULLDATE>>"},
        {"This Appointment Day", "<<THISAPPTDAY>>"},
        {"This Appointment Time", "<<THISAPPTTIME>>"},
        {"This Appointment Duration", "<<THISAPPTDURATION>>"},
        {"This Appointment Type", "<<THISAPPTTYPE>>"},
        {"This Appointment Type: Charge Description", "<<THISAPPTTYPECHARGEDESC>>"},
        {"This Appointment Type: Charge Amount", "<<THISAPPTTYPECHARGEAMOUNT>>"},
        {"This Appointment Practitioner", "<<THISAPPTPRACTITIONER>>"},
        {"This Appointment Location", "<<THISAPPTLOCATION>>"},
        {"This Appointment Room", "<<THISAPPTROOM>>"},
        {"This Appointment Location Address", "<<THISAPPTLOCATIONADDRESS>>"},
        {"Next Appointment Date", "<<NEXTAPPTDATE>>"},
        {"Next Appointment Full Date", "<<NEXTAPPTFULLDATE>>"},
        {"Next Appointment Day", "<<NEXTAPPTDAY>>"},
        {"Next Appointment Time", "<<NEXTAPPTTIME>>"},
        {"Next Appointment Duration", "<<NEXTAPPTDURATION>>"},
        {"Next Appointment Type", "<<NEXTAPPTTYPE>>"},
        {"Next Appointment Type: Charge Description", "<<NEXTAPPTTYPECHARGEDESC>>"},
        {"Next Appointment Type: Charge Amount", "<<NEXTAPPTTYPECHARGEAMOUNT>>"},
        {"Next Appointment Practitioner", "<<NEXTAPPTPRACTITIONER>>"},
        {"Next Appointment Location", "<<NEXTAPPTLOCATION>>"},
        {"Next Appointment Room", "<<NEXTAPPTROOM>>"},
        {"Next Appointment Location Address", "<<NEXTAPPTLOCATIONADDRESS>>"},
        {"Last Appointment Date", "<<LASTAPPTDATE>>"},
        {"Last Appointment Full Date", "<<LASTAPPTFULLDATE>>"},
        {"Last Appointment Day", "<<LASTAPPTDAY>>"},
        {"Last Appointment Time", "<<LASTAPPTTIME>>"},
        {"Last Appointment Duration", "<<LASTAPPTDURATION>>"},
        {"Last Appointment Type", "<<LASTAPPTTYPE>>"},
        {"Last Appointment Practitioner", "<<LASTAPPTPRACTITIONER>>"},
        {"Last Appointment Location", "<<LASTAPPTLOCATION>>"},
        {"Last Appointment Room", "<<LASTAPPTROOM>>"},
        {"List of Future Appointments", "<<FUTUREAPPOINTMENTS>>"},
        {"List of Past Appointments", "<<PASTAPPOINTMENTS>>"},
    }};
    PopupMenu m{"mergeappointmentpopup", column, {}};
    for (const auto& [caption, stored] : kBars) m.bars.push_back(PopupBar::pick(caption, stored));
    return m;
}

// The menu is the same for every contact type; only the merge id in front changes. The endings
// carry the hyphen and the closing marks, so the id "GP" gives "<<GP-NAME>>", "<<GP-CONTACTNAME>>"
// and so on.
PopupMenu mergecontactpopup(Context&, const std::string& mergeid, int column) {
    PopupMenu m{"mergecontactpopup", column, {}};
    for (const char* ending : {"-NAME>>", "-CONTACTNAME>>", "-ADDRESS>>", "-COMPANYNAME>>", "-NAMEADDRESS>>",
                               "-SALUTATION>>", "-DEPARTMENT>>", "-TITLE>>", "-TEXT>>", "-NUMBER>>", "-NOTE>>"})
        m.bars.push_back(code("<<" + mergeid + ending));
    return m;
}

PopupMenu mergeformspopup(Context& cx, int column) {
    PopupMenu m{"mergeformspopup", column, {}};
    try {
        // Declared inside the try so that the caller's work area is selected again before the
        // handler runs.
        runtime::SelectedAreaGuard keep(cx.db);
        // DISTINCT works on heading and code together, so a code used under two headings gets two
        // bars.
        runtime::WorkArea& rows = cx.db.selectIntoCursor(
            "zmergeformfields",
            "SELECT DISTINCT heading, mergefield FROM zorform2 WHERE trim(mergefield) <> '' ORDER BY heading", {},
            false);
        for (rows.goTop(); !rows.eof(); rows.skip()) {
            std::string field = trim(rows.get("mergefield").text());
            // A merge field may be stored with or without its marks: "KNEE" becomes "<<KNEE>>",
            // while "<<KNEE>>" is kept and not wrapped twice. With the heading "Knee score" the
            // caption reads "<<KNEE>> (Knee score)" and the stored text is "<<KNEE>>".
            std::string c = field.find("<<") != std::string::npos || field.find(">>") != std::string::npos
                                ? field
                                : "<<" + field + ">>";
            m.bars.push_back(PopupBar::pick(c + " (" + trim(rows.get("heading").text()) + ")", c));
        }
        cx.db.close("zmergeformfields");
    } catch (const runtime::RuntimeError&) {
        // Bars added before the error go too, so the menu is never a partial list.
        m.bars.clear();  // a failed select offers nothing, as an empty one
    }
    // The placeholder bar keeps the menu from being empty; its value is nullopt, so "{None}" is
    // not stored as if it were a code.
    if (m.bars.empty()) m.bars.push_back(PopupBar::pick("{None}", std::nullopt));
    return m;
}

PopupMenu mergetreatpopup(Context& cx, int column) {
    // Entries must be in upper case, because excluded upper-cases the field name before it looks
    // it up; a lower-case entry would never match.
    static const std::set<std::string> kLeftOut = {"CLIENTNO", "TREATID",  "RACTINDEX", "DACTINDEX",  "CONTACTID",
                                                   "ADDDATE",  "ADDTIME",  "ADDUSER",   "MODDATE",    "MODTIME",
                                                   "MODUSER",  "CONTLISTID", "BCONTACTID", "BCONTLSTID"};
    PopupMenu m{"mergetreatpopup", column, {}};
    runtime::SelectedAreaGuard keep(cx.db);
    // Remembered so that a table the caller already had open is used as it is and stays open, and
    // only one opened here is closed again.
    bool wasOpen = cx.db.used("treatment");
    runtime::WorkArea* t = wasOpen ? cx.db.area("treatment") : &cx.db.use("treatment");
    for (const runtime::FieldDef& f : t->fields()) {
        if (excluded(kLeftOut, f.name)) continue;
        m.bars.push_back(code("<<TREATMENT-" + upper(f.name) + ">>"));
    }
    // From here on t may no longer be used; the bars hold their own strings, built from the field
    // names above.
    if (!wasOpen) cx.db.close("treatment");
    // These four are not fields of the table, so they are added by hand after the loop.
    for (const char* c : {"<<TREATMENT-ALL-APPOINTMENTS>>", "<<TREATMENT-PAST-APPOINTMENTS>>",
                          "<<TREATMENT-FUTURE-APPOINTMENTS>>", "<<TREATMENT-REFERRAL-CONTACT>>"})
        m.bars.push_back(code(c));
    return m;
}

PopupMenu mergeclientpopup(Context& cx, int column) {
    // Built once, on the first call. Names are compared whole, so leaving out XFIELD1 to XFIELD4
    // does not hide a field called XFIELD10.
    static const std::set<std::string> kLeftOut = [] {
        std::set<std::string> s = {"CRITICAL", "DEFANOTES", "BALANCE", "ACCNTNOTE", "XINTROSRC", "XOCC",
                                   "XDATE1",   "XDATE2",    "XNUMBER1", "XNUMBER2", "XNOTES",    "MMEXCLUDE",
                                   "LOCKPREF", "CALL"};
        for (int i = 1; i <= 5; ++i) s.insert("XLFIELD" + std::to_string(i));
        for (int i = 1; i <= 4; ++i) s.insert("XFIELD" + std::to_string(i));
        // Four numbers with four letters each give 16 names, from XCONTACT1L to XCONTACT4T.
        for (int i = 1; i <= 4; ++i)
            for (char k : {'L', 'E', 'S', 'T'}) s.insert("XCONTACT" + std::to_string(i) + k);
        return s;
    }();
    PopupMenu m{"mergeclientpopup", column, {}};
    opencursor(cx, "cclient");
    // The fields are read from the selected work area, so nothing that selects another area may
    // come between opencursor and this loop.
    for (const runtime::FieldDef& f : cx.db.selectedArea().fields()) {
        if (excluded(kLeftOut, f.name)) continue;
        m.bars.push_back(code("<<" + upper(f.name) + ">>"));
    }
    return m;
}

bool pickMergeCode(Context& cx, std::string& rmwhat, int lncol) {
    std::optional<std::string> picked = showPopup(cx, mergepopup(cx, lncol));
    // With nothing picked rmwhat keeps its earlier text, so callers must test the result before
    // they use it.
    if (!picked) return false;
    MergePopupValid(rmwhat, *picked);
    return true;
}

}  // namespace zor
