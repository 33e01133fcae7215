// Follow-up activities: the due date by the template's interval, the
// content a follow-up template needs, the question and its answer, and the
// row inserted.
#include "correspondence/followup.h"

#include "activity_fixture.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;
using test::Row;

// A test stores the template "Welcome" and the processed activity "P", calls followupletter with
// the template name, the activity type, the unattended flag and the key, then reads the inserted
// row. The flag decides whether the user is asked: true inserts without a box, false asks first.
class FollowUpTest : public test::ActivityTest {
protected:
    // The processed activity "P", made from template "Welcome".
    void processed(Date due, Row extra = {}) {
        // Every column has a value, including those that a follow-up must not take over, such as
        // category, contactid and email. An unwanted copy then shows up as a value that is not
        // empty.
        Row row = {{"type", Value("E-MAIL")},       {"lettername", Value("Welcome")},
                   {"duedate", Value(due)},          {"clientno", Value(kClient)},
                   {"fullname", Value("Mr John Smith")}, {"user", Value("{All Users}")},
                   {"practitner", Value("DR BROWN")}, {"aptindex", Value(kAppt)},
                   {"category", Value(3)},           {"contactid", Value("C1")},
                   {"email", Value("john@example.test")}};
        activityRow("P", merged(row, extra));
    }
    // The follow type is 1 for a letter, 2 for an e-mail, 3 for a telephone call and 4 for an SMS.
    // Follow-up is always switched on here, so a test that needs it off stores its own template
    // row.
    void welcome(int followtype, const char* followup, int weeks, const char* interval) {
        templ("Welcome", {{"dofollow", Value(true)}, {"followtype", Value(followtype)}, {"followup", Value(followup)},
                          {"weeks", Value(weeks)}, {"interval", Value(interval)}});
    }
    // The follow-up inserted after "P" ("" when none).
    std::string followUpKey() {
        // Returns the first key other than "P", which is clear only while there is at most one
        // follow-up. Tests that loop empty the activity table in each round for this reason.
        for (const auto& k : activityKeys())
            if (k != "P") return k;
        return "";
    }
};

