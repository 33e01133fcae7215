// Task activities: the defaults, the notes layout, third parties and
// completed tasks.
#include "correspondence/tasks.h"

#include "activity_fixture.h"
#include "foundation/tables.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;
using test::insertRow;

// Creates task activities with progressively more arguments and reads the stored fields back by
// the key the call returns. The constructor adds a client, makes it the current one in both the
// host and the loaded data, and adds one contact for the third-party case. Fields that a call
// leaves out are filled from this state and from the fixture's user and clock, which stand at Jane
// Doe and 15/03/2024 09:30:00.
class TasksTest : public test::ActivityTest {
protected:
    TasksTest() {
        client(kClient, "Mr John Smith");
        host.currentClientno = kClient;
        loadCurrentClient(kClient);
        insertRow(cx.db, "contacts",
                  {{"contactid", Value("C1")}, {"company", Value("Acme")}, {"contact", Value("Ann")}});
    }
};

// Only the subject is given, so every other value checked here is a default: due today, type
// ACTION, addressed to the current client, on the task list and not completed.
TEST_F(TasksTest, ASubjectAloneMakesAnOpenActionForTheCurrentClient) {
    opendbf(cx, "client");
    // Another table is selected on purpose, so the check after the call can show that writing the
    // activity gives the caller's selection back.
    const int selected = cx.db.selected();
    // Cleared first, so that finding the new key there afterwards proves that the call set it.
    cx.db.vars.set("actindex", Value(""));
    const std::string key = createactivity(cx, "Call back");
    EXPECT_EQ(cx.db.vars.get("actindex").text(), key);
    EXPECT_EQ(cx.db.selected(), selected);
    EXPECT_EQ(act(key, "type").text(), "ACTION");
    EXPECT_EQ(act(key, "subject").text(), "Call back");
    EXPECT_EQ(act(key, "duedate").date(), Date::fromYmd(2024, 3, 15));
    EXPECT_EQ(act(key, "clientno").text(), kClient);
    EXPECT_EQ(act(key, "contactid").text(), "");
    EXPECT_EQ(act(key, "addressee").number(), 1);
    EXPECT_EQ(act(key, "fullname").text(), "Mr John Smith");
    EXPECT_EQ(act(key, "user").text(), "{All Users}");
    EXPECT_EQ(act(key, "practitner").text(), "Jane Doe");
    EXPECT_TRUE(act(key, "read").logical());
    EXPECT_TRUE(act(key, "ontasklist").logical());
    EXPECT_EQ(act(key, "notes").text(), "Added by Jane Doe on 15/03/2024 at 09:30:00");
    EXPECT_TRUE(act(key, "completed").date().empty());
    EXPECT_EQ(act(key, "outcome").text(), "");
    EXPECT_EQ(act(key, "adduser").text(), "JD");
}

// Given notes come first, then a blank line, then the "Added by" line. The due date and type
// passed in replace the defaults of today and ACTION.
TEST_F(TasksTest, NotesAreFollowedByAnEmptyLine) {
    const std::string key = createactivity(cx, "Note", "Spoke to the client", Date::fromYmd(2024, 4, 1), "CONTACT");
    EXPECT_EQ(act(key, "notes").text(), "Spoke to the client\r\n\r\nAdded by Jane Doe on 15/03/2024 at 09:30:00");
    EXPECT_EQ(act(key, "type").text(), "CONTACT");
    EXPECT_EQ(act(key, "duedate").date(), Date::fromYmd(2024, 4, 1));
}

// An activity for a contact has addressee 2 and an empty client number, even though a client is
// current. An unknown contact id does not stop the creation: the id is stored as given and a fixed
// text takes the place of the name.
TEST_F(TasksTest, ThirdParties) {
    const std::string unknown = createactivity(cx, "Chase", "", {}, "", false, true, "NOPE");
    // Both sides are padded to 80 characters, so trailing blanks in the stored name make no
    // difference.
    EXPECT_EQ(padr(act(unknown, "fullname").text(), 80), padr("**CONTACT NAME NOT FOUND**", 80));
    EXPECT_EQ(act(unknown, "clientno").text(), "");
    EXPECT_EQ(act(unknown, "contactid").text(), "NOPE");
    EXPECT_EQ(act(unknown, "addressee").number(), 2);
    const std::string known = createactivity(cx, "Chase", "", {}, "", false, true, "C1");
    // The name is built from the contact row as company, comma, contact.
    EXPECT_EQ(act(known, "fullname").text(), "Acme, Ann");
}

// The completed flag fills in the outcome, today's date and the user's initials; the open task
// above leaves its outcome and completion date empty.
TEST_F(TasksTest, ACompletedTask) {
    const std::string key = createactivity(cx, "Done", "", {}, "", true);
    EXPECT_EQ(act(key, "outcome").text(), "Completed");
    EXPECT_EQ(act(key, "completed").date(), Date::fromYmd(2024, 3, 15));
    EXPECT_EQ(act(key, "compinits").text(), "JD");
}

}  // namespace
}  // namespace zor
