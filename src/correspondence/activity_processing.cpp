// Processing an activity (see activity_processing.h).
#include "correspondence/activity_processing.h"

#include "correspondence/activity_headers.h"
#include "correspondence/activity_records.h"
#include "correspondence/followup.h"
#include "correspondence/scheduling.h"
#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/dataenv.h"
#include "foundation/datetime.h"
#include "foundation/host.h"
#include "foundation/msgbox.h"
#include "foundation/tables.h"
#include "records/contact_merge.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;

ActivityChannels::~ActivityChannels() = default;

namespace {

constexpr const char* kWork = "cactivity";

// Closes the work copy on every exit of the processing; its table keeps
// the row.
class WorkCopyCloser {
public:
    explicit WorkCopyCloser(Context& cx) : cx_(cx) {}
    // Closing in the destructor covers every early return of PROCESSACTIVITY without a close at
    // each one.
    ~WorkCopyCloser() { closeIfUsed(cx_, kWork); }
    WorkCopyCloser(const WorkCopyCloser&) = delete;
    WorkCopyCloser& operator=(const WorkCopyCloser&) = delete;

private:
    Context& cx_;
};

// A field of the work copy's row ("" / empty at its end or when closed).
Value workField(Context& cx, std::string_view name) {
    runtime::WorkArea* wa = cx.db.area(kWork);
    return wa ? wa->get(name) : Value();
}

// The stored activity's notes (nullopt when no row has the key).
std::optional<std::string> storedNotes(Context& cx, const std::string& key) {
    auto v = cx.db.scalar("SELECT notes FROM activity WHERE actindex = :k LIMIT 1", {{"k", Value(key)}});
    // No row and a row with empty notes are kept apart here; the guard's refusal treats both as
    // empty text.
    if (!v) return std::nullopt;
    return v->text();
}

// The guard's refusal: the box (attended), then in every run the notes
// line, the "Not Sent" outcome and the completion, then the header check.
void refuseByGuard(Context& cx, const std::string& key, bool xnoprompt, const std::string& box,
                   const std::string& note, const char* outcome, const std::string& aptindex, int category) {
    if (!xnoprompt) OKbox(cx, currentClientName(cx) + ": " + box);
    const std::string clientno = rtrim(workField(cx, "clientno").text());
    (void)dosqlupdate(cx, "activity",
                      {{"notes", Value::memo(notesline(cx, note, storedNotes(cx, key).value_or("")))},
                       {"outcome", Value(outcome)},
                       {"completed", Value(cx.db.clock().today())},
                       {"compinits", Value(cx.g.uinitials)}},
                      "actindex", key);
    // The update above has to come first: the check reads the stored `completed` dates, and this
    // refused activity now counts as completed, so it may be the one that lets the header close.
    CheckActivityCategoryCompleted(cx, aptindex, category, clientno);
}

// The prompt setting of a category and channel letter; 1 schedules the
// follow-up without asking. Categories without settings are never asked.
bool followupWithoutAsking(Context& cx, int category, char channel) {
    // The settings are read from the context at each call, so a changed setting applies to the
    // next completion. Only the value 1 means "do not ask"; any other number leads to the
    // question.
    const auto& g = cx.g;
    auto pick = [&](int l, int e, int s, int t) {
        switch (channel) {
            case 'l': return l;
            case 'e': return e;
            case 's': return s;
            default: return t;
        }
    };
    switch (category) {
        case 1: return pick(g.gcontact1pl, g.gcontact1pe, g.gcontact1ps, g.gcontact1pt) == 1;
        case 2: return pick(g.gcontact2pl, g.gcontact2pe, g.gcontact2ps, g.gcontact2pt) == 1;
        case 3: return pick(g.gcontact3pl, g.gcontact3pe, g.gcontact3ps, g.gcontact3pt) == 1;
        default: return true;
    }
}

// Whatever is neither the e-mail nor the SMS word counts as a letter. The 't' settings are
// therefore never reached through this function.
char channelLetter(const std::string& channel) {
    if (channel == activity::kEmail) return 'e';
    if (channel == activity::kSms) return 's';
    return 'l';
}

}  // namespace

// The current client's full name in `cclient`, trimmed.
std::string currentClientName(Context& cx) {
    runtime::SelectedAreaGuard keep(cx.db);
    opencursor(cx, "cclient");
    runtime::WorkArea* c = cx.db.area("cclient");
    return c ? trim(c->get("fullname").text()) : std::string();
}