// Months and years keep the day where they can and otherwise fall back to the last day of the
// month: 31 January plus one month is 29 February 2024. Without a due date the count starts on the
// test's today, 15 March, and one week gives 22 March.
TEST_F(FollowUpTest, DueDates) {
    struct Case {
        const char* name;
        Date from;
        int weeks;
        const char* interval;
        Date due;
    };
    const Case cases[] = {
        {"two weeks", Date::fromYmd(2024, 3, 1), 2, "Weeks", Date::fromYmd(2024, 3, 15)},
        {"one month from 31 January of a leap year", Date::fromYmd(2024, 1, 31), 1, "Months",
         Date::fromYmd(2024, 2, 29)},
        {"one year from 29 February", Date::fromYmd(2024, 2, 29), 1, "Years", Date::fromYmd(2025, 2, 28)},
        {"ten days", Date::fromYmd(2024, 3, 1), 10, "Days", Date::fromYmd(2024, 3, 11)},
        {"an unknown unit counts weeks", Date::fromYmd(2024, 3, 1), 1, "Fortn", Date::fromYmd(2024, 3, 8)},
        // Without a due date the follow-up counts from the day it was processed.
        {"no due date: from today", Date{}, 1, "Weeks", Date::fromYmd(2024, 3, 22)},
    };
    // Stored once for all rounds, since the loop deletes only "Welcome". It needs e-mail text,
    // because a follow-up of type 2 is not made from a template without e-mail content.
    templ("Recall", {{"emailtext", Value::memo("Time for a check-up")}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cx.db.execute("DELETE FROM activity");
        cx.db.execute("DELETE FROM atemplate WHERE templname = 'Welcome'");
        welcome(2, "Recall", c.weeks, c.interval);
        processed(c.from);
        followupletter(cx, "Welcome", "E-MAIL", true, "P");
        ASSERT_NE(followUpKey(), "");
        EXPECT_EQ(act(followUpKey(), "duedate").date(), c.due);
    }
    EXPECT_TRUE(ui.boxes.empty());
}

// A telephone call is the kind that can do without a template of its own; an e-mail follow-up with
// an empty name inserts nothing. The subject and notes are then built from the name of the
// processed template.
TEST_F(FollowUpTest, ATelephoneFollowUpWithoutATemplateUnattended) {
    welcome(3, "", 2, "Weeks");
    processed(Date::fromYmd(2024, 3, 1));
    followupletter(cx, "Welcome", "E-MAIL", true, "P");
    const std::string key = followUpKey();
    ASSERT_NE(key, "");
    EXPECT_EQ(act(key, "type").text(), "TELEPHONE");
    // Two weeks from the due date of 1 March, not from the processing time of 15 March that the
    // notes mention.
    EXPECT_EQ(act(key, "duedate").date(), Date::fromYmd(2024, 3, 15));
    EXPECT_EQ(act(key, "subject").text(), "Follow up to :Welcome");
    EXPECT_EQ(act(key, "lettername").text(), "");
    EXPECT_EQ(act(key, "notes").text(), "Follow up to the Welcome E-MAIL that was processed on 15/03/2024 09:30:00");
    // Copied from the processed activity; everything else left empty.
    EXPECT_EQ(act(key, "clientno").text(), kClient);
    EXPECT_EQ(act(key, "fullname").text(), "Mr John Smith");
    EXPECT_EQ(act(key, "user").text(), "{All Users}");
    EXPECT_EQ(act(key, "practitner").text(), "DR BROWN");
    EXPECT_EQ(act(key, "aptindex").text(), kAppt);
    EXPECT_TRUE(act(key, "ontasklist").logical());
    // The processed activity had category 3, contact C1 and an e-mail address, so these empty
    // values show that they were not carried over.
    EXPECT_EQ(act(key, "category").number(), 0);
    EXPECT_EQ(act(key, "contactid").text(), "");
    EXPECT_EQ(act(key, "email").text(), "");
    EXPECT_EQ(act(key, "duetime").text(), "");
    EXPECT_TRUE(act(key, "completed").date().empty());
    EXPECT_EQ(act(key, "adduser").text(), "JD");
    EXPECT_TRUE(ui.boxes.empty());
}

// Each template has content only in the column of its own kind: document, emailhtml, phonetext or
// smstext. This also shows that an e-mail template with only an HTML file counts as having
// content.
TEST_F(FollowUpTest, TheQuestionsAndTheirAnswer) {
    templ("Recall Letter", {{"document", Value("recall.docx")}});
    templ("Recall Mail", {{"emailhtml", Value("recall.html")}});
    templ("Recall Call", {{"phonetext", Value::memo("Ask how they are")}});
    templ("Recall Text", {{"smstext", Value::memo("See you soon")}});
    struct Case {
        int followtype;
        const char* followup;
        const char* question;
        const char* type;
    };
    const Case cases[] = {
        {1, "Recall Letter",
         "This E-MAIL activity has <Recall Letter> as a follow up letter to be sent after 3 Weeks. Do you want to "
         "schedule this follow up letter to be sent out?",
         "LETTER"},
        {2, "Recall Mail",
         "This E-MAIL activity has <Recall Mail> as a follow up E-Mail to be sent after 3 Weeks. Do you want to "
         "schedule this follow up E-Mail to be sent out?",
         "E-MAIL"},
        {3, "Recall Call",
         "This E-MAIL activity has <Recall Call> as a follow up telephone call scheduled to take place after 3 Weeks. "
         "Do you want to schedule this follow up telephone call to be made?",
         "TELEPHONE"},
        {3, "",
         "This E-MAIL activity has a follow up telephone call scheduled to take place after 3 Weeks. Do you want to "
         "schedule this follow up telephone call to be made?",
         "TELEPHONE"},
        {4, "Recall Text",
         "This E-MAIL activity has <Recall Text> as a follow up SMS Message to be sent after 3 Weeks. Do you want to "
         "schedule this follow up SMS Message to be sent out?",
         "SMS"},
    };
    for (const Case& c : cases) {
        // Each question is answered both ways from a fresh start: No must leave "P" as the only
        // activity, and Yes must add the follow-up.
        for (bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.question) + (yes ? " Yes" : " No"));
            cx.db.execute("DELETE FROM activity");
            cx.db.execute("DELETE FROM atemplate WHERE templname = 'Welcome'");
            welcome(c.followtype, c.followup, 3, "Weeks");
            processed(Date::fromYmd(2024, 3, 1));
            ui.boxes.clear();
            ui.answers = {yes ? ui::kYes : ui::kNo};
            followupletter(cx, "Welcome", "E-MAIL", false, "P");
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].text, c.question);
            EXPECT_EQ(ui.boxes[0].flags, 292);  // Yes and No, No the default
            if (!yes) {
                EXPECT_EQ(activityCount(), 1);
                continue;
            }
            ASSERT_NE(followUpKey(), "");
            EXPECT_EQ(act(followUpKey(), "type").text(), c.type);
            // With a follow-up template, its name is both subject and letter name. Without one,
            // the subject falls back to the processed template and the letter name stays empty.
            EXPECT_EQ(act(followUpKey(), "subject").text(),
                      std::string(c.followup).empty() ? "Follow up to :Welcome" : c.followup);
            EXPECT_EQ(act(followUpKey(), "lettername").text(), c.followup);
        }
    }
}

