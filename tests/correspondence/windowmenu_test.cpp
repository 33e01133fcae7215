// The "Window" menu entries on the recording host.
#include "correspondence/windowmenu.h"

#include <gtest/gtest.h>

#include "support/dataset_fixture.h"
#include "support/recording_host.h"

namespace zor {
namespace {

using Entries = std::vector<std::string>;

// Runs the window menu logic against a host that holds the menu as a list of prompts and records
// the calls made to it. A test sets the menu, the application object and the open forms, makes one
// call, then compares the remaining prompts. If the named form is open it is activated and the
// menu stays; otherwise an entry beginning with the caption is removed, and the whole menu is
// released when none is left.
class WindowMenuTest : public test::DataSetTest {
protected:
    WindowMenuTest() { cx.host = &host; }
    test::RecordingHost host;
};

// In the first case entries 1 and 3 both begin with "Client: Smith"; the third, lower one goes and
// the exact match stays. An empty caption would be a prefix of every prompt, so it has to be
// treated as no match.
TEST_F(WindowMenuTest, Cases) {
    struct Case {
        const char* name;
        Entries before;
        bool appObject;
        bool windowOpen;
        const char* caption;
        const char* formname;
        // An empty list and a released menu are different states, which is why this is optional:
        // removing the sole entry must end in nullopt, not in an empty list.
        std::optional<Entries> after;  // nullopt: the menu was released
    } cases[] = {
        {"two entries begin with the caption: only the lower goes", {"Client: Smith", "Diary", "Client: Smith J"},
         true, false, "Client: Smith", "frmclient", Entries{"Client: Smith", "Diary"}},
        {"no entry matches", {"Diary", "Accounts"}, true, false, "Client", "frmclient", Entries{"Diary", "Accounts"}},
        {"the last entry goes with the menu", {"Client: Smith"}, true, false, "Client: Smith", "frmclient", std::nullopt},
        {"without the application object nothing is removed", {"Client: Smith"}, false, false, "Client: Smith",
         "frmclient", Entries{"Client: Smith"}},
        {"an open window is brought back, its entry stays", {"Client: Smith"}, true, true, "Client: Smith", "frmclient",
         Entries{"Client: Smith"}},
        {"an empty window name does nothing", {"Client: Smith"}, true, false, "Client: Smith", "", Entries{"Client: Smith"}},
        {"an empty caption removes nothing", {"Client: Smith", "Diary"}, true, false, "", "frmclient",
         Entries{"Client: Smith", "Diary"}},
        {"prompts compare with letter case", {"client: smith"}, true, false, "Client", "frmclient", Entries{"client: smith"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded calls build up across cases, so without this the release count below would
        // include earlier ones.
        host.calls.clear();
        host.windowMenu = c.before;
        host.appObject = c.appObject;
        host.openForms = {{"frmclient", c.windowOpen}};
        reopenwindow(cx, c.caption, c.formname);
        EXPECT_EQ(host.windowMenu, c.after);
        // The release must happen exactly once when the last entry goes and not at all while
        // entries remain.
        EXPECT_EQ(host.count("releasewindowmenu"), c.after ? 0 : 1);
    }
}

TEST_F(WindowMenuTest, AnOpenWindowIsActivated) {
    host.windowMenu = Entries{"Diary"};
    host.openForms = {{"frmdiary", true}};
    reopenwindow(cx, "Diary", "frmdiary");
    // Stops the test unless there was one call, because the next line indexes it.
    ASSERT_EQ(host.count("formopen"), 1);
    EXPECT_EQ(host.callsOf("formopen")[0].args.at(1).logical(), true);  // brought to the front
}

}  // namespace
}  // namespace zor
