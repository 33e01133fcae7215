// The visit-event rebuild, a visit's description and the diary notes list.
#include "records/visits.h"

#include <cmath>
#include <cstdio>

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/events.h"
#include "foundation/ids.h"
#include "foundation/tables.h"
#include "foundation/ui.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"
#include "runtime/workarea.h"

namespace zor {

using runtime::Date;
using runtime::Value;
using runtime::WorkArea;

namespace {

constexpr const char* kNoBreakdown = "{No Breakdown Value Found}";

// A table of the rebuild, opened (again, when a write through the data
// layer closed it) in the order it needs.
WorkArea& table(Context& cx, const char* name, const char* tag) {
    WorkArea* wa = cx.db.area(name);
    if (!wa) {
        if (!opendbf(cx, name, tag)) runtime::raise(runtime::err::kFileNotFound, std::string("table ") + name);
        wa = cx.db.area(name);
    }
    if (wa->order() != tag) wa->setOrder(tag);
    return *wa;
}

std::string key(const WorkArea& wa, const char* field) { return rtrim(wa.get(field).text()); }
bool blankKey(const std::string& k) { return trim(k).empty(); }

// The cldate key of a client and day, laid out as the tag lays it out.
std::string clientDayKey(const std::string& clientno, Date date) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%-11s%s", clientno.c_str(), runtime::toStorageText(date).c_str());
    return buf;
}

// Whether `id` names a row of the open table `name` (on its eventid tag).
bool named(Context& cx, const char* name, const std::string& id) {
    if (blankKey(id)) return false;
    return table(cx, name, "eventid").seek(Value(id));
}

// The progress line of one step: its heading, then the walked share.
class StepProgress {
public:
    StepProgress(Context& cx, int step, int64_t rows) : cx_(cx), rows_(rows) {
        if (cx_.ui) cx_.ui->outputLine("Step " + std::to_string(step) + " of 5 ");
    }
    void row(int64_t ordinal) {
        if (!cx_.ui || rows_ <= 0 || ordinal % 10 != 0) return;
        long percent = std::lround(static_cast<double>(ordinal) / static_cast<double>(rows_) * 100.0);
        cx_.ui->outputAt(15, std::to_string(percent) + "%");
    }

private:
    Context& cx_;
    int64_t rows_;
};

// Step 1: events without a client take the client of the first row of
// `appointm`, `consultation` or `charges` that names them and has one.
void fillEventClients(Context& cx) {
    WorkArea& events = table(cx, "eventid", "clientno");
    StepProgress progress(cx, 1, events.rowCount());
    int64_t ordinal = 0;
    events.goTop();
    while (!events.eof() && blankKey(key(events, "clientno"))) {
        progress.row(++ordinal);
        const std::string id = key(events, "eventid");
        std::string client;
        if (!blankKey(id)) {
            for (const char* source : {"appointm", "consultation", "charges"}) {
                WorkArea& wa = table(cx, source, "eventid");
                if (wa.seek(Value(id))) client = key(wa, "clientno");
                if (!blankKey(client)) break;
            }
        }
        if (!blankKey(client)) {
            events.replace("clientno", Value(client));
            events.goTop();  // the row has moved in the client order
        } else {
            events.skip();
        }
    }
}

// Step 2: the appointments' ids and their events.
void linkAppointments(Context& cx) {
    WorkArea* appts = &table(cx, "appointm", "");
    StepProgress progress(cx, 2, appts->rowCount());
    int64_t ordinal = 0;
    for (appts->goTop(); !appts->eof(); appts->skip()) {
        progress.row(++ordinal);
        const std::string type = upper(trim(appts->get("apttype").text()));
        const std::string client = key(*appts, "clientno");
        std::string id = key(*appts, "eventid");
        if (type == "U" || type == "N" || type == "E" || blankKey(client)) {
            if (!id.empty()) appts->replace("eventid", Value(""));
            continue;
        }
        const Date date = appts->get("date").date();
        if (blankKey(id)) {
            const int64_t here = appts->recno();
            id = geteventid(cx, client, date, "DIARY", key(*appts, "aptindex"), key(*appts, "diaryuser"), true);
            appts = &table(cx, "appointm", "");
            appts->goTo(here);
            appts->replace("eventid", Value(id));
            continue;
        }
        WorkArea& events = table(cx, "eventid", "eventid");
        if (!events.seek(Value(id))) {
            events.append({{"eventid", Value(id)}, {"clientno", Value(client)}, {"date", Value(date)}});
            continue;
        }
        if (events.get("date").date() != date) events.replace("date", Value(date));
        if (key(events, "clientno") != client) events.replace("clientno", Value(client));
    }
}

// Steps 3 and 4: a consultation or charge whose event is missing or belongs
// to another client or day takes the first event of its own client and
// day, or a new one.
void linkToOwnDay(Context& cx, const char* name, int step) {
    WorkArea& rows = table(cx, name, "");
    StepProgress progress(cx, step, rows.rowCount());
    int64_t ordinal = 0;
    for (rows.goTop(); !rows.eof(); rows.skip()) {
        progress.row(++ordinal);
        const std::string id = key(rows, "eventid");
        const std::string client = key(rows, "clientno");
        const Date date = rows.get("date").date();
        WorkArea& events = table(cx, "eventid", "eventid");
        if (!blankKey(id) && events.seek(Value(id)) && key(events, "clientno") == client &&
            events.get("date").date() == date)
            continue;
        events.setOrder("cldate");
        if (events.seek(Value(clientDayKey(client, date)))) {
            rows.replace("eventid", Value(key(events, "eventid")));
        } else {
            std::string fresh = uniqueid(cx);
            table(cx, "eventid", "cldate")
                .append({{"eventid", Value(fresh)}, {"clientno", Value(client)}, {"date", Value(date)}});
            rows.replace("eventid", Value(fresh));
        }
    }
}

// Step 5: events that no appointment, consultation or charge names.
void dropUnnamedEvents(Context& cx) {
    WorkArea& events = table(cx, "eventid", "");
    for (const char* t : {"consultation", "charges", "appointm"}) table(cx, t, "eventid");
    StepProgress progress(cx, 5, events.rowCount());
    int64_t ordinal = 0;
    events.goTop();
    while (!events.eof()) {
        progress.row(++ordinal);
        const std::string id = key(events, "eventid");
        if (named(cx, "appointm", id) || named(cx, "consultation", id) || named(cx, "charges", id)) {
            events.skip();
        } else {
            events.deleteRow();  // moves on to the next row
        }
    }
}

}  // namespace

