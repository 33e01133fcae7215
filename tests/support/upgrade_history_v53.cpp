// The structure history of upgrade step 4.0.53; see upgrade_history_v53.h.
#include "support/upgrade_history_v53.h"

#include <string>

namespace zor::test {

void addHistoryV53(std::vector<StructureChange>& h) {
    // Every row here carries this one version, so the helpers take just table and column.
    // catalogueAt("4.0.52") undoes them all; catalogueAt("4.0.53") undoes none.
    const char* v = "4.0.53";
    auto added = [&](const char* t, const char* c) { h.push_back({v, t, c, std::nullopt}); };
    auto changed = [&](const char* t, runtime::FieldDef before) {
        std::string c = before.name;
        h.push_back({v, t, std::move(c), std::move(before)});
    };
    added("holding", "location");
    added("holding", "newclient");
    for (const char* f : {"telhome", "telwork", "telmobile", "ptel"}) added("client", f);
    added("activity", "telephone");
    for (const char* f : {"gfinyear", "gchgstyle", "gissueinv", "gpelactive", "gpelkey", "gpelname", "gmedhistn",
                          "nextestno"})
        added("zorcfg", f);
    for (const char* f : {"sendmsg", "naoption", "showclno"}) added("apptcfg", f);
    // Here `location` is the table; in the holding, provcode and payhead rows it is a column.
    added("location", "labeltext");
    added("provcode", "location");
    added("activity", "plabel");
    added("aarchive", "plabel");
    for (const char* f : {"printlabel", "bsubject", "labeltext"}) added("atemplate", f);
    for (const char* f : {"cardno", "startdate", "expdate", "issueno", "location"}) added("payhead", f);
    added("zorfield", "incheading");
    added("charglst", "warnmsg");
    for (const char* t : {"charglst", "charges", "estdet"}) added(t, "chgnotes");
    // esthead has no contactid or systemid at all below this step, so the older forms of such
    // columns in other tables do not concern it.
    for (const char* f : {"estref", "systemid", "invoiceto", "invoicee", "contactid", "contlistid"})
        added("esthead", f);
    // The braces give the older form as name, type, width and decimals: at 4.0.52 estno is text of
    // ten characters. The newer form is not written here; it is whatever the current catalogue
    // holds.
    changed("esthead", {"estno", 'C', 10, 0});
    changed("consultation", {"docindex", 'C', 30, 0});
    changed("consultation", {"actindex", 'C', 30, 0});
    added("uprofile", "taskbar");
    for (const char* t : {"appttype", "rfna", "blckappt"}) added(t, "diarycolor");
    for (const char* f : {"favourite", "hforecolor", "sforecolor", "hfontname", "sfontname", "hfontsize", "sfontsize"})
        added("zorform1", f);
    // Taking indexkey, category or catorder away also removes the zorchart indexes whose
    // expressions name them, so no index rows are needed here.
    for (const char* f : {"category", "catorder", "indexkey", "hasaxis1", "hasaxis2", "hasdattab", "haslegend",
                          "hastitle", "a1fsize", "a2fsize", "titfsize", "dtfsize", "legfsize"})
        added("zorchart", f);
    changed("zorchart", {"dateselect", 'N', 1, 0});
}

}  // namespace zor::test
