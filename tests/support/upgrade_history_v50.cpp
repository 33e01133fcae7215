// The structure history of the steps 4.0.50 to 4.0.52; see
// upgrade_history_v50.h.
#include "support/upgrade_history_v50.h"

#include <string>

namespace zor::test {

void addHistoryV50(std::vector<StructureChange>& h) {
    auto added = [&](const char* v, const char* t, std::string c) { h.push_back({v, t, std::move(c), std::nullopt}); };
    auto changed = [&](const char* v, const char* t, runtime::FieldDef before) {
        std::string c = before.name;
        h.push_back({v, t, std::move(c), std::move(before)});
    };
    auto whole = [&](const char* v, const char* t) { h.push_back({v, t, "", std::nullopt}); };
    auto C = [](std::string n, int w) { return runtime::FieldDef{std::move(n), 'C', w, 0}; };
    auto D = [](std::string n) { return runtime::FieldDef{std::move(n), 'D', 8, 0}; };

    // 4.0.50: the symbol tables, the forms' record type, favourites, the
    // diary's location flag, the users' last sync.
    whole("4.0.50", "symbolh");
    whole("4.0.50", "symbold");
    added("4.0.50", "forms", "recordtype");
    for (int i = 9; i <= 12; ++i) added("4.0.50", "favourites", "show" + std::to_string(i));
    added("4.0.50", "apptcfg", "showloc");
    added("4.0.50", "uprofile", "lastsyncd");
    added("4.0.50", "uprofile", "lastsynct");
    // 4.0.51: the forms' first four answers were text before they became
    // memos; the later answers, sub-headings, list descriptions and the rest.
    for (int i = 1; i <= 4; ++i) changed("4.0.51", "forms", C("text" + std::to_string(i), 100));
    added("4.0.51", "charglst", "category");
    added("4.0.51", "charglst", "purchnet");
    added("4.0.51", "charglst", "purchgross");
    added("4.0.51", "forms", "radio");
    for (const char* f : {"text", "number", "date"})
        for (int i = 5; i <= 8; ++i) added("4.0.51", "forms", f + std::to_string(i));
    for (int i = 9; i <= 12; ++i) added("4.0.51", "forms", "check" + std::to_string(i));
    added("4.0.51", "zorfield", "subhead11");
    added("4.0.51", "zorfield", "subhead12");
    added("4.0.51", "uprofile", "user_title");
    for (int i = 1; i <= 5; ++i) added("4.0.51", ("lfield" + std::to_string(i)).c_str(), "descriptn");
    added("4.0.51", "appttype", "btemplate");
    added("4.0.51", "zorcfg", "defrephead");
    added("4.0.51", "zorcfg", "wordpwd");
    added("4.0.51", "payhead", "percent");
    // 4.0.52: the last backup was a date before it became a date-time.
    added("4.0.52", "atemplate", "type");
    added("4.0.52", "zorcfg", "gcshdskpay");
    for (int i = 21; i <= 25; ++i) added("4.0.52", "favourites", "show" + std::to_string(i));
    added("4.0.52", "apptcfg", "compappt2");
    changed("4.0.52", "zorcfg", D("lastbackup"));
}

}  // namespace zor::test
