// The custom-form menus as bar sequences over small zorform1 fixtures.
#include "correspondence/formmenus.h"

#include <gtest/gtest.h>

#include "foundation/dataaccess.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"

namespace zor {
namespace {

using runtime::Value;
using Bars = std::vector<std::string>;

// One zorform1 row. A consoption of 1 or 2 puts the form among the consultation forms at the top
// of the menu, and 0 keeps it out of them. A favourite goes below All Forms, and a form not in use
// appears in neither place.
struct FormRow {
    const char* formid;
    const char* heading;
    const char* category;
    bool inuse;
    int consoption;
    bool favourite;
};

// Flattens a menu to one string per bar so that whole menus compare in one step. Submenus are
// named but not built. A bar without a code reads "(none)", whereas an empty code leaves nothing
// after the equals sign, as in "No Favourites Set Up = ".
Bars bars(const PopupMenu& m) {
    Bars out;
    for (const PopupBar& b : m.bars) {
        if (b.separator) out.push_back("---");
        else if (b.build) out.push_back(b.caption + " > " + b.submenu);
        else out.push_back(b.caption + " = " + (b.code ? *b.code : "(none)"));
    }
    return out;
}

class FormMenusTest : public test::DataSetTest {
protected:
    FormMenusTest() { cx.host = &host; }
    // Replaces the whole table, so a case never sees the forms of the one before. A failed ASSERT
    // here leaves only this helper, and the calling test carries on.
    void forms(const std::vector<FormRow>& rows) {
        cx.db.execute("DELETE FROM main.zorform1");
        for (const FormRow& r : rows) {
            ASSERT_EQ(dosqlinsert(cx, "zorform1",
                                  {{"formid", Value(r.formid)}, {"heading", Value(r.heading)}, {"category", Value(r.category)},
                                   {"inuse", Value(r.inuse)}, {"consoption", Value(double(r.consoption))},
                                   {"favourite", Value(r.favourite)}},
                                  "", "", true),
                      1);
        }
    }
    // Builds the chain from the open consultation to its form: the host's event id finds the
    // appointment, its appttype finds the type row, and that row's formid names the form.
    void consultation(const std::string& eventid, const std::string& appttype, const std::string& formid) {
        host.consultationEventid = eventid;
        cx.db.execute("INSERT INTO main.appointm (aptindex, eventid, appttype) VALUES ('A1', :e, :t)",
                      {{"e", Value(eventid)}, {"t", Value(appttype)}});
        cx.db.execute("INSERT INTO main.appttype (appttype, formid) VALUES (:t, :f)",
                      {{"t", Value(appttype)}, {"f", Value(formid)}});
    }
    test::RecordingHost host;
};

// Headings decide the order and lose their padding: Neck is inserted before Back Pain with a
// trailing space, yet comes second as "Neck".
TEST_F(FormMenusTest, MainMenuCases) {
    const FormRow neck{"F-NECK", "Neck ", "Spine", true, 1, false};
    const FormRow back{"F-BACK", "Back Pain", "Spine", true, 2, false};
    const FormRow intake{"F-INTAKE", "Intake", "General", true, 0, true};
    const FormRow oldFav{"F-OLD", "Old favourite", "General", false, 1, true};
    struct Case {
        const char* name;
        std::vector<FormRow> rows;
        Bars expected;
    } cases[] = {
        {"nothing at all", {}, {"All Forms ... > categorypopup", "---", "No Favourites Set Up = "}},
        {"consultation forms, no favourites", {neck, back},
         {"Back Pain = F-BACK", "Neck = F-NECK", "---", "All Forms ... > categorypopup", "---", "No Favourites Set Up = "}},
        {"a consultation form that is a favourite is offered twice", {{"F-BOTH", "Both", "General", true, 1, true}},
         {"Both = F-BOTH", "---", "All Forms ... > categorypopup", "---", "Both = F-BOTH"}},
        {"a favourite not in use is not offered", {intake, oldFav},
         {"All Forms ... > categorypopup", "---", "Intake = F-INTAKE"}},
    };
    for (const Case& c : cases) {
        forms(c.rows);
        EXPECT_EQ(bars(customformmainpopup(cx)), c.expected) << c.name;
    }
}

TEST_F(FormMenusTest, TheOpenConsultationsForm) {
    // Knee assessment has consoption 0 and is no favourite, so only the appointment type can bring
    // it into the main menu.
    forms({{"F-KNEE", "Knee assessment", "Joints", true, 0, false}, {"F-NECK", "Neck", "Spine", true, 1, false}});
    consultation("EV1", "Knee", "F-KNEE");
    EXPECT_EQ(bars(customformmainpopup(cx)), (Bars{"Knee assessment = F-KNEE", "Neck = F-NECK", "---",
                                                   "All Forms ... > categorypopup", "---", "No Favourites Set Up = "}));

    struct Case {
        const char* name;
        std::optional<std::string> eventid;
    } none[] = {{"no consultation form", std::nullopt}, {"an empty event id", std::string()}, {"another visit", std::string("EV2")}};
    // The appointment and its type stay in the tables. Only the host's event id changes, and that
    // alone must make the knee form disappear.
    for (const Case& c : none) {
        host.consultationEventid = c.eventid;
        EXPECT_EQ(bars(customformmainpopup(cx)).front(), "Neck = F-NECK") << c.name;
    }
}

// Both broken links, an empty formid and one with no zorform1 row, must drop the bar altogether
// rather than leave a blank one at the top.
TEST_F(FormMenusTest, AnAppointmentTypeWithoutAFormOrWithAnUnknownOneGivesNoFirstBar) {
    forms({{"F-NECK", "Neck", "Spine", true, 1, false}});
    consultation("EV1", "Massage", "");
    EXPECT_EQ(bars(customformmainpopup(cx)).front(), "Neck = F-NECK");
    cx.db.execute("UPDATE main.appttype SET formid = 'F-GONE'");
    EXPECT_EQ(bars(customformmainpopup(cx)).front(), "Neck = F-NECK");
}

TEST_F(FormMenusTest, CategoriesOpenTheirNumberedSubmenus) {
    // Rows are inserted out of order, so the expected A before B shows that categories are sorted
    // before they are numbered.
    forms({{"F-B1", "Bravo one", "B", true, 0, false},
           {"F-A1", "Alpha one", "A", true, 0, false},
           {"F-X", "Unused", "C", false, 0, false},
           {"F-A2", "Alpha two", "A", true, 0, false}});
    PopupMenu main = customformmainpopup(cx);
    // With no consultation forms, All Forms is the first bar. Its build function yields the
    // category menu, whose bars in turn build the form menus.
    PopupMenu categories = main.bars.at(0).build();
    EXPECT_EQ(categories.name, "categorypopup");
    EXPECT_EQ(bars(categories), (Bars{"A > formpopup1", "B > formpopup2"}));  // C's forms are all out of use
    EXPECT_EQ(bars(categories.bars[0].build()), (Bars{"Alpha one = F-A1", "Alpha two = F-A2"}));
    EXPECT_EQ(bars(categories.bars[1].build()), (Bars{"Bravo one = F-B1"}));
    // The number goes only into the menu's name. Category A lists the same forms under 7 as it did
    // under 1.
    EXPECT_EQ(bars(customformpopup(cx, "A", 7)), (Bars{"Alpha one = F-A1", "Alpha two = F-A2"}));
    EXPECT_EQ(customformpopup(cx, "A", 7).name, "formpopup7");
}

TEST_F(FormMenusTest, APickInACategorySubmenuSetsTheFormId) {
    forms({{"F-A1", "Alpha one", "A", true, 0, false}});
    std::string xformid = "before";
    // An answer of -1 dismisses the menu: the result is false and the caller's form id keeps its
    // old value.
    ui.menuAnswers = {-1};
    EXPECT_FALSE(pickCustomForm(cx, xformid));
    EXPECT_EQ(xformid, "before");
    ui.menuAnswers = {0};  // the first pickable bar: Alpha one inside All Forms ... > A
    EXPECT_TRUE(pickCustomForm(cx, xformid));
    EXPECT_EQ(xformid, "F-A1");
    // Separators and bars that open a submenu are not counted, so index 1 follows Alpha one
    // directly. This bar carries an empty code and still counts as a pick, so a true result does
    // not guarantee a usable form id.
    ui.menuAnswers = {1};  // "No Favourites Set Up"
    EXPECT_TRUE(pickCustomForm(cx, xformid));
    EXPECT_EQ(xformid, "");
}

}  // namespace
}  // namespace zor