// The steps depend on each other: the key must be settled before the work copy is loaded, the
// guard must run before a channel can send, and the run's defaults are read from the loaded row. A
// refusal by the guard returns false although it has completed the activity as not sent.
bool PROCESSACTIVITY(Context& cx, ActivityChannels& channels, std::string_view xactindex, int xwhichone,
                     std::optional<std::string> xtype, std::string_view xaptindex, bool xnoprompt,
                     bool xfastsender) {
    runtime::ProcFrame frame(cx.db, "PROCESSACTIVITY");
    runtime::SelectedAreaGuard keep(cx.db);
    // Declared after `keep`, so it is destroyed first: the work copy is closed before the guard
    // for the selected area ends.
    WorkCopyCloser closer(cx);
    std::string key = rtrim(xactindex);
    const std::string aptArg = rtrim(xaptindex);

    // 1. Scheduling on demand.
    if (blank(key) && xwhichone != 0 && xtype && !blank(*xtype) && !blank(aptArg)) {
        ScheduleResult s = scheduleactivity(cx, xwhichone, *xtype, aptArg, xnoprompt);
        if (!s.ok) {
            if (!xnoprompt) OKbox(cx, kCouldNotSchedule);
            return false;
        }
        // The new activity takes the same path as an existing one from here on, including the
        // appointment guard.
        key = s.actindex;
    }
    // 3. Without a key there is nothing to process.
    if (blank(key)) return false;

    // 2. The work copy holds the activity as its one row; a current row that
    // already is the activity is used as it stands.
    opencursor(cx, kWork);
    runtime::WorkArea* wa = cx.db.area(kWork);
    // A matching row is not read again, so changes made to the stored activity since it was loaded
    // are not seen through the work copy.
    if (wa->eof() || rtrim(wa->get("actindex").text()) != key) {
        int n = dosqlselect(cx, "*", "activity", "TABLE", kWork, "actindex = :zor_key", "", "", "",
                            {{"zor_key", Value(key)}});
        // The area is looked up again because the select has written to the table of the same
        // name, and the earlier pointer may no longer be the current one.
        wa = cx.db.area(kWork);
        if (n <= 0 || !wa) {
            if (!xnoprompt) OKbox(cx, kCouldNotProcess);
            return false;
        }
        wa->goTop();
    }

    // 4. The appointment guard of confirmations and reminders, only when the
    // caller names the category and the appointment.
    if ((xwhichone == 1 || xwhichone == 2) && !blank(aptArg)) {
        auto appt = selectRows(cx, "dna, rfna, datetimlog", "appointm", "aptindex = :zor_apt", "rowid",
                               {{"zor_apt", Value(aptArg)}});
        bool dna = false;
        std::string rfna;
        double datetimlog = 0;
        if (appt && !appt->empty()) {
            dna = appt->front()[0].logical();
            rfna = trim(appt->front()[1].text());
            datetimlog = appt->front()[2].number();
        }
        // The DNA test comes before the time test, so a past appointment marked as DNA gets the
        // DNA outcome and note.
        if (dna) {
            refuseByGuard(cx, key, xnoprompt,
                          "The Reminder for this appointment will not be sent - this appointment is marked as DNA: " +
                              rfna,
                          "Activity Not Processed - this appointment is marked as DNA: " + rfna, activity::kNotSentDna,
                          aptArg, xwhichone);
            return false;
        }
        runtime::DateTime now = cx.db.clock().now();
        // A `datetimlog` of 0 means there is no time to compare. The comparison is strict, so an
        // appointment whose value equals that of the present moment is still processed.
        if (datetimlog != 0 && datetimlog < static_cast<double>(DT2MINS(now.date, runtime::timeText(now)))) {
            const std::string when = runtime::toBritish(MINS2DT(datetimlog, 1)) + " " + MINS2DT(datetimlog);
            refuseByGuard(cx, key, xnoprompt,
                          "The Reminder for this appointment will not be sent - this appointment is in the past: " +
                              when,
                          "Activity Not Processed - this appointment is in the past: " + when, activity::kNotSentPast,
                          aptArg, xwhichone);
            return false;
        }
    }

    // 5. Defaults from the activity.
    ActivityRun run;
    run.actindex = key;
    // Category 0 and a blank appointment fall back to the activity's row, but the type does so
    // only when `xtype` is nullopt: an empty string passed as type is kept as empty.
    run.category = xwhichone != 0 ? xwhichone : static_cast<int>(workField(cx, "category").number());
    run.type = xtype ? *xtype : rtrim(workField(cx, "type").text());
    run.aptindex = !blank(aptArg) ? aptArg : rtrim(workField(cx, "aptindex").text());
    run.xnoprompt = xnoprompt;
    run.xfastsender = xfastsender;
    run.mc.xaptindex = run.aptindex;

    // 6. The timer's interval, for the letter channel's failure exits.
    if (cx.host) run.timerInterval = cx.host->timerinterval();

    // 7. Dispatch on the activity's own type.
    const std::string type = upper(workField(cx, "type").text());
    ChannelResult result;
    std::string channel;
    if (startsWith(type, activity::kEmail)) {
        channel = activity::kEmail;
        result = channels.email(cx, run);
    } else if (startsWith(type, activity::kSms)) {
        channel = activity::kSms;
        result = channels.sms(cx, run);
    } else if (startsWith(type, activity::kLetter)) {
        channel = activity::kLetter;
        result = channels.letter(cx, run);
    } else if (startsWith(type, activity::kTelephone)) {
        // The form takes over from here: no outcome or completion is written by this function, and
        // the call answers true with or without a host.
        if (cx.host) cx.host->telephone(key);
        return true;
    } else {
        // Types such as "LABEL" or "ACTION" end here with true and with their record unchanged.
        return true;
    }

    switch (result.kind) {
        case ChannelResult::Kind::NotSent:
            return false;
        // `completed` is left out on purpose of the state: the activity stays open, so neither the
        // header check nor the follow-up runs for a queued message.
        case ChannelResult::Kind::Queued: {
            UpdateList fields = {{"outcome", Value(result.outcome)}};
            fields.insert(fields.end(), result.fields.begin(), result.fields.end());
            (void)dosqlupdate(cx, "activity", fields, "actindex", key);
            return true;
        }
        case ChannelResult::Kind::Completed:
            (void)completeactivity(cx, run, result, channel);
            return true;
    }
    return false;
}

