// The pieces of a waiting-room call: the choice of a ticket counter, the
// issue of numbers (day restart, wrap, two workstations at once), the
// spoken numbers, the name formats, the board text and the second line, and
// the board-name look-ups.
#include "records/calling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "runtime/sqlite.h"

#include "runtime/session.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"
#include "support/temp_folder.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;
using test::insertRow;

// The tests write counters straight into ticketno, call the code under test, and read the row back
// by rowid to see what was stored. The empty default date makes a counter look as if it had not
// been used today.
class TicketTest : public test::DataSetTest {
protected:
    // Appends a counter; answers its rowid.
    long long addCounter(const std::string& department, const std::string& room, double from = 1, double to = 99,
                         double next = 1, Date date = Date{}) {
        insertRow(cx.db, "ticketno",
                  {{"department", Value(department)},
                   {"room", Value(room)},
                   {"ticketfrom", Value(from)},
                   {"ticketto", Value(to)},
                   {"ticketno", Value(next)},
                   {"ticketdate", Value(date)}});
        // SQLite gives a new row a rowid above the highest one present, so the maximum is the row
        // just added, also after the table has been emptied.
        return static_cast<long long>(cx.db.scalar("SELECT max(rowid) FROM ticketno")->number());
    }
    // A column name cannot be bound as an SQL parameter, so it is joined into the text, while the
    // rowid is bound. The row must exist, because the result is dereferenced unchecked.
    double stored(long long rowid, const std::string& field) {
        return cx.db.scalar("SELECT " + field + " FROM ticketno WHERE rowid = :r", {{"r", Value(double(rowid))}})
            ->number();
    }
    Date storedDate(long long rowid) {
        return cx.db.scalar("SELECT ticketdate FROM ticketno WHERE rowid = :r", {{"r", Value(double(rowid))}})
            ->date();
    }
    Date today() { return clock.today(); }
};

TEST_F(TicketTest, CounterChoiceFollowsDepartmentAndRoomFallbacks) {
    // Maps each rowid to a readable name, so that a wrong choice is reported as "all/all" rather
    // than as a number. The order of these calls matters: several cases expect the first matching
    // row.
    std::map<long long, std::string> label;
    label[addCounter("Physio", "Room 2")] = "Physio/Room 2";
    label[addCounter("Physio", "{All Rooms}")] = "Physio/all";
    label[addCounter("{All Departments}", "Room 3")] = "all/Room 3";
    label[addCounter("{All Departments}", "{All Rooms}")] = "all/all";
    label[addCounter("Osteo", "Room 1")] = "Osteo/Room 1";
    label[addCounter("Osteo", "Room 5")] = "Osteo/Room 5";
    label[addCounter("Podiatry", "{All Rooms}")] = "Podiatry/all";

    struct Case {
        const char* department;
        const char* room;
        const char* expected;
    };
    // Six letters and 24 blanks make 30 characters, as a fixed-width field would deliver the name.
    // The padding must not stop the match.
    const std::string physioPadded = "Physio" + std::string(24, ' ');
    const Case cases[] = {
        // Both given: department and room, department's all rooms, all departments with the room, catch-all.
        {"Physio", "Room 2", "Physio/Room 2"},
        {physioPadded.c_str(), "Room 2", "Physio/Room 2"},
        {"Physio", "Room 3", "Physio/all"},
        {"Osteo", "Room 3", "all/Room 3"},
        {"Osteo", "Room 8", "all/all"},
        {"Chiro", "Room 3", "all/Room 3"},
        {"Physio", "Room", "Physio/all"},     // a shorter room never matches "Room 2"
        {"Phys", "Room 2", "all/all"},        // nor a shorter department "Physio"
        // Department only: its first counter whatever the room, then the first all-departments counter.
        {"Osteo", "", "Osteo/Room 1"},
        {"Podiatry", "", "Podiatry/all"},
        {"Chiro", "", "all/Room 3"},
        // Neither: the first all-rooms counter, whatever its department.
        {"", "", "Physio/all"},
        // Room only: the room's first counter whatever its department, then the first all-rooms counter.
        {"", "Room 5", "Osteo/Room 5"},
        {"", "Room 3", "all/Room 3"},
        {"", "Room 7", "Physio/all"},
    };
    for (const auto& c : cases) {
        auto row = chooseTicketCounter(cx, c.room, c.department);
        ASSERT_TRUE(row.has_value()) << c.department << " / " << c.room;
        // A rowid missing from the map yields an empty label here, which equals none of the
        // expected texts and so fails the check.
        EXPECT_EQ(label[*row], c.expected) << c.department << " / " << c.room;
    }
}

