// Visit-event ids over a temporary data set: which events are candidates
// for each caller kind, the choice among several, new events with their
// audit rows, and when an event may be deleted.
#include "foundation/events.h"

#include <gtest/gtest.h>

#include "runtime/session.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;

// The tail ABC123 also begins the ids expected for new events. 00099ABC123 further down shares
// that tail and differs only in the digits, so matching on the tail alone would be caught.
const char* kClient = "00041ABC123";

// Rows are put in with plain SQL instead of through geteventid, so a test picks the event ids
// itself and no audit rows appear beyond those the tested routines write.
class EventIdTest : public test::DataSetTest {
protected:
    EventIdTest() { cx.host = &host; }

    Date day() { return Date::fromYmd(2024, 3, 15); }
    // An empty d stands for day(), so this helper cannot store an event without a date.
    void addEvent(const std::string& id, const std::string& clientno = kClient, Date d = {}) {
        cx.db.execute("INSERT INTO eventid (eventid, clientno, date) VALUES (:e, :c, :d)",
                      {{"e", Value(id)}, {"c", Value(clientno)}, {"d", Value(d.empty() ? day() : d)}});
    }
    // A row of appointm, consultation or charges carrying an event.
    void addCarrier(const char* table, const char* keyField, const std::string& key, const std::string& eventid,
                    const std::string& clientno = kClient) {
        // Table and column names cannot be bound as parameters, so they are joined into the text
        // from the tests' own literals while the values stay bound. No eventid row is made here;
        // the event itself has to be added with addEvent.
        cx.db.execute(std::string("INSERT INTO ") + table + " (" + keyField +
                          ", clientno, date, eventid) VALUES (:k, :c, :d, :e)",
                      {{"k", Value(key)}, {"c", Value(clientno)}, {"d", Value(day())}, {"e", Value(eventid)}});
    }
    int64_t count(const std::string& sql, const runtime::Params& p = {}) {
        auto v = cx.db.scalar(sql, p);
        // A query that yields no value becomes -1, which no real count equals, so it cannot pass
        // for an expected zero.
        return v ? static_cast<int64_t>(v->number()) : -1;
    }
    int64_t events() { return count("SELECT count(*) FROM eventid"); }
    bool eventExists(const std::string& id) {
        // Exactly one row is required, so an id stored twice also fails.
        return count("SELECT count(*) FROM eventid WHERE eventid = :e", {{"e", Value(id)}}) == 1;
    }

    test::RecordingHost host;
};

