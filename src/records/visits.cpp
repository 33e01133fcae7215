// The visit-event rebuild, a visit's description and the diary notes list.
#include "records/visits.h"

#include <cmath>
#include <cstdio>
#include <vector>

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
#include "schema/clinic.h"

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

// The prepared statements of the rebuild on the data set's tables: each
// walk is one statement over its table in record order, each look-up one
// statement made once and bound again per row.
class Rebuild {
public:
    explicit Rebuild(Context& cx)
        : cx_(cx),
          c_(cx.db.conn()),
          eventById_(c_, "SELECT rowid, clientno, date FROM main.eventid WHERE eventid = ?1 ORDER BY rowid LIMIT 1"),
          eventByDay_(c_, "SELECT eventid FROM main.eventid WHERE " + tagExpression("eventid", "cldate") +
                              " = ?1 ORDER BY rowid LIMIT 1"),
          setEventClient_(c_, "UPDATE main.eventid SET clientno = ?1 WHERE rowid = ?2"),
          setEventClientDay_(c_, "UPDATE main.eventid SET clientno = ?1, date = ?2 WHERE rowid = ?3"),
          addEvent_(c_, "INSERT INTO main.eventid (eventid, clientno, date) VALUES (?1, ?2, ?3)"),
          dropEvent_(c_, "DELETE FROM main.eventid WHERE rowid = ?1") {}

    // Step 1: events without a client take the client of the first row of
    // `appointm`, `consultation` or `charges` that names them and has one.
    // (Walking them in client order from the top after each fill, as the
    // rule reads, visits the same events in the same order: the sources do
    // not change in this step, so an event that could not be filled never
    // can be.)
    void fillEventClients() {
        std::vector<std::pair<int64_t, std::string>> empty;
        {
            runtime::Statement walk(c_, "SELECT rowid, eventid FROM main.eventid WHERE clientno = '' ORDER BY rowid");
            while (walk.step()) empty.emplace_back(walk.columnInt(0), rtrim(walk.column(1).text()));
        }
        StepProgress progress(cx_, 1, count("eventid"));
        int64_t ordinal = 0;
        runtime::Statement firstNamer[] = {
            runtime::Statement(c_, "SELECT clientno FROM main.appointm WHERE eventid = ?1 ORDER BY rowid LIMIT 1"),
            runtime::Statement(c_, "SELECT clientno FROM main.consultation WHERE eventid = ?1 ORDER BY rowid LIMIT 1"),
            runtime::Statement(c_, "SELECT clientno FROM main.charges WHERE eventid = ?1 ORDER BY rowid LIMIT 1")};
        for (const auto& [rowid, id] : empty) {
            progress.row(++ordinal);
            if (blankKey(id)) continue;
            std::string client;
            for (auto& st : firstNamer) {
                st.bind(1, Value(id));
                if (st.step()) client = rtrim(st.column(0).text());
                st.reset();
                if (!blankKey(client)) break;
            }
            if (blankKey(client)) continue;
            setEventClient_.bind(1, Value(client)).bind(2, Value(static_cast<long long>(rowid)));
            setEventClient_.run();
            setEventClient_.reset();
        }
    }

    // Step 2: the appointments' ids and their events.
    void linkAppointments() {
        StepProgress progress(cx_, 2, count("appointm"));
        int64_t ordinal = 0;
        runtime::Statement setId(c_, "UPDATE main.appointm SET eventid = ?1 WHERE rowid = ?2");
        runtime::Statement walk(c_,
                                "SELECT rowid, apttype, clientno, eventid, date, aptindex, diaryuser FROM main.appointm "
                                "ORDER BY rowid");
        while (walk.step()) {
            progress.row(++ordinal);
            const Value rowid(static_cast<long long>(walk.columnInt(0)));
            const std::string type = upper(trim(walk.columnText(1)));
            // Stored texts carry no trailing blanks, and a date's stored text
            // is its one form: both are compared as they are read.
            const std::string client = walk.columnText(2);
            std::string id = walk.columnText(3);
            const std::string day = walk.columnText(4);
            if (type == "U" || type == "N" || type == "E" || blankKey(client)) {
                if (!id.empty()) set(setId, Value(std::string()), rowid);
                continue;
            }
            if (blankKey(id)) {
                id = geteventid(cx_, client, walk.column(4, 'D').date(), "DIARY", walk.columnText(5),
                                walk.columnText(6), true);
                set(setId, Value(id), rowid);
                continue;
            }
            eventById_.bind(1, Value(id));
            if (!eventById_.step()) {
                eventById_.reset();
                addEvent(id, client, Value(day));
                continue;
            }
            const int64_t eventRow = eventById_.columnInt(0);
            const bool same = eventById_.columnText(1) == client && eventById_.columnText(2) == day;
            eventById_.reset();
            if (!same) {
                setEventClientDay_.bind(1, Value(client)).bind(2, Value(day)).bind(3, Value(static_cast<long long>(eventRow)));
                setEventClientDay_.run();
                setEventClientDay_.reset();
            }
        }
    }