TEST_F(TicketTest, NoCounterAppliesWithoutCatchAllRows) {
    addCounter("Physio", "Room 2");
    // The single counter is tied to one department and one room. A matching room does not help
    // when another department is named, and with nothing named only an all-rooms counter would do,
    // which is absent.
    struct Case {
        const char* department;
        const char* room;
    } const cases[] = {{"Osteo", "Room 2"}, {"Osteo", ""}, {"", ""}, {"", "Room 9"}};
    for (const auto& c : cases) {
        EXPECT_FALSE(chooseTicketCounter(cx, c.room, c.department).has_value()) << c.department << "/" << c.room;
        // Zero stands for "no number", so the caller can tell it from an issued ticket.
        EXPECT_EQ(getticketno(cx, c.room, c.department), 0) << c.department << "/" << c.room;
    }
    EXPECT_EQ(stored(1, "ticketno"), 1);  // nothing written
}

// The stored number is the next one to hand out. An issue on a later day starts again at the
// range's start; afterwards the number plus one is stored, or the start once that would pass the
// end.
TEST_F(TicketTest, IssueRestartsEachDayAndWraps) {
    struct Case {
        const char* name;
        double from, to, next;
        int dateOffset;  // stored date relative to today; 1 = empty date
        long issued;
        double nextAfter;
    };
    // With the range 1 to 99 and 99 stored today, 99 is issued and 100 would be too high, so 1 is
    // stored. A stored 120 is still issued as it stands before the wrap. With 10 to 5, the start
    // 10 is issued and 11 is past the end, so 10 is stored again.
    const Case cases[] = {
        {"same day", 1, 99, 57, 0, 57, 58},
        {"new day restarts", 1, 99, 57, -1, 1, 2},
        {"empty date restarts", 5, 99, 57, 1, 5, 6},
        {"last of the range wraps", 1, 99, 99, 0, 99, 1},
        {"above the range wraps", 1, 99, 120, 0, 120, 1},
        {"end below start always issues the start", 10, 5, 7, -1, 10, 10},
        {"end below start, same day", 10, 5, 10, 0, 10, 10},
    };
    for (const auto& c : cases) {
        // Emptying the table leaves the new row as the only counter that can be chosen.
        cx.db.execute("DELETE FROM ticketno");
        Date d = c.dateOffset == 1 ? Date{} : today().plusDays(c.dateOffset);
        long long row = addCounter("Physio", "Room 2", c.from, c.to, c.next, d);
        EXPECT_EQ(getticketno(cx, "Room 2", "Physio"), c.issued) << c.name;
        EXPECT_EQ(stored(row, "ticketno"), c.nextAfter) << c.name;
        // The date is brought up to today in every case; without that the next issue would restart
        // the count again.
        EXPECT_EQ(storedDate(row), today()) << c.name;
    }
}

TEST_F(TicketTest, ARangeOfThreeRunsOneTwoThreeOneAndRestartsNextDay) {
    // The stored 2 is three days old, so the first issue ignores it and gives 1.
    addCounter("{All Departments}", "{All Rooms}", 1, 3, 2, today().plusDays(-3));
    std::vector<long> got;
    for (int i = 0; i < 5; ++i) got.push_back(getticketno(cx, "", ""));
    // After 1, 2, 3, 1, 2 the counter stands at 3, so the 1 that follows can only come from the
    // change of day. The time part is 08:00 in milliseconds.
    clock.set(runtime::DateTime{today().plusDays(1), 8 * 3600 * 1000});
    got.push_back(getticketno(cx, "Room 1", "Physio"));
    EXPECT_EQ(got, (std::vector<long>{1, 2, 3, 1, 2, 1}));
}

