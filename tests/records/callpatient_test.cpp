// Calling a client on the waiting-room display, through the scripted user
// interface and the recording host: the decision table, the display line,
// the text-file board, the HTML page with its sound, the TCP message to a
// real listener on 127.0.0.1, and the demonstration data set.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "foundation/ui.h"
#include "records/calling.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"
#include "support/table_rows.h"
#include "support/tcp_listener.h"
#include "support/temp_folder.h"

namespace zor {
namespace {

namespace fs = std::filesystem;
using runtime::Value;
using test::insertRow;

constexpr const char* kClientno = "00001ABC123";
// A client's call-in note is appended to this question after two carriage returns, so the tests
// build on the constant.
constexpr const char* kAsk = "OK to call this Client on the waiting room display board?";
constexpr const char* kCalled = "Client has been called!";

// Sets up a display in use with name format 4 and the text-file board, one practitioner and one
// room. The derived fixtures switch the display type afterwards, and the tests add clients and
// counters as they need them.
class CallTest : public test::DataSetTest {
protected:
    CallTest() {
        cx.host = &host;
        cx.g.gusejayex = true;
        cx.g.gjxname = true;
        cx.g.gjxname1 = 4;
        cx.g.gjxdisptype = 1;
        // The missing parent folders are created too, so this also makes the folder that receives
        // the calling files.
        fs::create_directories(jayex() + "template");
        fs::create_directories(jayex() + "audio");
        insertRow(cx.db, "uprofile", {{"user_name", Value("JONES")}, {"jayexname", Value("Dr Jones")}});
        // The board name contains a line break because the outputs treat it differently: the text
        // file keeps it, while the page and the message turn it into "<br>".
        insertRow(cx.db, "room", {{"room", Value("Room 1")},
                                  {"jayexroom", Value::memo("Room\r\nOne")},
                                  {"jayexaudio", Value::memo("room1.mp3")}});
    }

    std::string jayex() const { return ds->root + "livedata/jayex/"; }

    // The defaults give each name format something to show. Further columns, such as callname,
    // come in through the last parameter.
    void addClient(bool call, const std::string& note = "", const std::string& clientno = kClientno,
                   const test::Row& more = {}) {
        test::Row row{{"clientno", Value(clientno)}, {"title", Value("Mr")},      {"firstname", Value("John")},
                      {"surname", Value("Smith")},   {"call", Value(call)},       {"callnote", Value(note)},
                      {"ref", Value("R42")},         {"salutation", Value("Dear John")}};
        row.insert(row.end(), more.begin(), more.end());
        insertRow(cx.db, "client", row);
    }
    // The counter's next number and date are left out, because the tests pass the ticket to the
    // call themselves. What matters here is how a counter says its tickets are called.
    void addCounter(bool callbyno, const std::string& prefix, const std::string& audio,
                    const std::string& department = "{All Departments}", const std::string& room = "{All Rooms}") {
        insertRow(cx.db, "ticketno", {{"department", Value(department)},
                                      {"room", Value(room)},
                                      {"ticketfrom", Value(1)},
                                      {"ticketto", Value(99)},
                                      {"callbyno", Value(callbyno)},
                                      {"callprefix", Value::memo(prefix)},
                                      {"audio", Value::memo(audio)}});
    }
    void clip(const std::string& name, const std::string& bytes) {
        std::ofstream(jayex() + "audio/" + name, std::ios::binary) << bytes;
    }
    // Enough clips to speak any number up to 999 from its parts, such as 40 and 7 for 47.
    void numberClips() {
        for (int i = 0; i <= 20; ++i) clip(std::to_string(i) + ".mp3", "[" + std::to_string(i) + "]");
        for (int i = 30; i <= 90; i += 10) clip(std::to_string(i) + ".mp3", "[" + std::to_string(i) + "]");
        clip("100.mp3", "[100]");
        clip("and.mp3", "[and]");
    }
    // Opening the stream truncates an existing file, so a second call with the same name replaces
    // the template.
    void templateFile(const std::string& name, const std::string& text) {
        std::ofstream(jayex() + "template/" + name, std::ios::binary) << text;
    }

