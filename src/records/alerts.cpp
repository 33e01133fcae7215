// The client alerts (activities, later appointments, holding list) and the
// due-activity offer at exit.
#include "records/alerts.h"

#include <cstdio>

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/host.h"
#include "foundation/loaders.h"
#include "foundation/mexit.h"
#include "foundation/msgbox.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;

namespace {

// Runs the client alerts and asks at exit about activities that are due. Each alert builds its
// condition, selects into one shared cursor through selectAlert, and passes the row count to
// showAlert, which opens the form on that cursor and closes it afterwards. Because the cursor is
// shared, one alert has to finish before the next begins. The exit check uses its own cursor only
// for the row count, keeps errors quiet while it counts, and is attached to the context by
// installRemindersDueOffer.
constexpr const char* kCursor = "curcheck";
constexpr const char* kDueCursor = "curremind";

// The select of an alert, for the client `clientno`: a failure that no trap
// took counts as nothing found. A client number compares exactly, and an
// empty one names no client, so the activities and entries that belong to
// no client are never listed as a client's.
int selectAlert(Context& cx, std::string_view clientno, const std::string& fields, const std::string& table,
                const std::string& where, runtime::Params params) {
    std::string client = rtrim(clientno);
    if (blank(client)) {
        // A cursor left open from before is closed, so that its rows are not shown for a blank
        // client.
        if (cx.db.used(kCursor)) cx.db.close(kCursor);
        return 0;
    }
    // `params` is this function's own copy, so adding the client number leaves the caller's list
    // unchanged.
    params.emplace_back("zor_clientno", Value(client));
    std::string condition = "clientno = :zor_clientno";
    if (!where.empty()) condition += " AND " + where;
    return selectOrMinusOne(cx, fields, table, "TCURSOR", kCursor, condition, "", params);
}

void showAlert(Context& cx, int found, const FormArgs& args) {
    if (found > 0 && cx.db.used(kCursor)) {
        // Both the variable and the selected cursor are set before the form opens, so they are in
        // place when it starts.
        cx.db.vars.set("select", Value(1));
        cx.db.select(kCursor);
        if (cx.host) cx.host->openform("checkclient", args);
    }
    // Also reached when nothing was found or there is no host, so the cursor does not outlive the
    // alert.
    if (cx.db.used(kCursor)) cx.db.close(kCursor);
}

}  // namespace

void checkreminder(Context& cx, std::string_view clientno, std::string_view, std::string_view) {
    runtime::ProcFrame frame(cx.db, "CHECKREMINDER");
    // The printf yields twenty blanks, which gives the empty status column its full width in the
    // cursor.
    int n = selectAlert(cx, clientno,
                        "actindex, duedate, type, subject, user, outcome, "
                        "CAST(printf('%20s', '') AS CHAR(20)) AS status",
                        "activity", "completed = ''", {});
    showAlert(cx, n, {Value("ACTIVITY")});
}

void checkappointments(Context& cx, std::string_view clientno, std::string_view, runtime::Date date,
                       std::string_view aptindex, std::string_view treatid) {
    runtime::ProcFrame frame(cx.db, "CHECKAPPOINTMENTS");
    std::string leaveOut = rtrim(aptindex);
    // With no appointment to leave out, 22 nines stand in, so the same condition can be used in
    // both cases.
    if (leaveOut.empty()) leaveOut = std::string(22, '9');
    bool episode = !blank(treatid);
    std::string where = "date > :zor_date AND aptindex <> :zor_aptindex";
    runtime::Params params = {{"zor_date", Value(date)}, {"zor_aptindex", Value(leaveOut)}};
    // The clause and its parameter are added together; a blank treatid leaves appointments of all
    // episodes in.
    if (episode) {
        where += " AND treatid = :zor_treatid";
        params.emplace_back("zor_treatid", Value(rtrim(treatid)));
    }
    int n = selectAlert(cx, clientno,
                        "aptindex, date, time, diaryuser, location, "
                        "CAST(CASE WHEN dna THEN 'DNA: ' || rfna ELSE printf('%40s', '') END AS CHAR(40)) AS status",
                        "appointm", where, params);
    showAlert(cx, n, {Value("APPOINTMENT"), Value(episode ? " for this Treatment Episode" : "")});
}

