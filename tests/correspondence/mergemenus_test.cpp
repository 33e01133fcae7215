// The merge-field pick menus as bar sequences, built from fixtures, and
// the hand-back of a pick through the shortcut-menu seam.
#include "correspondence/mergemenus.h"

#include <gtest/gtest.h>

#include "foundation/dataenv.h"
#include "runtime/workarea.h"
#include "support/dataset_fixture.h"

namespace zor {
namespace {

using runtime::Value;

// Flattens a menu to one text for each bar, so that order and content are compared in a single
// check. A separator shows as "---".
std::vector<std::string> captions(const PopupMenu& m) {
    std::vector<std::string> out;
    for (const PopupBar& b : m.bars) out.push_back(b.separator ? "---" : b.caption);
    return out;
}

// A bar without a code, such as one that opens a submenu, shows as "(none)", which keeps positions
// in step with the bars.
std::vector<std::string> codes(const PopupMenu& m) {
    std::vector<std::string> out;
    for (const PopupBar& b : m.bars) out.push_back(b.code ? *b.code : "(none)");
    return out;
}

class MergeMenusTest : public test::DataSetTest {
protected:
    // Fills the acontactlist array the main menu reads its contact types from. Each row has twelve
    // columns, with the type in the first and its merge id in the last. Blanks are added to both
    // so that the expected captions and codes also prove the trimming.
    void types(const std::vector<std::pair<std::string, std::string>>& list) {
        runtime::MemVars::Array rows;
        for (const auto& [type, mergeid] : list) {
            std::vector<Value> row(12, Value(std::string()));
            row[0] = Value(type + "   ");
            row[11] = Value(mergeid + "  ");
            rows.push_back(row);
        }
        if (rows.empty()) rows.push_back(std::vector<Value>(12, Value(std::string())));  // the loader's empty row
        cx.db.vars.setArray("acontactlist", rows);
    }
};

// The main menu has 19 fixed bars, then the appointments bar, one bar for each contact type, and
// three closing bars. Three types therefore give 19 + 7 = 26 bars. The blank row that stands for
// no types must not produce a bar.
TEST_F(MergeMenusTest, MainMenuWithZeroAndThreeContactTypes) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> types;
        std::vector<std::string> tail;  // captions from bar 20 on
    } cases[] = {
        {{}, {"Appointments...", "Custom Forms ....", "Treatment Episode ....", "More ...."}},
        {{{"GP", "GP"}, {"Solicitor", "SOL"}, {"Insurer", "INS"}},
         {"Appointments...", "GP Fields ....", "Solicitor Fields ....", "Insurer Fields ....", "Custom Forms ....",
          "Treatment Episode ....", "More ...."}},
    };
    for (const Case& c : cases) {
        types(c.types);
        PopupMenu m = mergepopup(cx, 12);
        EXPECT_EQ(m.name, "mergepopup");
        EXPECT_EQ(m.column, 12);
        std::vector<std::string> all = captions(m);
        // Has to hold before the iterator is moved on by 19 below; a shorter menu would take it
        // past the end.
        ASSERT_EQ(all.size(), 19 + c.tail.size()) << c.types.size() << " types";
        EXPECT_EQ(std::vector<std::string>(all.begin() + 19, all.end()), c.tail);
        // From index 19 on, a bar opens a submenu: it carries a build function in place of a code,
        // and the submenu exists only once that function is called. Its column is the main menu's
        // 12 plus 40.
        for (std::size_t i = 19; i < m.bars.size(); ++i) {
            EXPECT_FALSE(m.bars[i].code) << all[i];
            ASSERT_TRUE(m.bars[i].build) << all[i];
            EXPECT_EQ(m.bars[i].build().column, 52) << all[i];  // 40 columns right of the main menu
        }
    }
    // Bar 22 (the second type) opens the contact codes of that type's merge id.
    PopupMenu sol = mergepopup(cx).bars[21].build();
    EXPECT_EQ(sol.name, "mergecontactpopup");
    EXPECT_EQ(codes(sol), (std::vector<std::string>{"<<SOL-NAME>>", "<<SOL-CONTACTNAME>>", "<<SOL-ADDRESS>>",
                                                    "<<SOL-COMPANYNAME>>", "<<SOL-NAMEADDRESS>>", "<<SOL-SALUTATION>>",
                                                    "<<SOL-DEPARTMENT>>", "<<SOL-TITLE>>", "<<SOL-TEXT>>",
                                                    "<<SOL-NUMBER>>", "<<SOL-NOTE>>"}));
    EXPECT_EQ(captions(sol), codes(sol));
}