    // Steps 3 and 4: a consultation or charge whose event is missing or
    // belongs to another client or day takes the first event of its own
    // client and day, or a new one.
    void linkToOwnDay(const char* table, int step) {
        StepProgress progress(cx_, step, count(table));
        int64_t ordinal = 0;
        runtime::Statement setId(c_, std::string("UPDATE main.") + table + " SET eventid = ?1 WHERE rowid = ?2");
        runtime::Statement walk(c_, std::string("SELECT rowid, eventid, clientno, date FROM main.") + table +
                                        " ORDER BY rowid");
        while (walk.step()) {
            progress.row(++ordinal);
            const Value rowid(static_cast<long long>(walk.columnInt(0)));
            const std::string id = walk.columnText(1);
            const std::string client = walk.columnText(2);
            const std::string day = walk.columnText(3);
            if (!blankKey(id)) {
                eventById_.bind(1, Value(id));
                bool own = eventById_.step() && eventById_.columnText(1) == client && eventById_.columnText(2) == day;
                eventById_.reset();
                if (own) continue;
            }
            eventByDay_.bind(1, Value(clientDayKey(client, walk.column(3, 'D').date())));
            std::string found = eventByDay_.step() ? eventByDay_.columnText(0) : std::string();
            eventByDay_.reset();
            if (found.empty()) {
                found = uniqueid(cx_);
                addEvent(found, client, Value(day));
            }
            set(setId, Value(found), rowid);
        }
    }

    // Step 5: events that no appointment, consultation or charge names.
    // Answers how many were deleted.
    int64_t dropUnnamedEvents() {
        std::vector<std::pair<int64_t, std::string>> events;
        {
            runtime::Statement walk(c_, "SELECT rowid, eventid FROM main.eventid ORDER BY rowid");
            while (walk.step()) events.emplace_back(walk.columnInt(0), rtrim(walk.column(1).text()));
        }
        StepProgress progress(cx_, 5, static_cast<int64_t>(events.size()));
        int64_t ordinal = 0, dropped = 0;
        runtime::Statement namer[] = {
            runtime::Statement(c_, "SELECT 1 FROM main.appointm WHERE eventid = ?1 LIMIT 1"),
            runtime::Statement(c_, "SELECT 1 FROM main.consultation WHERE eventid = ?1 LIMIT 1"),
            runtime::Statement(c_, "SELECT 1 FROM main.charges WHERE eventid = ?1 LIMIT 1")};
        for (const auto& [rowid, id] : events) {
            progress.row(++ordinal);
            bool named = false;
            if (!blankKey(id)) {
                for (auto& st : namer) {
                    st.bind(1, Value(id));
                    named = st.step();
                    st.reset();
                    if (named) break;
                }
            }
            if (named) continue;
            dropEvent_.bind(1, Value(static_cast<long long>(rowid)));
            dropEvent_.run();
            dropEvent_.reset();
            ++dropped;
        }
        return dropped;
    }

private:
    static std::string tagExpression(const char* table, const char* tag) {
        const runtime::TableDef* def = schema::findTable(table);
        const runtime::IndexDef* index = def ? def->index(tag) : nullptr;
        return index ? index->expression : "printf('%-11s%s', clientno, date)";
    }
    int64_t count(const char* table) {
        auto v = cx_.db.scalar(std::string("SELECT count(*) FROM main.") + table);
        return v ? static_cast<int64_t>(v->number()) : 0;
    }
    // A new event row; `day` is the date as the row read it (its stored text).
    void addEvent(const std::string& id, const std::string& client, const Value& day) {
        addEvent_.bind(1, Value(id)).bind(2, Value(client)).bind(3, day);
        addEvent_.run();
        addEvent_.reset();
    }
    static void set(runtime::Statement& st, const Value& v, const Value& rowid) {
        st.bind(1, v).bind(2, rowid);
        st.run();
        st.reset();
    }

    Context& cx_;
    const runtime::Connection& c_;
    runtime::Statement eventById_, eventByDay_, setEventClient_, setEventClientDay_, addEvent_, dropEvent_;
};

}  // namespace

void redoevents(Context& cx) {
    runtime::ProcFrame frame(cx.db, "REDOEVENTS");
    for (const char* t : {"consultation", "charges", "appointm"}) table(cx, t, "eventid");
    table(cx, "eventid", "clientno");
    // Each step commits as one transaction: its many small edits reach the
    // disk in one sync, and a run stopped part-way leaves whole steps. The
    // tables stay open in their work areas for the run, so that no other
    // program can have one of them to itself meanwhile.
    auto step = [&](auto&& work) {
        runtime::Transaction tx(cx.db.conn());
        Rebuild rebuild(cx);
        work(rebuild);
        tx.commit();
    };
    step([&](Rebuild& r) { r.fillEventClients(); });
    step([&](Rebuild& r) { r.linkAppointments(); });
    step([&](Rebuild& r) { r.linkToOwnDay("consultation", 3); });
    step([&](Rebuild& r) { r.linkToOwnDay("charges", 4); });
    int64_t dropped = 0;
    step([&](Rebuild& r) { dropped = r.dropUnnamedEvents(); });
    for (const char* t : {"appointm", "consultation", "charges", "eventid"}) closedbf(cx, t);

    // Packing needs the table to itself; when another program has it open
    // the deleted rows are already gone from every read, and the file is
    // compacted at the next pack. The pack compacts the whole database file,
    // so it runs only when this run deleted events: with none deleted there
    // is nothing for it to remove.
    cx.db.tryStep([&] {
        WorkArea& events = cx.db.use("eventid", "", true);
        if (dropped > 0) events.pack();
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
