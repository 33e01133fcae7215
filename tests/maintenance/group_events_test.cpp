// The move of the older group events into the diary, on a data set at
// 4.0.54 with an `events` table: the attendee rows of the first conversion,
// the headers of the second, the reading of the attendee lists and the
// client look-up.
#include <gtest/gtest.h>

#include "foundation/datetime.h"
#include "maintenance/group_events.h"
#include "maintenance/table_structure.h"
#include "maintenance/upgrade_driver.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"
#include "support/upgrade_fixture.h"

namespace zor {
namespace {

using runtime::Value;
using test::insertRow;

Value text(const std::string& s) { return Value(s); }

struct ListCase {
    const char* name;
    const char* list;
    std::vector<std::pair<std::string, std::string>> entries;  // name, number
};

TEST(AttendList, EntriesAreReadUpToEachClosingBrace) {
    // A closing brace ends an entry, and what follows the opening brace is its number. "Walk
    // In}B{2}" therefore reads as "Walk In" without a number and then "B" with 2. Blanks and line
    // ends around a name are dropped, and text after the last closing brace is ignored.
    const ListCase cases[] = {
        {"empty", "", {}},
        {"blanks only", "   \r\n", {}},
        {"two entries", "John Smith{00001ABC123}Mary Jones{00002}", {{"John Smith", "00001ABC123"}, {"Mary Jones", "00002"}}},
        {"separators trimmed", " John Smith {00001} \r\n Mary {2}\r\n", {{"John Smith", "00001"}, {"Mary", "2"}}},
        {"text after the last brace is not an entry", "A{1}B{2", {{"A", "1"}}},
        {"an entry without an opening brace", "Walk In}B{2}", {{"Walk In", ""}, {"B", "2"}}},
        {"an empty name is an entry", "{00001}A{2}", {{"", "00001"}, {"A", "2"}}},
        {"an empty number", "A{}", {{"A", ""}}},
    };
    for (const ListCase& c : cases) {
        const std::vector<AttendeeEntry> got = readAttendList(c.list);
        // This has to stop the test on a difference, since the loop below indexes the expected
        // entries by the size of the result.
        ASSERT_EQ(got.size(), c.entries.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.entries[i].first) << c.name << " entry " << i;
            EXPECT_EQ(got[i].number, c.entries[i].second) << c.name << " entry " << i;
        }
    }
}

TEST(AttendList, TheNoticeGivesTheNearestWholePercentage) {
    // The share is rounded, not cut: 2 of 3 is 66.7 and shows as 67.
    EXPECT_EQ(eventsNotice(1, 3), "Please Wait - Updating Events 33%");
    EXPECT_EQ(eventsNotice(2, 3), "Please Wait - Updating Events 67%");
    EXPECT_EQ(eventsNotice(3, 3), "Please Wait - Updating Events 100%");
}

// A data set at 4.0.54: `appointm` without the group columns of 4.0.55,
// the older `events` table, and some clients.
struct Events {
    runtime::FakeClock clock{test::fixtureStartTime()};
    // The data set is built on the clock, so the clock must be declared first. Its fixed time is
    // what later appears as 2024-03-15 and 09:30:00 in the added rows.
    test::OldDataSet ds{clock, "4.0.54"};
    UpgradeRun run;

