// Sync preparation: keys for the rows without one, an audit row each, and
// the boxes that report it.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "maintenance/syncprep.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"

namespace zor {
namespace {

using runtime::Value;

// Compared whole, as the first box of a run; a No to it ends the run before anything is read or
// written.
const std::string kQuestion =
    "This option will check through your data files and make sure that all indexing is up-to-date for the purposes "
    "of synchronising with your other ZOR system(s).\r\rAre you sure you want to proceed?";

class CheckSyncTest : public test::DataSetTest {
protected:
    // (table, action, indexkey, clientno) of every audit row, in order.
    std::vector<std::tuple<std::string, std::string, std::string, std::string>> auditRows() {
        std::vector<std::tuple<std::string, std::string, std::string, std::string>> out;
        // The column name is quoted because TABLE is an SQL keyword. Ordering by rowid gives the
        // order in which the rows were written, which the tests rely on.
        runtime::Statement st = cx.db.prepare("SELECT \"table\", action, indexkey, clientno FROM audit ORDER BY rowid");
        while (st.step()) out.emplace_back(st.columnText(0), st.columnText(1), st.columnText(2), st.columnText(3));
        return out;
    }
    // Returns the keys in the order the rows were inserted, with an empty string for a row that
    // has none. The table name goes straight into the SQL, so pass plain literals.
    std::vector<std::string> keys(const std::string& table) {
        std::vector<std::string> out;
        runtime::Statement st = cx.db.prepare("SELECT indexkey FROM " + table + " ORDER BY rowid");
        while (st.step()) out.push_back(st.columnText(0));
        return out;
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : ui.boxes) out.push_back(b.text);
        return out;
    }
    // Counts the tables as the progress note does, leaving out SQLite's internal ones.
    int tableCount() {
        return static_cast<int>(
            cx.db.scalar("SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'")
                ->number());
    }
};

// Three treatment rows and one title row lack a key, which makes the 4 updates of the message. The
// keyed treatment row, the client table and the audit table must not add to it.
TEST_F(CheckSyncTest, GivesEveryKeylessRowAKeyAndAnAuditRow) {
    for (const char* clientno : {"00001ABC123", "00002ABC123", "00003ABC123"})
        test::insertRow(cx.db, "treatment", {{"treatid", Value(std::string("T") + clientno)}, {"clientno", Value(clientno)}});
    test::insertRow(cx.db, "treatment", {{"treatid", Value("KEYED")}, {"indexkey", Value("ABC1232020010100000001")}});
    test::insertRow(cx.db, "title", {{"title", Value("Dr")}});
    test::insertRow(cx.db, "client", {{"clientno", Value("00009ABC123")}});  // no indexkey field: passed over
    test::insertRow(cx.db, "audit", {{"action", Value("ACTION")}});          // audit: passed over
    ui.answers.push_back(ui::kYes);

    checksync(cx);

    ASSERT_EQ(boxTexts(), (std::vector<std::string>{
                              kQuestion,
                              "All updates complete: 4 updates made across the following files: title, treatment",
                              "These updates are now ready to synchronise with your other ZOR system(s).",
                          }));
    EXPECT_EQ(ui.boxes[0].flags, 292);
    const std::vector<std::string> treatmentKeys = keys("treatment");
    ASSERT_EQ(treatmentKeys.size(), 4u);
    EXPECT_EQ(treatmentKeys[3], "ABC1232020010100000001") << "a keyed row keeps its key";
    const std::string titleKey = keys("title").at(0);
    // A new key has the same length as the ready-made one above, 22 characters, and starts with
    // the ABC123 that the fixture's client numbers end in.
    for (const std::string& k : {treatmentKeys[0], treatmentKeys[1], treatmentKeys[2], titleKey}) {
        EXPECT_EQ(k.size(), 22u) << k;
        EXPECT_EQ(k.substr(0, 6), "ABC123") << k;
    }
    using Row = std::tuple<std::string, std::string, std::string, std::string>;
    std::vector<Row> audit = auditRows();
    // Five rows: the one inserted by the test, then one for each of the four new keys.
    ASSERT_EQ(audit.size(), 5u);
    EXPECT_EQ(std::get<2>(audit[0]), "") << "the audit table's own row is not keyed";
    // Title comes before treatment because the tables are taken by name. The audit row holds the
    // table name in capitals, the key just given, and a blank client number because title has no
    // such field.
    EXPECT_EQ(audit[1], (Row{"TITLE", "UPDATE", titleKey, ""}));
    EXPECT_EQ(audit[2], (Row{"TREATMENT", "UPDATE", treatmentKeys[0], "00001ABC123"}));
    EXPECT_EQ(audit[3], (Row{"TREATMENT", "UPDATE", treatmentKeys[1], "00002ABC123"}));
    EXPECT_EQ(audit[4], (Row{"TREATMENT", "UPDATE", treatmentKeys[2], "00003ABC123"}));

    // Tables that are passed over are counted and announced too, so there are as many notes as
    // tables and not just one for each table changed.
    const int total = tableCount();
    ASSERT_EQ(ui.notices.size(), static_cast<std::size_t>(total));
    EXPECT_EQ(ui.notices[0], "Please Wait - Checking file 1 of " + std::to_string(total) + " (aappointm)");
    EXPECT_FALSE(ui.noticeShowing.has_value()) << "the note is cleared";
    EXPECT_FALSE(cx.db.used("treatment")) << "the tables are closed again";
}

TEST_F(CheckSyncTest, AllKeyedMeansNoUpdates) {
    test::insertRow(cx.db, "treatment", {{"treatid", Value("A")}, {"indexkey", Value("ABC1232020010100000001")}});
    ui.answers.push_back(ui::kYes);
    checksync(cx);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kQuestion, "All checks complete. No updates were necessary."}));
    EXPECT_TRUE(auditRows().empty());
}