    // The calling files written (names in order), not the template or audio folders.
    std::vector<std::string> callingFiles() const {
        std::vector<std::string> out;
        // Iterating over a missing folder would throw, and some tests delete it, so a missing
        // folder counts as empty.
        if (!fs::exists(jayex())) return out;
        for (const auto& e : fs::directory_iterator(jayex()))
            if (e.is_regular_file()) out.push_back(e.path().filename().string());
        // The order in which a folder is listed is unspecified; sorting makes the comparisons
        // dependable.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string file(const std::string& name) const { return test::readFileBytes(jayex() + name); }

    // The boxes in the order they were shown, so that comparing the whole list also proves that no
    // other box appeared.
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : ui.boxes) out.push_back(b.text);
        return out;
    }

    // The ticket comes before the room here, unlike in callpatient, so that tests can give a
    // ticket and keep the usual room. The user is JONES, whose board name is Dr Jones.
    bool call(std::string_view clientno = kClientno, long ticket = 0, std::string_view room = "Room 1",
              std::string_view department = "", std::string_view name = "") {
        return callpatient(cx, name, clientno, "JONES", room, ticket, department);
    }

    test::RecordingHost host;
};

// --- The decision ------------------------------------------------------------

TEST_F(CallTest, DecisionTable) {
    const std::string note = "Bring X-rays";
    const std::string noteBox = "Client Call In Note:\r\rBring X-rays";
    // Boxes break their lines with a lone carriage return, not with CR LF as the files do.
    const std::string notCalledBox =
        "NOTE: This Client is not called on the waiting room display board\r\rClient Call In Note:\r\rBring X-rays";
    struct Case {
        const char* name;
        bool inUse;
        bool clientCall;
        std::string note;
        int answer;  // to the confirmation, when asked
        std::vector<std::string> boxes;
        bool fileWritten;
    };
    // A note is shown by itself only for a client who is not to be called. For one who is, it
    // becomes part of the question, and with the display out of use it is not shown at all.
    const Case cases[] = {
        {"not in use, no note", false, false, "", ui::kOk, {}, false},
        {"not in use, not called, note", false, false, note, ui::kOk, {noteBox}, false},
        {"not in use, called, note: no box at all", false, true, note, ui::kOk, {}, false},
        {"in use, not called, note", true, false, note, ui::kOk, {notCalledBox}, false},
        {"in use, not called, no note", true, false, "", ui::kOk, {}, false},
        {"in use, called, no note", true, true, "", ui::kOk, {kAsk, kCalled}, true},
        {"in use, called, note", true, true, note, ui::kOk, {std::string(kAsk) + "\r\r" + note, kCalled}, true},
        {"in use, called, cancelled", true, true, "", ui::kCancel, {kAsk}, false},
    };
    for (const auto& c : cases) {
        cx.db.execute("DELETE FROM client");
        // This removes the template and audio folders as well, which the text-file board does not
        // need.
        fs::remove_all(jayex());
        fs::create_directories(jayex());
        ui.boxes.clear();
        // The list is replaced rather than extended, since a case without a question leaves its
        // answer unused and the next case would receive it.
        ui.answers = {c.answer};
        addClient(c.clientCall, c.note);
        cx.g.gusejayex = c.inUse;
        // The result is true even after Cancel, so it does not tell whether the client was called.
        // The false results appear in the message tests.
        EXPECT_TRUE(call()) << c.name;
        EXPECT_EQ(boxTexts(), c.boxes) << c.name;
        EXPECT_EQ(callingFiles().size(), c.fileWritten ? 1u : 0u) << c.name;
    }
}

TEST_F(CallTest, ConfirmationIsAnOkCancelQuestion) {
    addClient(true);
    ui.answers = {ui::kOk};
    call();
    ASSERT_GE(ui.boxes.size(), 1u);
    // The second button, Cancel, is preselected, so pressing Enter by habit does not put a name on
    // the display.
    EXPECT_EQ(ui.boxes[0].flags, ui::kOkCancel | ui::kIconQuestion | ui::kDefaultSecond);
}

TEST_F(CallTest, UnknownClientIsNeitherShownNorCalled) {
    addClient(true, "note");
    // A number without a client row ends the call quietly, and the note of the other client must
    // not show up.
    EXPECT_TRUE(call("99999ABC123"));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(callingFiles().empty());
}

TEST_F(CallTest, DisplayTypeOutsideTheKnownOnesIsReportedWithoutAsking) {
    addClient(true);
    cx.g.gjxdisptype = 4;
    // An answer is ready, but the single expected box shows that the question is not reached: the
    // type is checked first.
    ui.answers = {ui::kOk};
    EXPECT_TRUE(call());
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Cannot call Client on display board. Please call Client "
                                                    "yourself. (the display type 4 is not known)"}));
    EXPECT_TRUE(callingFiles().empty());
    EXPECT_EQ(host.count("winsock"), 0);
    EXPECT_EQ(host.count("openform"), 0);
}

