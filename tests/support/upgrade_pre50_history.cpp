// The structure history of the earlier upgrade steps; see
// upgrade_pre50_history.h.
#include "support/upgrade_pre50_history.h"

#include <string>

namespace zor::test {

// Appends the records of the steps from 4.0.23 to 4.0.49 to the caller's vector, in ascending
// order of version. Most are columns absent before their step; the two at the start carry the
// definition the column had before it changed. Where a step brings the same columns to several
// tables, or numbered columns to one, nested or counted loops build the records, so editing a
// bound or a list changes several of them at once.
void addPre50History(std::vector<StructureChange>& h) {
    auto added = [&](const char* v, const char* t, std::string c) { h.push_back({v, t, std::move(c), std::nullopt}); };
    // Takes the former definition and uses its name as the column. The copy is made before the
    // move, so the record gets both the name and the whole definition.
    auto changed = [&](const char* v, const char* t, runtime::FieldDef before) {
        std::string c = before.name;
        h.push_back({v, t, std::move(c), std::move(before)});
    };
    auto C = [](const char* n, int w) { return runtime::FieldDef{n, 'C', w, 0}; };

    // 4.0.23: payment methods of fifteen characters; stamps on tax codes and
    // visits; the treatment's third party.
    changed("4.0.23", "payhead", C("howpaid", 15));
    // Here howpaid is both the table and its column; the line above changes the column of the same
    // name in payhead.
    changed("4.0.23", "howpaid", C("howpaid", 15));
    // Two tables by six stamps give twelve records, those of taxcodes first.
    for (const char* t : {"taxcodes", "eventid"})
        for (const char* f : {"adddate", "addtime", "adduser", "moddate", "modtime", "moduser"}) added("4.0.23", t, f);
    added("4.0.23", "treatment", "contactid");
    added("4.0.23", "treatment", "contlistid");
    // 4.0.33: sync keys of the lists.
    for (const char* t : {"blckappt", "lfield1", "lfield2", "lfield3", "lfield4", "lfield5", "appttype", "commsn",
                          "diagnosi", "disstat", "equipmnt", "howpaid", "location", "outcome", "provcode", "referral",
                          "rfna", "room", "slotdesc", "supplier", "treatcat"})
        added("4.0.33", t, "indexkey");
    // 4.0.36: bank references, the payment methods' bank method.
    added("4.0.36", "favourites", "include6");
    added("4.0.36", "aarchive", "contactid");
    // All three go to payhead; the howpaid table gets a bankmethod of its own in the next line.
    for (const char* f : {"bankdate", "bankref", "bankmethod"}) added("4.0.36", "payhead", f);
    added("4.0.36", "howpaid", "bankmethod");
    added("4.0.36", "howpaid", "autodays");
    // 4.0.38.
    added("4.0.38", "zorcfg", "autocladdr");
    // Ten columns, subhead1 to subhead10, whereas zorform2 gets twelve of that name in
    // addHistoryV59.
    for (int i = 1; i <= 10; ++i) added("4.0.38", "zorfield", "subhead" + std::to_string(i));
    added("4.0.38", "apptcfg", "gapptlabel");
    // 4.0.40.
    added("4.0.40", "letters", "interval");
    added("4.0.40", "charges", "quantity");
    added("4.0.40", "charglst", "warning");
    // 4.0.41: contact preferences.
    added("4.0.41", "apptcfg", "endsession");
    // Four numbers by four letters give sixteen names: xcontact1l, xcontact1e, xcontact1s,
    // xcontact1t, then xcontact2l and so on to xcontact4t.
    for (int c = 1; c <= 4; ++c)
        for (const char* ch : {"l", "e", "s", "t"}) added("4.0.41", "client", "xcontact" + std::to_string(c) + ch);
    added("4.0.41", "client", "mmexclude");
    added("4.0.41", "client", "lockpref");
    // The two families alternate: gpcontact1, gxcontact1, gpcontact2, up to gxcontact4, eight
    // records.
    for (int i = 1; i <= 4; ++i) {
        added("4.0.41", "zorcfg", "gpcontact" + std::to_string(i));
        added("4.0.41", "zorcfg", "gxcontact" + std::to_string(i));
    }
    // These names are spelled out because they follow no single pattern: contact1p takes a letter
    // suffix, while contact2p and contact3p take none.
    for (const char* f : {"contact1pl", "contact1pe", "contact1ps", "contact1pt", "contact1x", "contact2x",
                          "contact3x", "contact2p", "contact3p", "btemplate", "reminduser", "followuser"})
        added("4.0.41", "apptcfg", f);
    added("4.0.41", "activity", "aptindex");
    added("4.0.41", "activity", "category");
    added("4.0.41", "favourites", "incblank1");
    added("4.0.41", "favourites", "incblank2");
    // 4.0.48.
    for (const char* f : {"appttype", "emailcc", "call", "callnote"}) added("4.0.48", "client", f);
    added("4.0.48", "activity", "emailcc");
    added("4.0.48", "aarchive", "emailcc");
    for (const char* f : {"warning", "incredit", "crlimit", "warnlevel"}) added("4.0.48", "contacts", f);
    for (const char* f : {"lsubject", "esubject", "ssubject", "tsubject"}) added("4.0.48", "atemplate", f);
    for (const char* f : {"remindunit", "unitfreq", "lettername"}) added("4.0.48", "rfna", f);
    added("4.0.48", "apptcfg", "usejayex");
    added("4.0.48", "uprofile", "jayexname");
    added("4.0.48", "room", "jayexroom");
    // In these two lines location is a column; in 4.0.33 above and at the end of 4.0.49 it is a
    // table.
    added("4.0.48", "charglst", "location");
    added("4.0.48", "charges", "location");
    added("4.0.48", "zorcfg", "glocation");
    added("4.0.48", "invopts", "invloc");
    added("4.0.48", "zorfield", "ftype");
    // 4.0.49.
    for (const char* f : {"jayexname", "jayexname1", "jayexref", "jayexclno", "wlkrefresh", "tktprint", "tktclient",
                          "tktroom", "tktheader", "tktfooter", "tktimage", "compappt1"})
        added("4.0.49", "apptcfg", f);
    added("4.0.49", "client", "callname");
    added("4.0.49", "client", "location");
    added("4.0.49", "zorform1", "bcolor");
    added("4.0.49", "appointm", "ticketno");
    // The numbered runs differ in length: gmlfield goes to 5, gmfield only to 4, which makes
    // eleven records with the first two.
    for (const char* f : {"gmintrosrc", "gmocc", "gmlfield1", "gmlfield2", "gmlfield3", "gmlfield4", "gmlfield5",
                          "gmfield1", "gmfield2", "gmfield3", "gmfield4"})
        added("4.0.49", "zorcfg", f);
    added("4.0.49", "uprofile", "usergroup");
    added("4.0.49", "location", "locaddress");
}

}  // namespace zor::test
