// The layout text format, filling a layout from a cursor's rows and memory
// variables, and the layouts a new data set starts with.
#include "correspondence/layouts.h"

#include <gtest/gtest.h>

#include "runtime/files.h"
#include "runtime/workarea.h"
#include "schema/layouts.h"
#include "support/dataset_fixture.h"

namespace zor {
namespace {

using runtime::Value;

// Checks the layout parser on inline text, then has fillLayout lay a parsed layout over a
// hand-built `mail` cursor, and last reads the layout files of a fresh data set from disk.
// parseLayout and readLayout both answer a Result, so a test first asserts that it holds before
// reaching through it. Boxes carry names, not values; the cursor rows and the memory variable must
// therefore be in place before fillLayout runs.
TEST(LayoutFormat, ReadsEveryDirective) {
    Result<Layout> l = parseLayout(
        "# a comment line\r\n"
        "size 101.6 50.8   # 4 x 2 inches\n"
        "margins 2 3 4 5\n"
        "font 9.5 Liberation Sans Narrow\n"
        "text 0 0 90 8 field fullname bold size 12\n"
        "text 0 9 90 30 var address\n");
    ASSERT_TRUE(l) << l.message();
    EXPECT_DOUBLE_EQ(l->widthMm, 101.6);
    EXPECT_DOUBLE_EQ(l->heightMm, 50.8);
    // The second of the four margins is the top and the fourth the bottom, so "2 3 4 5" gives 3
    // and 5.
    EXPECT_DOUBLE_EQ(l->top, 3);
    EXPECT_DOUBLE_EQ(l->bottom, 5);
    // The family is the rest of the line after the point size, spaces included.
    EXPECT_EQ(l->fontFamily, "Liberation Sans Narrow");
    EXPECT_DOUBLE_EQ(l->fontPoints, 9.5);
    EXPECT_FALSE(l->flow);
    ASSERT_EQ(l->boxes.size(), 2u);
    EXPECT_EQ(l->boxes[0].source, LayoutBox::Source::Field);
    EXPECT_EQ(l->boxes[0].name, "fullname");
    EXPECT_TRUE(l->boxes[0].bold);
    EXPECT_DOUBLE_EQ(l->boxes[0].points, 12);
    EXPECT_EQ(l->boxes[1].source, LayoutBox::Source::MemVar);
}

// Lines count from 1, and a negative margin gets the same message as a missing number. A zero
// width is a fault of the layout as a whole, so that message carries no line number.
TEST(LayoutFormat, FaultsNameTheirLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"size 89\n", "Layout line 1: unknown line size"},
        {"size 89 x\n", "Layout line 1: size needs two numbers"},
        {"size 89 36\nmargins 1 2 3 -4\n", "Layout line 2: margins need four numbers"},
        {"text 0 0 10 10 expr upper(fullname)\n", "Layout line 1: a text box names a field or a var"},
        {"text 0 0 10 10 field fullname italic\n", "Layout line 1: unknown word italic"},
        {"print fullname\n", "Layout line 1: unknown line print"},
        {"size 0 36\n", "Layout has no size"},
    };
    for (const Case& c : cases) {
        Result<Layout> l = parseLayout(c.text);
        EXPECT_FALSE(l) << c.text;
        EXPECT_EQ(l.message(), c.message) << c.text;
    }
}

class LayoutFillTest : public test::DataSetTest {};

TEST_F(LayoutFillTest, NamesAreLookedUpNeverEvaluated) {
    Result<Layout> l = parseLayout(
        "text 0 0 10 10 field lettertext\n"
        "text 0 0 10 10 var greeting\n"
        "text 0 0 10 10 field upper(lettertext)\n"
        "text 0 0 10 10 var nosuchvar\n");
    ASSERT_TRUE(l);
    runtime::WorkArea& mail = cx.db.createCursor("mail", {{"clientno", 'C', 11, 0}, {"lettertext", 'M', 0, 0}});
    mail.append({{"clientno", Value("00001ABC123")}, {"lettertext", Value::memo("First letter")}});
    mail.append({{"clientno", Value("00002ABC123")}, {"lettertext", Value::memo("Second letter")}});
    // Leaves the pointer on the last row, so the fill has to start again from row 1 and then put
    // the pointer back on 2.
    mail.goTo(2);
    cx.db.vars.set("greeting", Value("Hello"));
    Sheet sheet = fillLayout(cx, l.value());
    ASSERT_EQ(sheet.pages.size(), 2u);  // one page per row
    // The first index is the page, the second the box in the order of the layout text.
    EXPECT_EQ(sheet.pages[0][0].text, "First letter");
    EXPECT_EQ(sheet.pages[1][0].text, "Second letter");
    EXPECT_EQ(sheet.pages[0][1].text, "Hello");
    EXPECT_EQ(sheet.pages[0][2].text, "");  // not a field: nothing is evaluated
    EXPECT_EQ(sheet.pages[0][3].text, "");
    EXPECT_EQ(mail.recno(), 2);  // the row pointer is where it was
}

TEST_F(LayoutFillTest, ANewDataSetHasTheLabelAndLetterLayouts) {
    std::string formats = ds->paths.root + ds->paths.set + "formats/";
    for (const char* name : {schema::kLabelLayoutFile, schema::kLetterLayoutFile}) {
        Result<Layout> l = readLayout(formats + name);
        ASSERT_TRUE(l) << name << ": " << l.message();
        EXPECT_EQ(l->boxes.size(), 1u) << name;
    }
    // Reading through the Result unchecked is fine here, because the loop above has already
    // asserted that both files parse.
    EXPECT_EQ(readLayout(formats + schema::kLetterLayoutFile)->boxes[0].name, "lettertext");
    EXPECT_EQ(readLayout(formats + schema::kLabelLayoutFile)->boxes[0].name, "address");
    EXPECT_FALSE(readLayout(formats + "missing.lbx"));
}

}  // namespace
}  // namespace zor