TEST_F(EventIdTest, FirstAppointmentOfTheDayMakesANewEventWithItsAuditRow) {
    // The id is ABC123, the date 20240315 and 34200000, the milliseconds from midnight to 09:30,
    // so the expectation depends on the fixture's clock and system id.
    std::string id = geteventid(cx, kClient, day(), "DIARY", "APT1", "", true);
    EXPECT_EQ(id, "ABC1232024031534200000");
    EXPECT_EQ(count("SELECT count(*) FROM eventid WHERE eventid = :e AND clientno = :c AND date = :d",
                    {{"e", Value(id)}, {"c", Value(kClient)}, {"d", Value(day())}}),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM eventid WHERE eventid = :e AND adduser = 'SERVER'", {{"e", Value(id)}}), 1);
    // The column name table is an SQL keyword and needs the quotes; upper() accepts the stored
    // table name in either case.
    EXPECT_EQ(count("SELECT count(*) FROM audit WHERE upper(\"table\") = 'EVENTID' AND action = 'INSERT' AND indexkey = :e",
                    {{"e", Value(id)}}),
              1);
}

// An event drops out when another row of the caller's own kind carries it, except for charges,
// which may share one. With E1 carried by APT1, a diary call for APT2 gets a new event, while a
// call for APT1 itself gets E1 back.
TEST_F(EventIdTest, CandidatesPerCallerKind) {
    struct Case {
        const char* name;
        const char* kind;
        const char* ownKey;
        std::vector<std::tuple<const char*, const char*, const char*, const char*>> carriers;  // table, key field, key, event
        std::vector<const char*> events;
        const char* expected;  // "new" for a new event
    } cases[] = {
        {"second appointment: the first's event is excluded", "DIARY", "APT2",
         {{"appointm", "aptindex", "APT1", "E1"}}, {"E1"}, "new"},
        {"second appointment joins an event no appointment carries", "DIARY", "APT2",
         {{"appointm", "aptindex", "APT1", "E1"}}, {"E1", "E2"}, "E2"},
        {"the caller's own appointment keeps its event", "DIARY", "APT1",
         {{"appointm", "aptindex", "APT1", "E1"}}, {"E1"}, "E1"},
        {"no key: every appointment counts", "DIARY", "",
         {{"appointm", "aptindex", "APT1", "E1"}}, {"E1"}, "new"},
        {"consultation joins the appointment's event", "CONSULTATION", "C1",
         {{"appointm", "aptindex", "APT1", "E1"}}, {"E1"}, "E1"},
        {"a second consultation does not", "CONSULTATION", "C2",
         {{"consultation", "consultid", "C1", "E1"}}, {"E1"}, "new"},
        {"second charge joins the first's event", "CHARGES", "",
         {{"charges", "chgindex", "CH1", "E1"}}, {"E1"}, "E1"},
        {"kind given by its beginning, any case", "charges of the day", "", {}, {"E1"}, "E1"},
    };
    for (const auto& c : cases) {
        // The cases share one data set, so rows left by one would become candidates or carriers in
        // the next.
        for (const char* t : {"eventid", "appointm", "consultation", "charges"})
            cx.db.execute(std::string("DELETE FROM ") + t);
        for (const auto& [table, keyField, key, ev] : c.carriers) addCarrier(table, keyField, key, ev);
        for (const char* e : c.events) addEvent(e);
        // These two rows differ from the request only in date or only in client. Answering either
        // one fails the case, by its id where an event is expected and by the unchanged count
        // where a new one is.
        addEvent("OTHERDAY", kClient, day().plusDays(1));
        addEvent("OTHERCLIENT", "00099ABC123");
        // Counted after all the setup rows, so the difference is down to geteventid alone: the
        // first case goes from 3 events to 4.
        int64_t before = events();
        std::string id = geteventid(cx, kClient, day(), c.kind, c.ownKey, "", true);
        if (std::string(c.expected) == "new") {
            EXPECT_EQ(events(), before + 1) << c.name;
            // Six characters of system id, eight of date and eight of milliseconds make 22, which
            // tells a made id from the short ones set up here.
            EXPECT_EQ(id.size(), 22u) << c.name;
        } else {
            EXPECT_EQ(id, c.expected) << c.name;
            EXPECT_EQ(events(), before) << c.name;
        }
    }
    // No case leaves more than one candidate and the calls are silent, so the choice form has no
    // reason to open.
    EXPECT_EQ(host.count("selectevent"), 0);
}

TEST_F(EventIdTest, SeveralCandidates) {
    addEvent("E1");
    addEvent("E2");
    // Silent: the first in stored order, no form.
    EXPECT_EQ(geteventid(cx, kClient, day(), "CHARGES", "", "", true), "E1");
    EXPECT_EQ(host.count("selectevent"), 0);

    // Asking: the user's choice is answered unchecked.
    host.answers["selectevent"].push_back(Value("E2"));
    // The last argument is false here, which lets the form open; the silent call above settled on
    // E1 from the same two events, so E2 can only come from the queued answer.
    EXPECT_EQ(geteventid(cx, kClient, day(), "CHARGES", "", "JB", false), "E2");
    auto calls = host.callsOf("selectevent");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0].text(), kClient);
    EXPECT_EQ(calls[0].args[2].text(), "CHARGES");
    EXPECT_EQ(calls[0].args[3].text(), "JB");

    // The user chooses none: a new event.
    int64_t before = events();
    // Nothing more is queued for selectevent, so this call stands for a form closed without a
    // choice.
    std::string id = geteventid(cx, kClient, day(), "CHARGES", "", "", false);
    EXPECT_TRUE(eventExists(id));
    EXPECT_EQ(events(), before + 1);
}