void redoevents(Context& cx) {
    runtime::ProcFrame frame(cx.db, "REDOEVENTS");
    for (const char* t : {"consultation", "charges", "appointm"}) table(cx, t, "eventid");
    table(cx, "eventid", "clientno");
    // Each step commits as one transaction: its many small edits reach the
    // disk in one sync, and a run stopped part-way leaves whole steps.
    auto step = [&](auto&& work) {
        runtime::Transaction tx(cx.db.conn());
        work();
        tx.commit();
    };
    step([&] { fillEventClients(cx); });
    step([&] { linkAppointments(cx); });
    step([&] { linkToOwnDay(cx, "consultation", 3); });
    step([&] { linkToOwnDay(cx, "charges", 4); });
    step([&] { dropUnnamedEvents(cx); });
    for (const char* t : {"appointm", "consultation", "charges", "eventid"}) closedbf(cx, t);

    // Packing needs the table to itself; when another program has it open
    // the deleted rows are already gone from every read, and the file is
    // compacted at the next pack.
    cx.db.tryStep([&] {
        WorkArea& events = cx.db.use("eventid", "", true);
        events.pack();
    });
    if (cx.db.used("eventid")) cx.db.close("eventid");
}

std::string geteventinfo(Context& cx, std::string_view xeventid, bool xbydate) {
    runtime::ProcFrame frame(cx.db, "GETEVENTINFO");
    const std::string id = rtrim(xeventid);
    if (blankKey(id)) return kNoBreakdown;
    WorkArea& events = table(cx, "eventid", "eventid");
    if (!events.seek(Value(id))) return kNoBreakdown;
    const std::string clientno = key(events, "clientno");
    if (blankKey(clientno)) return kNoBreakdown;
    const Date date = events.get("date").date();
    WorkArea& clients = table(cx, "client", "clientno");
    if (!clients.seek(Value(clientno))) return "{Client Not Found}";
    char day[16];
    std::snprintf(day, sizeof day, "%4d-%02d-%02d", date.year(), date.month(), date.dayOfMonth());
    const std::string who = trim(clients.get("surname").text()) + ", " + trim(clients.get("firstname").text()) +
                            " (" + clientno + ")";
    return xbydate ? std::string(day) + " | " + who : who + " | " + day;
}

void loaddiaryevent(Context& cx) {
    runtime::ProcFrame frame(cx.db, "LOADDIARYEVENT");
    cx.db.vars.setArray("adiaryevent", {{Value(false)}});
    // The user and the note at their fields' full widths; day and month
    // blank-padded to two, the year to four.
    if (!cx.db.tableExists("diarylog")) return;
    int userWidth = 30, descWidth = 100;
    for (const auto& f : cx.db.structureOf("diarylog")) {
        if (f.name == "diaryuser") userWidth = f.width;
        if (f.name == "desc") descWidth = f.width;
    }
    const std::string text =
        "printf('%-" + std::to_string(userWidth) + "s%2s%2s%4s%s%-" + std::to_string(descWidth) +
        "s', diaryuser, "
        "CASE WHEN date = '' THEN '' ELSE CAST(CAST(substr(date, 9, 2) AS INTEGER) AS TEXT) END, "
        "CASE WHEN date = '' THEN '' ELSE CAST(CAST(substr(date, 6, 2) AS INTEGER) AS TEXT) END, "
        "CASE WHEN date = '' THEN '' ELSE substr(date, 1, 4) END, "
        "CASE WHEN everyyear THEN 'T' ELSE 'F' END, \"desc\") AS event";
    int n = dosqlselect(cx, text, "diarylog", "ARRAY", "adiaryevent", "", "", "event");
    if (n <= 0) cx.db.vars.setArray("adiaryevent", {{Value(false)}});
}

}  // namespace zor
