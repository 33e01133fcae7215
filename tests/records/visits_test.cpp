// The visit-event rebuild on one small fixture of events, appointments,
// consultations and charges, a visit's description, and the diary notes.
#include "records/visits.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "foundation/context.h"
#include "runtime/filelock.h"
#include "runtime/session.h"
#include "runtime/workarea.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;
using test::insertRow;

constexpr const char* kAnn = "00001ABC123";
constexpr const char* kBob = "00002ABC123";

class VisitsTest : public test::DataSetTest {
protected:
    Date day(int d) { return Date::fromYmd(2024, 3, d); }
    void event(const char* id, const char* clientno, Date date) {
        insertRow(cx.db, "eventid", {{"eventid", Value(id)}, {"clientno", Value(clientno)}, {"date", Value(date)}});
    }
    void appt(const char* key, const char* clientno, Date date, const char* eventid, const char* type = "") {
        insertRow(cx.db, "appointm", {{"aptindex", Value(key)}, {"clientno", Value(clientno)}, {"date", Value(date)},
                                      {"eventid", Value(eventid)}, {"apttype", Value(type)},
                                      {"diaryuser", Value("SMITH")}});
    }
    void consult(const char* key, const char* clientno, Date date, const char* eventid) {
        insertRow(cx.db, "consultation", {{"consultid", Value(key)}, {"clientno", Value(clientno)},
                                          {"date", Value(date)}, {"eventid", Value(eventid)}});
    }
    void charge(const char* key, const char* clientno, Date date, const char* eventid) {
        insertRow(cx.db, "charges", {{"chgindex", Value(key)}, {"clientno", Value(clientno)}, {"date", Value(date)},
                                     {"eventid", Value(eventid)}});
    }
    // field of the row of `table` whose `keyField` is `key`.
    std::string field(const char* table, const char* keyField, const char* key, const char* f) {
        auto v = cx.db.scalar(std::string("SELECT ") + f + " FROM main." + table + " WHERE " + keyField + " = :k",
                              {{"k", Value(key)}});
        return v ? v->text() : "<no row>";
    }
    struct Event {
        std::string clientno;
        std::string date;
    };
    std::map<std::string, Event> events() {
        std::map<std::string, Event> out;
        auto st = cx.db.prepare("SELECT eventid, clientno, date FROM main.eventid");
        while (st.step()) out[st.column(0).text()] = {st.column(1).text(), st.column(2).text()};
        return out;
    }
};