void checkholdinglist(Context& cx, std::string_view clientno, std::string_view) {
    runtime::ProcFrame frame(cx.db, "CHECKHOLDINGLIST");
    int n = selectAlert(cx, clientno,
                        "holdindex, date, holdingfor, diaryuser, CAST(printf('%20s', '') AS CHAR(20)) AS status",
                        "holding", "", {});
    if (n > 0) {
        if (runtime::WorkArea* wa = cx.db.area(kCursor)) {
            // Blank fields get readable wording in the cursor's rows before the form shows them.
            // The walk ends past the last row, so the closing goTop puts the cursor back on the
            // first.
            for (wa->goTop(); !wa->eof(); wa->skip()) {
                if (blank(wa->get("holdingfor").text()))
                    wa->replace("holdingfor", Value("Holding for Any Appointment"));
                if (blank(wa->get("diaryuser").text()))
                    wa->replace("diaryuser", Value("With Any Diary User"));
            }
            wa->goTop();
        }
    }
    showAlert(cx, n, {Value("HOLDING")});
}

std::string remindersDueQuestion(int count) {
    bool one = count == 1;
    // A count of 1 gives "There is 1 activity ... process it now?", and 3 gives "There are 3
    // activities ... process them now?".
    return std::string("There ") + (one ? "is " : "are ") + std::to_string(count) + " activit" +
           (one ? "y" : "ies") + " waiting to be processed, do you want to process " + (one ? "it " : "them ") +
           "now?";
}

bool remindersdue(Context& cx) {
    runtime::ProcFrame frame(cx.db, "REMINDERSDUE");
    bool failed = false;
    int count = 0;
    {
        // The trap notes the failure and resumes, so an error here does not interrupt the exit. It
        // ends with this block, before any box is shown, so errors raised by the later steps are
        // not swallowed.
        runtime::TrapScope silent(
            cx.db,
            [&](const runtime::ErrorEvent&) {
                failed = true;
                return runtime::TrapAction::Resume;
            },
            "remindersdue");
        runtime::DateTime now = cx.db.clock().now();
        // Date and time are joined as text to match the printf in the condition: a duedate of
        // 2024-03-05 becomes "20240305" followed by its time, so text order follows time order. An
        // empty duedate becomes eight blanks, which sort before any digit, so that activity counts
        // as due.
        std::string moment = runtime::dtos(now.date) + runtime::timeText(now);
        int n = selectOrMinusOne(cx, "clientno", "activity", "CURSOR", kDueCursor,
                               "type <> 'MESSAGE'"
                               " AND (\"user\" = :zor_uname OR \"user\" IN ('{Any User}', '{All Users}', ''))"
                               " AND printf('%-8s%s', replace(duedate, '-', ''), duetime) <= :zor_now"
                               " AND completed = ''",
                               "", {{"zor_uname", Value(rtrim(cx.g.uname))}, {"zor_now", Value(moment)}});
        if (n < 0) failed = true;
        if (cx.db.used(kDueCursor)) cx.db.close(kDueCursor);
        // A failure noted by either the trap or the negative result gives 0, so no question is
        // asked on an unreliable count.
        count = failed ? 0 : n;
    }
    if (failed) showNotice(cx, kRemindersCheckFailed);
    if (count <= 0) return true;
    if (yesnobox(cx, remindersDueQuestion(count))) {
        if (cx.host) cx.host->launchmenuoption("processactivity");
        // False is returned only after the user agrees to process the activities. A refusal,
        // nothing due and a failed check all return true.
        return false;
    }
    return true;
}

// The lambda captures nothing and works on the context it is handed, so it does not hold on to
// `cx`.
void installRemindersDueOffer(Context& cx) { cx.remindersDue = [](Context& c) { return remindersdue(c); }; }

}  // namespace zor