// --- Display line and the text-file board -----------------------------------

TEST_F(CallTest, BoardFileHoldsTheBoardTextAndCrLf) {
    // Each case may change settings or rows through its setup function, so differences that touch
    // the database and those that touch the globals fit in one table.
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string clientno;
        long ticket;
        std::string room;
        std::string expected;
    };
    // The tail shared by most cases: client number, practitioner and room. The break inside the
    // room name stays as it is, and a CR LF closes the file.
    const std::string rest = "|00001ABC123|<RB>Dr Jones <RB>Room\r\nOne\r\n";
    // Reference and number follow the name, and the number is shortened to its first five digits,
    // 00001. A call by number needs both a counter that asks for it and a ticket other than 0;
    // otherwise the name is used.
    const Case cases[] = {
        {"name format 4", [] {}, kClientno, 0, "Room 1", "MR JOHN SMITH" + rest},
        {"name format 1 with reference and number",
         [this] {
             cx.g.gjxname1 = 1;
             cx.g.gjxref = true;
             cx.g.gjxclno = true;
         },
         kClientno, 0, "Room 1", "MR J SMITH R42 00001" + rest},
        {"no name, number only", [this] { cx.g.gjxname = false; cx.g.gjxclno = true; }, kClientno, 0,
         "Room 1", "00001" + rest},
        {"call name instead of the format",
         [this] { cx.db.execute("UPDATE client SET callname = ' Johnny B '"); }, kClientno, 0, "Room 1",
         "JOHNNY B" + rest},
        {"unknown room: practitioner only", [] {}, kClientno, 0, "Room 9",
         "MR JOHN SMITH|00001ABC123|<RB>Dr Jones <RB>\r\n"},
        {"by number with prefix", [this] { addCounter(true, " A ", ""); }, kClientno, 12, "Room 1",
         "A 12" + rest},
        {"by number without prefix", [this] { addCounter(true, "", "x.mp3"); }, kClientno, 12, "Room 1",
         "12" + rest},
        {"counter calls by name", [this] { addCounter(false, "A", ""); }, kClientno, 12, "Room 1",
         "MR JOHN SMITH" + rest},
        {"ticket 0: by name", [this] { addCounter(true, "A", ""); }, kClientno, 0, "Room 1",
         "MR JOHN SMITH" + rest},
        {"walk-in", [] {}, "", 0, "Room 1", "JANE DOE||<RB>Dr Jones <RB>Room\r\nOne\r\n"},
    };
    for (const auto& c : cases) {
        cx.db.execute("DELETE FROM client");
        cx.db.execute("DELETE FROM ticketno");
        // The clock stands still, so a file left from the last case would push the next one to
        // another name and break the check on 34200000.txt.
        for (const auto& f : callingFiles()) fs::remove(jayex() + f);
        cx.g.gjxname = true;
        cx.g.gjxname1 = 4;
        cx.g.gjxref = cx.g.gjxclno = false;
        ui.boxes.clear();
        addClient(true);
        // Runs after the defaults are restored and the client is added, since one setup updates
        // the client row and others override the settings.
        c.setup();
        ui.answers = {ui::kOk};
        // The same typed name goes into every case, but it appears only in the walk-in case; with
        // a client number the name comes from the client's row.
        EXPECT_TRUE(callpatient(cx, "  Jane Doe ", c.clientno, "JONES", c.room, c.ticket, "")) << c.name;
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{kAsk, kCalled})) << c.name;
        auto files = callingFiles();
        ASSERT_EQ(files.size(), 1u) << c.name;
        EXPECT_EQ(files[0], "34200000.txt") << c.name;  // 09:30:00.000 as milliseconds since midnight
        EXPECT_EQ(file(files[0]), c.expected) << c.name;
    }
}

