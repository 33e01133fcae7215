// The structure history of upgrade step 4.0.55; see upgrade_history_v55.h.
#include "support/upgrade_history_v55.h"

#include <string>

namespace zor::test {

// Appends records to the caller's vector, all under version 4.0.55 and in source order. A record
// whose fourth member is std::nullopt stands for a column absent before the step; one that carries
// a FieldDef gives the form an existing column had until then. The lambdas write through a
// reference to the vector and look for no duplicates, so a second call would append the same
// records again.
void addHistoryV55(std::vector<StructureChange>& h) {
    const char* v = "4.0.55";
    // The name comes by value, so literals and names built with std::to_string both fit, and is
    // then moved into the record.
    auto added = [&](const char* t, std::string c) { h.push_back({v, t, std::move(c), std::nullopt}); };
    auto addedAll = [&](const char* t, std::initializer_list<const char*> columns) {
        for (const char* c : columns) added(t, c);
    };
    auto C = [](const char* n, int w) { return runtime::FieldDef{n, 'C', w, 0}; };

    addedAll("favourites", {"mycriteria", "myandor"});
    addedAll("contacts", {"emailcc", "accntnote"});
    addedAll("client", {"accntnote", "introsourc", "sourcedesc"});
    // The symbol tables come with step 4.0.50; these columns after it.
    addedAll("symbolh", {"category", "inuse"});
    added("symbold", "subindex");
    // The source-of-introduction list was thirty wide, its description too.
    h.push_back({v, "introsourc", "introsourc", C("introsourc", 30)});
    // The second member is the table and the third the column. The column name is written twice,
    // here and inside C, and the two must agree.
    h.push_back({v, "introsourc", "descriptn", C("descriptn", 30)});
    addedAll("zorcfg", {"gptecactiv", "gptecadmin", "lastreindx", "climage", "consimage", "taskspacer"});
    added("zorfield", "mergefield");
    added("zorfield", "mergehead");
    // Both loops include 12 and pad nothing: merge1 to merge12, then mergeinc1 to mergeinc12, 24
    // records in all.
    for (int i = 1; i <= 12; ++i) added("zorfield", "merge" + std::to_string(i));
    for (int i = 1; i <= 12; ++i) added("zorfield", "mergeinc" + std::to_string(i));
    addedAll("zorform1", {"document", "consoption"});
    added("atemplate", "isactive");
    addedAll("appttype", {"isactive", "formid"});
    added("charglst", "isactive");
    addedAll("invopts", {"invtrrefer", "invtrtdesc", "invtrtcode"});
    addedAll("treatment", {"descriptn", "billcode", "department"});
    addedAll("apptcfg", {"gappttreat", "showclid", "jxdisptype"});
    addedAll("appointm",
             {"treatid", "tobeconf", "haptindex", "department", "showattend", "noattend", "minattend", "maxattend"});
    added("blckappt", "duration");
    added("room", "jayexaudio");  // jayexroom came with 4.0.48
    addedAll("uprofile", {"taskspacer", "zorr", "zorrid", "zorruser", "zorrpass"});
    addedAll("aappointm", {"department", "reopen", "ticketno", "treatid", "tobeconf", "haptindex"});
    // Here the table varies and the column stays: four records, one department for each table.
    for (const char* t : {"diarweek", "charges", "payhead", "holding"}) added(t, "department");
}

}  // namespace zor::test
