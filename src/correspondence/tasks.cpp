// Task activities (see tasks.h).
#include "correspondence/tasks.h"

#include "correspondence/activity_records.h"
#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/dataenv.h"
#include "foundation/host.h"
#include "foundation/ids.h"
#include "records/contacts.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;

// Builds one task row for `activity` and returns its new key. The addressee is either a third
// party, named through getinvoicee, or the host's current client, whose name is read from
// `cclient`; the other one's key stays empty. The row goes to all users' task list, with the
// current user as practitioner.
std::string createactivity(Context& cx, std::string_view xsubject, std::string_view lnotes, runtime::Date xduedate,
                           std::string_view xtype, bool xcompleted, bool xis3rdparty, std::string_view xcontactid) {
    runtime::ProcFrame frame(cx.db, "CREATEACTIVITY");
    runtime::SelectedAreaGuard keep(cx.db);
    // The clock is read once, so the stamp in the notes, the default due date and the completion
    // date agree even around midnight.
    runtime::DateTime now = cx.db.clock().now();
    const runtime::Date today = now.date;

    std::string notes(lnotes);
    // The blank line only separates the caller's text from the stamp; with empty notes the stamp
    // stands alone.
    if (!notes.empty()) notes += "\r\n\r\n";
    notes += "Added by " + trim(cx.g.uname) + " on " + runtime::toBritish(today) + " at " + runtime::timeText(now);

    std::string clientno, contactid, fullname;
    if (xis3rdparty) {
        contactid = rtrim(xcontactid);
        fullname = getinvoicee(cx, contactid);
    } else {
        clientno = cx.host ? rtrim(cx.host->clientno()) : std::string();
        opencursor(cx, "cclient");
        if (runtime::WorkArea* c = cx.db.area("cclient")) fullname = trim(c->get("fullname").text());
    }

    const std::string key = uniqueid(cx);
    // A session variable `actindex` is updated only where one already exists; it is not created
    // here.
    if (cx.db.vars.exists("actindex")) cx.db.vars.set("actindex", Value(key));
    UpdateList row = {
        {"type", Value(blank(xtype) ? std::string(activity::kAction) : std::string(xtype))},
        {"subject", Value(std::string(xsubject))},
        {"read", Value(true)},
        {"notes", Value::memo(notes)},
        {"duedate", Value(xduedate.empty() ? today : xduedate)},
        {"clientno", Value(clientno)},
        {"contactid", Value(contactid)},
        {"addressee", Value(xis3rdparty ? 2 : 1)},
        {"fullname", Value(fullname)},
        {"user", Value(activity::kAllUsers)},
        {"practitner", Value(trim(cx.g.uname))},
        {"ontasklist", Value(true)},
    };
    // The completion columns join the insert only for a finished task; an open one leaves them out
    // of the list altogether.
    if (xcompleted) {
        row.emplace_back("outcome", Value(activity::kCompleted));
        row.emplace_back("completed", Value(today));
        row.emplace_back("compinits", Value(trim(cx.g.uinitials)));
    }
    (void)dosqlinsert(cx, "activity", row, "actindex", key);
    return key;
}

}  // namespace zor
