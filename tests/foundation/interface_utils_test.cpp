// Interface utilities: time entries, help and web windows, the browse
// window, F12, menus, pixels to cells and the runtime's defaults.
#include "foundation/interface_utils.h"

#include <gtest/gtest.h>

#include "runtime/session.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"

namespace zor {
namespace {

using runtime::Value;

class InterfaceUtilsTest : public test::DataSetTest {
protected:
    InterfaceUtilsTest() { cx.host = &host; }
    std::vector<FormArgs> opened() const {
        std::vector<FormArgs> out;
        for (const auto& c : host.callsOf("openform")) out.push_back(c.args);
        return out;
    }
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const auto& c : host.callsOf("queuekeys")) out.push_back(c.args.at(0).text());
        return out;
    }
    double secondsNow() { return clock.now().msec / 1000.0; }
    test::RecordingHost host;
};

TEST_F(InterfaceUtilsTest, TimeAndDurationEntries) {
    struct Case {
        const char* name;
        bool duration;
        const char* entry;
        const char* heading;  // null: the default heading
        bool mandatory;
        bool ok;
        const char* message;  // null: none
        int timeoutMs;
    } cases[] = {
        {"empty, optional", false, "  :  ", nullptr, false, true, nullptr, 0},
        {"empty, mandatory", false, "  :  ", nullptr, true, false, "Please Enter the Time", 2000},
        {"partly typed, mandatory", false, "09: 5", nullptr, true, false, "Please Enter the Time", 2000},
        {"partly typed, optional", false, " 9:30", nullptr, false, false,
         "Time must be between 00:00 and 23:59", 0},
        {"a time", false, "09:30", nullptr, true, true, nullptr, 0},
        {"24:00", false, "24:00", nullptr, false, false, "Time must be between 00:00 and 23:59", 0},
        {"23:60 fails the range as text", false, "23:60", nullptr, false, false,
         "Time must be between 00:00 and 23:59", 0},
        {"19:75", false, "19:75", nullptr, false, false, "Invalid Time entered", 0},
        {"own heading", false, "19:75", "Start Time", true, false, "Invalid Start Time entered", 0},
        {"own heading, empty", false, "  :  ", "Start Time", true, false, "Please Enter the Start Time", 2000},
        {"duration 23:59", true, "23:59", nullptr, true, true, nullptr, 0},
        {"duration 00:60", true, "00:60", nullptr, true, false, "Invalid Duration entered", 0},
        {"duration 24:00", true, "24:00", nullptr, true, false, "Durationmust be between 00:00 and 23:59", 0},
        {"duration, own heading", true, "24:00", "Length", false, false, "Lengthmust be between 00:00 and 23:59", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        ui.bells = 0;
        bool ok = c.duration ? (c.heading ? validduration(cx, c.entry, c.heading, c.mandatory)
                                          : validduration(cx, c.entry, c.mandatory))
                             : (c.heading ? validtime(cx, c.entry, c.heading, c.mandatory)
                                          : validtime(cx, c.entry, c.mandatory));
        EXPECT_EQ(ok, c.ok);
        if (c.message) {
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].text, c.message);
            EXPECT_EQ(ui.boxes[0].timeoutMs, c.timeoutMs);
            EXPECT_EQ(ui.bells, 1);
        } else {
            EXPECT_TRUE(ui.boxes.empty());
            EXPECT_EQ(ui.bells, 0);
        }
    }
}