TEST_F(CallTest, WithoutTheTicketTableTheClientIsCalledByName) {
    addClient(true);
    addCounter(true, "A", "");
    // The counter would have called ticket 12 as "A 12". Without the table that rule cannot be
    // read, and the call falls back to the name instead of failing.
    cx.db.execute("DROP TABLE ticketno");
    ui.answers = {ui::kOk};
    call(kClientno, 12);
    auto files = callingFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(file(files[0]), "MR JOHN SMITH|00001ABC123|<RB>Dr Jones <RB>Room\r\nOne\r\n");
}

TEST_F(CallTest, CallingFilesNeverShareANameOrReplaceAFile) {
    addClient(true);
    // Takes the name that belongs to the stopped clock's time. The three calls then have to move
    // on one by one, to 34200001, 34200002 and 34200003, and must leave this file's content alone.
    std::ofstream(jayex() + "34200000.txt") << "older call";
    for (int i = 0; i < 3; ++i) {
        ui.answers = {ui::kOk};
        call();
    }
    EXPECT_EQ(callingFiles(), (std::vector<std::string>{"34200000.txt", "34200001.txt", "34200002.txt", "34200003.txt"}));
    EXPECT_EQ(file("34200000.txt"), "older call");
}

TEST_F(CallTest, DisplayTypeNotSetWritesTheTextFile) {
    addClient(true);
    // Type 0 is treated like type 1, so a setting that was not filled in still produces a call.
    cx.g.gjxdisptype = 0;
    ui.answers = {ui::kOk};
    call();
    EXPECT_EQ(callingFiles(), (std::vector<std::string>{"34200000.txt"}));
}

TEST_F(CallTest, TextBoardErrors) {
    addClient(true);
    // With the folder gone the file cannot be written. The question has been answered by then, so
    // the error comes as the second box in place of the confirmation.
    fs::remove_all(jayex());
    ui.answers = {ui::kOk};
    EXPECT_TRUE(call());
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kAsk, callErrorText(1)}));
}

TEST_F(CallTest, TheCallersWorkAreaStaysSelected) {
    addClient(true);
    cx.db.use("appointm");
    ui.answers = {ui::kOk};
    call();
    EXPECT_EQ(cx.db.selectedArea().alias(), "appointm");
}

// --- The HTML page and its sound -----------------------------------------------

class PageTest : public CallTest {
protected:
    // The base constructor has already chosen type 1 and created the template folder, so this body
    // only has to switch the type and write the template.
    PageTest() {
        cx.g.gjxdisptype = 2;
        // The client's name stands in the template twice, so a merge that stops at the first place
        // found would be noticed.
        templateFile("call.html",
                     "<h1>***TICKETHEADER***</h1><p>***CLIENTNAME***</p><p>***TICKETNO***</p>"
                     "<p>***DEPARTMENT***</p><p>***ROOM***</p>\r\n***CLIENTNAME***");
    }
};

TEST_F(PageTest, EveryValueIsEscapedAndMergedOnce) {
    // A name typed at the kiosk with markup and a placeholder's text in it.
    addClient(true, "", kClientno, {{"callname", Value("<b>O'Brien & Co</b> ***ROOM***")}});
    ui.answers = {ui::kOk};
    // The padded department reaches the page with its 24 blanks; it is escaped but not trimmed.
    EXPECT_TRUE(callpatient(cx, "", kClientno, "JONES", "Room 1", 0, "Physio" + std::string(24, ' ')));
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kAsk, kCalled}));
    EXPECT_EQ(callingFiles(), (std::vector<std::string>{"34200000.html"}));
    // The name is upper-cased before it is escaped: the tag's letter is a capital B, but the
    // entities stay in lower case. The placeholder's text inside the name survives, because merged
    // values are not searched again.
    const std::string name = "&lt;B&gt;O&#39;BRIEN &amp; CO&lt;/B&gt; ***ROOM***";
    EXPECT_EQ(file("34200000.html"), "<h1></h1><p>" + name + "</p><p>0</p><p>Physio" + std::string(24, ' ') +
                                         "</p><p>Room<br>One</p>\r\n" + name);
}