// Pins the order of the fixed bars, which matters because a pick comes back as a number counted
// along the bars.
TEST_F(MergeMenusTest, TheFixedBarsAndTheDatedOnes) {
    types({});
    PopupMenu m = mergepopup(cx);
    std::vector<std::string> c = codes(m);
    EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 19),
              (std::vector<std::string>{"<<NAME/FULLADDRESS>>", "<<NAME/POSTALADDRESS>>", "<<PRACTITIONER>>",
                                        "<<PRACTITIONER-TITLE>>", "<<PRACTITIONER-REGISTER-NO>>", "<<CURRENTUSER>>",
                                        "<<DATE>>", "<<FULLDATE>>", "<<CLIENTNAME>>", "<<FULLADDRESS>>",
                                        "<<POSTALADDRESS>>", "<<TITLE>>", "<<FIRSTNAME>>", "<<SURNAME>>",
                                        "<<SALUTATION>>", "<<D.O.B>>", "<<NAME,ADDRESS,DOB>>", "<<NAME,ADDRESS>>",
                                        "<<ADDRESS>>"}));
    EXPECT_EQ(m.bars[6].caption, "<<DATE>> 15/03/2024");  // the fixture's day
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the beginning of the caption. The words for the day are left open.
    EXPECT_EQ(m.bars[7].caption.rfind("<<FULLDATE>> ", 0), 0u);  // followed by today in words
    EXPECT_EQ(m.bars[0].caption, "<<NAME/FULLADDRESS>>");
}

TEST_F(MergeMenusTest, AppointmentSubmenu) {
    PopupMenu m = mergeappointmentpopup(cx);
    // Stops the test on a short menu before the fixed positions below are read.
    ASSERT_EQ(m.bars.size(), 35u);
    EXPECT_EQ(m.bars[0].caption, "This Appointment Date");
    EXPECT_EQ(*m.bars[0].code, "<<THISAPPTDATE>>");
    EXPECT_EQ(*m.bars[18].code, "<<NEXTAPPTTYPECHARGEDESC>>");
    EXPECT_EQ(m.bars[30].caption, "Last Appointment Practitioner");
    EXPECT_EQ(*m.bars[34].code, "<<PASTAPPOINTMENTS>>");
}

// The bars come from the rows of zorform2, ordered by heading. A failed select and an empty table
// both end in the single "{None}" bar.
TEST_F(MergeMenusTest, CustomFormFields) {
    // Without a question table the select fails: "{None}", which stores nothing.
    // A data set without the custom-form tables.
    cx.db.execute("DROP TABLE main.zorform2");
    PopupMenu none = mergeformspopup(cx);
    EXPECT_EQ(captions(none), std::vector<std::string>{"{None}"});
    EXPECT_EQ(codes(none), std::vector<std::string>{"(none)"});

    cx.db.execute("CREATE TABLE main.zorform2 (heading CHAR(60) NOT NULL DEFAULT '', mergefield CHAR(30) NOT NULL DEFAULT '')");
    EXPECT_EQ(captions(mergeformspopup(cx)), std::vector<std::string>{"{None}"});
    for (auto [h, f] : {std::pair{"Intake ", "PAINSCORE "}, std::pair{"Intake", "PAINSCORE"}, std::pair{"Back pain", "<<PAIN:1>>"},
                        std::pair{"Back pain", "   "}, std::pair{"Back pain", "SITE>>"}})
        cx.db.execute("INSERT INTO main.zorform2 VALUES (:h, :f)", {{"h", Value(std::string(h))}, {"f", Value(std::string(f))}});
    PopupMenu m = mergeformspopup(cx);
    // "Back pain" sorts before "Intake" although it was inserted later. The row with a blank merge
    // field is left out. A field that already contains a bracket is taken as it stands, so
    // "SITE>>" gets no opening, while "PAINSCORE" is wrapped. The two Intake rows read the same
    // once trimmed, and both are offered.
    EXPECT_EQ(codes(m), (std::vector<std::string>{"<<PAIN:1>>", "SITE>>", "<<PAINSCORE>>", "<<PAINSCORE>>"}));
    EXPECT_EQ(m.bars[0].caption, "<<PAIN:1>> (Back pain)");
    EXPECT_EQ(m.bars[2].caption, "<<PAINSCORE>> (Intake)");
    // The cursor the menu was read through is closed once the bars are built.
    EXPECT_FALSE(cx.db.used("zmergeformfields"));
}