    Events() {
        run.xupdateversion = "4.0.54";
        // The columns have to be missing at the start because the conversions hang on them being
        // added: sqlmodifytable gives 1 when it changes the table, and the checks below and in
        // first() and second() ask for that 1.
        for (const char* c : {"haptindex", "showattend", "noattend", "minattend", "maxattend"}) dropColumn("appointm", c);
        // Columns an event carries into its header by name.
        EXPECT_EQ(sqlmodifytable(ds.cx, run, "events", "notes", 4, "M"), 1);
        EXPECT_EQ(sqlmodifytable(ds.cx, run, "events", "diaryuser", 30, "C"), 1);
        // Step 4.0.55 gives the events their flag and the appointment types
        // their active flag before it moves the events.
        EXPECT_GE(sqlmodifytable(ds.cx, run, "events", "showattend", 1, "L"), 0);
        EXPECT_GE(sqlmodifytable(ds.cx, run, "appttype", "isactive", 1, "L"), 0);
        // Three clients share the digits 00003, and two of those are called Ann Lee. The first of
        // the three has another name, which lets a test tell a search by number alone from one by
        // number and name.
        client("00001ABC123", "John Smith");
        client("00002ABC123", "Mary Jones");
        client("00003AAA111", "Other Name");
        client("00003ABC123", "Ann Lee");
        client("00003XYZ999", "Ann Lee");
    }
    // Takes a column out of a table, with the indexes that name it.
    void dropColumn(const std::string& table, const std::string& column) {
        bool has = false;
        for (const auto& f : runtime::readStructure(ds.session.conn(), "main", table)) has |= f.name == column;
        // A column that is not there is passed over, since SQLite reports an error for dropping
        // one.
        if (!has) return;
        // SQLite refuses to drop a column that an index uses, so the indexes naming it go first.
        // Those SQLite makes itself have no SQL text, so the LIKE leaves them out.
        std::vector<std::string> indexes;
        {
            // The block ends the statement before the indexes are dropped. SQLite refuses to drop
            // an index while a read is still open on the connection.
            runtime::Statement st(ds.session.conn(),
                                  "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql LIKE ?2");
            st.bind(1, text(table));
            st.bind(2, text("%" + column + "%"));
            while (st.step()) indexes.push_back(st.columnText(0));
        }
        for (const auto& i : indexes) ds.session.conn().exec("DROP INDEX main." + runtime::quoteIdent(i));
        ds.session.conn().exec("ALTER TABLE main." + table + " DROP COLUMN " + column);
    }
    void client(const std::string& no, const std::string& name) {
        insertRow(ds.session, "client", {{"clientno", text(no)}, {"fullname", text(name)}});
    }
    void event(const test::Row& row) { insertRow(ds.session, "events", row); }
    // Step 4.0.55's items 21 and 26 as far as these conversions go.
    void first() {
        // An ASSERT may stand here because the method returns void. second() returns a value and
        // has to use EXPECT.
        ASSERT_EQ(sqlmodifytable(ds.cx, run, "appointm", "haptindex", 22, "C"), 1);
        groupEventAttendees(ds.cx, run);
    }
    bool second() {
        // The header columns must all exist before the headers are filled. The conversion's own
        // result is passed on, so a test can check for success itself.
        EXPECT_EQ(sqlmodifytable(ds.cx, run, "appointm", "showattend", 1, "L"), 1);
        EXPECT_EQ(sqlmodifytable(ds.cx, run, "appointm", "noattend", 3, "N"), 1);
        EXPECT_EQ(sqlmodifytable(ds.cx, run, "appointm", "minattend", 3, "N"), 1);
        EXPECT_EQ(sqlmodifytable(ds.cx, run, "appointm", "maxattend", 3, "N"), 1);
        return groupEventHeaders(ds.cx, run);
    }
    // Each row becomes one string with its columns joined by bars, so "EV1|E|" is a row whose
    // third column is empty. Whole results can then be compared in one step, order included.
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        runtime::Statement st(ds.session.conn(), sql);
        while (st.step()) {
            std::string row;
            for (int i = 0; i < st.columnCount(); ++i) row += (i ? "|" : "") + st.columnText(i);
            out.push_back(row);
        }
        return out;
    }
    std::string one(const std::string& sql) {
        auto v = column(sql);
        // The marker keeps a missing row apart from a row holding an empty value.
        return v.empty() ? "<no row>" : v.front();
    }
    std::vector<std::string> eventNotices() {
        // Notices with another beginning are left out, so the tests do not depend on what else is
        // shown during an upgrade.
        std::vector<std::string> out;
        for (const auto& n : ds.ui.notices)
            if (n.rfind("Please Wait - Updating Events", 0) == 0) out.push_back(n);
        return out;
    }
    bool hasTag() {
        // The tag is an ordinary SQLite index whose name holds the table, a dot and the tag name,
        // so the dot is part of the name and no qualifier.
        return one("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'appointm.haptindex'") == "1";
    }
};