TEST_F(PageTest, HeaderBreaksBecomeBrAfterEscaping) {
    addClient(true);
    // The prefix serves twice, as the header and as the first part of the client's line, so one
    // value shows how both places treat a line break.
    addCounter(true, "Desk <A>\r\nPlease", "");
    ui.answers = {ui::kOk};
    call(kClientno, 7);
    // Escaping has to come before the breaks are replaced, or the inserted "<br>" would itself be
    // escaped. Only the header and the room get "<br>"; in the client's line the raw CR LF stays.
    EXPECT_EQ(file("34200000.html"),
              "<h1>Desk &lt;A&gt;<br>Please</h1><p>Desk &lt;A&gt;\r\nPlease 7</p><p>7</p><p></p><p>Room<br>One</p>\r\n"
              "Desk &lt;A&gt;\r\nPlease 7");
    EXPECT_EQ(callingFiles(), (std::vector<std::string>{"34200000.html"}));  // no clips listed: no sound
}

TEST_F(PageTest, SoundIsHeaderNumberAndRoom) {
    const std::string headerGone = "Audio will not be played to call this client (Could not create Ticket Header Audio)";
    const std::string numberGone = "Audio will not be played to call this client (Could not create Audio for ticket # 47)";
    const std::string roomGone = "Audio will not be played to call this client (Could not create Room Audio)";
    struct Case {
        const char* name;
        std::string ticketAudio, roomAudio;
        std::vector<std::string> removeClips;
        std::vector<std::string> notices;  // between the question and "Client has been called!"
        // No value means that no sound file may exist, which is different from a file with nothing
        // in it.
        std::optional<std::string> sound;
    };
    // A missing clip in a list is skipped as long as another one is found. Without any header clip
    // there is no sound at all. When the number fails, the header is dropped as well and the room
    // alone remains; when the room fails, header and number remain. A room that lists no clips
    // gives neither sound nor notice.
    const Case cases[] = {
        {"all clips", "ticket.mp3\r\nmissing.mp3\r\nbell.mp3", "room1.mp3", {}, {}, "[ticket][bell][40][7][room1]"},
        {"no header clip", "missing.mp3", "room1.mp3", {}, {headerGone}, std::nullopt},
        {"header names outside the clip folder", "../secret.mp3\r\naudio/ticket.mp3", "room1.mp3", {}, {headerGone},
         std::nullopt},
        {"no number clip", "ticket.mp3", "room1.mp3", {"40.mp3"}, {numberGone}, "[room1]"},
        {"no room clip", "ticket.mp3", "gone.mp3\r\n..\\room1.mp3", {}, {roomGone}, "[ticket][40][7]"},
        {"number and room clips missing", "ticket.mp3", "gone.mp3", {"7.mp3"}, {numberGone, roomGone}, std::nullopt},
        {"room lists no clips: no sound", "ticket.mp3", "", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        cx.db.execute("DELETE FROM client");
        cx.db.execute("DELETE FROM ticketno");
        fs::remove_all(jayex() + "audio");
        fs::create_directories(jayex() + "audio");
        // This also removes secret.mp3 from the last turn, since it lies beside the calling files.
        for (const auto& f : callingFiles()) fs::remove(jayex() + f);
        numberClips();
        clip("ticket.mp3", "[ticket]");
        clip("bell.mp3", "[bell]");
        clip("room1.mp3", "[room1]");
        std::ofstream(jayex() + "secret.mp3") << "[secret]";  // what "../secret.mp3" would reach
        for (const auto& f : c.removeClips) fs::remove(jayex() + "audio/" + f);
        // Without a WHERE clause this changes every room, which is just the fixture's one.
        cx.db.execute("UPDATE room SET jayexaudio = :a", {{"a", Value::memo(c.roomAudio)}});
        addClient(true);
        addCounter(true, "Ticket", c.ticketAudio);
        ui.boxes.clear();
        ui.answers = {ui::kOk};

        EXPECT_TRUE(call(kClientno, 47)) << c.name;
        // The notices come between the question and the confirmation: a problem with the sound
        // does not stop the call.
        std::vector<std::string> boxes{kAsk};
        boxes.insert(boxes.end(), c.notices.begin(), c.notices.end());
        boxes.push_back(kCalled);
        EXPECT_EQ(boxTexts(), boxes) << c.name;
        std::vector<std::string> files{"34200000.html"};
        if (c.sound) files.push_back("34200000.mp3");
        // Appended last because the list under test is sorted and digits come before letters.
        files.push_back("secret.mp3");
        EXPECT_EQ(callingFiles(), files) << c.name;
        if (c.sound) {
            EXPECT_EQ(file("34200000.mp3"), *c.sound) << c.name;
        }
    }
}

TEST_F(PageTest, APageTakesANameWhoseSoundIsFreeToo) {
    addClient(true);
    addCounter(true, "Ticket", "ticket.mp3");
    numberClips();
    clip("ticket.mp3", "[ticket]");
    clip("room1.mp3", "[room1]");
    // Only the sound's name is taken, not the page's. Page and sound have to share a name, so both
    // must move to 34200001.
    std::ofstream(jayex() + "34200000.mp3") << "an older call's sound";
    ui.answers = {ui::kOk};
    call(kClientno, 5);
    EXPECT_EQ(callingFiles(), (std::vector<std::string>{"34200000.mp3", "34200001.html", "34200001.mp3"}));
    EXPECT_EQ(file("34200000.mp3"), "an older call's sound");
    EXPECT_EQ(file("34200001.mp3"), "[ticket][5][room1]");
}

TEST_F(PageTest, ByNumberWithoutPrefixMakesNoSound) {
    addClient(true);
    // Header and room both have clips, so the empty prefix alone is what keeps the call silent,
    // and it does so without a notice.
    addCounter(true, "", "ticket.mp3");
    numberClips();
    clip("ticket.mp3", "[ticket]");
    clip("room1.mp3", "[room1]");
    ui.answers = {ui::kOk};
    call(kClientno, 5);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kAsk, kCalled}));
    EXPECT_EQ(callingFiles(), (std::vector<std::string>{"34200000.html"}));
    EXPECT_EQ(file("34200000.html"), "<h1></h1><p>5</p><p>5</p><p></p><p>Room<br>One</p>\r\n5");
}