TEST_F(EventIdTest, EmptyClientDateOrKindAlwaysMakesANewEvent) {
    // This event has the same empty client and the same day as the call below. A plain comparison
    // of both columns would find it, so the test shows that an empty client is not looked up at
    // all.
    addEvent("E1", "");
    std::string unidentified = geteventid(cx, "", day(), "DIARY", "APT9", "", true);
    EXPECT_NE(unidentified, "E1");
    // Accepts a client number stored either as NULL or as empty text.
    EXPECT_EQ(count("SELECT count(*) FROM eventid WHERE eventid = :e AND ifnull(clientno, '') = ''",
                    {{"e", Value(unidentified)}}),
              1);
    addEvent("E2");
    EXPECT_NE(geteventid(cx, kClient, day(), "", "", "", true), "E2");
    // E1 and E2 plus one new event from each of the two calls.
    EXPECT_EQ(events(), 4);
}

TEST_F(EventIdTest, UnknownKindWritesNothingAndTheSelectedAreaIsKept) {
    cx.db.use("client", "", false, "", 3);
    // Area 3 is made current so that a routine which selects another area and does not return to
    // it shows up, both on the early "-1" answer and on the path that writes an event.
    cx.db.select(3);
    EXPECT_EQ(geteventid(cx, kClient, day(), "INVOICE", "", "", true), "-1");
    EXPECT_EQ(events(), 0);
    EXPECT_EQ(cx.db.selected(), 3);
    geteventid(cx, kClient, day(), "DIARY", "", "", true);
    EXPECT_EQ(cx.db.selected(), 3);
}

// For appointments and consultations, rows of the same table do not hold the event back, even with
// no index given. For charges only the row named by index is disregarded: with CH1 as index, a
// second charge CH2 keeps E1. DIARY, a valid kind for geteventid, deletes nothing here.
TEST_F(EventIdTest, DeleteOnlyAnUnreferencedEvent) {
    struct Case {
        const char* name;
        const char* kind;
        const char* index;
        std::vector<std::tuple<const char*, const char*, const char*>> carriers;  // table, key field, key
        bool deleted;
    } cases[] = {
        {"appointment's event, nothing else", "APPOINTM", "", {{"appointm", "aptindex", "A1"}}, true},
        {"appointment's event with a charge", "APPOINTM", "", {{"charges", "chgindex", "CH1"}}, false},
        {"appointment's event with a consultation", "APPOINTM", "", {{"consultation", "consultid", "C1"}}, false},
        {"charge's event with another charge", "CHARGES", "CH1",
         {{"charges", "chgindex", "CH1"}, {"charges", "chgindex", "CH2"}}, false},
        {"charge's event with only itself", "CHARGES", "CH1", {{"charges", "chgindex", "CH1"}}, true},
        {"charge's event with an appointment", "CHARGES", "CH1", {{"appointm", "aptindex", "A1"}}, false},
        {"consultation's event with an appointment", "CONSULTATION", "", {{"appointm", "aptindex", "A1"}}, false},
        {"consultation's event alone", "consultation", "", {{"consultation", "consultid", "C1"}}, true},
        {"unknown kind", "DIARY", "", {}, false},
    };
    for (const auto& c : cases) {
        // The audit table is emptied too, since each case counts its DELETE rows and an earlier
        // deletion would be added to the total.
        for (const char* t : {"eventid", "appointm", "consultation", "charges", "audit"})
            cx.db.execute(std::string("DELETE FROM ") + t);
        addEvent("E1");
        for (const auto& [table, keyField, key] : c.carriers) addCarrier(table, keyField, key, "E1");
        deleteeventid(cx, "E1", c.kind, c.index);
        EXPECT_EQ(!eventExists("E1"), c.deleted) << c.name;
        // The audit row is tied to a real deletion: a refused one must leave none.
        EXPECT_EQ(count("SELECT count(*) FROM audit WHERE action = 'DELETE' AND upper(\"table\") = 'EVENTID'"),
                  c.deleted ? 1 : 0)
            << c.name;
    }
}

}  // namespace
}  // namespace zor