TEST(GroupEvents, TwoNamedEntriesGiveAHeaderTwoAttendeesAndTheirVisits) {
    Events e;
    // The stored attendance of 5 is wrong on purpose: the list has two entries, and the first
    // conversion must correct the event to 2 before the header takes the number over.
    e.event({{"aptindex", text("EV1")}, {"attendlist", Value::memo("John Smith{00001ABC123}Mary Jones{00002ABC123}")},
             {"noattend", Value(5.0)}, {"minattend", Value(1.0)}, {"maxattend", Value(8.0)},
             {"showattend", Value(true)}, {"eventname", text("Back class")}, {"date", Value(runtime::Date::fromYmd(2024, 4, 2))},
             {"time", text("10:30")}, {"notes", Value::memo("Bring a mat")}, {"diaryuser", text("Dr Who")}});
    e.first();
    EXPECT_TRUE(e.hasTag());
    // The expected minutes come from DT2MINS with the event's date and time. They must be the same
    // in the header and in each attendee row.
    const std::string minutes = std::to_string(DT2MINS(runtime::Date::fromYmd(2024, 4, 2), "10:30"));
    // The header is there after the first conversion already, with the notes and the diary user
    // carried over from the event's columns of the same names.
    EXPECT_EQ(e.column("SELECT aptindex, apttype, datetimlog, notes, diaryuser, time FROM appointm WHERE apttype = 'E'"),
              std::vector<std::string>{"EV1|E|" + minutes + "|Bring a mat|Dr Who|10:30"});
    // Sorting by rowid shows the order of insertion, which follows the attendee list. The diary
    // user and date are copied from the event, but its note stays with the header and the
    // attendees' notes are empty.
    const auto attendees = e.column(
        "SELECT clientno, clientname, haptindex, apttype, adddate, addtime, adduser, moddate, notes, diaryuser, date, "
        "datetimlog FROM appointm WHERE apttype = 'A' ORDER BY rowid");
    EXPECT_EQ(attendees, (std::vector<std::string>{
                             "00001ABC123|John Smith|EV1|A|2024-03-15|09:30:00|4.0.54|||Dr Who|2024-04-02|" + minutes,
                             "00002ABC123|Mary Jones|EV1|A|2024-03-15|09:30:00|4.0.54|||Dr Who|2024-04-02|" + minutes}));
    // Each attendee has a visit of its own, with the same id, client and date.
    EXPECT_EQ(e.one("SELECT count(DISTINCT eventid) || '/' || count(DISTINCT aptindex) FROM appointm WHERE apttype = 'A'"
                    " AND length(eventid) = 22 AND length(aptindex) = 22"),
              "2/2");
    // The join needs both the visit id and the client number to agree, so a visit attached to the
    // wrong attendee would drop out of the result.
    EXPECT_EQ(e.column("SELECT v.clientno, v.date, v.adduser, v.addtime FROM eventid v JOIN appointm a ON a.eventid = "
                       "v.eventid AND a.clientno = v.clientno ORDER BY v.rowid"),
              (std::vector<std::string>{"00001ABC123|2024-04-02|4.0.54|09:30:00",
                                        "00002ABC123|2024-04-02|4.0.54|09:30:00"}));
    EXPECT_EQ(e.one("SELECT noattend FROM events"), "2");

    ASSERT_TRUE(e.second());
    // The second conversion completes the header: its own id goes into `haptindex`, the event name
    // into `equipment`, and the attendance is the corrected 2, not 5.
    EXPECT_EQ(e.column("SELECT haptindex, noattend, minattend, maxattend, showattend, equipment FROM appointm WHERE "
                       "apttype = 'E'"),
              std::vector<std::string>{"EV1|2|1|8|1|Back class"});
    // One header and two attendees: the second conversion fills the existing header and adds no
    // other.
    EXPECT_EQ(e.one("SELECT count(*) FROM appointm"), "3");
    // Each conversion shows its own notice, and with a single event both stand at 100%.
    EXPECT_EQ(e.eventNotices(), (std::vector<std::string>{"Please Wait - Updating Events 100%",
                                                          "Please Wait - Updating Events 100%"}));
}