TEST_F(TicketTest, NoTicketTableIssuesZeroAndKeepsTheCallersWorkArea) {
    // The client table is selected before ticketno is dropped, so the last check can tell whether
    // the failed attempt moved the selection.
    cx.db.use("client");
    cx.db.execute("DROP TABLE ticketno");
    EXPECT_EQ(getticketno(cx, "Room 2", "Physio"), 0);
    EXPECT_EQ(cx.db.selectedArea().alias(), "client");
}

TEST_F(TicketTest, IssueLeavesTheCallersWorkAreaSelectedAndTicketTableClosed) {
    addCounter("Physio", "Room 2");
    cx.db.use("client");
    EXPECT_EQ(getticketno(cx, "Room 2", "Physio"), 1);
    EXPECT_EQ(cx.db.selectedArea().alias(), "client");
    // The alias must be free again after an issue, so no work area of that name stays open behind
    // the caller.
    EXPECT_FALSE(cx.db.used("zor_ticketno"));
}

// Two workstations (two connections to one data set) issuing at the same
// time never get the same number.
TEST_F(TicketTest, TwoWorkstationsNeverIssueTheSameNumber) {
    // The range is far wider than the 60 issues and the date is today's, so neither a wrap nor a
    // restart can produce a repeated number.
    addCounter("{All Departments}", "{All Rooms}", 1, 9999, 1, today());
    // The second session shares the clock but has its own connection, so the two meet only in the
    // database, as two machines would.
    runtime::Session other(clock);
    other.connect(ds->paths.dataFolder(), ds->paths.tempFolder());
    Context cx2(other);
    cx2.g = cx.g;

    constexpr int kEach = 30;
    // Each thread appends to its own list and uses its own context, so the test needs no lock of
    // its own.
    std::vector<long> a, b;
    std::thread t1([&] {
        for (int i = 0; i < kEach; ++i) a.push_back(getticketno(cx, "", ""));
    });
    std::thread t2([&] {
        for (int i = 0; i < kEach; ++i) b.push_back(getticketno(cx2, "", ""));
    });
    // Both threads must have ended before the second session is disconnected and the lists are
    // read.
    t1.join();
    t2.join();
    other.disconnect();

    // The set drops repeats. It holds 60 entries only if no number was given twice, and with 1 as
    // the lowest and 60 as the highest there are no gaps either.
    std::set<long> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(2 * kEach));
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), 2 * kEach);
    EXPECT_EQ(stored(1, "ticketno"), 2 * kEach + 1);
}

// A workstation that is in the middle of issuing (it holds the write lock
// and has advanced the counter, not yet committed) makes the other wait:
// the other reads the counter only after the first has committed, so it
// issues the next number rather than the one already taken.
TEST_F(TicketTest, AnIssueWaitsForAnotherWorkstationsIssueInProgress) {
    long long row = addCounter("{All Departments}", "{All Rooms}", 1, 9999, 1, today());
    runtime::Session other(clock);
    other.connect(ds->paths.dataFolder(), ds->paths.tempFolder());
    // -1 is not a number that is expected from an issue, so a thread that failed cannot pass for
    // one that succeeded.
    long issued = -1;
    {
        runtime::Transaction tx(other.conn(), true);
        other.execute("UPDATE ticketno SET ticketno = 51");  // the other took 50
        std::thread t([&] {
            // An exception that leaves a thread's function ends the whole program, so it is turned
            // into an ordinary test failure here.
            try {
                issued = getticketno(cx, "", "");
            } catch (const runtime::RuntimeError& e) {
                ADD_FAILURE() << e.what();
            }
        });
        // Gives the thread time to run into the lock while the new value 51 is still uncommitted.
        // Committing at once would hardly test the waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        tx.commit();
        // The thread writes to a local variable by reference, so it has to be joined before the
        // test goes on to read it.
        t.join();
    }
    other.disconnect();
    EXPECT_EQ(issued, 51);
    EXPECT_EQ(stored(row, "ticketno"), 52);
}

