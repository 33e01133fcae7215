// Steps 4.0.54 and 4.0.5404 on data sets made at older versions: the
// episodes' billing filled from their visits, the users' exit check, the
// payments' expiry texts, and the guards of the two steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maintenance/table_structure.h"
#include "maintenance/upgrade_driver.h"
#include "maintenance/upgrade_registry.h"
#include "maintenance/upgrade_v54.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "schema/clinic.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"
#include "support/upgrade_fixture.h"

namespace zor {
namespace {

using runtime::Value;
using V = std::vector<std::string>;

// Upgraded data sets are expected to store this version, and a regular one that already stores it
// runs neither step.
constexpr const char* kProgram = "4.0.5404";

using test::one;
using test::column;
using test::structureOf;

// A data set made at `version`, storing `stored`, upgraded by a program at
// kProgram through a registry of steps 4.0.54 and 4.0.5404 alone.
struct Old {
    // Declared before ds because members are built in declaration order and ds takes the clock in
    // its constructor.
    runtime::FakeClock clock{test::fixtureStartTime()};
    test::OldDataSet ds;
    UpgradeSteps steps;
    UpgradeRun final;
    // The structure version and the stored version are separate so that a test can let them
    // differ. Tables made at 4.0.54 with 4.0.53 stored run the steps over columns that already
    // exist.
    Old(const std::string& version, const std::string& stored, const std::string& set = "livedata/")
        : ds(clock, version, test::StoredVersion{stored, true}, set) {
        ds.cx.g.version = kProgram;
        // EXPECT is used because the ASSERT macros return from the function on failure, which a
        // constructor does not allow.
        EXPECT_TRUE(addV54Steps(steps).ok());
    }
    runtime::Session& db() { return ds.session; }
    void insert(const std::string& table, const test::Row& row) { test::insertRow(ds.session, table, row); }
    // Counts of the run go to final, which stays readable after the call; the expiry test uses it
    // to show that no update was counted.
    bool upgrade() { return tableupdates(ds.cx, true, steps, {}, &final); }
};

const char* const kToday = "2024-03-15";  // the fixture clock's day

// Episodes and their visits, each case's expected billing in the order
// invoiceto | bcontactid | bcontlstid | authcode | invoicee | referdate.
TEST(UpgradeV54, EpisodesAreBilledFromTheirVisits) {
    // Tables made at 4.0.53 have no conslimit column, and making that column is what sets off the
    // billing fill.
    Old o("4.0.53", "4.0.53");
    // T1: no consultations at all.
    o.insert("treatment", {{"treatid", "T1"}});
    // T2: a consultation without a visit, one whose visit has no charge but
    // an appointment entered before today.
    o.insert("treatment", {{"treatid", "T2"}});
    o.insert("consultation", {{"treatid", "T2"}, {"eventid", ""}});
    // E2 has an appointment but no charge, so T2 keeps the default billing of 1 and still gets
    // 2024-02-01 as its referral date. The two parts are filled independently.
    o.insert("consultation", {{"treatid", "T2"}, {"eventid", "E2"}});
    o.insert("appointm", {{"eventid", "E2"}, {"adddate", Value(runtime::Date::fromYmd(2024, 2, 1))}});
    // T3: two charged visits; the later consultation's charge wins, and of
    // two charges of a visit the first; the earliest entry date wins.
    o.insert("treatment", {{"treatid", "T3"}});
    // The two consultations differ only in their visit, so the order of these inserts is what
    // makes E3B the later one.
    o.insert("consultation", {{"treatid", "T3"}, {"eventid", "E3A"}});
    o.insert("consultation", {{"treatid", "T3"}, {"eventid", "E3B"}});
    o.insert("charges", {{"eventid", "E3A"}, {"invoiceto", 2}, {"contactid", "CONTA"}, {"contlistid", "3"},
                         {"authcode", "AUTH-A"}, {"invoicee", "ALPHA INSURANCE"}});
    // The name of 45 letters is longer than the invoicee column of the episode takes; the expected
    // text holds 40 of them.
    o.insert("charges", {{"eventid", "E3B"}, {"invoiceto", 3}, {"contactid", "CONTB"}, {"contlistid", "4"},
                         {"authcode", "AUTH-B"}, {"invoicee", std::string(45, 'B')}});
    // This second charge of E3B must lose to the first. If it won, T3 would show 2, CONTG and
    // GAMMA.
    o.insert("charges", {{"eventid", "E3B"}, {"invoiceto", 2}, {"contactid", "CONTG"}, {"invoicee", "GAMMA"}});
    o.insert("appointm", {{"eventid", "E3A"}, {"adddate", Value(runtime::Date::fromYmd(2024, 1, 5))}});
    // The earliest entry date sits on the later visit, so a fill that stopped at the first visit's
    // date would give 2024-01-05 instead of 2023-12-01.
    o.insert("appointm", {{"eventid", "E3B"}, {"adddate", Value(runtime::Date::fromYmd(2023, 12, 1))}});
    // T4: a charge billed to the client; appointments entered today or
    // without an entry date.
    o.insert("treatment", {{"treatid", "T4"}});
    o.insert("consultation", {{"treatid", "T4"}, {"eventid", "E4A"}});
    o.insert("consultation", {{"treatid", "T4"}, {"eventid", "E4B"}});
    // The invoicee is carried over even though invoiceto is 1, so T4 differs from an episode
    // without charges by its name alone.
    o.insert("charges", {{"eventid", "E4A"}, {"invoiceto", 1}, {"invoicee", "MR SMITH"}});
    // An entry date equal to today does not count as earlier, so T4 keeps an empty referral date.
    o.insert("appointm", {{"eventid", "E4A"}, {"adddate", Value(o.clock.today())}});
    o.insert("appointm", {{"eventid", "E4B"}});
    // An episode without an id: consultations without one are not its own.
    o.insert("treatment", {{"treatid", ""}});
    o.insert("consultation", {{"treatid", ""}, {"eventid", "E5"}});
    // If blank ids were matched with each other, the episode without an id would take over
    // invoiceto 2 and STRANGER.
    o.insert("charges", {{"eventid", "E5"}, {"invoiceto", 2}, {"invoicee", "STRANGER"}});
    // Other episodes' visits are not looked at.
    o.insert("consultation", {{"treatid", "T9"}, {"eventid", "E3A"}});

    ASSERT_TRUE(o.upgrade());
    struct Case {
        const char* treatid;
        const char* billing;
    };
    const Case cases[] = {
        {"T1", "1|||||"},
        {"T2", "1|||||2024-02-01"},
        {"T3", "3|CONTB|4|AUTH-B|" "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB" "|2023-12-01"},
        {"T4", "1||||MR SMITH|"},
        {"", "1|||||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("episode '") + c.treatid + "'");
        // In SQLite, joining with || gives NULL as soon as one operand is NULL, so a match also
        // proves that none of the six columns was left NULL.
        runtime::Statement st(o.db().conn(),
                              "SELECT invoiceto || '|' || bcontactid || '|' || bcontlstid || '|' || authcode || '|' "
                              "|| invoicee || '|' || referdate FROM treatment WHERE treatid = ?1");
        st.bind(1, Value(std::string(c.treatid)));
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.columnText(0), c.billing);
    }
    // The literal dates above only mean "before today" while the fixture clock stands at this day,
    // so a changed fixture is caught here.
    EXPECT_EQ(std::string(kToday), runtime::toStorageText(o.clock.today()));
    EXPECT_EQ(one(o.db(), "SELECT updversion FROM zorcfg"), kProgram);
}

// All three cases store 4.0.53 and run the same steps, so only the state of conslimit beforehand
// can explain whether the episode is filled.
TEST(UpgradeV54, TheFillFollowsTheConsultationLimitColumnOnly) {
    struct Case {
        const char* name;
        int presentWidth;  // 0: conslimit missing
        bool filled;
    };
    const Case cases[] = {
        {"conslimit missing: added, filled", 0, true},
        {"conslimit present as N(10): no fill", 10, false},
        {"conslimit present as N(8): changed, filled", 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Old o("4.0.53", "4.0.53");
        if (c.presentWidth) {
            UpgradeRun before;
            // The column is put in place before the upgrade with its own run record, which keeps
            // this change out of the counts in final.
            ASSERT_EQ(sqlmodifytable(o.ds.cx, before, "treatment", "conslimit", c.presentWidth, "N"), 1);
        }
        o.insert("treatment", {{"treatid", "T1"}});
        ASSERT_TRUE(o.upgrade());
        EXPECT_EQ(structureOf(o.db(), "treatment", "conslimit"), "NUMERIC(10,0)");
        // The episode is inserted without invoiceto, which reads 0 until the fill sets it to 1, so
        // 0 means the fill was not run.
        EXPECT_EQ(one(o.db(), "SELECT invoiceto FROM treatment"), c.filled ? "1" : "0");
    }
}

TEST(UpgradeV54, UsersGetTheExitCheckAndOption0803WhenTheColumnIsMade) {
    struct Row {
        const char* taskbar;
        int minterval;
        const char* taskbarAfter;
        const char* exitCheck;
    };
    // Option 0803 is put after each 0802 unless it already follows, so "0802 0101 0802" gains it
    // twice. The exit check becomes 1 where minterval is above zero, whatever the taskbar holds.
    const Row rows[] = {
        {"0802 0901", 0, "0802 0803 0901", "0"},
        {"0802 0803", 15, "0802 0803", "1"},
        {"0802 0101 0802", 5, "0802 0803 0101 0802 0803", "1"},
        {"0101", 0, "0101", "0"},
        {"", 0, "", "0"},
    };
    for (bool columnThere : {false, true}) {
        SCOPED_TRACE(columnThere ? "xmsgonexit there: nothing changes" : "xmsgonexit made");
        // The stored version stays 4.0.53 in both rounds, so step 4.0.54 runs each time and only
        // the presence of xmsgonexit differs.
        Old o(columnThere ? "4.0.54" : "4.0.53", "4.0.53");
        for (const Row& r : rows)
            o.insert("uprofile", {{"user_name", r.taskbar}, {"taskbar", Value::memo(r.taskbar)},
                                  {"minterval", r.minterval}});
        ASSERT_TRUE(o.upgrade());
        V taskbars, checks;
        for (const Row& r : rows) {
            taskbars.push_back(columnThere ? r.taskbar : r.taskbarAfter);
            checks.push_back(columnThere ? "0" : r.exitCheck);
        }
        // Reading by rowid gives the users in the order they were inserted, which lines them up
        // with the expected lists.
        EXPECT_EQ(column(o.db(), "SELECT taskbar FROM uprofile ORDER BY rowid"), taskbars);
        EXPECT_EQ(column(o.db(), "SELECT xmsgonexit FROM uprofile ORDER BY rowid"), checks);
    }
}

TEST(UpgradeV54, ExpiryTextsOfTwoApostrophesAreEmptiedAtEveryRunOfTheStep) {
    struct Case {
        const char* name;
        const char* stored;
        const char* set;
        bool cleaned;
    };
    const Case cases[] = {
        {"stored 4.0.53 runs both steps", "4.0.53", "livedata/", true},
        {"stored 4.0.54 runs 4.0.5404", "4.0.54", "livedata/", true},
        {"stored 4.0.5404 runs neither", "4.0.5404", "livedata/", false},
        {"the demonstration data set runs it again", "4.0.5404", "demodata/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The structure is the same in every case; only the stored version and the data set's
        // folder decide whether the texts are emptied.
        Old o("4.0.54", c.stored, c.set);
        // A text is emptied when it starts with two apostrophes, so "''12" goes as well, while a
        // single apostrophe stays.
        for (const char* e : {"''", "''12", "12/26", "'", ""}) o.insert("payhead", {{"expdate", e}});
        ASSERT_TRUE(o.upgrade());
        EXPECT_EQ(column(o.db(), "SELECT expdate FROM payhead ORDER BY rowid"),
                  c.cleaned ? V({"", "", "12/26", "'", ""}) : V({"''", "''12", "12/26", "'", ""}));
        // Emptying texts does not count as an update, and with tables already at 4.0.54 there is
        // no column to make.
        EXPECT_EQ(o.final.xupdatesmade, 0);
    }
}

TEST(UpgradeV54, AFailedColumnRollsTheStepBackWhole) {
    Old o("4.0.53", "4.0.53");
    o.insert("treatment", {{"treatid", "T1"}});
    o.insert("uprofile", {{"user_name", "ANN"}, {"taskbar", Value::memo("0802")}});
    // Having uprofile in use under another name makes the change to its structure fail, which is
    // how the test provokes the error.
    o.ds.cx.db.use("uprofile", "elsewhere");
    EXPECT_FALSE(o.upgrade());
    // Nothing blocks the change to treatment itself, yet conslimit must be absent afterwards: one
    // failed column undoes the whole step.
    EXPECT_EQ(structureOf(o.db(), "treatment", "conslimit"), "<none>");
    EXPECT_EQ(one(o.db(), "SELECT taskbar FROM uprofile"), "0802");
    // The old version stays stored, so the data set is not taken for an upgraded one.
    EXPECT_EQ(one(o.db(), "SELECT updversion FROM zorcfg"), "4.0.53");
    // This must stop the test on failure, because the next line reads the first box.
    ASSERT_FALSE(o.ds.ui.boxes.empty());
    EXPECT_EQ(o.ds.ui.boxes[0].text, modifyFailureMessage("uprofile"));
}

TEST(UpgradeV54, TheFillShowsItsProgress) {
    Old o("4.0.53", "4.0.53");
    // With 250 episodes the last bar move comes at 200, so the count below also checks the 50
    // filled after it.
    for (int i = 0; i < 250; ++i) o.insert("treatment", {{"treatid", "T" + std::to_string(i)}});
    ASSERT_TRUE(o.upgrade());
    EXPECT_EQ(one(o.db(), "SELECT count(*) FROM treatment WHERE invoiceto = 1"), "250");
    // The bar moves every 100 episodes: at 0, 100 and 200 of 250.
    V progress;
    for (const std::string& e : o.ds.ui.events)
        if (e.rfind("progress", 0) == 0) progress.push_back(e);
    // The percentages are 0, 100 and 200 out of 250, giving 0, 40 and 80. The additional 0 comes
    // right after the caption, and the window closes without a bar at 100. Comparing the full list
    // also shows that no other progress was reported.
    EXPECT_EQ(progress, V({"progressOpen 1", std::string("progressCaption 1: ") + kTreatmentBillingProgress,
                           "progressBar 1: 0 0%", "progressBar 1: 0 0%", "progressBar 1: 40 40%",
                           "progressBar 1: 80 80%", "progressClose"}));
    EXPECT_FALSE(o.ds.ui.progress.open);
}

}  // namespace
}  // namespace zor