// The calls are attended, so a missing box means that the template was turned down before the
// question, not that questions were switched off.
TEST_F(FollowUpTest, NothingIsAskedOrInserted) {
    templ("Empty Mail", {{"letter", Value::memo("A letter, not an e-mail")}});
    templ("Recall", {{"emailtext", Value::memo("Time for a check-up")}});
    templ("Recall 2", {{"emailtext", Value::memo("Again")}});
    // Stored twice under one name. Both have e-mail text, so only the doubled name can be the
    // reason for making no follow-up.
    templ("Twice", {{"emailtext", Value::memo("One")}});
    templ("Twice", {{"emailtext", Value::memo("Two")}});
    struct Case {
        const char* name;
        int followtype;
        const char* followup;
        // On by default, so that only the last case has to switch it off.
        bool dofollow = true;
    };
    const Case cases[] = {
        {"an e-mail follow-up template without e-mail content", 2, "Empty Mail"},
        {"a follow-up template that is not there", 2, "Missing"},
        // "Recal" would find "Recall" by its beginning: names compare whole.
        {"a name that is the start of a template's", 2, "Recal"},
        {"two templates of the name", 2, "Twice"},
        {"an e-mail follow-up without a template", 2, ""},
        {"an unknown follow-up type", 5, "Recall"},
        {"no follow-up on the template", 2, "Recall", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cx.db.execute("DELETE FROM activity");
        cx.db.execute("DELETE FROM atemplate WHERE templname = 'Welcome'");
        // Written out instead of calling welcome(), which cannot switch the follow-up off.
        templ("Welcome", {{"dofollow", Value(c.dofollow)}, {"followtype", Value(c.followtype)},
                          {"followup", Value(c.followup)}, {"weeks", Value(1)}, {"interval", Value("Weeks")}});
        processed(Date::fromYmd(2024, 3, 1));
        ui.boxes.clear();
        followupletter(cx, "Welcome", "E-MAIL", false, "P");
        EXPECT_TRUE(ui.boxes.empty());
        // The one activity left is "P" itself.
        EXPECT_EQ(activityCount(), 1);
    }
}

// No template is stored in this test, so the name cannot be found. Attended, the user is told
// once; unattended, the same failure passes without a box.
TEST_F(FollowUpTest, ATemplateThatCannotBeRead) {
    processed(Date::fromYmd(2024, 3, 1));
    followupletter(cx, "Nowhere", "LETTER", false, "P");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kTemplatesNotRead);
    ui.boxes.clear();
    followupletter(cx, "Nowhere", "LETTER", true, "P");
    // "Welcome" is not stored here either, so an attended call would show the message if the empty
    // key did not end it first.
    followupletter(cx, "Welcome", "LETTER", false, "");  // no activity key: nothing at all
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(activityCount(), 1);
}

// An activity without a client still gets its follow-up. The contact is left out here too,
// although it is then the only party the activity names by key.
TEST_F(FollowUpTest, AThirdPartysActivityGetsAFollowUpWithoutItsContact) {
    welcome(3, "", 1, "Weeks");
    processed(Date::fromYmd(2024, 3, 1),
              {{"clientno", Value("")}, {"contactid", Value("C9")}, {"addressee", Value(2)}});
    followupletter(cx, "Welcome", "E-MAIL", true, "P");
    const std::string key = followUpKey();
    ASSERT_NE(key, "");
    EXPECT_EQ(act(key, "clientno").text(), "");
    EXPECT_EQ(act(key, "contactid").text(), "");
}

}  // namespace
}  // namespace zor
