// Access rights: the silent test, the refusal box and its wording from the
// security table.
#include "foundation/rights.h"

#include <gtest/gtest.h>

#include "foundation/tables.h"
#include "support/dataset_fixture.h"

namespace zor {
namespace {

using runtime::Value;
using Rights = std::vector<std::string>;

// Rows added here go into the data set's security table, from which securitycheck words its
// refusal. The rights themselves are not stored there: each test puts them in cx.g.guseraccess.
class RightsTest : public test::DataSetTest {
protected:
    void addSecurity(const char* id, const char* item, const char* subgroup) {
        cx.db.execute("INSERT INTO security (id, item, subgroup) VALUES (:i, :t, :s)",
                      {{"i", Value(id)}, {"t", Value(item)}, {"s", Value(subgroup)}});
    }
};

// The rights list is read in pairs, an id followed by its barred letters. In {"0101", "0201",
// "0305", "P"} the "0201" stands where the letters of 0101 belong, so asking for 0201 finds no id
// and is allowed. A letter is refused when it occurs in the letters of the first matching id; a
// list that begins with "{None}" refuses even an id that follows it.
TEST_F(RightsTest, MenucheckAnswersFromTheRightsList) {
    struct Case {
        const char* name;
        Rights rights;
        const char* id;
        const char* letter;
        bool allowed;
    };
    const Case cases[] = {
        {"no rights set up refuses", {"{None}"}, "0103", "P", false},
        {"no rights set up refuses any id", {"{None}", "0103", ""}, "9999", "S", false},
        {"id not in the list allows", {"0103", "P"}, "0201", "O", true},
        {"empty list allows", {}, "0201", "O", true},
        {"barred letter refused", {"0103", "MDE"}, "0103", "M", false},
        {"barred D", {"0103", "MDE"}, "0103", "D", false},
        {"barred E", {"0103", "MDE"}, "0103", "E", false},
        {"S allowed", {"0103", "MDE"}, "0103", "S", true},
        {"A allowed", {"0103", "MDE"}, "0103", "A", true},
        {"P allowed", {"0103", "MDE"}, "0103", "P", true},
        {"V allowed", {"0103", "MDE"}, "0103", "V", true},
        {"O allowed", {"0103", "MDE"}, "0103", "O", true},
        {"letters compare in case", {"0103", "mde"}, "0103", "M", true},
        {"second right of the list", {"0101", "", "0201", "O"}, "0201", "O", false},
        {"an id among the letters is not an id", {"0101", "0201", "0305", "P"}, "0201", "O", true},
        {"letters entry equal to the id is passed over", {"0101", "0305", "0305", "P"}, "0305", "P", false},
        {"the first entry of an id counts", {"0305", "", "0305", "P"}, "0305", "P", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cx.g.guseraccess = c.rights;
        EXPECT_EQ(menucheck(cx, c.id, c.letter), c.allowed);
    }
    // Checked after the whole loop, so one box from any case fails the test: menucheck answers by
    // its return value alone.
    EXPECT_TRUE(ui.boxes.empty());
}

// The item names the thing refused, the subgroup stands in when the item is blank, and "this item"
// when both are blank or the id has no row. "the" is left out after a final small s, so "Letters"
// stands alone while "DOCUMENTS" keeps it.
TEST_F(RightsTest, SecuritycheckWordsTheRefusal) {
    addSecurity("0101", "Client Record", "Clients");
    addSecurity("0102", "Letters", "Correspondence");
    addSecurity("0103", "DOCUMENTS", "Library");
    addSecurity("0104", "", "Diary");
    addSecurity("0105", "  Invoice  ", "");
    addSecurity("0106", "", "");
    struct Case {
        const char* name;
        const char* id;
        const char* letter;
        const char* text;
    };
    const Case cases[] = {
        {"no row", "0999", "D", "Your Access Rights do not allow you to Delete this item"},
        {"no row, own records only", "0999", "O",
         "Your Access Rights do not allow you to access this item except for your own records"},
        {"singular item", "0101", "M", "Your Access Rights do not allow you to Modify the Client Record"},
        {"plural item", "0102", "P", "Your Access Rights do not allow you to Print Letters"},
        {"capital S still takes the", "0103", "A", "Your Access Rights do not allow you to Add the DOCUMENTS"},
        {"group when no item", "0104", "V", "Your Access Rights do not allow you to Preview the Diary"},
        {"item trimmed", "0105", "E", "Your Access Rights do not allow you to Export the Invoice"},
        {"row without names", "0106", "S", "Your Access Rights do not allow you to Select this item"},
        {"unknown letter has no verb", "0101", "X", "Your Access Rights do not allow you to the Client Record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is built from the case's own id and letter, so the check must refuse and only
        // the wording differs from case to case.
        cx.g.guseraccess = {c.id, c.letter};
        ui.boxes.clear();
        EXPECT_FALSE(securitycheck(cx, c.id, c.letter));
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, c.text);
        // The refusal has to open the security table to find its names; here the caller did not
        // have it open, so it must be closed again.
        EXPECT_FALSE(cx.db.used("security"));
    }
}

TEST_F(RightsTest, SecuritycheckAllowsSilentlyAndRestoresTheCallersArea) {
    addSecurity("0305", "Letters", "");
    cx.g.guseraccess = {"0305", "P"};
    // A is not among the barred letters "P", so the answer is true and no box appears, although a
    // security row exists.
    EXPECT_TRUE(securitycheck(cx, "0305", "A"));
    EXPECT_TRUE(ui.boxes.empty());

    ASSERT_TRUE(opendbf(cx, "client"));
    // The area number is kept to show that a refusal, which visits the security table on the way,
    // returns to the very area the caller had selected.
    int area = cx.db.selected();
    EXPECT_FALSE(securitycheck(cx, "0305", "P"));
    EXPECT_EQ(cx.db.selected(), area);
    EXPECT_EQ(cx.db.selectedArea().alias(), "client");

    // A security table the caller had open stays open.
    ASSERT_TRUE(opendbf(cx, "security"));
    EXPECT_FALSE(securitycheck(cx, "0305", "P"));
    EXPECT_TRUE(cx.db.used("security"));
}

// With "{None}" the general message replaces the usual wording. No security row is added for 0104,
// and the single box shows that the ordinary refusal does not follow.
TEST_F(RightsTest, NoRightsAtAllShowsOnlyTheNoRightsMessage) {
    cx.g.guseraccess = {"{None}"};
    EXPECT_FALSE(securitycheck(cx, "0104", "A"));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "You do not have ANY Access Rights set up. Please refer to your System Administrator to set up your "
              "appropriate Access Rights.");
}

}  // namespace
}  // namespace zor