// --- Spoken numbers --------------------------------------------------------

// A clip folder whose clips hold their own names in brackets ("[40]").
class ClipFolder {
public:
    // The basic set is 0 to 20, the whole tens up to 90, 100 and "and". Removals come after
    // additions, so a name in both lists ends up without a file.
    ClipFolder(const std::vector<std::string>& add, const std::vector<std::string>& remove) {
        std::set<std::string> names;
        for (int i = 0; i <= 20; ++i) names.insert(std::to_string(i));
        for (int i = 30; i <= 90; i += 10) names.insert(std::to_string(i));
        names.insert("100");
        names.insert("and");
        for (const auto& n : add) names.insert(n);
        for (const auto& n : remove) names.erase(n);
        // The temporary stream closes at the end of the statement, so each clip is complete on
        // disk before the next one is written.
        for (const auto& n : names) std::ofstream(dir_.path() / (n + ".mp3"), std::ios::binary) << "[" << n << "]";
    }
    std::string path() const { return dir_.withSlash(); }

private:
    test::TempFolder dir_{"zor-clips"};
};

// A clip for the whole number wins. Otherwise the number is put together from parts, and one
// missing part makes the result empty, so that no half number is spoken.
TEST(BuildAudio, JoinsTheClipsThatSpeakANumber) {
    struct Case {
        long n;
        std::vector<std::string> add, remove;
        std::string expected;
    };
    // 347 becomes 3, 100, "and", 40 and 7. 300 has no remainder and therefore no "and". 1205 is
    // above 999 and is read digit by digit, which is why it needs the clip for 0.
    const Case cases[] = {
        {21, {}, {}, "[20][1]"},
        {21, {"21"}, {}, "[21]"},
        {47, {}, {}, "[40][7]"},
        {47, {}, {"40"}, ""},
        {15, {}, {}, "[15]"},
        {15, {}, {"15"}, ""},          // up to 20 there is no other way to say it
        {40, {}, {"40"}, ""},          // nor for a whole ten
        {0, {}, {}, "[0]"},
        {300, {}, {}, "[3][100]"},
        {300, {"300"}, {}, "[300]"},
        {347, {}, {}, "[3][100][and][40][7]"},
        {347, {}, {"100"}, ""},
        {347, {}, {"and"}, ""},
        {305, {}, {}, "[3][100][and][5]"},
        {310, {}, {}, "[3][100][and][10]"},
        {315, {}, {}, "[3][100][and][15]"},
        {999, {}, {}, "[9][100][and][90][9]"},
        {1205, {}, {}, "[1][2][0][5]"},
        {1205, {}, {"0"}, ""},
        {1205, {"1205"}, {}, "[1205]"},
    };
    for (const auto& c : cases) {
        ClipFolder clips(c.add, c.remove);
        EXPECT_EQ(buildaudio(clips.path(), c.n), c.expected) << c.n << " (+" << c.add.size() << " -" << c.remove.size() << ")";
    }
}

TEST(BuildAudio, FolderWithoutSeparatorAndMissingFolder) {
    ClipFolder clips({}, {});
    std::string bare = clips.path();
    // Removes the closing separator, which the function then has to supply itself.
    bare.pop_back();
    EXPECT_EQ(buildaudio(bare, 47), "[40][7]");
    EXPECT_EQ(buildaudio(clips.path() + "nowhere/", 47), "");
}

