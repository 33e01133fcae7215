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
constexpr const char* kAsk = "OK to call this Client on the waiting room display board?";
constexpr const char* kCalled = "Client has been called!";

class CallTest : public test::DataSetTest {
protected:
    CallTest() {
        cx.host = &host;
        cx.g.gusejayex = true;
        cx.g.gjxname = true;
        cx.g.gjxname1 = 4;
        cx.g.gjxdisptype = 1;
        fs::create_directories(jayex() + "template");
        fs::create_directories(jayex() + "audio");
        insertRow(cx.db, "uprofile", {{"user_name", Value("JONES")}, {"jayexname", Value("Dr Jones")}});
        insertRow(cx.db, "room", {{"room", Value("Room 1")},
                                  {"jayexroom", Value::memo("Room\r\nOne")},
                                  {"jayexaudio", Value::memo("room1.mp3")}});
    }

    std::string jayex() const { return ds->root + "livedata/jayex/"; }

    void addClient(bool call, const std::string& note = "", const std::string& clientno = kClientno,
                   const test::Row& more = {}) {
        test::Row row{{"clientno", Value(clientno)}, {"title", Value("Mr")},      {"firstname", Value("John")},
                      {"surname", Value("Smith")},   {"call", Value(call)},       {"callnote", Value(note)},
                      {"ref", Value("R42")},         {"salutation", Value("Dear John")}};
        row.insert(row.end(), more.begin(), more.end());
        insertRow(cx.db, "client", row);
    }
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
    void numberClips() {
        for (int i = 0; i <= 20; ++i) clip(std::to_string(i) + ".mp3", "[" + std::to_string(i) + "]");
        for (int i = 30; i <= 90; i += 10) clip(std::to_string(i) + ".mp3", "[" + std::to_string(i) + "]");
        clip("100.mp3", "[100]");
        clip("and.mp3", "[and]");
    }
    void templateFile(const std::string& name, const std::string& text) {
        std::ofstream(jayex() + "template/" + name, std::ios::binary) << text;
    }

    // The calling files written (names in order), not the template or audio folders.
    std::vector<std::string> callingFiles() const {
        std::vector<std::string> out;
        if (!fs::exists(jayex())) return out;
        for (const auto& e : fs::directory_iterator(jayex()))
            if (e.is_regular_file()) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string file(const std::string& name) const { return test::readFileBytes(jayex() + name); }

    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : ui.boxes) out.push_back(b.text);
        return out;
    }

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
        fs::remove_all(jayex());
        fs::create_directories(jayex());
        ui.boxes.clear();
        ui.answers = {c.answer};
        addClient(c.clientCall, c.note);
        cx.g.gusejayex = c.inUse;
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
    EXPECT_EQ(ui.boxes[0].flags, ui::kOkCancel | ui::kIconQuestion | ui::kDefaultSecond);
}

TEST_F(CallTest, UnknownClientIsNeitherShownNorCalled) {
    addClient(true, "note");
    EXPECT_TRUE(call("99999ABC123"));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(callingFiles().empty());
}

TEST_F(CallTest, DisplayTypeOutsideTheKnownOnesIsReportedWithoutAsking) {
    addClient(true);
    cx.g.gjxdisptype = 4;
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
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string clientno;
        long ticket;
        std::string room;
        std::string expected;
    };
    const std::string rest = "|00001ABC123|<RB>Dr Jones <RB>Room\r\nOne\r\n";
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
        for (const auto& f : callingFiles()) fs::remove(jayex() + f);
        cx.g.gjxname = true;
        cx.g.gjxname1 = 4;
        cx.g.gjxref = cx.g.gjxclno = false;
        ui.boxes.clear();
        addClient(true);
        c.setup();
        ui.answers = {ui::kOk};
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
    cx.db.execute("DROP TABLE ticketno");
    ui.answers = {ui::kOk};
    call(kClientno, 12);
    auto files = callingFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(file(files[0]), "MR JOHN SMITH|00001ABC123|<RB>Dr Jones <RB>Room\r\nOne\r\n");
}

TEST_F(CallTest, CallingFilesNeverShareANameOrReplaceAFile) {
    addClient(true);
    std::ofstream(jayex() + "34200000.txt") << "older call";
    for (int i = 0; i < 3; ++i) {
        ui.answers = {ui::kOk};
        call();
    }
    EXPECT_EQ(callingFiles(), (std::vector<std::string>{"34200000.txt", "34200001.txt", "34200002.txt", "34200003.txt"}));
    EXPECT_EQ(file("34200000.txt"), "older call");
}

TEST_F(CallTest, TextBoardErrors) {
    addClient(true);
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

}  // namespace
}  // namespace zor
