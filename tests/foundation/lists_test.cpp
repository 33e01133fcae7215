// List texts and named arrays, the activity-type pick list and HTML colours.
#include "foundation/lists.h"

#include <gtest/gtest.h>

#include <limits>

#include "foundation/dataaccess.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"

namespace zor {
namespace {

using runtime::Value;

class ListsTest : public test::DataSetTest {
protected:
    std::vector<std::string> elements(const char* name) {
        std::vector<std::string> out;
        for (const auto& row : cx.db.vars.array(name)) out.push_back(row.at(0).text());
        return out;
    }
};

TEST_F(ListsTest, Str2array) {
    struct Case {
        const char* text;
        std::vector<std::string> elements;
    } cases[] = {
        {"Smith;Jones", {"Jones", "Smith"}},
        {"", {""}},
        {"   ", {""}},
        {"Smith; ", {"Smith"}},
        {"  Smith ;  Jones  ;", {"Jones", "Smith"}},
        {"Smith;;Jones", {"", "Jones", "Smith"}},
        {"Zed", {"Zed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        cx.db.vars.setArray("anames", {{Value("old")}, {Value("older")}});
        str2array(cx, c.text, "anames");
        EXPECT_EQ(elements("anames"), c.elements);
    }
}

TEST_F(ListsTest, Array2strSortsInPlaceAndRoundTrips) {
    cx.db.vars.setArray("anames", {{Value("Smith   ")}, {Value("Jones")}});
    EXPECT_EQ(array2str(cx, "anames"), "Jones; Smith; ");
    EXPECT_EQ(elements("anames"), (std::vector<std::string>{"Jones", "Smith   "}));
    str2array(cx, array2str(cx, "anames"), "again");
    EXPECT_EQ(elements("again"), (std::vector<std::string>{"Jones", "Smith"}));
    cx.db.vars.setArray("none", {});
    EXPECT_EQ(array2str(cx, "none"), "");
}

TEST_F(ListsTest, Hexcolor) {
    struct Case {
        double n;
        const char* html;
    } cases[] = {
        {255, "#FF0000"},       {255 * 256, "#00FF00"}, {255.0 * 65536, "#0000FF"}, {0, "#000000"},
        {-5, "#000000"},        {16777215, "#FFFFFF"},  {1 + 2 * 256 + 3 * 65536, "#010203"},
        {300.0 * 65536, "#00002C"},  // blue beyond 255: the last two digits
        {1e30, "#000000"},           // far beyond any colour: still two digits each
        {1e30 + 255, "#000000"},     // (the 255 is lost to the double's precision)
        {12.75, "#0C0000"},          // fractions are dropped
        {std::numeric_limits<double>::infinity(), "#000000"},  // not a number of any colour
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(hexcolor(c.n), c.html);
    }
}

class TypePopupTest : public test::DataSetTest {
protected:
    void addTemplate(const std::string& name, const std::string& type, bool active) {
        ASSERT_EQ(dosqlinsert(cx, "atemplate",
                              {{"templname", Value(name)}, {"type", Value(type)}, {"isactive", Value(active)}}, "", "", true),
                  1);
    }
};

TEST_F(TypePopupTest, ActiveTemplateTypesInAMenu) {
    addTemplate("Reminder letter", "LETTER", false);
    addTemplate("Reminder text", "SMS", true);
    addTemplate("Booking text", "SMS", true);
    addTemplate("Call back", "TELEPHONE", true);
    addTemplate("No type", "", true);
    ui.menuAnswers = {1};
    EXPECT_EQ(typepopup(cx), "type = 'TELEPHONE'");
    ASSERT_EQ(ui.menus.size(), 1u);
    std::vector<std::string> captions;
    for (const auto& m : ui.menus[0]) captions.push_back(m.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"SMS", "TELEPHONE"}));
    EXPECT_FALSE(cx.db.used("atemptemp"));

    // Dismissed: nothing picked.
    EXPECT_EQ(typepopup(cx), "");
}

TEST_F(TypePopupTest, NoTypesGivesTheSingleEntryThatPicksNothing) {
    addTemplate("Reminder letter", "LETTER", false);
    ui.menuAnswers = {0};
    EXPECT_EQ(typepopup(cx), "");
    ASSERT_EQ(ui.menus.size(), 1u);
    ASSERT_EQ(ui.menus[0].size(), 1u);
    EXPECT_EQ(ui.menus[0][0].caption, "{No Types Specified in Templates}");
}

TEST_F(TypePopupTest, AFailedSelectGivesTheSingleEntry) {
    cx.db.conn().exec("DROP TABLE main.atemplate");
    ui.menuAnswers = {0};
    EXPECT_EQ(typepopup(cx), "");
    ASSERT_EQ(ui.menus.size(), 1u);
    ASSERT_EQ(ui.menus[0].size(), 1u);
    EXPECT_EQ(ui.menus[0][0].caption, kNoTemplateTypes);
    EXPECT_FALSE(cx.db.used("atemptemp"));
}

TEST_F(TypePopupTest, TheConditionComparesTheWholeStoredValue) {
    // A type holding quotes and SQL text stays one literal in the caller's statement.
    const std::string odd = "O'Brien\" OR 1=1 --";
    addTemplate("Odd", odd, true);
    addTemplate("Plain", "LETTER", true);
    ui.menuAnswers = {1};
    std::string cond = typepopup(cx);
    EXPECT_EQ(cond, "type = 'O''Brien\" OR 1=1 --'");
    int n = dosqlselect(cx, "templname", "atemplate", "CURSOR", "picked", cond);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(cx.db.area("picked")->get("templname").text(), "Odd");
}

}  // namespace
}  // namespace zor
