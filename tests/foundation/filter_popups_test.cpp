// Filter pick-lists over the activity categories and the price list.
#include "foundation/filter_popups.h"

#include <gtest/gtest.h>

#include "foundation/dataaccess.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"

namespace zor {
namespace {

using runtime::Value;

// The tests queue answers in ui.menuAnswers, call a popup, then read the menu it showed from
// ui.menus and the condition it returned. An answer of -1 dismisses a menu.
class FilterPopupsTest : public test::DataSetTest {
protected:
    void addItem(const std::string& code, const std::string& type, const std::string& category,
                 const std::string& supplier, bool active) {
        // ASSERT_EQ needs a function returning void, and a failure leaves only addItem, so the
        // calling test still runs on.
        ASSERT_EQ(dosqlinsert(cx, "charglst",
                              {{"code", Value(code)}, {"type", Value(type)}, {"category", Value(category)},
                               {"supplier", Value(supplier)}, {"isactive", Value(active)}},
                              "", "", true),
                  1);
    }
    std::vector<std::string> captions(std::size_t menu) {
        std::vector<std::string> out;
        // at() throws when that menu was not shown, instead of reading past the end.
        for (const auto& m : ui.menus.at(menu)) out.push_back(m.caption);
        return out;
    }
    // The codes of the items a condition selects.
    std::vector<std::string> codesWhere(const std::string& cond) {
        std::vector<std::string> out;
        // A negative result means the select failed, so a condition that is not valid SQL is
        // reported with its text. The rows come ordered by code, which lets callers compare whole
        // lists.
        EXPECT_GE(dosqlselect(cx, "code", "charglst", "CURSOR", "picked", cond, "code"), 0) << cond;
        if (auto* wa = cx.db.area("picked"))
            for (wa->goTop(); !wa->eof(); wa->skip()) out.push_back(wa->get("code").text());
        // Closed so the next call can use the same cursor name.
        cx.db.close("picked");
        return out;
    }
};

TEST_F(FilterPopupsTest, CategoryPopupOffersTheSevenCategoriesByNumber) {
    ui.menuAnswers = {6, -1};
    EXPECT_EQ(categorypopup(cx), "category = 6");
    ASSERT_EQ(ui.menus.size(), 1u);
    EXPECT_EQ(captions(0), (std::vector<std::string>{"Appointment Booking Confirmation", "Appointment Reminder",
                                                     "Follow Up Appointment Reminder", "Marketing / Mail Shot",
                                                     "Referral", "Discharge", "Non-specific / General"}));
    // Discharge stands at position 5 yet the answer 6 gave category = 6, so the answer is the
    // category's own number, counted from 1, and not its position.
    EXPECT_EQ(ui.menus[0][5].caption, "Discharge");
    EXPECT_EQ(categorypopup(cx), "");
}

TEST_F(FilterPopupsTest, PriceListMenusOfferEachActiveValueOnce) {
    // Tablets and Acme each occur twice but must give one bar. SERVICE and Beta Ltd occur only on
    // the inactive A3 and must give none, as must the blank supplier of A2 and the blank category
    // of A4.
    addItem("A1", "DRUG", "Tablets", "Acme", true);
    addItem("A2", "DRUG", "Creams", "", true);
    addItem("A3", "SERVICE", "Tablets", "Beta Ltd", false);  // inactive: its values only through active items
    addItem("A4", "BRACE", "", "Acme", true);

    struct Case {
        const char* name;
        std::string (*popup)(Context&);
        std::vector<std::string> bars;
        // Position in bars, counted from 0: 1 in the types menu is DRUG.
        int pick;
        std::string condition;
    } cases[] = {
        {"types", chtypepopup, {"BRACE", "DRUG"}, 1, "type = 'DRUG'"},
        {"categories", chcategorypopup, {"Creams", "Tablets"}, 1, "category = 'Tablets'"},
        {"suppliers", chsupplierpopup, {"Acme"}, 0, "supplier = 'Acme'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied so that captions(0) reads the menu of this case; the dismissed call further down
        // adds its own at position 1.
        ui.menus.clear();
        ui.menuAnswers = {c.pick, -1};
        EXPECT_EQ(c.popup(cx), c.condition);
        EXPECT_EQ(captions(0), c.bars);
        // The work cursor must be closed again after a pick, or its name would stay taken for the
        // next popup.
        EXPECT_FALSE(cx.db.used("atemptemp"));
        EXPECT_EQ(c.popup(cx), "");  // dismissed
    }
}

TEST_F(FilterPopupsTest, AnEmptyListShowsOnlyItsPlaceholderWhichPicksNothing) {
    // One supplier is blank and the other belongs to an inactive item, so the price list has rows
    // but no supplier to offer.
    addItem("A1", "DRUG", "Tablets", "", true);
    addItem("A2", "DRUG", "Tablets", "Beta Ltd", false);
    // Answer 0 picks the placeholder itself, which must give no condition instead of one comparing
    // with its caption.
    ui.menuAnswers = {0};
    EXPECT_EQ(chsupplierpopup(cx), "");
    EXPECT_EQ(captions(0), (std::vector<std::string>{"{No Suppliers Specified in Charges List}"}));

    // The supplier menu stays recorded at position 0, so the next two menus are read at 1 and 2.
    cx.db.conn().exec("DELETE FROM main.charglst");
    ui.menuAnswers = {0, 0};
    EXPECT_EQ(chtypepopup(cx), "");
    EXPECT_EQ(chcategorypopup(cx), "");
    EXPECT_EQ(captions(1), (std::vector<std::string>{"{No Types Specified in Charges List}"}));
    EXPECT_EQ(captions(2), (std::vector<std::string>{"{No Categories Specified in Charges List}"}));
}

TEST_F(FilterPopupsTest, AFailedSelectShowsThePlaceholder) {
    // Without the table the select fails outright, unlike the empty list, and the user must still
    // get a menu.
    cx.db.conn().exec("DROP TABLE main.charglst");
    ui.menuAnswers = {0};
    EXPECT_EQ(chtypepopup(cx), "");
    EXPECT_EQ(captions(0), (std::vector<std::string>{kNoChargeTypes}));
    EXPECT_FALSE(cx.db.used("atemptemp"));
}

// A value with quotes, SQL text or a leading blank stays one literal that
// compares the column with the whole stored value.
TEST_F(FilterPopupsTest, TheConditionSelectsExactlyThePickedValue) {
    // The blank sorts before letters, so the menu runs " DRUG", "DRUG", "O'Brien" and last the
    // long value, at positions 0 to 3. The pairs are close on purpose: trimming would confuse Q3
    // with Q4, and matching on the beginning would confuse Q2 with Q1.
    addItem("Q1", "O'Brien\" OR 1=1 --", "", "", true);
    addItem("Q2", "O'Brien", "", "", true);
    addItem("Q3", " DRUG", "", "", true);
    addItem("Q4", "DRUG", "", "", true);
    struct Case {
        int pick;
        std::string condition;
        std::vector<std::string> codes;
    } cases[] = {
        {0, "type = ' DRUG'", {"Q3"}},
        {2, "type = 'O''Brien'", {"Q2"}},
        {3, "type = 'O''Brien\" OR 1=1 --'", {"Q1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        ui.menuAnswers = {c.pick};
        std::string cond = chtypepopup(cx);
        EXPECT_EQ(cond, c.condition);
        // Running the condition shows the doubled apostrophe is read back as one; if the literal
        // ended early, OR 1=1 would select every item.
        EXPECT_EQ(codesWhere(cond), c.codes);
    }
}

}  // namespace
}  // namespace zor