TEST(GroupEvents, EachAttendeeIsFoundByNumberAndExactName) {
    Events e;
    // "Ann Lee{00003}" passes over 00003AAA111, whose name differs, and takes 00003ABC123 before
    // 00003XYZ999. "Ann Lee{00003A}" also begins the number of 00003AAA111, and for a number
    // longer than five digits that first hit is the only one compared. Its name is Other Name, so
    // no client is found.
    e.event({{"aptindex", text("EV1")},
             {"attendlist", Value::memo("Ann Lee{00003}"            // five digits: the first of that name
                                        "Nobody{00003}"             // five digits, no name matches
                                        "Ann Lee{}"                 // an empty number matches no client
                                        "Ann Lee{00003A}"           // longer: only the first of the number counts
                                        " John Smith {00001ABC123}"  // trimmed
                                        "john smith{00001ABC123}"   // letter case counts
                                        "Walk In}"                  // no opening brace
                                        "{00002ABC123}")},          // an empty name: counted, no rows
             {"date", Value(runtime::Date::fromYmd(2024, 4, 2))}, {"time", text("10:30")}});
    e.first();
    // An entry without a matching client still gets its row, with the name as written and no
    // client number.
    EXPECT_EQ(e.column("SELECT clientname, clientno FROM appointm WHERE apttype = 'A' ORDER BY rowid"),
              (std::vector<std::string>{"Ann Lee|00003ABC123", "Nobody|", "Ann Lee|", "Ann Lee|",
                                        "John Smith|00001ABC123", "john smith|", "Walk In|"}));
    // The visits follow the same rule: seven of them, five without a client, so an unknown
    // attendee has a visit as well.
    EXPECT_EQ(e.column("SELECT clientno FROM eventid ORDER BY rowid"),
              (std::vector<std::string>{"00003ABC123", "", "", "", "00001ABC123", "", ""}));
    // All eight entries are counted, although the one with the empty name gave no row.
    EXPECT_EQ(e.one("SELECT noattend FROM events"), "8");
}

TEST(GroupEvents, AttendeesStayWithTheirEventsOwnHeader) {
    Events e;
    // EV1 belongs to an ordinary appointment; EV2 has its header already;
    // the third event has no id.
    insertRow(e.ds.session, "appointm", {{"aptindex", text("EV1")}, {"clientno", text("00002ABC123")},
                                         {"clientname", text("Mary Jones")}});
    insertRow(e.ds.session, "appointm", {{"aptindex", text("EV2")}, {"apttype", text("E")}});
    e.event({{"aptindex", text("EV1")}, {"attendlist", Value::memo("John Smith{00001ABC123}")}, {"eventname", text("One")}});
    e.event({{"aptindex", text("EV2")}, {"attendlist", Value::memo("John Smith{00001ABC123}")}, {"eventname", text("Two")}});
    e.event({{"aptindex", text("")}, {"attendlist", Value::memo("John Smith{00001ABC123}")}, {"eventname", text("Three")}});
    e.event({{"aptindex", text("EV4")}, {"attendlist", Value::memo("")}, {"eventname", text("Four")}});
    e.first();
    ASSERT_TRUE(e.second());
    // The ordinary appointment is as it was.
    EXPECT_EQ(e.column("SELECT clientno, apttype, haptindex, equipment FROM appointm WHERE aptindex = 'EV1'"),
              std::vector<std::string>{"00002ABC123|||"});
    // The ids are read back because the conversion may replace them. EV1 is taken by an ordinary
    // appointment and the third event has none, so both get a new id of 22 characters. EV2 and EV4
    // keep theirs.
    const auto ids = e.column("SELECT aptindex FROM events ORDER BY rowid");
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_NE(ids[0], "EV1");
    EXPECT_EQ(ids[0].size(), 22u);
    EXPECT_EQ(ids[1], "EV2");
    EXPECT_EQ(ids[2].size(), 22u);
    EXPECT_EQ(ids[3], "EV4");
    const std::vector<std::string> names = {"One", "Two", "Three", "Four"};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        // One header per event, its own id in haptindex, its attendee under it.
        EXPECT_EQ(e.one("SELECT count(*) || '|' || min(haptindex) || '|' || min(equipment) FROM appointm WHERE "
                        "apttype = 'E' AND aptindex = '" + ids[i] + "'"),
                  "1|" + ids[i] + "|" + names[i]);
        // The first three events have one attendee each, and the fourth has an empty list and so
        // none. It still gets a header.
        EXPECT_EQ(e.one("SELECT count(*) FROM appointm WHERE apttype = 'A' AND haptindex = '" + ids[i] + "'"),
                  i < 3 ? "1" : "0");
    }
    // Four events give four headers, so the one EV2 had from the start was used and not doubled.
    EXPECT_EQ(e.one("SELECT count(*) FROM appointm WHERE apttype = 'E'"), "4");
    // No row may point to EV1 any more: that id is the ordinary appointment's, and an attendee
    // under it would hang on the wrong record.
    EXPECT_EQ(e.one("SELECT count(*) FROM appointm WHERE haptindex = 'EV1'"), "0");
}

