// sqlmodifytable and tableaddindexkey on tables of a real data set.
#include <gtest/gtest.h>

#include <set>

#include "foundation/ids.h"
#include "maintenance/table_structure.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"
#include "support/upgrade_fixture.h"

namespace zor {
namespace {

using runtime::FieldDef;
using runtime::Value;

// The tests build a table, ask for a change through `run`, then read the structure and the stored
// values back from the database, so an answer of 1 with nothing done, or of 0 with something
// changed, is caught.
class TableStructureTest : public test::DataSetTest {
protected:
    // A table `probe` with an id column and the column under test, and one
    // row per value.
    void makeProbe(const FieldDef& column, const std::vector<Value>& values) {
        cx.db.conn().exec(runtime::createTableSql("main", "probe", {{"id", 'C', 10, 0}, column}));
        cx.db.conn().exec(runtime::createIndexSql("main", "probe", {"id", "id", false, false}));
        int n = 0;
        // The ids run r1, r2 and so on in the order of the values, so the id column counts the
        // rows independently of what a change does to the other column.
        for (const Value& v : values)
            test::insertRow(cx.db, "probe", {{"id", Value("r" + std::to_string(++n))}, {column.name, v}});
    }
    // A column that is not there comes back as a default FieldDef and not as an error; the
    // caller's comparison of type or width has to show it.
    FieldDef fieldOf(const std::string& table, const std::string& name) {
        for (const auto& f : runtime::readStructure(cx.db.conn(), "main", table))
            if (f.name == name) return f;
        return {};
    }
    // Reads the stored text in rowid order, which is the order of insertion here. Only the column
    // name is quoted, so the table must be a plain identifier.
    std::vector<std::string> valuesOf(const std::string& table, const std::string& column) {
        std::vector<std::string> out;
        runtime::Statement st(cx.db.conn(),
                              "SELECT " + runtime::quoteIdent(column) + " FROM main." + table + " ORDER BY rowid");
        while (st.step()) out.push_back(st.columnText(0));
        return out;
    }
    // One run serves a whole test: xupdated holds the answer of the latest call, while
    // xupdatesmade goes up by one for each change made, so loops must compare it with its value
    // before the call.
    UpgradeRun run;
};

// One request to sqlmodifytable and its outcome. An answer of 1 means the column was changed and 0
// that it was left as it is; `after` and `stored` are checked for both.
struct ModifyCase {
    const char* name;
    FieldDef present;                 // the column as it is
    std::vector<Value> values;        // its rows
    std::string type;                 // asked for
    int width, decimals;
    int expected;                     // sqlmodifytable's answer
    FieldDef after;                   // the column afterwards
    std::vector<std::string> stored;  // the stored values afterwards
};

// A type or width that differs causes a change; decimals alone do not. N(10,2) asked as N(10)
// keeps 12.34 and answers 0, while N(8,2) asked as N(10) is rewritten and loses them.
TEST_F(TableStructureTest, ChangesColumnsAsAsked) {
    // Exactly 30 characters, so it fills C(30): widening must keep it whole, and narrowing to
    // C(20) cuts it after the "t". Text that is too long is shortened without failing, unlike a
    // number that does not fit.
    const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
    // Halves round away from zero, so 12.5 gives 13 and -12.5 gives -13. Empty values carry over
    // as the new type's empty value: an empty date stays empty as a date-time, and empty text
    // becomes 0 as a number. A number turned into text keeps its decimals, 3.5 in N(6,2) giving
    // "3.50". For D, T, L and M the width asked for is ignored when the type already matches.
    const ModifyCase cases[] = {
        {"C(30) widened to C(40)", {"col", 'C', 30, 0}, {Value(thirty)}, "C", 40, 0, 1, {"col", 'C', 40, 0}, {thirty}},
        {"C(30) narrowed to C(20)", {"col", 'C', 30, 0}, {Value(thirty)}, "C", 20, 0, 1, {"col", 'C', 20, 0},
         {thirty.substr(0, 20)}},
        {"N(10,2) asked as N(10)", {"col", 'N', 10, 2}, {Value(12.34)}, "N", 10, 0, 0, {"col", 'N', 10, 2}, {"12.34"}},
        {"N(8,2) to N(10) loses the decimals", {"col", 'N', 8, 2}, {Value(12.34), Value(12.5), Value(-12.5)},
         "N", 10, 0, 1, {"col", 'N', 10, 0}, {"12", "13", "-13"}},
        {"N(8) to N(10,4)", {"col", 'N', 8, 0}, {Value(1234)}, "N", 10, 4, 1, {"col", 'N', 10, 4}, {"1234"}},
        {"memo to C(50)", {"col", 'M', 4, 0}, {Value::memo(std::string(80, 'x'))}, "C", 50, 0, 1, {"col", 'C', 50, 0},
         {std::string(50, 'x')}},
        {"D to T", {"col", 'D', 8, 0}, {Value(runtime::Date::fromYmd(2024, 3, 15)), Value(runtime::Date{})}, "T", 8, 0,
         1, {"col", 'T', 8, 0}, {"2024-03-15 00:00:00", ""}},
        {"T at midnight to D", {"col", 'T', 8, 0}, {Value(runtime::DateTime{runtime::Date::fromYmd(2024, 3, 15), 0})},
         "D", 8, 0, 1, {"col", 'D', 8, 0}, {"2024-03-15"}},
        {"L present, any width", {"col", 'L', 1, 0}, {Value(true)}, "L", 10, 0, 0, {"col", 'L', 1, 0}, {"1"}},
        {"D present, any width", {"col", 'D', 8, 0}, {Value("2024-03-15")}, "D", 4, 0, 0, {"col", 'D', 8, 0},
         {"2024-03-15"}},
        {"T present, any width", {"col", 'T', 8, 0}, {}, "T", 0, 0, 0, {"col", 'T', 8, 0}, {}},
        {"M present, any width", {"col", 'M', 4, 0}, {Value::memo("m")}, "M", 10, 0, 0, {"col", 'M', 4, 0}, {"m"}},
        {"empty type means text", {"col", 'C', 5, 0}, {Value("abc")}, "", 8, 0, 1, {"col", 'C', 8, 0}, {"abc"}},
        {"text that is a number to N(3)", {"col", 'C', 10, 0}, {Value(" 12 "), Value("")}, "N", 3, 0, 1,
         {"col", 'N', 3, 0}, {"12", "0"}},
        {"number to text", {"col", 'N', 6, 2}, {Value(3.5)}, "C", 10, 0, 1, {"col", 'C', 10, 0}, {"3.50"}},
        {"text of a date to D", {"col", 'C', 10, 0}, {Value("15/03/2024"), Value("")}, "D", 8, 0, 1, {"col", 'D', 8, 0},
         {"2024-03-15", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own starting structure under the same name, so the table of the
        // previous case has to go first.
        cx.db.conn().exec("DROP TABLE IF EXISTS main.probe");
        makeProbe(c.present, c.values);
        // `run` is not reset between cases, so the count is compared with its value just before
        // the call.
        const int made = run.xupdatesmade;
        EXPECT_EQ(sqlmodifytable(cx, run, "probe", "col", c.width, c.type, c.decimals), c.expected);
        EXPECT_EQ(run.xupdated, c.expected);
        EXPECT_EQ(run.xupdatesmade, made + (c.expected == 1 ? 1 : 0));
        const FieldDef f = fieldOf("probe", "col");
        EXPECT_EQ(f.type, c.after.type);
        EXPECT_EQ(f.width, c.after.width);
        EXPECT_EQ(f.decimals, c.after.decimals);
        EXPECT_EQ(valuesOf("probe", "col"), c.stored);
        // Counts rows through the untouched id column, which shows a row lost or doubled by the
        // change.
        EXPECT_EQ(valuesOf("probe", "id").size(), c.values.size());
    }
    // Cutting text or rounding decimals asks the user nothing; a box belongs to failures.
    EXPECT_TRUE(ui.boxes.empty());
}

// The second call finds the column already a T and must answer 0, so a step that is run again
// neither rewrites the table nor counts another change.
TEST_F(TableStructureTest, DateToDateTimeTwiceChangesOnce) {
    makeProbe({"col", 'D', 8, 0}, {Value("2024-03-15")});
    EXPECT_EQ(sqlmodifytable(cx, run, "probe", "col", 8, "T"), 1);
    EXPECT_EQ(sqlmodifytable(cx, run, "probe", "col", 8, "T"), 0);
    EXPECT_EQ(run.xupdatesmade, 1);
}

// A table the data set does not have is no failure: sqlmodifytable answers 0, tableaddindexkey
// answers true, and the notice is not shown because no change begins.
TEST_F(TableStructureTest, MissingTableIsNothingToDo) {
    EXPECT_EQ(sqlmodifytable(cx, run, "nosuchtable", "col", 10, "C"), 0);
    EXPECT_TRUE(tableaddindexkey(cx, run, "nosuchtable"));
    EXPECT_EQ(run.xupdatesmade, 0);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(ui.notices.empty());
}

// Asking for a column that is missing adds it. The rows already there read as empty text for a
// text column and as 0 for a number.
TEST_F(TableStructureTest, AddedColumnHasItsEmptyValueAndNotice) {
    makeProbe({"col", 'C', 5, 0}, {Value("a"), Value("b")});
    // Three arguments: a text column.
    EXPECT_EQ(sqlmodifytable(cx, run, "probe", "extra", 15), 1);
    const FieldDef f = fieldOf("probe", "extra");
    EXPECT_EQ(f.type, 'C');
    EXPECT_EQ(f.width, 15);
    EXPECT_EQ(valuesOf("probe", "extra"), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(sqlmodifytable(cx, run, "probe", "amount", 10, "N", 2), 1);
    EXPECT_EQ(fieldOf("probe", "amount").decimals, 2);
    EXPECT_EQ(valuesOf("probe", "amount"), (std::vector<std::string>{"0", "0"}));
    ASSERT_FALSE(ui.notices.empty());
    EXPECT_EQ(ui.notices.front(), kMakingUpdatesNotice);
    // The notice was shown during the work, as the recorded list proves, and must be taken down
    // again by the time the call returns.
    EXPECT_FALSE(ui.noticeShowing.has_value());
}

// A change that must be refused. `valueText` is the value in display form, so the date-time is
// expected as 15/03/2024 01:00:00, its 3600000 milliseconds being one hour.
struct LossCase {
    const char* name;
    FieldDef present;
    Value value;
    std::string type;
    int width, decimals;
    std::string valueText;  // as the box names it
};

// Changes that would lose a value fail whole, naming table, column and value.
TEST_F(TableStructureTest, ValueThatCannotBeCarriedFailsTheChange) {
    // 123456 has six digits and fits neither N(4) nor C(3). A date-time is refused as a date only
    // when it has a time of day; midnight is accepted in the cases above.
    const LossCase cases[] = {
        {"text that is not a number", {"col", 'C', 10, 0}, Value("A12"), "N", 3, 0, "A12"},
        {"number too wide", {"col", 'N', 8, 0}, Value(123456), "N", 4, 0, "123456"},
        {"text that is not a date", {"col", 'C', 10, 0}, Value("soon"), "D", 8, 0, "soon"},
        {"date-time with a time to a date", {"col", 'T', 8, 0},
         Value(runtime::DateTime{runtime::Date::fromYmd(2024, 3, 15), 3600000}), "D", 8, 0, "15/03/2024 01:00:00"},
        {"number too wide for text", {"col", 'N', 8, 0}, Value(123456), "C", 3, 0, "123456"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cx.db.conn().exec("DROP TABLE IF EXISTS main.probe");
        // The first row is empty and can be carried; the bad value comes second, so a conversion
        // that writes row by row would have begun before it fails.
        makeProbe(c.present, {Value(""), c.value});
        const std::string before = test::databaseDump(cx.db);
        ui.boxes.clear();
        EXPECT_EQ(sqlmodifytable(cx, run, "probe", "col", c.width, c.type, c.decimals), -1);
        // Compares the whole database, not just `probe`, so leftovers of a rebuild show too.
        // Testing the equality as a boolean keeps two full dumps out of the failure message.
        EXPECT_TRUE(test::databaseDump(cx.db) == before);
        ASSERT_EQ(ui.boxes.size(), 1u);
        // The box gives the table name in capitals, the column as it was asked for and the value
        // in double quotes.
        EXPECT_NE(ui.boxes[0].text.find("PROBE"), std::string::npos) << ui.boxes[0].text;
        EXPECT_NE(ui.boxes[0].text.find("col"), std::string::npos) << ui.boxes[0].text;
        EXPECT_NE(ui.boxes[0].text.find("\"" + c.valueText + "\""), std::string::npos) << ui.boxes[0].text;
    }
    EXPECT_EQ(run.xupdatesmade, 0);
}

TEST_F(TableStructureTest, RebuildKeepsRowidsTagsAndOtherValues) {
    // appointm with its tags, rows with a gap in the rowids.
    for (int i = 1; i <= 5; ++i)
        test::insertRow(cx.db, "appointm",
                        {{"aptindex", Value("A" + std::to_string(i))}, {"clientno", Value("0000" + std::to_string(i))},
                         {"clientname", Value("Name " + std::to_string(i))}, {"duration", Value(15 * i)}});
    // Leaves rowids 1, 3, 4 and 5. A rebuild that numbered the rows afresh would give 1 to 4, and
    // the comparison of rows() below would fail.
    cx.db.execute("DELETE FROM appointm WHERE aptindex = 'A2'");
    auto tags = [&] {
        std::set<std::string> out;
        for (const auto& t : runtime::readTags(cx.db.conn(), "main", "appointm"))
            out.insert(t.tag + "=" + t.expression);
        return out;
    };
    // Leaves out clientno, the column being changed, and includes the rowid, so the result must be
    // identical before and after.
    auto rows = [&] {
        std::vector<std::string> out;
        runtime::Statement st(cx.db.conn(),
                              "SELECT rowid, aptindex, clientname, duration FROM appointm ORDER BY rowid");
        while (st.step())
            out.push_back(st.columnText(0) + "|" + st.columnText(1) + "|" + st.columnText(2) + "|" + st.columnText(3));
        return out;
    };
    const auto tagsBefore = tags();
    const auto rowsBefore = rows();
    // Without this, two empty sets would compare equal and the check on the tags would prove
    // nothing.
    ASSERT_FALSE(tagsBefore.empty());
    // The client numbers have five characters, so narrowing to C(5) loses nothing, and widening to
    // C(11) afterwards makes a second rebuild.
    EXPECT_EQ(sqlmodifytable(cx, run, "appointm", "clientno", 5, "C"), 1);
    EXPECT_EQ(sqlmodifytable(cx, run, "appointm", "clientno", 11, "C"), 1);
    EXPECT_EQ(tags(), tagsBefore);
    EXPECT_EQ(rows(), rowsBefore);
    EXPECT_EQ(valuesOf("appointm", "clientno"), (std::vector<std::string>{"00001", "00003", "00004", "00005"}));
    // The tags made again find the rows.
    EXPECT_EQ(cx.db.scalar("SELECT clientno FROM appointm INDEXED BY \"appointm.aptindex\" WHERE aptindex = 'A4'")
                  .value_or(Value()).text(),
              "00004");
}

// Widening indexkey from C(20) to C(22) also replaces its contents: the four rows sharing "OLD"
// must end with four different ids.
TEST_F(TableStructureTest, IndexKeyWidenedGivesEveryRowANewId) {
    cx.db.conn().exec(runtime::createTableSql("main", "probe", {{"name", 'C', 10, 0}, {"indexkey", 'C', 20, 0}}));
    for (int i = 0; i < 4; ++i) test::insertRow(cx.db, "probe", {{"name", Value("n")}, {"indexkey", Value("OLD")}});
    EXPECT_TRUE(tableaddindexkey(cx, run, "probe"));
    EXPECT_EQ(fieldOf("probe", "indexkey").width, 22);
    const auto ids = valuesOf("probe", "indexkey");
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 4u);
    for (const auto& id : ids) {
        EXPECT_EQ(id.size(), 22u);
        EXPECT_EQ(id.substr(0, 6), test::kFixtureSystemId);
    }
    // Already C(22): nothing changes.
    EXPECT_TRUE(tableaddindexkey(cx, run, "probe"));
    // The second call must keep the ids it finds; giving new ones on each run would change the
    // keys of rows already numbered.
    EXPECT_EQ(valuesOf("probe", "indexkey"), ids);
    EXPECT_EQ(run.xupdatesmade, 1);
}

// A work area named after the table itself is closed by the change and stays closed, so code that
// goes on using `probe` has to open it again.
TEST_F(TableStructureTest, OwnCopyUnderItsNameIsClosedFirst) {
    makeProbe({"col", 'C', 5, 0}, {Value("a")});
    cx.db.use("probe");
    EXPECT_EQ(sqlmodifytable(cx, run, "probe", "col", 8, "C"), 1);
    EXPECT_FALSE(cx.db.used("probe"));
}

TEST_F(TableStructureTest, TableHeldElsewhereFailsWithTheBoxAndIsUnchanged) {
    makeProbe({"col", 'C', 5, 0}, {Value("abc")});
    cx.db.conn().exec(runtime::createTableSql("main", "other", {{"col", 'C', 5, 0}}));
    // Taken as plain strings beforehand, so the child can connect a session of its own to the same
    // folders.
    const std::string dataFolder = ds->paths.dataFolder(), tempFolder = ds->paths.tempFolder();
    test::ChildProcess holder([&] {
        auto* s = new runtime::Session;  // held until the child ends
        s->connect(dataFolder, tempFolder);
        s->use("probe");
        return true;
    });
    // The change must not be tried before the child has the table open, or it could go through.
    ASSERT_TRUE(holder.ready());
    const std::string before = test::databaseDump(cx.db);
    // Three changes and one failure.
    EXPECT_EQ(sqlmodifytable(cx, run, "other", "col", 6, "C"), 1);
    // Taken after the first change to `other`, so the comparison below shows that the failure
    // undid none of the work done before it.
    const std::string otherChanged = test::databaseDump(cx.db);
    EXPECT_EQ(sqlmodifytable(cx, run, "probe", "col", 8, "C"), -1);
    EXPECT_TRUE(test::databaseDump(cx.db) == otherChanged);
    // A failure does not block later calls: they still succeed and count, and xupdated moves from
    // -1 back to 1.
    EXPECT_EQ(sqlmodifytable(cx, run, "other", "col", 7, "C"), 1);
    EXPECT_EQ(sqlmodifytable(cx, run, "other", "extra", 1, "L"), 1);
    EXPECT_EQ(run.xupdatesmade, 3);
    EXPECT_EQ(run.xupdated, 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, modifyFailureMessage("probe"));
    EXPECT_EQ(ui.boxes[0].text,
              "There are some database updates that need to be made to the <PROBE> table. Please make sure that no "
              "other users are logged in and try logging in again to make these updates.");
    EXPECT_EQ(fieldOf("probe", "col").width, 5);
    (void)before;
    holder.end();
    // Let go, the change goes through.
    EXPECT_EQ(sqlmodifytable(cx, run, "probe", "col", 8, "C"), 1);
}

// A work area under another alias is not closed for the caller, unlike one under the table's own
// name, so the change fails even within the same session.
TEST_F(TableStructureTest, AnotherWorkAreaOfTheTableRefusesTheChange) {
    makeProbe({"col", 'C', 5, 0}, {Value("abc")});
    cx.db.use("probe", "mine");
    EXPECT_EQ(sqlmodifytable(cx, run, "probe", "col", 8, "C"), -1);
    EXPECT_EQ(ui.boxes.size(), 1u);
}

}  // namespace
}  // namespace zor

namespace zor {
namespace {

class BatchIdsTest : public test::DataSetTest {};

// An id is the six-character system id, the date as eight digits and the milliseconds since
// midnight as eight digits. Starting at 86399998, the five ids end in 86399998, 86399999 and then,
// on the next date, 00000000 to 00000002. The fixed width makes text order the same as time order.
TEST_F(BatchIdsTest, BatchIdsAscendAndTheNextIdFollowsThem) {
    // A moment just before midnight: the batch rolls into the next date.
    clock.set(runtime::DateTime{runtime::Date::fromYmd(2024, 3, 15), 86400000 - 2});
    const std::vector<std::string> ids = uniqueids(cx, 5);
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids.front(), std::string(test::kFixtureSystemId) + "2024031586399998");
    EXPECT_EQ(ids[2], std::string(test::kFixtureSystemId) + "2024031600000000");
    for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_LT(ids[i - 1], ids[i]);
    // The batch has run ahead of the time set on the clock, so the next single id must follow the
    // last one handed out and not the clock.
    EXPECT_LT(ids.back(), uniqueid(cx));
    EXPECT_TRUE(uniqueids(cx, 0).empty());
}

}  // namespace
}  // namespace zor
