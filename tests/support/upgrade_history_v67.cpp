// The structure history of the upgrade steps 4.0.67 to 4.0.69; see
// upgrade_history_v67.h.
#include "support/upgrade_history_v67.h"

#include <string>

namespace zor::test {

// Appends the records of three steps to the caller's vector, grouped by version in ascending
// order. One helper records columns absent before a step, the other records the definition a
// column had before the step changed it. Each call names its own version, so a line moved to
// another group keeps its old version until that argument is edited too.
void addHistoryV67(std::vector<StructureChange>& h) {
    // Pushes one record per name in the list, all with the same version and table; a single column
    // still needs its braces.
    auto added = [&](const char* v, const char* t, std::initializer_list<const char*> columns) {
        for (const char* c : columns) h.push_back({v, t, c, std::nullopt});
    };
    // The name is copied out first because the definition is moved into the same record. Taking
    // the column from the definition keeps the two from differing.
    auto changed = [&](const char* v, const char* t, runtime::FieldDef before) {
        std::string c = before.name;
        h.push_back({v, t, std::move(c), std::move(before)});
    };
    auto C = [](const char* n, int w) { return runtime::FieldDef{n, 'C', w, 0}; };

    // 4.0.67.
    added("4.0.67", "zorform2", {"hfontbold", "hljustify"});
    added("4.0.67", "zorcfg", {"paydate"});
    added("4.0.67", "charglst", {"totalstock", "proccode", "vatcode", "ismulti"});
    added("4.0.67", "uprofile", {"email", "btemplate", "dtemplate"});
    added("4.0.67", "contacts", {"cemail", "btemplate", "dtemplate", "ctemplate", "bemail"});
    added("4.0.67", "appttype", {"category", "repgroup"});
    added("4.0.67", "zorchart", {"breakdown2"});
    added("4.0.67", "charges", {"proccode", "vatcode"});
    added("4.0.67", "customformsreports", {"mailshot"});
    added("4.0.67", "invopts", {"invtrtdiag"});
    added("4.0.67", "doclib", {"treatid"});
    added("4.0.67", "activity", {"treatid", "acategory"});
    added("4.0.67", "aarchive", {"treatid", "acategory"});
    added("4.0.67", "diarweek", {"webshow"});
    // Tax codes were texts of digits.
    changed("4.0.67", "taxcodes", C("code", 3));
    added("4.0.67", "expense", {"vatcode"});
    added("4.0.67", "estdet", {"vatcode", "quantity"});
    added("4.0.67", "favourites", {"style"});
    added("4.0.67", "appointm", {"source"});
    added("4.0.67", "aappointm", {"source"});
    // 4.0.68.
    added("4.0.68", "expense", {"invdate", "bankdate", "bankref"});
    added("4.0.68", "medhistq", {"alert"});
    added("4.0.68", "zorcfg", {"ghealthcid", "ghealthcur"});
    // The four attend columns reach appointm in 4.0.55, see addHistoryV55, but aappointm only
    // here, so the two tables differ in between.
    added("4.0.68", "aappointm", {"showattend", "noattend", "minattend", "maxattend", "eventid"});
    added("4.0.68", "log", {"logheader"});
    // 4.0.69.
    changed("4.0.69", "activity", C("subject", 50));
    added("4.0.69", "treatment", {"areatreat"});
    added("4.0.69", "charglst", {"checkbatch"});
    added("4.0.69", "charges", {"batchno", "expirydate"});
    // Contact notes were texts of 60 characters.
    changed("4.0.69", "contacts", C("notes", 60));
    // Unlike notes above, refno did not exist before this step, so it has no former definition to
    // carry.
    added("4.0.69", "contacts", {"refno"});
    added("4.0.69", "favourites",
          {"incblank3", "statcols", "tablenote", "diaryuser", "department", "location", "category", "favuser"});
    added("4.0.69", "estdet", {"proccode"});
    // Only the former width, 30, is recorded; the record does not tell what the column becomes.
    changed("4.0.69", "defaappttype", C("appttype", 30));
    added("4.0.69", "uprofile", {"aptnotify1", "aptnotify2", "aptnotify3", "telmobile"});
    added("4.0.69", "clientcontact", {"dateto"});
}

}  // namespace zor::test
