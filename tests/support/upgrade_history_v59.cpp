// The structure history of step 4.0.59; see upgrade_history_v59.h.
#include "support/upgrade_history_v59.h"

#include <string>

namespace zor::test {

// Appends one record per column absent before 4.0.59, all for zorform2 except the last, which
// belongs to atemplate. No earlier form is recorded, so the fourth member is std::nullopt
// throughout.
void addHistoryV59(std::vector<StructureChange>& h) {
    auto added = [&](const char* t, std::string c) { h.push_back({"4.0.59", t, std::move(c), std::nullopt}); };
    for (const char* f : {"ftype", "len", "dec", "fpicture", "mandatory", "quantity", "spacing", "minvalue",
                          "maxvalue", "fixedvalue", "allownew", "inputnotes", "comments"})
        added("zorform2", f);
    for (int i = 1; i <= 12; ++i) added("zorform2", "subhead" + std::to_string(i));
    for (const char* f : {"incnotes", "ftable", "fbackcolor", "ann_font", "ann_fcolor", "ann_bcolor", "ann_pcolor",
                          "incheading", "mergehead"})
        added("zorform2", f);
    // The numbers carry no leading zero: the ninth name is merge9, not merge09. The second loop
    // follows the same rule, up to mergeinc12.
    for (int i = 1; i <= 12; ++i) added("zorform2", "merge" + std::to_string(i));
    for (int i = 1; i <= 12; ++i) added("zorform2", "mergeinc" + std::to_string(i));
    added("zorform2", "mergefield");
    added("zorform2", "heading");
    added("atemplate", "attachment");
}

}  // namespace zor::test
