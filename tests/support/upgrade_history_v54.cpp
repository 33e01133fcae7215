// The structure history of steps 4.0.54 to 4.0.65; see upgrade_history_v54.h.
#include "support/upgrade_history_v54.h"

#include <initializer_list>
#include <string>

namespace zor::test {

void addHistoryV54(std::vector<StructureChange>& h) {
    auto added = [&](const char* v, const char* t, std::initializer_list<const char*> columns) {
        for (const char* c : columns) h.push_back({v, t, c, std::nullopt});
    };
    // 4.0.54: the episodes' billing, the check of waiting activities at exit.
    added("4.0.54", "treatment",
          {"referdate", "invoiceto", "invoicee", "bcontactid", "bcontlstid", "authcode", "spendlimit", "conslimit"});
    added("4.0.54", "uprofile", {"xmsgonexit"});
    // 4.0.61.
    added("4.0.61", "commsn", {"fixedfee"});
    added("4.0.61", "taxcodes", {"datefrom", "dateto"});
    added("4.0.61", "favourites", {"customexcl"});
    added("4.0.61", "atemplate", {"lablayout"});
    added("4.0.61", "appttype", {"department"});
    added("4.0.61", "uprofile", {"rxzorsupp"});
    // 4.0.63.
    added("4.0.63", "uprofile", {"deptlist"});
    // 4.0.64: composed sync keys, the centre number, task colours, web names.
    added("4.0.64", "apptcfg", {"schedtime"});
    added("4.0.64", "uprofile", {"physiotec"});
    added("4.0.64", "zorcfg", {"gptecent"});
    added("4.0.64", "answers", {"indexkey"});
    added("4.0.64", "zorform2", {"indexkey"});
    added("4.0.64", "uprofile", {"taskbcolor", "taskfcolor", "taskfname", "taskfsize"});
    added("4.0.64", "treatment", {"milestones"});
    added("4.0.64", "appttype", {"webname", "webshow", "weborder"});
    // 4.0.65: the templates' HTML parts, web names of locations and users.
    added("4.0.65", "atemplate",
          {"htmlimage1", "htmljust1", "htmlimage2", "htmljust2", "htmltext1", "htmltext2", "htmlcolor1", "htmlusewiz",
           "htmlwidth"});
    added("4.0.65", "treatment", {"referref"});
    added("4.0.65", "appttype", {"duserlist"});
    added("4.0.65", "location", {"webname", "webshow"});
    added("4.0.65", "uprofile", {"webname", "webshow"});
    added("4.0.65", "apptcfg", {"beingseen1"});
}

}  // namespace zor::test