// The order is fixed: the completion must be stored before the header check, which reads it back
// from the table, and the follow-up comes last.
int completeactivity(Context& cx, const ActivityRun& run, const ChannelResult& result, const std::string& channel) {
    UpdateList fields = {{"outcome", Value(result.outcome)},
                         {"completed", Value(cx.db.clock().today())},
                         {"compinits", Value(cx.g.uinitials)}};
    fields.insert(fields.end(), result.fields.begin(), result.fields.end());
    int n = dosqlupdate(cx, "activity", fields, "actindex", run.actindex);
    // When no row was changed, the header stays as it is and no follow-up is made for a completion
    // that was not recorded.
    if (n <= 0) return n;
    // The row is read after the update and from the table, not from the work copy, so a client or
    // letter name among the channel's own fields is already included.
    auto stored = selectRows(cx, "clientno, lettername", "activity", "actindex = :zor_key", "rowid",
                             {{"zor_key", Value(run.actindex)}});
    if (!stored || stored->empty()) return n;
    const std::string clientno = rtrim(stored->front()[0].text());
    const std::string lettername = rtrim(stored->front()[1].text());
    CheckActivityCategoryCompleted(cx, run.aptindex, run.category, clientno);
    // Without a letter name there is no template to take a follow-up from.
    if (!blank(lettername))
        followupletter(cx, lettername, channel, followupWithoutAsking(cx, run.category, channelLetter(channel)),
                       run.actindex);
    return n;
}

void activityfailure(Context& cx, const ActivityRun& run, const std::string& text) {
    // The two ways exclude each other: an attended failure leaves no note on the activity, an
    // unattended one shows no box.
    if (!run.xnoprompt) {
        OKbox(cx, text);
        return;
    }
    (void)addactivitynote(cx, run.actindex, text);
}

// Needs the work copy open on the activity, since client and contact come from its row. The
// client's variables are set first, then the contact cache, then the contact links.
void buildclientcontext(Context& cx, ActivityRun& run, bool forLetter) {
    runtime::SelectedAreaGuard keep(cx.db);
    const std::string clientno = rtrim(workField(cx, "clientno").text());
    const std::string contactid = rtrim(workField(cx, "contactid").text());

    opencursor(cx, "cclient");
    runtime::WorkArea* c = cx.db.area("cclient");
    // The lambda captures `c` by reference, so the test after the host's switch looks at the newly
    // fetched area rather than the old one.
    auto holds = [&] { return c && !c->eof() && rtrim(c->get("clientno").text()) == clientno; };
    // The host is asked only when the right client is not yet in place. Without a host nothing is
    // switched, and the second test below then decides on blank values.
    if (!blank(clientno) && !holds() && cx.host) {
        cx.host->setcurrentclient(clientno, true);
        opencursor(cx, "cclient");
        c = cx.db.area("cclient");
    }
    // A `cclient` that still holds another client is not copied: its
    // details would go into this client's message.
    const bool copy = !blank(clientno) && holds();
    // Every field of `cclient` is set in both cases, with an empty value of its own type when not
    // copied, so values of an earlier client cannot linger in the context.
    if (c)
        for (const runtime::FieldDef& f : c->fields())
            run.mc.vars.set(f.name, copy ? c->get(f.name) : Value::emptyOf(f.type));
    // Set after the loop, which may just have blanked it: the merge keeps the activity's client
    // number even when the other details are empty.
    if (!blank(clientno)) run.mc.vars.set("clientno", Value(clientno));

    run.mc.contactid = forLetter ? std::string("*") : contactid;
    // The cache is emptied before loading so that contacts of an earlier merge do not stay in it.
    run.mc.acontact = runtime::MemVars::Array{};
    mergecontactarray(cx, run.mc, *run.mc.contactid);

    runtime::MemVars::Array links;
    if (!blank(clientno))
        if (auto rows = selectRows(cx, "contlistid, contactid", "clientcontact", "clientno = :zor_client", "rowid",
                                   {{"zor_client", Value(clientno)}}))
            for (const auto& r : *rows) links.push_back({r[0], r[1], Value(false)});
    // The array thus has at least one row, and code that reads its first row finds blank texts
    // instead of nothing.
    if (links.empty()) links.push_back({Value(std::string()), Value(std::string()), Value(false)});
    run.mc.amergeclientcontact = std::move(links);
}

}  // namespace zor