TEST_F(VisitsTest, RebuildRepairsEveryLink) {
    // Two appointments sharing one id with different clients and days.
    event("EVSHARED", kAnn, day(1));
    appt("A1", kAnn, day(1), "EVSHARED");
    appt("A2", kBob, day(2), "EVSHARED");
    // A group header keeps no id; its event goes unless something else names it.
    event("EVGROUP", kAnn, day(3));
    appt("A3", kAnn, day(3), "EVGROUP", "E");
    event("EVUNAVAIL", kAnn, day(3));
    appt("A4", kAnn, day(3), "EVUNAVAIL", "U");
    charge("C9", kAnn, day(3), "EVUNAVAIL");  // still named: stays (and is Ann's of that day)
    // An appointment without an id gets geteventid's; one whose id has no event gets its event.
    appt("A5", kAnn, day(5), "");
    appt("A6", kBob, day(6), "EVMISSING");
    // An event without a client takes it from the consultation that names it.
    event("EVNOCLIENT", "", day(7));
    consult("K7", kBob, day(7), "EVNOCLIENT");
    // A consultation whose event belongs to another day takes its own day's event.
    event("EVBOB8", kBob, day(8));
    appt("A8", kBob, day(8), "EVBOB8");
    consult("K8", kBob, day(8), "EVSHARED");
    // A consultation of a day with no event gets a new one.
    consult("K9", kAnn, day(9), "EVSHARED");
    // A charge without a client is tied to a client-less event of its day.
    event("EVEMPTY10", "", day(10));
    charge("C10", "", day(10), "");
    // An event nobody names, with no client: survives step 1, goes in step 5.
    event("EVORPHAN", "", day(11));

    redoevents(cx);

    auto ev = events();
    // The shared event ends with the later appointment's client and day; neither moved.
    EXPECT_EQ(field("appointm", "aptindex", "A1", "eventid"), "EVSHARED");
    EXPECT_EQ(field("appointm", "aptindex", "A2", "eventid"), "EVSHARED");
    ASSERT_TRUE(ev.count("EVSHARED"));
    EXPECT_EQ(ev["EVSHARED"].clientno, kBob);
    EXPECT_EQ(ev["EVSHARED"].date, "2024-03-02");
    // Special entries lose their ids.
    EXPECT_EQ(field("appointm", "aptindex", "A3", "eventid"), "");
    EXPECT_EQ(field("appointm", "aptindex", "A4", "eventid"), "");
    EXPECT_FALSE(ev.count("EVGROUP"));
    EXPECT_TRUE(ev.count("EVUNAVAIL"));
    EXPECT_EQ(field("charges", "chgindex", "C9", "eventid"), "EVUNAVAIL");
    // A5 got an event of its own client and day.
    std::string a5 = field("appointm", "aptindex", "A5", "eventid");
    ASSERT_TRUE(ev.count(a5)) << a5;
    EXPECT_EQ(ev[a5].clientno, kAnn);
    EXPECT_EQ(ev[a5].date, "2024-03-05");
    ASSERT_TRUE(ev.count("EVMISSING"));
    EXPECT_EQ(ev["EVMISSING"].clientno, kBob);
    EXPECT_EQ(ev["EVNOCLIENT"].clientno, kBob);
    EXPECT_EQ(field("consultation", "consultid", "K7", "eventid"), "EVNOCLIENT");
    EXPECT_EQ(field("consultation", "consultid", "K8", "eventid"), "EVBOB8");
    std::string k9 = field("consultation", "consultid", "K9", "eventid");
    ASSERT_TRUE(ev.count(k9)) << k9;
    EXPECT_NE(k9, "EVSHARED");
    EXPECT_EQ(ev[k9].clientno, kAnn);
    EXPECT_EQ(ev[k9].date, "2024-03-09");
    EXPECT_EQ(field("charges", "chgindex", "C10", "eventid"), "EVEMPTY10");
    EXPECT_FALSE(ev.count("EVORPHAN"));

    // Every row that may carry an event names one of its own client and day.
    auto st = cx.db.prepare(
        "SELECT t.kind, t.k FROM (SELECT 'appointm' AS kind, aptindex AS k, eventid, clientno, date FROM main.appointm "
        "WHERE apttype NOT IN ('U','N','E') AND clientno <> '' UNION ALL SELECT 'consultation', consultid, eventid, "
        "clientno, date FROM main.consultation UNION ALL SELECT 'charges', chgindex, eventid, clientno, date FROM "
        "main.charges) t LEFT JOIN main.eventid e ON e.eventid = t.eventid "
        "WHERE e.eventid IS NULL OR e.clientno <> t.clientno OR e.date <> t.date");
    std::vector<std::string> broken;
    while (st.step()) broken.push_back(st.column(0).text() + " " + st.column(1).text());
    EXPECT_EQ(broken, std::vector<std::string>{"appointm A1"});  // A1 shares Bob's event, as kept

    // Only the event made through geteventid has an audit row; the rebuild's
    // own changes have none, and the four tables are closed.
    auto audited = cx.db.scalar("SELECT count(*) FROM main.audit WHERE \"table\" = 'EVENTID'");
    EXPECT_EQ(audited->number(), 1);
    for (const char* t : {"appointm", "consultation", "charges", "eventid"}) EXPECT_FALSE(cx.db.used(t)) << t;
    // The steps' progress lines.
    ASSERT_EQ(ui.output.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ui.output[i].substr(0, 12), "Step " + std::to_string(i + 1) + " of 5 ");
}

