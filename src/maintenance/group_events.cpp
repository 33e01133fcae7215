// Group appointments from the older group events; see group_events.h.
#include "maintenance/group_events.h"

#include <cmath>
#include <optional>

#include "foundation/context.h"
#include "foundation/datetime.h"
#include "foundation/ids.h"
#include "foundation/msgbox.h"
#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "runtime/text.h"
#include "schema/clinic.h"

namespace zor {

using runtime::Connection;
using runtime::FieldDef;
using runtime::Statement;
using runtime::Structure;
using runtime::Value;

namespace {

std::string q(std::string_view ident) { return runtime::quoteIdent(ident); }

const FieldDef* fieldIn(const Structure& s, std::string_view name) {
    for (const auto& f : s)
        if (f.name == name) return &f;
    return nullptr;
}

// The tables a conversion works on, as the data set holds them now.
struct Tables {
    Structure appointm, events, eventid, client, appttype;
    explicit Tables(Connection& c)
        : appointm(runtime::readStructure(c, "main", "appointm")),
          events(runtime::readStructure(c, "main", "events")),
          eventid(runtime::readStructure(c, "main", "eventid")),
          client(runtime::readStructure(c, "main", "client")),
          appttype(runtime::readStructure(c, "main", "appttype")) {}
};

// A value for a column of `f`: text cut to its width, others as they are.
Value fitted(const FieldDef* f, const Value& v) {
    if (f && f->type == 'C') return runtime::coerceForField(v, 'C', f->width, 0);
    return v;
}

// The columns an event gives its header: those of the same name in both
// tables whose kinds carry over (the same type, or text and memo), text cut
// to the header's width.
void eventColumns(const Tables& t, std::string& columns, std::string& values) {
    for (const FieldDef& f : t.events) {
        const FieldDef* to = fieldIn(t.appointm, f.name);
        if (!to) continue;
        const bool text = (f.type == 'C' || f.type == 'M') && (to->type == 'C' || to->type == 'M');
        if (f.type != to->type && !text) continue;
        columns += (columns.empty() ? "" : ", ") + q(f.name);
        std::string v = q(f.name);
        if (to->type == 'C' && (f.type == 'M' || f.width > to->width))
            v = "substr(" + v + ", 1, " + std::to_string(to->width) + ")";
        values += (values.empty() ? "" : ", ") + v;
    }
}

struct Event {
    int64_t rowid = 0;
    std::string aptindex, attendlist, eventname, eventtype, clientno, date, time;
    double noattend = 0, minattend = 0, maxattend = 0;
    bool showattend = false;
};

std::string textOr(const Structure& s, const char* column) {
    return fieldIn(s, column) ? q(column) : std::string("''");
}
std::string numberOr(const Structure& s, const char* column) {
    return fieldIn(s, column) ? q(column) : std::string("0");
}

std::vector<Event> readEvents(Connection& c, const Tables& t) {
    const Structure& s = t.events;
    std::vector<Event> out;
    Statement st(c, "SELECT rowid, " + textOr(s, "aptindex") + ", " + textOr(s, "attendlist") + ", " +
                        textOr(s, "eventname") + ", " + textOr(s, "eventtype") + ", " + textOr(s, "clientno") + ", " +
                        textOr(s, "date") + ", " + textOr(s, "time") + ", " + numberOr(s, "noattend") + ", " +
                        numberOr(s, "minattend") + ", " + numberOr(s, "maxattend") + ", " +
                        numberOr(s, "showattend") + " FROM main.events ORDER BY rowid");
    while (st.step()) {
        Event e;
        e.rowid = st.columnInt(0);
        e.aptindex = rtrim(st.columnText(1));
        e.attendlist = st.columnText(2);
        e.eventname = st.columnText(3);
        e.eventtype = st.columnText(4);
        e.clientno = rtrim(st.columnText(5));
        e.date = st.columnText(6);
        e.time = st.columnText(7);
        e.noattend = st.columnDouble(8);
        e.minattend = st.columnDouble(9);
        e.maxattend = st.columnDouble(10);
        e.showattend = st.columnInt(11) != 0;
        out.push_back(std::move(e));
    }
    return out;
}

// The appointment whose `aptindex` is `id` (the first in `aptindex` order)
// and its `apttype`; nullopt for none or an empty id.
std::optional<std::pair<int64_t, std::string>> appointmentWithId(Connection& c, const std::string& id) {
    if (trim(id).empty()) return std::nullopt;
    Statement st(c, "SELECT rowid, apttype FROM main.appointm WHERE aptindex = ?1 ORDER BY rowid LIMIT 1");
    st.bind(1, Value(rtrim(id)));
    if (!st.step()) return std::nullopt;
    return std::make_pair(st.columnInt(0), rtrim(st.columnText(1)));
}

void setEventId(Connection& c, Event& e, const std::string& id) {
    e.aptindex = id;
    Statement st(c, "UPDATE main.events SET aptindex = ?1 WHERE rowid = ?2");
    st.bind(1, Value(id));
    st.bind(2, Value(static_cast<long long>(e.rowid)));
    st.run();
}

// The header's id rules: a new id for an event whose `aptindex` is empty
// or belongs to an appointment that is not a header. Answers the header's
// rowid when the event has one.
std::optional<int64_t> settleEventId(Context& cx, Connection& c, Event& e) {
    if (trim(e.aptindex).empty()) {
        setEventId(c, e, uniqueid(cx));
        return std::nullopt;
    }
    auto found = appointmentWithId(c, e.aptindex);
    if (!found) return std::nullopt;
    if (found->second != "E") {
        setEventId(c, e, uniqueid(cx));
        return std::nullopt;
    }
    return found->first;
}

// Appends the event's header: its columns copied by name, `apttype` "E"
// and `datetimlog` from its date and time.
int64_t appendHeader(Connection& c, const Tables& t, const Event& e) {
    std::string columns, values;
    eventColumns(t, columns, values);
    if (columns.empty()) {
        c.exec("INSERT INTO main.appointm DEFAULT VALUES");
    } else {
        Statement st(c, "INSERT INTO main.appointm (" + columns + ") SELECT " + values +
                            " FROM main.events WHERE rowid = ?1");
        st.bind(1, Value(static_cast<long long>(e.rowid)));
        st.run();
    }
    const int64_t row = c.lastRowId();
    std::string sets = "apttype = 'E'";
    std::vector<Value> bound;
    if (fieldIn(t.appointm, "datetimlog")) {
        const runtime::Date d = runtime::dateFromStorageText(e.date).value_or(runtime::Date{});
        sets += ", datetimlog = ?2";
        bound.push_back(Value(static_cast<double>(DT2MINS(d, e.time))));
    }
    Statement up(c, "UPDATE main.appointm SET " + sets + " WHERE rowid = ?1");
    up.bind(1, Value(static_cast<long long>(row)));
    for (std::size_t i = 0; i < bound.size(); ++i) up.bind(static_cast<int>(i) + 2, bound[i]);
    up.run();
    return row;
}

// Visits the clients whose number begins with `prefix`, in number order,
// until `visit` answers false. The numbers that begin with a text follow
// one another from it on, so the walk ends at the first that does not.
template <class Visit>
void clientsFrom(Connection& c, const std::string& prefix, Visit&& visit) {
    if (prefix.empty()) return;
    Statement st(c, "SELECT clientno, fullname FROM main.client WHERE clientno >= ?1 ORDER BY clientno, rowid");
    st.bind(1, Value(prefix));
    while (st.step()) {
        const std::string no = st.columnText(0);
        if (!startsWith(no, prefix) || !visit(no, st.columnText(1))) return;
    }
}

// The attendee's client: the first client in number order whose number
// begins with the listed number, when its full name is the listed name;
// otherwise, for a number of at most five characters, the first client of
// such a number with that full name. "" when none (and for an empty number).
std::string attendeeClient(Connection& c, const AttendeeEntry& a) {
    std::string found;
    clientsFrom(c, a.number, [&](const std::string& no, const std::string& fullname) {
        if (trim(fullname) == a.name) {
            found = no;
            return false;
        }
        // A longer number tries only the first client of that number.
        return a.number.size() <= 5;
    });
    return found;
}

// Writes `values` into appointment row `row`: only the columns the table
// has, each value fitted to its field.
void writeAppointment(Connection& c, const Tables& t, int64_t row,
                      const std::vector<std::pair<std::string, Value>>& values) {
    std::string sets;
    std::vector<Value> bound;
    for (const auto& [column, v] : values) {
        const FieldDef* f = fieldIn(t.appointm, column);
        if (!f) continue;
        bound.push_back(fitted(f, v));
        sets += (sets.empty() ? "" : ", ") + q(column) + " = ?" + std::to_string(bound.size() + 1);
    }
    if (sets.empty()) return;
    Statement up(c, "UPDATE main.appointm SET " + sets + " WHERE rowid = ?1");
    up.bind(1, Value(static_cast<long long>(row)));
    for (std::size_t i = 0; i < bound.size(); ++i) up.bind(static_cast<int>(i) + 2, bound[i]);
    up.run();
}

// The columns of `s` that a statement may name, from `wanted`.
std::vector<std::string> present(const Structure& s, std::initializer_list<const char*> wanted) {
    std::vector<std::string> out;
    for (const char* w : wanted)
        if (fieldIn(s, w)) out.push_back(w);
    return out;
}

// Appends one attendee row (a copy of the header with the attendee's
// values) and its `eventid` row.
void appendAttendee(Context& cx, Connection& c, const Tables& t, int64_t header, const std::string& headerId,
                    const std::string& clientno, const std::string& name, const std::string& startVersion) {
    std::string all;
    for (const FieldDef& f : t.appointm) all += (all.empty() ? "" : ", ") + q(f.name);
    {
        Statement st(c, "INSERT INTO main.appointm (" + all + ") SELECT " + all +
                            " FROM main.appointm WHERE rowid = ?1");
        st.bind(1, Value(static_cast<long long>(header)));
        st.run();
    }
    const int64_t row = c.lastRowId();
    const runtime::DateTime now = cx.db.clock().now();
    const std::string addtime = secs2time2(now.msec / 1000);
    const std::string eventid = uniqueid(cx);
    std::vector<std::pair<std::string, Value>> values = {
        {"clientno", Value(clientno)},
        {"clientname", Value(name)},
        {"haptindex", Value(headerId)},
        {"aptindex", Value(uniqueid(cx))},
        {"moddate", Value::emptyOf('D')},
        {"modtime", Value(std::string())},
        {"moduser", Value(std::string())},
        {"adddate", Value(now.date)},
        {"addtime", Value(addtime)},
        {"adduser", Value(startVersion)},
        {"apttype", Value(std::string("A"))},
        {"eventid", Value(eventid)},
        {"notes", Value::memo("")},
    };
    writeAppointment(c, t, row, values);
    if (t.eventid.empty()) return;
    // The visit row with the attendee row's values.
    std::string columns, marks;
    std::vector<Value> ev;
    for (const std::string& column :
         present(t.eventid, {"eventid", "clientno", "date", "adddate", "addtime", "adduser", "moddate", "modtime",
                             "moduser"})) {
        columns += (columns.empty() ? "" : ", ") + q(column);
        marks += (marks.empty() ? "" : ", ") + (fieldIn(t.appointm, column) ? q(column) : std::string("?1"));
    }
    Statement in(c, "INSERT INTO main.eventid (" + columns + ") SELECT " + marks +
                        " FROM main.appointm WHERE rowid = ?2");
    in.bind(1, Value(std::string()));
    in.bind(2, Value(static_cast<long long>(row)));
    in.run();
}

bool hasTable(Connection& c, const char* t) {
    Statement st(c, "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?1");
    st.bind(1, Value(std::string(t)));
    return st.step();
}

bool hasHaptindexTag(Connection& c) {
    Statement st(c, "SELECT 1 FROM main.sqlite_master WHERE type = 'index' AND name = ?1");
    st.bind(1, Value(runtime::indexName("appointm", "haptindex")));
    return st.step();
}

// Builds the tag `haptindex` of `appointm` with sole use of the table (the
// step's own hold when it has one); false when the table cannot be had or
// the tag not made.
bool buildHaptindexTag(Context& cx, UpgradeRun& run) {
    const runtime::TableDef* def = schema::findTable("appointm");
    const runtime::IndexDef* tag = def ? def->index("haptindex") : nullptr;
    if (!tag) return false;
    return cx.db.tryStep([&] {
        Connection& c = cx.db.conn();
        if (!hasTable(c, "appointm")) runtime::raise(runtime::err::kFileNotFound, "table 'appointm'");
        if (!run.heldTables.count("appointm")) {
            runtime::FileLock lock = cx.db.lockTable(runtime::Location{"main", "appointm"}, true);
            if (run.stepOpen) run.heldTables.emplace("appointm", std::move(lock));
        }
        c.exec("DROP INDEX IF EXISTS main." + q(runtime::indexName("appointm", "haptindex")));
        c.exec(runtime::createIndexSql("main", "appointm", *tag));
    });
}

// Runs `work` for every event with its notice shown, in stored order.
template <class Work>
void eachEvent(Context& cx, std::vector<Event>& events, Work&& work) {
    const long long count = static_cast<long long>(events.size());
    for (long long i = 0; i < count; ++i) {
        showNotice(cx, eventsNotice(i + 1, count));
        work(events[static_cast<std::size_t>(i)]);
        clearNotice(cx);
    }
}

}  // namespace

std::string eventsNotice(long long position, long long count) {
    const long long percent = count > 0 ? std::llround(100.0 * static_cast<double>(position) / count) : 0;
    return "Please Wait - Updating Events " + std::to_string(percent) + "%";
}

std::vector<AttendeeEntry> readAttendList(const std::string& attendlist) {
    std::vector<AttendeeEntry> out;
    std::string_view rest = attendlist;
    while (!blank(rest)) {
        const std::size_t close = rest.find('}');
        if (close == std::string_view::npos) break;
        const std::string_view entry = rest.substr(0, close);
        const std::size_t open = entry.find('{');
        AttendeeEntry a;
        if (open == std::string_view::npos) {
            a.name = trim(entry);
        } else {
            a.name = trim(entry.substr(0, open));
            a.number = trim(entry.substr(open + 1));
        }
        out.push_back(std::move(a));
        rest = rest.substr(close + 1);
    }
    return out;
}

void groupEventAttendees(Context& cx, UpgradeRun& run) {
    // The tag first; a table that cannot be had leaves it unbuilt, silently.
    (void)buildHaptindexTag(cx, run);
    bool events = false;
    cx.db.guard([&] { events = hasTable(cx.db.conn(), "events") && hasTable(cx.db.conn(), "appointm"); });
    if (!events) return;
    cx.db.guard([&] {
        Connection& c = cx.db.conn();
        runtime::Transaction tx(c);
        const Tables t(c);
        std::vector<Event> list = readEvents(c, t);
        eachEvent(cx, list, [&](Event& e) {
            const std::vector<AttendeeEntry> entries = readAttendList(e.attendlist);
            std::optional<int64_t> header;
            bool settled = false;
            for (const AttendeeEntry& a : entries) {
                if (a.name.empty()) continue;  // counted, nothing else
                const std::string clientno = attendeeClient(c, a);
                if (!settled) {
                    header = settleEventId(cx, c, e);
                    settled = true;
                }
                if (!header) header = appendHeader(c, t, e);
                appendAttendee(cx, c, t, *header, e.aptindex, clientno, a.name, run.xupdateversion);
            }
            const double count = static_cast<double>(entries.size());
            if (e.noattend != count && fieldIn(t.events, "noattend")) {
                Statement st(c, "UPDATE main.events SET noattend = ?1 WHERE rowid = ?2");
                st.bind(1, Value(count));
                st.bind(2, Value(static_cast<long long>(e.rowid)));
                st.run();
            }
        });
        tx.commit();
    });
}

bool groupEventHeaders(Context& cx, UpgradeRun& run) {
    bool tagThere = false;
    cx.db.guard([&] { tagThere = hasHaptindexTag(cx.db.conn()); });
    if (!tagThere && !buildHaptindexTag(cx, run)) return false;
    bool events = false;
    cx.db.guard([&] { events = hasTable(cx.db.conn(), "events") && hasTable(cx.db.conn(), "appointm"); });
    if (!events) return true;
    cx.db.guard([&] {
        Connection& c = cx.db.conn();
        runtime::Transaction tx(c);
        const Tables t(c);
        std::vector<Event> list = readEvents(c, t);
        eachEvent(cx, list, [&](Event& e) {
            std::optional<int64_t> header = settleEventId(cx, c, e);
            if (!header) header = appendHeader(c, t, e);

            // Ids, counts and name.
            std::vector<std::pair<std::string, Value>> values = {
                {"haptindex", Value(e.aptindex)},   {"minattend", Value(e.minattend)},
                {"maxattend", Value(e.maxattend)},  {"noattend", Value(e.noattend)},
                {"showattend", Value(e.showattend)}, {"equipment", Value(e.eventname)},
            };
            // The allocated client's name, or the note that it was not found.
            if (!trim(e.clientno).empty() && !t.client.empty()) {
                std::optional<std::string> name;
                clientsFrom(c, e.clientno, [&](const std::string&, const std::string& fullname) {
                    name = fullname;
                    return false;
                });
                if (name) {
                    values.emplace_back("clientname", Value(*name));
                } else if (fieldIn(t.appointm, "notes")) {
                    Statement n(c, "SELECT notes FROM main.appointm WHERE rowid = ?1");
                    n.bind(1, Value(static_cast<long long>(*header)));
                    const std::string old = n.step() ? trim(n.columnText(0)) : std::string();
                    values.emplace_back("notes", Value::memo((old.empty() ? "" : old + "\r") +
                                                             " Allocated to client no: " + trim(e.clientno) +
                                                             " (Name not found)"));
                }
            }
            const std::string type = upper(trim(e.eventtype));
            if (!type.empty()) values.emplace_back("appttype", Value(type));
            writeAppointment(c, t, *header, values);
            if (type.empty() || !fieldIn(t.appointm, "appttype")) return;

            // The appointment type: added once when missing, then given to
            // the header and its attendees.
            const Value name = fitted(fieldIn(t.appointm, "appttype"), Value(type));
            if (fieldIn(t.appttype, "appttype")) {
                const Value key = fitted(fieldIn(t.appttype, "appttype"), Value(type));
                Statement has(c, "SELECT 1 FROM main.appttype WHERE appttype = ?1");
                has.bind(1, key);
                if (!has.step()) {
                    std::string columns = "appttype", marks = "?1";
                    std::vector<Value> more;
                    if (fieldIn(t.appttype, "indexkey")) {
                        columns += ", indexkey";
                        more.push_back(Value(uniqueid(cx)));
                        marks += ", ?" + std::to_string(more.size() + 1);
                    }
                    if (fieldIn(t.appttype, "isactive")) {
                        columns += ", isactive";
                        more.push_back(Value(true));
                        marks += ", ?" + std::to_string(more.size() + 1);
                    }
                    Statement in(c, "INSERT INTO main.appttype (" + columns + ") VALUES (" + marks + ")");
                    in.bind(1, key);
                    for (std::size_t i = 0; i < more.size(); ++i) in.bind(static_cast<int>(i) + 2, more[i]);
                    in.run();
                }
            }
            if (fieldIn(t.appointm, "haptindex")) {
                Statement all(c, "UPDATE main.appointm SET appttype = ?1 WHERE haptindex = ?2");
                all.bind(1, name);
                all.bind(2, Value(e.aptindex));
                all.run();
            }
        });
        tx.commit();
    });
    return true;
}

}  // namespace zor
