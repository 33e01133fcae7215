// Schema catalogue, audit group: the change journal `audit` (written only by
// the data layer's audit routines) and the visit events `eventid`.
#include "schema/clinic.h"
#include "schema/fields.h"

namespace zor::schema {

using namespace fields;

void auditTables(std::vector<TableDef>& out) {
    TableDef audit{"audit", {}, {}};
    audit.fields = {
        C("clientno", 11),
        C("table", 20),     // chosen: the longest table name is 18 characters
        C("action", 10),    // chosen: the actions are at most eight letters
        D("date"),
        C("time", 8),       // hh:mm:ss
        C("user", 10),      // initials, as the stamp fields' users
        M("details"),       // the zipped record: bytes stored as they are
        C("indexkey", 22),  // the changed record's key
        M("fields"),
        T("processed"),
        C("syncstatus", 1),
    };
    // Date then time, oldest first.
    audit.indexes = {tag("datetime", "printf('%-10s%s', date, time)"), indexkeyTag()};
    out.push_back(std::move(audit));

    TableDef eventid{"eventid", {}, {}};
    eventid.fields = {C("eventid", 22), C("clientno", 11), D("date")};
    addStampFields(eventid.fields);
    eventid.indexes = {
        tag("eventid", "eventid"),
        tag("clientno", "clientno"),
        tag("cldate", "printf('%-11s%s', clientno, date)"),
    };
    out.push_back(std::move(eventid));
}

}  // namespace zor::schema