TEST_F(PageTest, NoFreeNameIsError06) {
    addClient(true);
    // Occupies 34200000 to 34200999. The search for a free name gives up after these thousand and
    // reports the error instead of going on.
    for (int i = 0; i < 1000; ++i) std::ofstream(jayex() + std::to_string(34200000 + i) + ".html") << "x";
    ui.answers = {ui::kOk};
    EXPECT_TRUE(call());
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kAsk, callErrorText(6)}));
}

TEST_F(PageTest, MissingTemplateIsError04) {
    addClient(true);
    // Without the template the error takes the place of the confirmation, and no empty page may be
    // left in the folder.
    fs::remove(jayex() + "template/call.html");
    ui.answers = {ui::kOk};
    EXPECT_TRUE(call());
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kAsk, callErrorText(4)}));
    EXPECT_TRUE(callingFiles().empty());
}

// --- The message over TCP ------------------------------------------------------

class MessageTest : public CallTest {
protected:
    // The listener is a member, so it is already constructed when this body runs and its port can
    // go into the settings. The port is stored as text, as the setting is.
    MessageTest() {
        cx.g.gjxdisptype = 3;
        cx.g.gnavahoip = "127.0.0.1";
        cx.g.gnavahoport = std::to_string(listener.port());
        templateFile("call.txt", "***TICKETHEADER***|***CLIENTNAME***|***TICKETNO***|***DEPARTMENT***|***ROOM***\r\nend");
        // One clip is listed without an extension; the names sent carry none, so both forms have
        // to come out alike.
        cx.db.execute("UPDATE room SET jayexaudio = :a", {{"a", Value::memo("room1.mp3\r\nchime")}});
    }
    test::TcpListener listener;
};