TEST_F(CheckSyncTest, NoEndsAtTheQuestion) {
    // A keyless row is there on purpose: it shows that No leaves it alone, where an empty table
    // would prove nothing.
    test::insertRow(cx.db, "title", {{"title", Value("Dr")}});
    ui.answers.push_back(ui::kNo);
    checksync(cx);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kQuestion}));
    EXPECT_EQ(keys("title").at(0), "");
    EXPECT_TRUE(ui.notices.empty());
}

TEST_F(CheckSyncTest, AKeyAndItsAuditRowCommitTogether) {
    test::insertRow(cx.db, "title", {{"title", Value("Dr")}});
    // The key and its audit row are written in one transaction, so the failing audit insert must
    // take the key back with it.
    cx.db.execute("DROP TABLE audit");  // the audit row cannot be written
    cx.g.developer = true;              // opendbf leaves the test's trap armed
    std::vector<runtime::ErrorEvent> seen;
    // Records the error and resumes, so checksync runs on to its closing message. The trap lasts
    // as long as this object.
    runtime::TrapScope trap(cx.db, [&](const runtime::ErrorEvent& ev) {
        seen.push_back(ev);
        return runtime::TrapAction::Resume;
    });
    ui.answers.push_back(ui::kYes);
    checksync(cx);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].procedure, "CHECKSYNC");
    EXPECT_EQ(keys("title").at(0), "") << "no key without its audit row";
    // A key that was rolled back is not counted, so the run reports that nothing was updated.
    EXPECT_EQ(ui.lastBox().text, "All checks complete. No updates were necessary.");
}

// The same failure with no trap set: the error leaves checksync as an exception, and the key is
// still rolled back.
TEST_F(CheckSyncTest, WithoutATrapAFailureReachesTheCaller) {
    test::insertRow(cx.db, "title", {{"title", Value("Dr")}});
    cx.db.execute("DROP TABLE audit");
    cx.g.developer = true;
    ui.answers.push_back(ui::kYes);
    EXPECT_THROW(checksync(cx), runtime::RuntimeError);
    EXPECT_EQ(keys("title").at(0), "");
}

TEST_F(CheckSyncTest, KeepsTheCallersOpenTableAndPosition) {
    test::insertRow(cx.db, "title", {{"title", Value("Dr")}});
    test::insertRow(cx.db, "title", {{"title", Value("Mrs")}, {"indexkey", Value("ABC1232020010100000001")}});
    runtime::WorkArea& wa = cx.db.use("title");
    // Stands on the second row, away from the first, which is the one that gets a key. If
    // checksync moved the caller's position and did not restore it, the title read below would be
    // "Dr".
    wa.goBottom();
    ui.answers.push_back(ui::kYes);
    checksync(cx);
    // A table the caller had open stays open, whereas one that checksync opened for itself is
    // closed again.
    ASSERT_TRUE(cx.db.used("title"));
    EXPECT_EQ(rtrim(cx.db.area("title")->get("title").text()), "Mrs");
    EXPECT_EQ(keys("title").at(0).size(), 22u);
}

TEST(CheckSync, ADatabaseWithoutTablesSaysSo) {
    runtime::FakeClock clock(test::fixtureStartTime());
    test::TempFolder dir("zor-empty");
    runtime::Session session(clock);
    session.connect(dir.withSlash(), dir.withSlash(), true);
    Context cx(session);
    test::ScriptedUi ui;
    cx.ui = &ui;
    ui.answers.push_back(ui::kYes);
    checksync(cx);
    // The question is asked before the tables are looked for, so the message about missing files
    // is the second box.
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].text, "Could not locate data files. Please try again.");
    session.disconnect();
}

}  // namespace
}  // namespace zor