// The first half uses the data set's own treatment table, the second a small cursor of the same
// name whose full menu can be compared.
TEST_F(MergeMenusTest, TreatmentFieldsLeaveOutTheListedOnesWhole) {
    PopupMenu real = mergetreatpopup(cx);
    std::vector<std::string> c = codes(real);
    auto has = [&](const std::string& x) { return std::find(c.begin(), c.end(), x) != c.end(); };
    EXPECT_TRUE(has("<<TREATMENT-INDEXKEY>>"));
    EXPECT_TRUE(has("<<TREATMENT-TREATNAME>>"));
    EXPECT_FALSE(has("<<TREATMENT-BCONTACTID>>"));
    EXPECT_FALSE(has("<<TREATMENT-BCONTLSTID>>"));
    EXPECT_FALSE(has("<<TREATMENT-CLIENTNO>>"));
    EXPECT_FALSE(cx.db.used("treatment"));  // opened for the menu and closed again

    // An open table stays open; names compare whole, so a longer name is offered.
    cx.db.createCursor("treatment", {{"clientno", 'C', 11, 0}, {"clientnoold", 'C', 11, 0}, {"BContLstId", 'C', 10, 0},
                                     {"indexkey", 'C', 22, 0}});
    // CLIENTNO goes but CLIENTNOOLD stays, since a name must match in full to be left out.
    // BContLstId is left out despite its mixed case. The four codes at the end are not fields of
    // the table and follow after them.
    EXPECT_EQ(codes(mergetreatpopup(cx)),
              (std::vector<std::string>{"<<TREATMENT-CLIENTNOOLD>>", "<<TREATMENT-INDEXKEY>>",
                                        "<<TREATMENT-ALL-APPOINTMENTS>>", "<<TREATMENT-PAST-APPOINTMENTS>>",
                                        "<<TREATMENT-FUTURE-APPOINTMENTS>>", "<<TREATMENT-REFERRAL-CONTACT>>"}));
    EXPECT_TRUE(cx.db.used("treatment"));
}

// The connection is made first, as the menu draws on the cclient table. Ordinary fields are
// offered, while internal ones such as CALL and LOCKPREF are not.
TEST_F(MergeMenusTest, ClientFieldsUnderMore) {
    ASSERT_TRUE(dosqlconnect(cx, kLocalTablesConnection));
    std::vector<std::string> c = codes(mergeclientpopup(cx));
    auto has = [&](const std::string& x) { return std::find(c.begin(), c.end(), x) != c.end(); };
    EXPECT_TRUE(has("<<CLIENTNO>>"));
    EXPECT_TRUE(has("<<SURNAME>>"));
    for (const char* gone : {"<<CRITICAL>>", "<<BALANCE>>", "<<XCONTACT1L>>", "<<XCONTACT4T>>", "<<XLFIELD5>>",
                             "<<CALL>>", "<<LOCKPREF>>", "<<MMEXCLUDE>>"})
        EXPECT_FALSE(has(gone)) << gone;
    // Read after the menu was built, so cclient must still be open at this point.
    std::size_t fields = cx.db.area("cclient")->fields().size();
    EXPECT_LT(c.size(), fields);
}

// With one contact type the ids are 0 to 18 for the fixed bars, 19 to 53 for appointments and 54
// to 64 for the GP codes. A bar that opens a submenu takes no id of its own, so adding a bar
// anywhere shifts each id after it.
TEST_F(MergeMenusTest, APickInASubmenuIsHandedBack) {
    types({{"GP", "GP"}});
    std::string rmwhat = "as before";
    ui.menuAnswers = {-1};
    EXPECT_FALSE(pickMergeCode(cx, rmwhat));
    EXPECT_EQ(rmwhat, "as before");  // left without a pick

    // Ids run through the tree depth first: 19 main bars, then the 35 appointment bars.
    ui.menuAnswers = {19 + 3};
    // Id 22 is 19 + 3, the fourth appointment bar when counting from 0.
    EXPECT_TRUE(pickMergeCode(cx, rmwhat));
    EXPECT_EQ(rmwhat, "<<THISAPPTTIME>>");
    // The fake records one menu for each call, so index 1 is the second call's. Its item 19 is the
    // appointments bar, with the submenu already built inside it.
    ASSERT_EQ(ui.menus.size(), 2u);
    const ui::MenuItem& appointments = ui.menus[1][19];
    EXPECT_EQ(appointments.caption, "Appointments...");
    EXPECT_EQ(appointments.submenu.size(), 35u);
    EXPECT_EQ(ui.menus[1][20].caption, "GP Fields ....");
    EXPECT_EQ(ui.menus[1][20].submenu.at(0).caption, "<<GP-NAME>>");
    // Submenus stand 40 columns right of the menu's column.
    EXPECT_EQ(appointments.column, 40);
    EXPECT_EQ(ui.menus[1][20].column, 40);
    ui.menuAnswers = {-1};
    // Starting at column 12 puts the submenus at 52; the calls above passed no column and got 40.
    EXPECT_FALSE(pickMergeCode(cx, rmwhat, 12));
    EXPECT_EQ(ui.menus.back()[19].column, 52);

    ui.menuAnswers = {6};
    EXPECT_TRUE(pickMergeCode(cx, rmwhat));
    EXPECT_EQ(rmwhat, "<<DATE>>");  // the caption's date is not stored

    // "{None}" stores nothing.
    int noneId = 19 + 35 + 11;
    ui.menuAnswers = {noneId};
    EXPECT_FALSE(pickMergeCode(cx, rmwhat));
    EXPECT_EQ(rmwhat, "<<DATE>>");

    // Takes the code first and the target second, the reverse of MergePopupValid.
    popupvalid("<<X>>", rmwhat);
    EXPECT_EQ(rmwhat, "<<X>>");
}

}  // namespace
}  // namespace zor