TEST(GroupEvents, HeadersTakeTheirClientAndTheirTypeInCapitals) {
    Events e;
    // This type is entered without an active flag and with a two-letter key. Both must come
    // through unchanged although EV3 uses the type in small letters.
    insertRow(e.ds.session, "appttype", {{"appttype", text("PILATES")}, {"indexkey", text("K1")}});
    // The event's own client is looked up apart from the list: 00001 finds John Smith although
    // Mary Jones is the first attendee. The two spellings of group class must end up as one type.
    e.event({{"aptindex", text("EV1")}, {"attendlist", Value::memo("Mary Jones{00002ABC123}John Smith{00001ABC123}")},
             {"clientno", text("00001")}, {"eventtype", text("group class")}});
    e.event({{"aptindex", text("EV2")}, {"clientno", text("99999XYZ")}, {"notes", Value::memo("  Old note  ")},
             {"eventtype", text("Group Class")}});
    e.event({{"aptindex", text("EV3")}, {"clientno", text("88888")}, {"eventtype", text("pilates")}});
    e.first();
    ASSERT_TRUE(e.second());
    // A client number that is not found is kept in the notes and the name stays empty. The old
    // note is trimmed and the text follows after a carriage return; EV3 has no note, so its text
    // starts with the blank.
    EXPECT_EQ(e.column("SELECT aptindex, clientname, notes, appttype FROM appointm WHERE apttype = 'E' ORDER BY aptindex"),
              (std::vector<std::string>{
                  "EV1|John Smith||GROUP CLASS",
                  "EV2||Old note\r Allocated to client no: 99999XYZ (Name not found)|GROUP CLASS",
                  "EV3|| Allocated to client no: 88888 (Name not found)|PILATES"}));
    // The attendees carry the type of their event in capitals too, not just the header.
    EXPECT_EQ(e.column("SELECT appttype FROM appointm WHERE apttype = 'A' ORDER BY rowid"),
              (std::vector<std::string>{"GROUP CLASS", "GROUP CLASS"}));
    // Added once, active and keyed; the type there already is not added again.
    EXPECT_EQ(e.column("SELECT appttype, isactive, length(indexkey) FROM appttype ORDER BY rowid"),
              (std::vector<std::string>{"PILATES|0|2", "GROUP CLASS|1|22"}));
}

TEST(GroupEvents, WithoutAnEventsTableOnlyTheTagIsMade) {
    Events e;
    e.ds.session.conn().exec("DROP TABLE main.events");
    e.first();
    EXPECT_TRUE(e.hasTag());
    // Having no events to move counts as success. A false here would make the upgrade step fail on
    // a data set that never had the table.
    EXPECT_TRUE(e.second());
    EXPECT_EQ(e.one("SELECT count(*) FROM appointm"), "0");
    EXPECT_TRUE(e.eventNotices().empty());
}

