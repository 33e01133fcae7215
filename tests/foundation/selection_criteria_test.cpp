// The text form of a selection's criteria.
#include "foundation/selection_criteria.h"

#include <gtest/gtest.h>

#include "runtime/session.h"
#include "support/dataset_fixture.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;

// Seven columns, each closed by a bar, then a line end. The star in column two marks the
// placeholder, and the other five columns are empty.
const std::string kPlaceholderLine = "No Further Criteria|*||||||\r\n";

// Both functions under test work on the session array "aselecrit": aselecrit2str reads it and
// str2aselecrit fills it. The tests therefore set the array or the text and look at the other
// side.
class SelectionCriteriaTest : public test::DataSetTest {
protected:
    runtime::MemVars::Array& crit() { return cx.db.vars.array("aselecrit"); }
    // Columns three to five get fixed texts, so a shifted column shows up at once in the expected
    // line. The two values of the criterion sit at indexes 5 and 6.
    static std::vector<Value> row(const char* c1, const char* c2, Value v1, Value v2) {
        return {Value(c1), Value(c2), Value("C3"), Value("C4"), Value("C5"), std::move(v1), std::move(v2)};
    }
};

// Empty text and the placeholder line mean the same selection: either one yields a single
// placeholder row, and that row is written as the placeholder line, not as empty text.
TEST_F(SelectionCriteriaTest, ThePlaceholderRoundTrips) {
    str2aselecrit(cx, "");
    ASSERT_EQ(crit().size(), 1u);
    EXPECT_EQ(crit()[0][0].text(), "No Further Criteria");
    EXPECT_EQ(crit()[0][1].text(), "*");
    EXPECT_EQ(aselecrit2str(cx), kPlaceholderLine);

    str2aselecrit(cx, kPlaceholderLine);
    ASSERT_EQ(crit().size(), 1u);
    EXPECT_EQ(crit()[0][1].text(), "*");
    EXPECT_EQ(crit()[0][5], Value(""));
    EXPECT_EQ(aselecrit2str(cx), kPlaceholderLine);
}

TEST_F(SelectionCriteriaTest, LinesWithoutSixBarsAreSkipped) {
    // "a|b|c|d|e|" has five bars, one too few to close the first value. When no line qualifies,
    // the array still ends up with the placeholder row.
    for (const char* text : {"", "a|b|c|d|e|\r\n", "just text", "\r\n\r\n"}) {
        SCOPED_TRACE(text);
        str2aselecrit(cx, text);
        ASSERT_EQ(crit().size(), 1u);
        EXPECT_EQ(crit()[0][0].text(), "No Further Criteria");
    }
}