TEST_F(MessageTest, TheDisplayReceivesTheMessageByteForByte) {
    addClient(true);
    addCounter(true, "Ticket\r\nA", "ticket.mp3\r\nbell.mp3");
    ui.answers = {ui::kOk};
    // The length is given because the text contains a NUL, at which a plain literal would end: 4 +
    // 2 + 2 + 1 + 1 makes 10 characters.
    const std::string department = std::string("Phys\r\nio\0!", 10);
    EXPECT_TRUE(callpatient(cx, "", kClientno, "JONES", "Room 1", 347, department));
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kAsk, kCalled}));

    // The message is "call:", the clip names, a colon and the merged template. Header and room
    // turn line breaks into "<br>", while the client's line and the department lose them, and the
    // NUL with them: "TicketA 347" and "Physio!".
    const std::string expected =
        "call:ticket,bell,3,hundred,and,40,7,room1,chime:Ticket<br>A|TicketA 347|347|Physio!|Room<br>One\r\nend";
    auto got = listener.waitForMessages(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], expected);
    // Asserted rather than expected, because the next line takes the first call and must not index
    // an empty list.
    ASSERT_EQ(host.count("winsock"), 1);
    auto args = host.callsOf("winsock")[0].args;
    EXPECT_EQ(args[0].text(), "127.0.0.1");
    EXPECT_EQ(args[1].number(), listener.port());
    EXPECT_EQ(args[2].text(), expected);
    EXPECT_TRUE(callingFiles().empty());  // nothing is written to the folder
}

TEST_F(MessageTest, ClipNames) {
    struct Case {
        const char* name;
        std::string ticketAudio, roomAudio;
        std::string names;
        std::vector<std::string> notices;
    };
    const std::string headerGone = "Audio will not be played to call this client (Could not create Ticket Header Audio)";
    const std::string roomGone = "Audio will not be played to call this client (Could not create Room Audio)";
    // No clip files are created for these names, so unlike the page's sound they are not checked
    // on disk; only names that lead out of the folder are refused. 21 is sent as 20 and 1. If
    // either list is empty, no names are sent and no notice appears.
    const Case cases[] = {
        {"header, number, room", "ding.mp3", "room1.mp3", "ding,20,1,room1", {}},
        {"header names outside the clip folder", "../ding.mp3\r\nsub/ding.mp3", "room1.mp3", "", {headerGone}},
        {"room names outside the clip folder", "ding.mp3", "..\\room1.mp3", "ding,20,1", {roomGone}},
        {"no room list: no names", "ding.mp3", "", "", {}},
        {"no header list: no names", "", "room1.mp3", "", {}},
    };
    // The listener keeps the messages of earlier cases, so the number to wait for grows by one
    // each turn and the newest message is the last.
    int n = 0;
    for (const auto& c : cases) {
        cx.db.execute("DELETE FROM client");
        cx.db.execute("DELETE FROM ticketno");
        cx.db.execute("UPDATE room SET jayexaudio = :a", {{"a", Value::memo(c.roomAudio)}});
        addClient(true);
        addCounter(true, "T", c.ticketAudio);
        ui.boxes.clear();
        ui.answers = {ui::kOk};
        EXPECT_TRUE(callpatient(cx, "", kClientno, "", "Room 1", 21, "")) << c.name;
        std::vector<std::string> boxes{kAsk};
        boxes.insert(boxes.end(), c.notices.begin(), c.notices.end());
        boxes.push_back(kCalled);
        EXPECT_EQ(boxTexts(), boxes) << c.name;
        auto got = listener.waitForMessages(++n);
        ASSERT_EQ(got.size(), static_cast<size_t>(n)) << c.name;
        EXPECT_EQ(got.back(), "call:" + c.names + ":T|T 21|21||Room<br>One\r\nend") << c.name;
    }
}

TEST_F(MessageTest, WalkInNameLosesLineBreaksAndNul) {
    ui.answers = {ui::kOk};
    // The 11 counts the NUL and the X after it. The line break and the NUL go without a blank in
    // their place, so the two names run together as JANEDOEX.
    EXPECT_TRUE(callpatient(cx, std::string("Jane\r\nDoe\0X", 11), "", "", "", 0, ""));
    auto got = listener.waitForMessages(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "call::|JANEDOEX|0||\r\nend");
}

TEST_F(MessageTest, AFailedConnectionShowsOnlyTheProblem) {
    test::RefusedPort refused;
    cx.g.gnavahoport = std::to_string(refused.port());
    addClient(true);
    ui.answers = {ui::kOk};
    // A call that did not reach the display answers false, and the confirmation must not follow
    // the problem box.
    EXPECT_FALSE(call());
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kAsk, "There was a problem connecting to the MediaCAT (-2)"}));
}