TEST_F(InterfaceUtilsTest, RunhelpOpensTheArticleOrTheIndex) {
    const std::string index = helpIndexAddress();
    struct Case {
        const char* name;
        bool active;
        std::optional<Value> id;
        bool websiteOpen;
        std::vector<FormArgs> forms;
        int closes;
    } cases[] = {
        {"an article", true, Value(123), true, {{Value("website"), Value(helpArticleAddress(123))}}, 1},
        {"id 0", true, Value(0), false, {{Value("website"), Value(index)}}, 0},
        {"id not a number", true, Value("123"), true, {}, 0},
        {"no id", true, std::nullopt, true, {}, 0},
        {"no active form", false, std::nullopt, true, {{Value("website"), Value(index)}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        host.openForms["website"] = c.websiteOpen;
        host.answers["hasactiveform"] = {Value(c.active)};
        if (c.id) host.answers["activeformproperty.helpcontextid"] = {*c.id};
        EXPECT_TRUE(runhelp(cx));
        EXPECT_EQ(opened(), c.forms);
        EXPECT_EQ(host.count("closeform"), c.closes);
        host.answers.clear();
    }
    EXPECT_EQ(helpArticleAddress(7), std::string(kHelpSite) + "/kb/article.php?helpid=7");
    EXPECT_EQ(index, std::string(kHelpSite) + "/kb");
}

TEST_F(InterfaceUtilsTest, ProchelpOpensTheFormsTopic) {
    host.answers["hasactiveform"] = {Value(true), Value(false)};
    host.answers["activeformproperty.helpcontextid"] = {Value(42)};
    prochelp(cx);
    prochelp(cx);
    EXPECT_EQ(opened(), (std::vector<FormArgs>{{Value("helpfile"), Value(42)}, {Value("helpfile"), Value(0)}}));
}

TEST_F(InterfaceUtilsTest, WebbrowserKeepsAnOpenWindowsPageAndOpensOnlyWebAddresses) {
    webbrowser(cx, "https://clinic.example/a", true, 800, 600);
    webbrowser(cx, "https://clinic.example/b", false, 100, 100);  // open already: brought to the front
    EXPECT_EQ(opened(), (std::vector<FormArgs>{{Value("webbrowser"), Value("https://clinic.example/a"), Value(true),
                                                Value(800.0), Value(600.0)}}));
    EXPECT_EQ(host.callsOf("formopen").back().args, (FormArgs{Value("webbrowser"), Value(true)}));

    host.openForms.clear();
    host.calls.clear();
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x.example", "C:\\zor\\a.exe",
                            "https://", "http:///path", "https://a.example/with blank"}) {
        SCOPED_TRACE(bad);
        webbrowser(cx, bad, false, 0, 0);
        EXPECT_FALSE(webAddressAllowed(bad));
    }
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(webAddressAllowed("HTTP://clinic.example"));
    EXPECT_TRUE(webAddressAllowed("https://clinic.example:8443/kb?x=1"));
}

TEST_F(InterfaceUtilsTest, BrowsewinDefinesTheWindowOnce) {
    EXPECT_TRUE(browsewin(cx));
    ASSERT_EQ(host.windows.count("browsewin"), 1u);
    const WindowSpec& w = host.windows["browsewin"];
    EXPECT_EQ(w.rows, 25);
    EXPECT_EQ(w.columns, 113.6);
    EXPECT_EQ(w.fontName, "Arial");
    EXPECT_EQ(w.fontSize, 9);
    EXPECT_TRUE(w.whiteBackground);
    EXPECT_EQ(w.title, " ");
    EXPECT_TRUE(w.resizable && w.movable && w.closable && w.zoomable);
    EXPECT_FALSE(w.minimisable);
}