// Here the result is a list of names for the display, not the sound bytes, so a missing file does
// not empty it. The folder only decides whether a shorter form can be used.
TEST(BuildAudioStr, NamesTheDisplaysOwnClips) {
    struct Case {
        long n;
        std::vector<std::string> add, remove;
        std::string expected;
    };
    // For 347 a clip "300" replaces "3,hundred", and a clip "47" replaces "40,7"; each part is
    // decided separately.
    const Case cases[] = {
        {7, {}, {}, "7"},
        {7, {}, {"7"}, "7"},           // files decide only between alternatives
        {40, {}, {}, "40"},
        {47, {}, {}, "40,7"},
        {47, {"47"}, {}, "47"},
        {100, {}, {}, "100"},          // 100.mp3 is in the folder
        {100, {}, {"100"}, "1,hundred"},
        {300, {}, {}, "3,hundred"},
        {347, {}, {}, "3,hundred,and,40,7"},
        {347, {"300"}, {}, "300,and,40,7"},
        {347, {"47"}, {}, "3,hundred,and,47"},
        {305, {}, {}, "3,hundred,and,5"},
        {330, {}, {}, "3,hundred,and,30"},
        {1205, {}, {}, "1,2,0,5"},
        {1205, {"1205"}, {}, "1205"},
    };
    for (const auto& c : cases) {
        ClipFolder clips(c.add, c.remove);
        EXPECT_EQ(buildaudiostr(clips.path(), c.n), c.expected) << c.n;
    }
    // In a folder that does not exist no shorter form is found, so the number is named in its
    // smallest parts.
    EXPECT_EQ(buildaudiostr("/nonexistent-zor-clips/", 347), "3,hundred,and,40,7");
}

// --- Display line, board text, second line ----------------------------------