TEST_F(MessageTest, APortThatIsNotANumberCannotBeReached) {
    // The text becomes port 0. The host is still asked to connect, and it is the connection's own
    // result, -1, that is reported.
    cx.g.gnavahoport = "abc";
    addClient(true);
    ui.answers = {ui::kOk};
    EXPECT_FALSE(call());
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kAsk, "There was a problem connecting to the MediaCAT (-1)"}));
    EXPECT_EQ(host.callsOf("winsock")[0].args[1].number(), 0);
}

TEST_F(MessageTest, SupportModeShowsTheMessageSent) {
    cx.g.developer = true;
    addClient(true);
    ui.answers = {ui::kOk};
    EXPECT_TRUE(call());
    // The box with the message comes before the confirmation and shows the whole text, including
    // the empty fields for clips, header and department.
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kAsk,
                                                    "The call we attempted to send was: call::|MR JOHN SMITH|0||Room<br>One\r\nend",
                                                    kCalled}));
}

TEST_F(MessageTest, WithoutAHostTheCallGoesOverOurOwnLink) {
    // With no host to ask, the message must still arrive, and in the same form as when the host
    // sends it.
    cx.host = nullptr;
    addClient(true);
    ui.answers = {ui::kOk};
    EXPECT_TRUE(call());
    auto got = listener.waitForMessages(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "call::|MR JOHN SMITH|0||Room<br>One\r\nend");
}

TEST_F(MessageTest, SettingErrors) {
    struct Case {
        const char* name;
        std::string ip, port;
        bool removeTemplate;
        int error;
        bool result;
    };
    // A missing address or port answers false, a missing template true. The template case comes
    // last because the file is deleted and not written again.
    const Case cases[] = {
        {"no address", "", "9100", false, 8, false},
        {"no port", "127.0.0.1", "", false, 9, false},
        {"no template", "127.0.0.1", "9100", true, 10, true},
    };
    for (const auto& c : cases) {
        cx.db.execute("DELETE FROM client");
        addClient(true);
        cx.g.gnavahoip = c.ip;
        cx.g.gnavahoport = c.port;
        if (c.removeTemplate) fs::remove(jayex() + "template/call.txt");
        ui.boxes.clear();
        ui.answers = {ui::kOk};
        EXPECT_EQ(call(), c.result) << c.name;
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{kAsk, callErrorText(c.error)})) << c.name;
    }
    // Counted over all three cases: each error has to be found before a connection is tried.
    EXPECT_EQ(host.count("winsock"), 0);
}

// --- The demonstration data set --------------------------------------------------

TEST_F(CallTest, DemonstrationDataSetShowsTheLinesInItsForm) {
    // All four display types must behave alike on demonstration data, including those whose
    // settings would lead to an error on live data.
    for (int type : {0, 1, 2, 3}) {
        cx.db.execute("DELETE FROM client");
        addClient(true);
        cx.g.currentdatabase = "DemoData/";
        cx.g.gjxdisptype = type;  // type 2 without a template, type 3 without an address
        cx.g.gnavahoip.clear();
        // Calls recorded for the previous type are dropped, so that a count of exactly one can be
        // expected each time.
        host.calls.clear();
        ui.boxes.clear();
        ui.answers = {ui::kOk};
        EXPECT_TRUE(call()) << type;
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{kAsk, kCalled})) << type;
        ASSERT_EQ(host.count("openform"), 1) << type;
        auto args = host.callsOf("openform")[0].args;
        ASSERT_EQ(args.size(), 3u) << type;
        EXPECT_EQ(args[0].text(), "jayexdemo") << type;
        EXPECT_EQ(args[1].text(), "MR JOHN SMITH") << type;
        // The second line is filled to 30 characters: 8 for the practitioner, 13 blanks and 9 for
        // the room, whose CR and LF count as one character each.
        EXPECT_EQ(args[2].text(), "Dr Jones" + std::string(13, ' ') + "Room\r\nOne") << type;
        EXPECT_EQ(host.count("winsock"), 0) << type;
        // Showing the form replaces writing to the board, so not even the folder may be created in
        // the demonstration data.
        EXPECT_FALSE(fs::exists(ds->root + "DemoData/jayex")) << type;
    }
}

}  // namespace
}  // namespace zor