TEST_F(InterfaceUtilsTest, BrowsemouseTurnsADoubleClickIntoEnter) {
    const double now = secondsNow();
    struct Case {
        const char* name;
        std::optional<CellPosition> at;
        double last;
        bool enter;
        double after;  // mousesecs afterwards; -1: now
    } cases[] = {
        {"outside", std::nullopt, now - 0.1, false, 0},
        {"past the last row", CellPosition{25, 10, 25, 113}, now - 0.1, false, 0},
        {"in the last two columns", CellPosition{3, 111, 25, 113}, now - 0.1, false, 0},
        {"a second click", CellPosition{3, 110, 25, 113}, now - 0.1, true, -1},
        {"a slow second click", CellPosition{3, 10, 25, 113}, now - 2, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        host.mouse.clear();
        if (c.at) host.mouse["browsewin"] = *c.at;
        double mousesecs = c.last;
        browsemouse(cx, mousesecs);
        EXPECT_EQ(keys(), c.enter ? std::vector<std::string>{"{ENTER}"} : std::vector<std::string>{});
        EXPECT_EQ(mousesecs, c.after < 0 ? now : c.after);
    }
}

TEST_F(InterfaceUtilsTest, ClientbrowseenterMakesTheRowTheCurrentClient) {
    cx.db.conn().exec("INSERT INTO main.client (clientno, surname) VALUES ('00007ABC123', 'Khan')");
    cx.db.use("client");
    clientbrowseenter(cx);
    EXPECT_EQ(host.currentClientno, "00007ABC123");
    EXPECT_EQ(keys(), std::vector<std::string>{"{CTRL+W}"});
}

TEST_F(InterfaceUtilsTest, DoubleclickWaitsForAClickWithinTheInterval) {
    host.answers["inkey"] = {Value(65), Value(0), Value(kMouseClickKey)};
    EXPECT_TRUE(doubleclick(cx, secondsNow()));
    EXPECT_TRUE(host.answers["inkey"].empty());  // the key before the click was taken and dropped

    const double start = secondsNow();
    EXPECT_FALSE(doubleclick(cx, start));
    EXPECT_GE(secondsNow() - start, 0.5);  // waited out the interval on the run's clock
    EXPECT_LT(secondsNow() - start, 0.6);
    auto pointer = host.callsOf("showmousepointer");
    ASSERT_EQ(pointer.size(), 4u);
    EXPECT_EQ(pointer[2].args.at(0), Value(false));
    EXPECT_EQ(pointer[3].args.at(0), Value(true));
}

TEST_F(InterfaceUtilsTest, Setf12PressesTheFieldsLookupButton) {
    struct Case {
        const char* name;
        const char* window;
        const char* field;
        std::vector<std::string> controls;
        bool formMethod;
        std::vector<std::string> keys;
    } cases[] = {
        {"client form", "clientdetails", "surname", {"bsurname"}, true, {}},
        {"consultation form", "CONSULTATION", "notes", {}, true, {}},
        {"a look-up button", "appointment", "practitner", {"bpractitner"}, false, {"{ENTER}"}},
        {"no button", "appointment", "date", {"bpractitner"}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        host.answers["frontwindowname"] = {Value(c.window)};
        host.answers["editingfield"] = {Value(c.field)};
        host.controls = c.controls;
        setf12(cx);
        EXPECT_EQ(host.count("activeformmethod"), c.formMethod ? 1 : 0);
        EXPECT_EQ(keys(), c.keys);
        host.answers.clear();
    }
}

TEST_F(InterfaceUtilsTest, FilemenuoffMousepasteAndShutdown) {
    filemenuoff(cx);
    std::vector<std::string> bars;
    for (const auto& c : host.callsOf("setmenubarenabled")) {
        EXPECT_EQ(c.args.at(0), Value("file"));
        EXPECT_EQ(c.args.at(2), Value(false));
        bars.push_back(c.args.at(1).text());
    }
    EXPECT_EQ(bars, (std::vector<std::string>{"mnew", "mdelete", "mbrowse", "msave", "mcancel", "msearch", "mprint",
                                              "mclose"}));
    mousepaste(cx);
    EXPECT_EQ(keys(), std::vector<std::string>{"{CTRL+V}"});
    EXPECT_EQ(host.callsOf("clearmousehandler").at(0).args.at(0), Value("left"));
    shutdown(cx);
    EXPECT_EQ(host.count("endreads"), 1);
    EXPECT_EQ(host.count("clearevents"), 1);
}

TEST_F(InterfaceUtilsTest, Pixel2cell) {
    host.metrics = {40, 160, 600, 1280};
    EXPECT_DOUBLE_EQ(pixel2cell(cx, 30, 1), 30 * 0.06666666666);
    EXPECT_LT(pixel2cell(cx, 30, 1), 2);
    host.metrics = {10, 80, 1000, 640};  // rows take the fixed factor whatever the screen
    EXPECT_DOUBLE_EQ(pixel2cell(cx, 30, 1), 30 * 0.06666666666);
    EXPECT_DOUBLE_EQ(pixel2cell(cx, 64, 2), 8);
    host.metrics = {};
    EXPECT_EQ(pixel2cell(cx, 64, 2), 0);
}

TEST_F(InterfaceUtilsTest, NativemodeGivesTheRuntimeItsDefaults) {
    cx.db.use("client");
    cx.db.traps.arm([](const runtime::ErrorEvent&) { return runtime::TrapAction::Resume; });
    cx.db.traps.name = "err_proc";
    nativemode(cx, "/srv/zor/;/srv/zor/livedata/data/");
    EXPECT_EQ(host.count("restoreruntimedefaults"), 1);
    EXPECT_EQ(cx.db.searchPath, (std::vector<std::string>{"/srv/zor/", "/srv/zor/livedata/data/"}));
    EXPECT_FALSE(cx.db.traps.armed());
    EXPECT_FALSE(cx.db.used("client"));
    EXPECT_TRUE(deskcut(cx));
}

}  // namespace
}  // namespace zor