TEST(GroupEvents, TheSecondConversionFailsWhenTheTagCannotBeBuilt) {
    Events e;
    e.event({{"aptindex", text("EV1")}});
    e.first();
    // The first conversion has already built the tag, so it is removed to make the second one
    // build it again.
    e.ds.session.conn().exec("DROP INDEX main.\"appointm.haptindex\"");
    // The conversion is called directly and not through second(), because it runs twice here and
    // second() expects to add its columns each time.
    EXPECT_EQ(sqlmodifytable(e.ds.cx, e.run, "appointm", "maxattend", 3, "N"), 1);
    e.ds.session.use("appointm", "held");  // another work area has the table
    EXPECT_FALSE(groupEventHeaders(e.ds.cx, e.run));
    // An event without a list gets no header from the first conversion, so an empty table shows
    // that the failed call wrote none before giving up.
    EXPECT_EQ(e.one("SELECT count(*) FROM appointm"), "0");
    e.ds.session.close("held");
    // With the table free again the same call succeeds, so the failure left nothing that stands in
    // the way of another try.
    EXPECT_TRUE(groupEventHeaders(e.ds.cx, e.run));
    EXPECT_TRUE(e.hasTag());
    EXPECT_EQ(e.one("SELECT count(*) FROM appointm WHERE apttype = 'E'"), "1");
}

TEST(GroupEvents, EveryEventShowsItsShareOfTheWork) {
    Events e;
    e.event({{"aptindex", text("EV1")}});
    e.event({{"aptindex", text("EV2")}});
    // Only the first conversion runs, so the two notices are its own: 1 of 2 is 50% and 2 of 2 is
    // 100%. Events without attendees count towards the share as well.
    e.first();
    EXPECT_EQ(e.eventNotices(), (std::vector<std::string>{"Please Wait - Updating Events 50%",
                                                         "Please Wait - Updating Events 100%"}));
}

TEST(GroupEvents, BothConversionsRunInsideTheStepsTransaction) {
    Events e;
    e.event({{"aptindex", text("EV1")}, {"attendlist", Value::memo("John Smith{00001ABC123}")},
             {"eventtype", text("class")}});
    // The two items of step 4.0.55, as the step calls them; the stored
    // version is raised with them.
    UpgradeSteps steps;
    UpgradeStep step;
    step.version = "4.0.55";
    step.body = [](Context& cx, UpgradeRun& run) {
        // The attendees are converted just when the column was really added. Where it exists
        // already the result is not 1, and running the step again does not convert them twice.
        if (sqlmodifytable(cx, run, "appointm", "haptindex", 22, "C") == 1) groupEventAttendees(cx, run);
        // The first letter tells the columns apart: `showattend` becomes a logical of length 1,
        // the other two become numbers of length 3. A result of -1 is a failure and ends the step.
        for (const char* c : {"showattend", "noattend", "minattend"})
            if (sqlmodifytable(cx, run, "appointm", c, c[0] == 's' ? 1 : 3, c[0] == 's' ? "L" : "N") == -1) return false;
        const int r = sqlmodifytable(cx, run, "appointm", "maxattend", 3, "N");
        // Success needs more than the added column. With -1 the step fails, with 1 it depends on
        // the header conversion, and with any other result there is nothing to convert and the
        // step goes on.
        return r != -1 && (r != 1 || groupEventHeaders(cx, run));
    };
    ASSERT_TRUE(steps.add(step).ok());
    // The program's version is set to that of the step, above the data set's 4.0.54, so the step
    // is due.
    e.ds.cx.g.version = "4.0.55";
    ASSERT_TRUE(tableupdates(e.ds.cx, true, steps));
    EXPECT_EQ(e.one("SELECT updversion FROM zorcfg"), "4.0.55");
    // The header comes before its attendee, and both carry the type in capitals. The event names
    // no client, so the header's number is empty.
    EXPECT_EQ(e.column("SELECT apttype, haptindex, appttype, clientno FROM appointm ORDER BY rowid"),
              (std::vector<std::string>{"E|EV1|CLASS|", "A|EV1|CLASS|00001ABC123"}));
    EXPECT_TRUE(e.hasTag());
}

}  // namespace
}  // namespace zor