TEST(CallText, NameFormats) {
    struct Case {
        int format;
        const char* title;
        const char* first;
        const char* surname;
        const char* salutation;
        const char* expected;
    };
    // Format 1 is title, initial and surname, 2 first name and surname, 3 title and surname, 4 all
    // three, and 5 the salutation. Parts are trimmed and upper-cased, and an empty part leaves no
    // extra blank. Other format numbers give an empty line.
    const Case cases[] = {
        {1, "Mr", "John", "Smith", "Dear John", "MR J SMITH"},
        {1, " Mr ", "", "Smith", "", "MR SMITH"},
        {1, "", "john", "smith", "", "J SMITH"},
        {1, "Ms", "\xC3\x89lodie", "Dupont", "", "MS \xC3\x89 DUPONT"},  // the first letter whole, not its first byte
        {2, "Mr", " John ", " Smith ", "", "JOHN SMITH"},
        {2, "", "", "Smith", "", "SMITH"},
        {3, "Dr", "John", "Smith", "", "DR SMITH"},
        {4, "Mr", "John", "Smith", "", "MR JOHN SMITH"},
        {4, "", "", "Smith", "", "SMITH"},
        {5, "Mr", "John", "Smith", " Dear John ", "DEAR JOHN"},
        {0, "Mr", "John", "Smith", "x", ""},
        {6, "Mr", "John", "Smith", "x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jayexNameLine(c.format, c.title, c.first, c.surname, c.salutation), c.expected) << "format " << c.format << " " << c.first;
}

TEST(CallText, BoardText) {
    struct Case {
        const char* name;
        const char* line;
        const char* clientno;
        const char* user;
        const char* room;
        const char* expected;
    };
    // The text is the line, the client number and the second row, parted by bars. A practitioner
    // brings a closing " <RB>" along, so it stays at the end even when no room follows.
    const Case cases[] = {
        {"both", "MR J SMITH", "00001ABC123", "Dr Jones", "Room One", "MR J SMITH|00001ABC123|<RB>Dr Jones <RB>Room One"},
        {"practitioner only", "A 12", "00001ABC123", "Dr Jones", "", "A 12|00001ABC123|<RB>Dr Jones <RB>"},
        {"room only", "A 12", "00001ABC123", "", "Room One", "A 12|00001ABC123|<RB>Room One"},
        {"neither", "A 12", "00001ABC123", "", "", "A 12|00001ABC123|<RB>"},
        {"walk-in", "JANE DOE", "", "", "Room One", "JANE DOE||<RB>Room One"},
    };
    for (const auto& c : cases) EXPECT_EQ(callBoardText(c.line, c.clientno, c.user, c.room), c.expected) << c.name;
}

TEST(CallText, SecondLine) {
    struct Case {
        const char* name;
        std::string user, room, expected;
    };
    // The line is 30 characters wide: 8 for the practitioner, 14 blanks and 8 for the room. When
    // both no longer fit, one blank keeps them apart. The accented name has 6 characters in 8
    // bytes, so it gets 20 blanks before the 4 of the room.
    const Case cases[] = {
        {"spread to 30", "Dr Jones", "Room One", "Dr Jones" + std::string(14, ' ') + "Room One"},
        {"exactly 30: side by side", std::string(12, 'u'), std::string(18, 'r'), std::string(12, 'u') + std::string(18, 'r')},
        {"31: one blank", std::string(12, 'u'), std::string(19, 'r'), std::string(12, 'u') + " " + std::string(19, 'r')},
        {"characters, not bytes", "D\xC3\xA9sir\xC3\xA9", "Room", "D\xC3\xA9sir\xC3\xA9" + std::string(20, ' ') + "Room"},
        {"room alone", "", "Room One", "Room One"},
        {"practitioner alone", "Dr Jones", "", "Dr Jones" + std::string(22, ' ')},
        {"neither", "", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(callSecondLine(c.user, c.room), c.expected) << c.name;
}

TEST(CallText, HtmlEscape) {
    // The ampersand of an entity must not be escaped a second time: "<" has to end as "&lt;" and
    // not as "&amp;lt;".
    EXPECT_EQ(htmlEscape("<b>O'Brien & \"Co\"</b>"), "&lt;b&gt;O&#39;Brien &amp; &quot;Co&quot;&lt;/b&gt;");
    EXPECT_EQ(htmlEscape("plain"), "plain");
}

TEST(CallText, ErrorTexts) {
    // The error number is shown with two digits, and the reason follows after a dash only where
    // there is one, as for 07 but not for 01.
    EXPECT_EQ(callErrorText(1), "Cannot call Client on display board. Please call Client yourself. (the error was 01)");
    EXPECT_EQ(callErrorText(7),
              "Cannot call Client on display board. Please call Client yourself. (the error was 07 - cannot create "
              "calling file)");
    EXPECT_EQ(callErrorText(8),
              "Cannot call Client on display board. Please call the Client yourself. (the error was 08 - could not "
              "retrieve Navaho IP Address)");
    EXPECT_EQ(callErrorText(10),
              "Cannot call Client on display board. Please call Client yourself. (the error was 10 - missing template)");
}

// --- Board-name look-ups -----------------------------------------------------

class BoardNameTest : public test::DataSetTest {};

TEST_F(BoardNameTest, PractitionerAndRoomBoardNames) {
    insertRow(cx.db, "uprofile", {{"user_name", Value("JONES")}, {"jayexname", Value("  Dr Jones ")}});
    // JONESY begins with the other user's name, so together with the look-up of "JON" it shows
    // that names must match in full.
    insertRow(cx.db, "uprofile", {{"user_name", Value("JONESY")}, {"jayexname", Value("Other")}});
    // The memos end in line breaks as typed text often does; the look-up has to trim them from
    // both the name and the clip list.
    insertRow(cx.db, "room", {{"room", Value("Room 1")},
                              {"jayexroom", Value::memo(" Room One\r\n")},
                              {"jayexaudio", Value::memo("room1.mp3\r\nbell.mp3\r\n")}});
    cx.db.use("client");

    EXPECT_EQ(getjayexname(cx, "JONES"), "Dr Jones");
    EXPECT_EQ(getjayexname(cx, "JONES" + std::string(25, ' ')), "Dr Jones");
    EXPECT_EQ(getjayexname(cx, "JON"), "");
    EXPECT_EQ(getjayexname(cx, ""), "");

    // Starts with old content, so the tests below can show that a room without a match clears it.
    std::string audio = "left over";
    EXPECT_EQ(getjayexroom(cx, "Room 1", audio), "Room One");
    // Only the line end at the very end goes; the one between the two clips stays, because it
    // separates them.
    EXPECT_EQ(audio, "room1.mp3\r\nbell.mp3");
    EXPECT_EQ(getjayexroom(cx, "Room", audio), "");
    EXPECT_EQ(audio, "");
    EXPECT_EQ(getjayexroom(cx, "", audio), "");
    EXPECT_EQ(cx.db.selectedArea().alias(), "client");
}

}  // namespace
}  // namespace zor