TEST_F(VisitsTest, ProgressShowsTheWalkedShareBeforeEveryTenthRow) {
    for (int i = 0; i < 25; ++i) {
        std::string k = "A" + std::to_string(100 + i);
        std::string e = "EV" + std::to_string(100 + i);
        event(e.c_str(), kAnn, day(1));
        appt(k.c_str(), kAnn, day(1), e.c_str());
    }
    redoevents(cx);
    ASSERT_EQ(ui.output.size(), 5u);
    EXPECT_EQ(ui.output[1], "Step 2 of 5    80%");  // row 20 of 25
}

TEST_F(VisitsTest, TableHeldElsewhereStillCompletes) {
    event("EVORPHAN", "", day(11));
    appt("A1", kAnn, day(1), "");
    // Another program holds the events table open.
    runtime::FakeClock otherClock(test::fixtureStartTime());
    runtime::Session other(otherClock);
    other.connect(ds->paths.dataFolder(), ds->paths.tempFolder());
    other.use("eventid");
    redoevents(cx);
    EXPECT_FALSE(events().count("EVORPHAN"));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(field("appointm", "aptindex", "A1", "eventid").size(), 22u);
}

TEST_F(VisitsTest, EventInfo) {
    insertRow(cx.db, "client", {{"clientno", Value(kAnn)}, {"surname", Value("O'Brien")}, {"firstname", Value("Ann")}});
    event("EV1", kAnn, day(15));
    event("EV2", "", day(15));
    event("EV3", kBob, day(15));
    struct Case {
        const char* id;
        bool bydate;
        const char* text;
    };
    const Case cases[] = {
        {"EV1", false, "O'Brien, Ann (00001ABC123) | 2024-03-15"},
        {"EV1", true, "2024-03-15 | O'Brien, Ann (00001ABC123)"},
        {"EV2", false, "{No Breakdown Value Found}"},
        {"EV3", false, "{Client Not Found}"},
        {"EV", false, "{No Breakdown Value Found}"},
        {"", true, "{No Breakdown Value Found}"},
    };
    for (const Case& c : cases) EXPECT_EQ(geteventinfo(cx, c.id, c.bydate), c.text) << c.id;
    EXPECT_TRUE(cx.db.used("eventid"));
    EXPECT_TRUE(cx.db.used("client"));
}

TEST_F(VisitsTest, DiaryEvents) {
    loaddiaryevent(cx);
    const auto* none = cx.db.vars.findArray("adiaryevent");
    ASSERT_NE(none, nullptr);
    ASSERT_EQ(none->size(), 1u);
    EXPECT_EQ((*none)[0][0], Value(false));

    insertRow(cx.db, "diarylog", {{"diaryuser", Value("SMITH")}, {"date", Value(Date::fromYmd(2024, 3, 5))},
                                  {"everyyear", Value(true)}, {"desc", Value("Clinic closed")}});
    insertRow(cx.db, "diarylog", {{"diaryuser", Value("JONES")}, {"date", Value(Date::fromYmd(2024, 12, 25))},
                                  {"everyyear", Value(false)}, {"desc", Value("Christmas")}});
    loaddiaryevent(cx);
    const auto* rows = cx.db.vars.findArray("adiaryevent");
    ASSERT_EQ(rows->size(), 2u);
    std::string jones = (*rows)[0][0].text();
    std::string smith = (*rows)[1][0].text();
    EXPECT_EQ(jones.substr(0, 30), "JONES" + std::string(25, ' '));
    EXPECT_EQ(jones.substr(30, 9), "2512" "2024" "F");
    EXPECT_EQ(smith.substr(30, 9), " 5 3" "2024" "T");
    EXPECT_EQ(smith.substr(39), "Clinic closed" + std::string(87, ' '));
}

}  // namespace
}  // namespace zor