// A number takes ten characters inside its brackets, with four decimals as long as they fit.
// 123456.789 would need eleven with four, so it keeps three; 123456789 keeps none; eleven whole
// digits do not fit and give ten stars. Dates are written day first, and text loses its outer
// blanks.
TEST_F(SelectionCriteriaTest, ValuesAreWrittenByTheirType) {
    struct Case {
        const char* name;
        Value value;
        std::string field;
    } cases[] = {
        {"number", Value(2.5), "[    2.5000]"},
        {"negative", Value(-12.25), "[  -12.2500]"},
        {"six whole digits", Value(123456.789), "[123456.789]"},
        {"nine whole digits", Value(123456789.0), "[ 123456789]"},
        {"eleven whole digits", Value(12345678901.0), "[**********]"},
        {"date", Value(Date::fromYmd(2024, 3, 5)), "{05/03/2024}"},
        {"empty date", Value(Date{}), "{  /  /    }"},
        {"text", Value("  Smith  "), "Smith"},
        {"empty text", Value(""), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cx.db.vars.setArray("aselecrit", {row("Name", "=", c.value, Value(""))});
        EXPECT_EQ(aselecrit2str(cx), "Name|=|C3|C4|C5|" + c.field + "||\r\n");
    }
}

// The mark around a value decides its type on reading: brackets give a number, braces a date, and
// bare text stays text. What the writing rounds off is gone, so 1.23456 is written as 1.2346 and
// comes back as that.
TEST_F(SelectionCriteriaTest, ValuesReadBackByTheirMark) {
    struct Case {
        const char* name;
        Value value;
        Value back;
    } cases[] = {
        {"number", Value(2.5), Value(2.5)},
        {"negative", Value(-12.25), Value(-12.25)},
        {"more than four decimals", Value(1.23456), Value(1.2346)},
        {"six whole digits lose a decimal", Value(123456.7891), Value(123456.789)},
        {"date", Value(Date::fromYmd(2024, 3, 5)), Value(Date::fromYmd(2024, 3, 5))},
        {"empty date", Value(Date{}), Value(Date{})},
        {"text", Value(" Smith "), Value("Smith")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cx.db.vars.setArray("aselecrit", {row("Name", "=", c.value, Value(""))});
        // The result replaces the row just written out, so crit() below shows what was read and
        // not the original.
        str2aselecrit(cx, aselecrit2str(cx));
        ASSERT_EQ(crit().size(), 1u);
        EXPECT_EQ(crit()[0][5], c.back);
        EXPECT_EQ(crit()[0][6], Value(""));
    }
}

// A row with an empty first column is dropped without leaving a line. If nothing else remains the
// result is empty text, which str2aselecrit would turn into the placeholder.
TEST_F(SelectionCriteriaTest, RowsWithAnEmptyFirstColumnAreNotCriteria) {
    cx.db.vars.setArray("aselecrit", {row("", "=", Value(1.0), Value(2.0)), row("Age", ">", Value(18.0), Value(""))});
    EXPECT_EQ(aselecrit2str(cx), "Age|>|C3|C4|C5|[   18.0000]||\r\n");
    cx.db.vars.setArray("aselecrit", {row("", "=", Value(1.0), Value(2.0))});
    EXPECT_EQ(aselecrit2str(cx), "");
}

TEST_F(SelectionCriteriaTest, ColumnsAreReadUnchangedAndEachCriterionGetsItsRow) {
    str2aselecrit(cx, "Surname| = |a|b|c|Smith|Smyth|\r\nAge|>|x|y|z|[   18.0000]|[   65.0000]|\r\n");
    ASSERT_EQ(crit().size(), 2u);
    EXPECT_EQ(crit()[0][1].text(), " = ");  // columns 1 to 5 as they stand
    EXPECT_EQ(crit()[0][5], Value("Smith"));
    EXPECT_EQ(crit()[0][6], Value("Smyth"));
    EXPECT_EQ(crit()[1][0].text(), "Age");
    EXPECT_EQ(crit()[1][5], Value(18.0));
    EXPECT_EQ(crit()[1][6], Value(65.0));
}

// The line stops after its sixth bar, so there is no second value to read and the first one, 1
// February 2024, is used for both. With a seventh bar the second value counts as present but
// empty, and it stays empty text.
TEST_F(SelectionCriteriaTest, ALineWithSixBarsHasItsSecondValueEqualToTheFirst) {
    str2aselecrit(cx, "Seen|since|a|b|c|{01/02/2024}|");
    ASSERT_EQ(crit().size(), 1u);
    EXPECT_EQ(crit()[0][5], Value(Date::fromYmd(2024, 2, 1)));
    EXPECT_EQ(crit()[0][6], Value(Date::fromYmd(2024, 2, 1)));
}

// A starred line goes into row one and replaces what is there, so two of them leave one row and
// not two.
TEST_F(SelectionCriteriaTest, TwoStarredLinesLeaveOnlyTheSecondInRowOne) {
    str2aselecrit(cx, "First|*a|||||\r\nSecond|*b|||||\r\n");
    ASSERT_EQ(crit().size(), 1u);
    EXPECT_EQ(crit()[0][0].text(), "Second");
}

// Written unchanged, a "|" or line end inside a value would split the
// criterion into wrong fields or into two lines; it is written as a blank.
TEST_F(SelectionCriteriaTest, BarsAndLineEndsInsideAValueCannotCorruptTheSelection) {
    // Each offending character becomes one blank, so "\r\n" turns into two. The change is one-way:
    // reading the text back gives "Knee Back  Hip", and the bar is not restored. The ordinary
    // second row shows that the following line is still found.
    cx.db.vars.setArray("aselecrit", {
        {Value("Notes|x"), Value("contains"), Value("a\r\nb"), Value(""), Value(""), Value("Knee|Back\r\nHip"),
         Value("x\ny")},
        row("Age", ">", Value(18.0), Value("")),
    });
    std::string text = aselecrit2str(cx);
    EXPECT_EQ(text, "Notes x|contains|a  b|||Knee Back  Hip|x y|\r\nAge|>|C3|C4|C5|[   18.0000]||\r\n");
    str2aselecrit(cx, text);
    ASSERT_EQ(crit().size(), 2u);
    EXPECT_EQ(crit()[0][0].text(), "Notes x");
    EXPECT_EQ(crit()[0][5], Value("Knee Back  Hip"));
    EXPECT_EQ(crit()[0][6], Value("x y"));
    EXPECT_EQ(crit()[1][5], Value(18.0));
}

}  // namespace
}  // namespace zor
