// Follow-up activities (see followup.h).
#include "correspondence/followup.h"

#include "correspondence/activity_records.h"
#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/ids.h"
#include "foundation/msgbox.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;

namespace {

// What each follow-up type makes and asks about.
struct FollowType {
    // Stored as the `type` of the new activity; the other three texts serve only the question.
    const char* activityType;
    const char* noun;    // in the question: "follow up letter" ...
    const char* action;  // "to be sent out" / "to be made"
    const char* after;   // "to be sent after" / "scheduled to take place after"
};

const FollowType* followType(int n) {
    static const FollowType kTypes[] = {
        {activity::kLetter, "follow up letter", "to be sent out", "to be sent after"},
        {activity::kEmail, "follow up E-Mail", "to be sent out", "to be sent after"},
        {activity::kTelephone, "follow up telephone call", "to be made", "scheduled to take place after"},
        {activity::kSms, "follow up SMS Message", "to be sent out", "to be sent after"},
    };
    // Type 1 is row 0 and type 4 is row 3; 0, 5 or any other number gives null, and the caller
    // then schedules nothing.
    return n >= 1 && n <= 4 ? &kTypes[n - 1] : nullptr;
}

// Whether the template row has the content its follow-up type needs.
bool hasContent(int followtype, const std::vector<Value>& t) {
    // The indexes follow the column order of the caller's select, so the two must change together.
    auto filled = [&](std::size_t i) { return !blank(t[i].text()); };
    switch (followtype) {
        case 1: return filled(0) || filled(1);  // letter, document
        case 2: return filled(2) || filled(3);  // emailtext, emailhtml
        case 3: return filled(4);               // phonetext
        case 4: return filled(5);               // smstext
        default: return false;
    }
}

}  // namespace

// Reads the processed activity's template, then the follow-up template it names, asks, and only
// then reads the processed activity and inserts the new one. Each check that fails returns before
// the insert, so no partial activity is left.
void followupletter(Context& cx, std::string_view xlettername, std::string_view xtype, bool xnoprompt,
                    std::string_view xactindex) {
    runtime::ProcFrame frame(cx.db, "FOLLOWUPLETTER");
    // Gives the caller its selected work area back on every return path.
    runtime::SelectedAreaGuard keep(cx.db);
    const std::string key = rtrim(xactindex);
    if (blank(key)) return;
    const std::string name = rtrim(xlettername);

    // A blank name skips the query and yields an empty optional, so it is treated below like a
    // failed read.
    auto templ = blank(name) ? std::optional<runtime::MemVars::Array>{}
                             : selectRows(cx, "dofollow, followtype, followup, weeks, interval", "atemplate",
                                          "templname = :zor_name", "rowid", {{"zor_name", Value(name)}});
    // A failed read and a name without a template end alike; this is the only failure that shows a
    // message, and only when prompting.
    if (!templ || templ->empty()) {
        if (!xnoprompt) OKbox(cx, kTemplatesNotRead);
        return;
    }
    const auto& t = templ->front();
    if (!t[0].logical()) return;
    const int followtype = static_cast<int>(t[1].number());
    const std::string followup = rtrim(t[2].text());
    // A count in units of `interval`, not necessarily weeks: 3 with the interval "months" is
    // worded "3 months" in the question.
    const double weeks = t[3].number();
    const std::string interval = trim(t[4].text());
    const FollowType* ft = followType(followtype);
    if (!ft) return;

    const std::string n = runtime::formatNumber(weeks, 0);
    std::string question;
    if (!blank(followup)) {
        auto named = selectRows(cx, "letter, document, emailtext, emailhtml, phonetext, smstext", "atemplate",
                                "templname = :zor_name", "rowid", {{"zor_name", Value(followup)}});
        // Exactly one template must bear the name, so duplicates end the follow-up as a missing
        // one does, and so does a template without content for its type.
        if (!named || named->size() != 1 || !hasContent(followtype, named->front())) return;
        question = "This " + std::string(xtype) + " activity has <" + trim(followup) + "> as a " + ft->noun + " " +
                   ft->after + " " + n + " " + interval + ". Do you want to schedule this " + ft->noun + " " +
                   ft->action + "?";
    } else if (followtype == 3) {
        // A telephone call can do without a template, so there is no content to check;
        // `lettername` then stays empty and the subject is built from the processed template's
        // name.
        question = "This " + std::string(xtype) +
                   " activity has a follow up telephone call scheduled to take place after " + n + " " + interval +
                   ". Do you want to schedule this follow up telephone call to be made?";
    } else {
        // Letters, e-mails and SMS messages need a named template to send.
        return;
    }
    // With `xnoprompt` set the question is never shown and the follow-up counts as accepted.
    if (!xnoprompt && !yesnobox(cx, question)) return;

    auto processed = selectRows(cx, "duedate, clientno, fullname, user, practitner, aptindex", "activity",
                                "actindex = :zor_key", "rowid", {{"zor_key", Value(key)}});
    if (!processed || processed->empty()) return;
    const auto& p = processed->front();
    runtime::Date from = p[0].date();
    // An activity without a due date would give no starting point, so the interval then runs from
    // today by the database clock.
    if (from.empty()) from = cx.db.clock().today();
    runtime::Date due = *stepByUnit(from, weeks, interval, true);

    runtime::DateTime now = cx.db.clock().now();
    // `p[1]` to `p[5]` go by the column order of the select above, which must be kept in step;
    // they carry client, assignment and appointment over unchanged.
    UpdateList row = {
        {"type", Value(ft->activityType)},
        {"subject", Value(blank(followup) ? "Follow up to :" + name : followup)},
        {"lettername", Value(followup)},
        {"notes", Value::memo("Follow up to the " + trim(name) + " " + trim(xtype) + " that was processed on " +
                              runtime::toBritish(now.date) + " " + runtime::timeText(now))},
        {"duedate", Value(due)},
        {"clientno", p[1]},
        {"fullname", p[2]},
        {"user", p[3]},
        {"practitner", p[4]},
        {"aptindex", p[5]},
        {"ontasklist", Value(true)},
    };
    (void)dosqlinsert(cx, "activity", row, "actindex", uniqueid(cx));
}

}  // namespace zor
