// The check-in form's widgets under the offscreen platform: real clicks on
// the key buttons from the welcome page to the arrival row, the
// confirmation form, the idle time-out, the keyboard's key geometry, the
// who-to-see layout, the summary strip and the error route.
#include <gtest/gtest.h>

#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "checkin/checkin_test_data.h"
#include "checkin/qt/checkin_form.h"
#include "checkin/qt/keyboard_widgets.h"
#include "checkin/qt/waiting_room_widgets.h"
#include "foundation/qt/qt_app.h"
#include "runtime/errors.h"

namespace zor::checkin::qt {
namespace {

using testing::CheckinDataTest;
using runtime::Date;

// Drives a real check-in form with simulated clicks and checks the labels, geometry, timers and
// page index, and the rows that reach main.appointm. The fixture owns the settings and hooks, so a
// test sets these before calling makeForm, which builds the form from them. Pages count from 1 in
// page() but from 0 in pageframe()->currentIndex(), so index 5 is page(6). Errors and resets
// reported through the hooks collect in the fixture, where the tests read them back.
class CheckinFormTest : public CheckinDataTest {
protected:
    // Qt needs its application object before the first widget is built, so ensureQtApp comes
    // first. The clients are chosen to split the paths: one O'Brien is found by surname alone,
    // while the two Joneses share a birth month and year and differ only in first name and day.
    CheckinFormTest() {
        zor::test::ensureQtApp();
        addClient("00003ABC123", "Mary", "O'Brien", Date::fromYmd(1990, 1, 20));
        addClient("00004ABC123", "Peter", "Jones", Date::fromYmd(1975, 5, 1));
        addClient("00005ABC123", "Anne", "Jones", Date::fromYmd(1975, 5, 2));
        // The lambda reads errorAnswer at each call, so a test can change the answer after the
        // form has been built. It captures the fixture, which outlives the forms the tests hold as
        // locals.
        hooks.onError = [this](const runtime::ErrorEvent& ev) {
            errors.push_back(ev);
            return errorAnswer;
        };
        hooks.onReset = [this] { ++resets; };
    }

    // The form must be shown, because isVisible() on a child such as the confirmation stays false
    // while its parent is hidden. The default size is the one behind the 1280 and 1024 in the
    // geometry checks.
    std::unique_ptr<CheckinForm> makeForm(int width = 1280, int height = 1024) {
        auto f = std::make_unique<CheckinForm>(cx, settings, hooks);
        f->resize(width, height);
        f->show();
        return f;
    }

    // Uses EXPECT, not ASSERT, because a googletest ASSERT cannot leave a function that returns a
    // value. A missing button is therefore recorded as a failure and still returned as null, which
    // callers must allow for.
    static QPushButton* button(QWidget* in, const char* name) {
        auto* b = in->findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    static void click(QWidget* in, const char* name) {
        // A null button has already been reported by button(), so the click is just skipped and
        // the test runs on to its next check.
        if (QPushButton* b = button(in, name)) QTest::mouseClick(b, Qt::LeftButton);
    }
    // Types on the page's keyboard, one key button per character.
    static void typeOn(QWidget* page, const std::string& text) {
        for (char c : text) {
            // The two punctuation keys have spelled-out object names and the others end in the
            // character itself: "O'B" clicks key_O, key_apostrophe, key_B. The lookup is
            // case-sensitive, so the text has to be in the upper case of the key names.
            std::string name = c == '\'' ? "key_apostrophe" : c == '-' ? "key_hyphen" : "key_" + std::string(1, c);
            click(page, name.c_str());
        }
    }
    // An unidentified patient "ZED" from the welcome page to the reason key
    // `reasonKey` ("btnYes" or "btnNo"), by clicks.
    static void checkInUnidentified(CheckinForm& form, const char* reasonKey) {
        // No client is called ZED, so Next on the surname page leads to the first-name page, and
        // Next there with nothing typed leads straight to the reason page. Nothing is asserted on
        // the way; callers check the page index they end on.
        QTest::mouseClick(form.page(1), Qt::LeftButton);
        typeOn(form.page(2), "ZED");
        click(form.page(2), "btnNext");
        click(form.page(3), "btnNext");
        click(form.page(6), reasonKey);
    }
    static QString labelText(QWidget* in, const char* name) {
        auto* l = in->findChild<QLabel*>(QString::fromLatin1(name));
        // The marker text keeps a missing label apart from one that exists and is empty, which the
        // idle time-out test relies on.
        return l ? l->text() : QStringLiteral("<no label>");
    }

    FormHooks hooks;
    std::vector<runtime::ErrorEvent> errors;
    runtime::TrapAction errorAnswer = runtime::TrapAction::Reset;  // what onError answers
    int resets = 0;
};

TEST_F(CheckinFormTest, ClicksFromWelcomeToTheArrivalRow) {
    auto form = makeForm();
    EXPECT_EQ(form->pageframe()->currentIndex(), 0);
    QTest::mouseClick(form->page(1), Qt::LeftButton);
    ASSERT_EQ(form->pageframe()->currentIndex(), 1);

    QWidget* p2 = form->page(2);
    // A wrong last letter is typed on purpose: Back turns O'BRIEM into O'BRIE, and N completes
    // O'BRIEN. The label and the surname line edit must both follow.
    typeOn(p2, "O'BRIEM");
    click(p2, "key_Back");
    typeOn(p2, "N");
    EXPECT_EQ(labelText(p2, "text1"), QStringLiteral("O'BRIEN"));
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("surname"))->text(), QStringLiteral("O'BRIEN"));

    // Only one client has this surname, so the confirmation opens without asking for a first name
    // or birthday. The upper-case typing still finds the mixed-case "O'Brien".
    click(p2, "btnNext");
    ConfirmClientForm* confirm = form->confirmation();
    ASSERT_TRUE(confirm->isVisible());
    // Equal rectangles mean the confirmation starts at the form's origin and covers all of it,
    // leaving no key of the page beneath within reach.
    EXPECT_EQ(confirm->geometry(), form->rect());
    EXPECT_EQ(labelText(confirm, "Label1"), QStringLiteral("Please confirm if this is you!"));
    EXPECT_EQ(labelText(confirm, "Label2"), QStringLiteral("Mary O'Brien"));
    // The stored birthday is 20 January 1990; the screen gives the day and month and leaves out
    // the year.
    EXPECT_EQ(labelText(confirm, "Label3"), QStringLiteral("Birthday: 20 January"));

    QTest::mouseClick(confirm->yesKey(), Qt::LeftButton);
    EXPECT_FALSE(confirm->isVisible());
    ASSERT_EQ(form->pageframe()->currentIndex(), 5);

    click(form->page(6), "btnYes");
    ASSERT_EQ(form->pageframe()->currentIndex(), 6);
    EXPECT_EQ(count("SELECT count(*) FROM main.appointm WHERE clientno = '00003ABC123' AND appttype = 'Assessment'"),
              1);
    EXPECT_TRUE(form->page7Timer()->isActive());
    EXPECT_EQ(form->page7Timer()->interval(), 10000);
    // This test puts nobody on duty, so the assessment answer brings the apology instead of
    // practitioner buttons.
    EXPECT_EQ(labelText(form->page(7), "physioany"),
              QStringLiteral("Sorry, there are no therapists available for assessment."));
    // The summary strip shows the new arrival at once.
    auto* waiting = form->summary()->findChild<QPlainTextEdit*>(QStringLiteral("waitinglist"));
    EXPECT_EQ(waiting->toPlainText(), QStringLiteral("Mr Mary O'Brien\n"));

    click(form->page(7), "btnRestart");
    EXPECT_EQ(form->pageframe()->currentIndex(), 0);
    // Restart must stop the page's ten-second timer as well as change the page, or it would still
    // be running on the welcome page.
    EXPECT_FALSE(form->page7Timer()->isActive());
    EXPECT_TRUE(errors.empty());
}

// Columns at the left and right edges of a label's picture that hold a
// dark (text) pixel; the typed names are black on white.
std::pair<bool, bool> inkAtTheEdges(QLabel* label, int columns) {
    // Grabbing the label renders it as it would appear on screen, so this tests the drawn letters
    // and not just the font metrics.
    const QImage img = label->grab().toImage();
    auto inkIn = [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < img.height(); ++y)
                if (qGray(img.pixel(x, y)) < 128) return true;
        return false;
    };
    // Both ranges leave out their end column: with 4 columns on a label 600 wide they cover 0 to 3
    // and 596 to 599. The label must be at least that many columns wide.
    return {inkIn(0, columns), inkIn(img.width() - columns, img.width())};
}

// Counts the dark pixels of the whole label. It backs up the edge check, which a blank label would
// pass.
int inkPixels(QLabel* label) {
    const QImage img = label->grab().toImage();
    int n = 0;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y) n += qGray(img.pixel(x, y)) < 128;
    return n;
}

// A surname as long as the box takes shows whole on the surname page (and
// in the "Surname: " line of the first-name page): smaller letters where it
// would not fit at the designed size, never a text cut at both ends.
TEST_F(CheckinFormTest, LongSurnamesShowWhole) {
    const struct {
        const char* name;
        const char* surname;
        bool designedSize;  // keeps the 30-point letters
    } cases[] = {
        {"a short name", "JONES", true},
        {"thirty letters", "WOLFESCHLEGELSTEINHAUSENBERGER", false},
        {"thirty of the widest letter", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", false},
        {"thirty with an apostrophe and a hyphen", "O'BRIEN-WOLFESCHLEGELSTEINHAUS", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own form, so it starts on the welcome page with no letters left from
        // the case before.
        auto form = makeForm();
        QTest::mouseClick(form->page(1), Qt::LeftButton);
        QWidget* p2 = form->page(2);
        typeOn(p2, c.surname);
        auto* text1 = p2->findChild<QLabel*>(QStringLiteral("text1"));
        ASSERT_NE(text1, nullptr);
        // Proves that every typed character was taken before anything is measured; a box that
        // dropped the last letters would make the width check below pass too easily.
        ASSERT_EQ(text1->text(), QString::fromLatin1(c.surname));
        EXPECT_LE(QFontMetrics(text1->font()).horizontalAdvance(text1->text()), text1->width() - 16);
        // Compares two truth values, so it fails both ways: when a short name is shrunk without
        // need and when a long one claims to fit at 30 points.
        EXPECT_EQ(text1->font().pointSize() == 30, c.designedSize) << text1->font().pointSize();
        EXPECT_GE(text1->font().pointSize(), 12) << "still readable";
        // The picture: letters shown, none reaching the box's edges.
        EXPECT_GT(inkPixels(text1), 100);
        EXPECT_EQ(inkAtTheEdges(text1, 4), std::make_pair(false, false));

        // Nobody has the name: the first-name page shows it in its "Surname: " line.
        click(p2, "btnNext");
        ASSERT_EQ(form->pageframe()->currentIndex(), 2);
        auto* line = form->page(3)->findChild<QLabel*>(QStringLiteral("lblSurname"));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), QStringLiteral("Surname: ") + QString::fromLatin1(c.surname));
        EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(line->text()), line->width() - 16);
        auto* logo = form->findChild<QLabel*>(QStringLiteral("logo1"));
        ASSERT_NE(logo, nullptr);
        // The line's position is relative to its own parent, so it is mapped to the form's
        // coordinates before being compared with the logo's rectangle.
        EXPECT_FALSE(QRect(line->mapTo(form.get(), QPoint(0, 0)), line->size()).intersects(logo->geometry()))
            << "the line keeps clear of the logo";
    }
}

TEST_F(CheckinFormTest, MonthAndDayKeysAndTheNoReasonKey) {
    auto form = makeForm();
    QTest::mouseClick(form->page(1), Qt::LeftButton);
    typeOn(form->page(2), "JONES");
    click(form->page(2), "btnNext");
    EXPECT_EQ(labelText(form->page(3), "lblSurname"), QStringLiteral("Surname: JONES"));
    // The first name is left blank, so both Joneses remain candidates and the form has to ask for
    // the birthday.
    click(form->page(3), "btnNext");
    ASSERT_EQ(form->pageframe()->currentIndex(), 3);
    click(form->page(4), "month_MAY");
    ASSERT_EQ(form->pageframe()->currentIndex(), 4);
    EXPECT_EQ(labelText(form->page(5), "lblSelected"), QStringLiteral("You selected May, now please"));
    // Both Joneses were born in May 1975, Peter on the 1st and Anne on the 2nd, so it is the day
    // that leaves one candidate and opens the confirmation.
    click(form->page(5), "day_2");
    ASSERT_TRUE(form->confirmation()->isVisible());
    QTest::mouseClick(form->confirmation()->noKey(), Qt::LeftButton);
    ASSERT_EQ(form->pageframe()->currentIndex(), 5);
    click(form->page(6), "btnNo");
    // Answering No drops the match but not the check-in: the row has an empty clientno and carries
    // the typed JONES as "Jones".
    EXPECT_EQ(count("SELECT count(*) FROM main.appointm WHERE clientno = '' AND clientname = 'Jones' AND "
                    "appttype = 'Routine'"),
              1);
    EXPECT_EQ(labelText(form->page(7), "physioany"), QStringLiteral("Thank you"));
}

TEST_F(CheckinFormTest, IdleTimeOutClosesTheConfirmationAndAbandons) {
    settings.gtimeout = 1;
    auto form = makeForm();
    // The welcome page runs the idle timer at a minute whatever gtimeout says; the setting, in
    // seconds, takes over once the patient has touched the page.
    EXPECT_EQ(form->idleTimer()->interval(), 60000);
    QTest::mouseClick(form->page(1), Qt::LeftButton);
    EXPECT_EQ(form->idleTimer()->interval(), 1000);
    typeOn(form->page(2), "O'BRIEN");
    click(form->page(2), "btnNext");
    ASSERT_TRUE(form->confirmation()->isVisible());
    // The macro keeps the event loop running while it waits, which the timer needs in order to
    // fire. Three seconds leaves room around the one-second time-out.
    QTRY_VERIFY_WITH_TIMEOUT(!form->confirmation()->isVisible(), 3000);
    EXPECT_EQ(form->pageframe()->currentIndex(), 0);
    // The typed surname must be gone as well, so the next patient does not find it on the page.
    EXPECT_EQ(labelText(form->page(2), "text1"), QString());
    EXPECT_EQ(count("SELECT count(*) FROM main.appointm"), 0);
}

TEST_F(CheckinFormTest, KeysActOnlyWhileTheirPageGaveThemAnInput) {
    auto form = makeForm();
    // Page 3's keyboard before page 3 was ever shown: inert.
    click(form->page(3), "key_A");
    EXPECT_EQ(form->flow().firstname(), "");
    QTest::mouseClick(form->page(1), Qt::LeftButton);
    click(form->page(3), "key_A");
    EXPECT_EQ(form->flow().firstname(), "");
    click(form->page(2), "key_A");
    // A single A also shows that the two clicks on page 3 did not end up in the surname, which
    // would then be longer.
    EXPECT_EQ(form->flow().surname(), "A");
}

TEST_F(CheckinFormTest, KeyboardGeometry) {
    Keyboard kb;
    // The size is ten keys of 75 plus one across and three rows of 65 plus one down. The second
    // row is indented by 33, so key_L, its ninth key, starts at 33 + 8 * 75 = 633.
    kb.resize(751, 196);
    kb.show();
    const struct {
        const char* name;
        QRect rect;
    } cases[] = {
        {"key_Q", {0, 0, 75, 65}},        {"key_P", {675, 0, 75, 65}},       {"key_A", {33, 65, 75, 65}},
        {"key_L", {633, 65, 75, 65}},      {"key_hyphen", {0, 130, 75, 65}}, {"key_Z", {75, 130, 75, 65}},
        {"key_M", {525, 130, 75, 65}},     {"key_apostrophe", {600, 130, 75, 65}},
        {"key_Back", {675, 130, 75, 65}},
    };
    for (const auto& c : cases) {
        QPushButton* k = button(&kb, c.name);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->geometry(), c.rect) << c.name;
    }

    // The form sizes its keyboards to ten keys plus one and centres them across.
    settings.gkeywidth = 80;
    settings.gkeyheight = 70;
    auto form = makeForm();
    auto* formKb = form->page(2)->findChild<QWidget*>(QStringLiteral("keyboard"));
    // With keys of 80 by 70 the same rule gives 10 * 80 + 1 = 801 and 3 * 70 + 1 = 211. The second
    // row's indent stays at 33 and does not grow with the keys.
    EXPECT_EQ(formKb->size(), QSize(801, 211));
    EXPECT_EQ(formKb->x(), (1280 - 801) / 2);
    EXPECT_EQ(button(formKb, "key_A")->geometry(), QRect(33, 70, 80, 70));
    // Next 250 right of the centre, Back ending 250 left of it, 200 above the frame's bottom.
    const int frameHeight = form->pageframe()->height();
    EXPECT_EQ(button(form->page(3), "btnNext")->pos(), QPoint(640 + 250, frameHeight - 200));
    QPushButton* back = button(form->page(3), "btnBack");
    // Uses x plus width because QRect::right() would give one pixel less. Back ends at 390 and
    // Next starts at 890, the same distance from the centre at 640.
    EXPECT_EQ(back->x() + back->width(), 640 - 250);
    EXPECT_EQ(frameHeight, 1024 - SummaryPanel::kHeight);
}

TEST_F(CheckinFormTest, WithoutTheSummaryThePagesFillTheScreen) {
    settings.gshowsummary = false;
    auto form = makeForm();
    EXPECT_FALSE(form->summary()->isVisible());
    EXPECT_EQ(form->pageframe()->geometry(), QRect(0, 0, 1280, 1024));
    auto* kb = form->page(2)->findChild<QWidget*>(QStringLiteral("keyboard"));
    // The 1 is added, not taken off with the rows: 1024 - 195 + 1 = 830, and half of that puts the
    // keyboard at 415.
    EXPECT_EQ(kb->y(), (1024 - 3 * 65 + 1) / 2);
}

TEST_F(CheckinFormTest, WhoToSeeLayoutOnAFormOf880) {
    addUser("ALAN", "YES", "Physio");
    addUser("BOB SMITH", "YES", "Osteopath");
    addUser("CHRIS", "YES", "Chiropractor");
    writeOnDuty({{"ALAN", "1"}, {"BOB SMITH", "1"}, {"CHRIS", "1"}});
    auto form = makeForm(880, 1024);
    checkInUnidentified(*form, "btnYes");
    ASSERT_EQ(form->pageframe()->currentIndex(), 6);

    HereToSeePanel* panel = form->whoToSeePanel();
    EXPECT_EQ(panel->x(), 40);
    EXPECT_EQ(panel->width(), 800);
    // Its lines span the form: they start below the logo in the top right corner.
    auto* logo = form->findChild<QLabel*>(QStringLiteral("logo1"));
    ASSERT_NE(logo, nullptr);
    // QRect's right edge is its last pixel, so a margin of 40 on a form 880 wide gives 839, hence
    // the extra 1.
    EXPECT_EQ(logo->geometry().topRight(), QPoint(880 - 40 - 1, 40));
    EXPECT_GT(panel->y(), logo->geometry().bottom());
    QPushButton* b1 = button(panel, "physio1");
    QPushButton* b2 = button(panel, "physio2");
    QPushButton* b3 = button(panel, "physio3");
    ASSERT_TRUE(b1 && b2 && b3);
    EXPECT_EQ(b1->text(), QStringLiteral("ALAN\n(Physiotherapist)"));
    // Only the first word of the user name reaches the caption, and the discipline goes on a
    // second line. "Physio" above is likewise written out in full.
    EXPECT_EQ(b2->text(), QStringLiteral("BOB\n(Osteopath)"));
    // Between two buttons lie 20 pixels, the 40 of the "or" label and 20 more. Three buttons share
    // 800 - 2 * 80 = 640, which gives 213 and a remainder of 1, so the last button is checked by
    // its right end, which must still reach 800.
    EXPECT_EQ(b1->geometry(), QRect(0, 140, 213, 80));
    EXPECT_EQ(b3->x() + b3->width(), 800);
    // 20 where the captions fit (WhoToSeeCaptionsAreNeverCut); "(Physiotherapist)"
    // does not fit 213 pixels at 20.
    EXPECT_LT(b1->font().pointSize(), 20);
    auto* or1 = panel->findChild<QLabel*>(QStringLiteral("physioor1"));
    ASSERT_NE(or1, nullptr);
    // The label starts 20 after the first button, 213 + 20 = 233, and 20 below its top, 140 + 20 =
    // 160.
    EXPECT_EQ(or1->geometry().topLeft(), QPoint(233, 160));
    EXPECT_EQ(or1->width(), 40);
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("physioor3")), nullptr);
    auto* seat = panel->findChild<QLabel*>(QStringLiteral("physioany1"));
    EXPECT_EQ(seat->text(), QStringLiteral("Please take a seat"));
    EXPECT_EQ(seat->geometry(), QRect(0, 280, 800, 66));
    // Practitioner buttons are inert.
    QTest::mouseClick(b1, Qt::LeftButton);
    EXPECT_EQ(form->pageframe()->currentIndex(), 6);
    EXPECT_TRUE(errors.empty());

    // The next arrival rebuilds the panel from nothing: the routine display.
    click(form->page(7), "btnRestart");
    checkInUnidentified(*form, "btnNo");
    // findChild also finds hidden children, so the old buttons have to be really gone from the
    // panel, not merely out of sight.
    EXPECT_EQ(panel->findChild<QPushButton*>(QStringLiteral("physio1")), nullptr);
    EXPECT_EQ(panel->findChildren<QLabel*>().size(), 3);
    EXPECT_EQ(labelText(panel, "physioany2"), QStringLiteral("next available therapist"));
}

// Every caption shows whole: at the given sizes where they fit, smaller
// (all buttons alike) where the buttons are too narrow for them.
TEST_F(CheckinFormTest, WhoToSeeCaptionsAreNeverCut) {
    const struct {
        const char* name;
        int formWidth;
        int practitioners;
        bool fullSize;  // the buttons keep font size 20
    } cases[] = {
        {"three on a wide form", 1280, 3, true},
        {"five on a wide form", 1280, 5, false},
        {"three on a form of 880", 880, 3, false},
        {"nobody: the apology on a narrow form", 880, 0, false},
    };
    const char* users[] = {"ALICE CARTER", "BEN HUGHES", "CHLOE PATEL", "DANIEL REED", "JULIA STONE"};
    const char* disciplines[] = {"Physiotherapist", "Physiotherapist", "Osteopath", "Chiropractor", "Chiropractor"};
    for (int i = 0; i < 5; ++i) addUser(users[i], "YES", disciplines[i]);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> onDuty;
        for (int i = 0; i < c.practitioners; ++i) onDuty.push_back({users[i], "1"});
        writeOnDuty(onDuty);
        auto form = makeForm(c.formWidth, 1024);
        checkInUnidentified(*form, "btnYes");
        ASSERT_EQ(form->pageframe()->currentIndex(), 6);
        HereToSeePanel* panel = form->whoToSeePanel();
        auto buttons = panel->findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^physio\\d+$")));
        ASSERT_EQ(static_cast<int>(buttons.size()), c.practitioners);
        for (QPushButton* b : buttons) {
            QFontMetrics fm(b->font());
            // A caption has a line break in it, and horizontalAdvance measures its text as one
            // line, so each line is measured by itself.
            for (const QString& line : b->text().split(QLatin1Char('\n'))) {
                EXPECT_LE(fm.horizontalAdvance(line), b->width() - 8) << line.toStdString();
            }
            EXPECT_EQ(b->font().pointSize(), buttons.front()->font().pointSize());
            if (c.fullSize) {
                EXPECT_EQ(b->font().pointSize(), 20);
            }
        }
        for (QLabel* l : panel->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^physioany")))) {
            EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
            EXPECT_EQ(l->height(), 66);
        }
        // Removes this case's arrival, so the next case starts with an empty appointment table
        // again.
        cx.db.execute("DELETE FROM main.appointm");
    }
}

// Six or more practitioners wrap onto a second row: each "or" label stands
// between two buttons of its own row, none ends a row, and the buttons of a
// row share its width alike, the row filling the panel.
TEST_F(CheckinFormTest, WhoToSeeRowsHaveNoDanglingOr) {
    const struct {
        const char* name;
        int practitioners;
        std::vector<int> perRow;
    } cases[] = {
        {"six: three and three", 6, {3, 3}},
        {"seven: four and three", 7, {4, 3}},
        {"eight: four and four", 8, {4, 4}},
    };
    const char* users[] = {"ALICE CARTER", "BEN HUGHES",  "CHLOE PATEL", "DANIEL REED",
                           "EMMA WALSH",   "FIONA GRANT", "GEORGE MOSS", "JULIA STONE"};
    const char* disciplines[] = {"Physiotherapist", "Physiotherapist", "Osteopath",       "Chiropractor",
                                 "Osteopath",       "Physiotherapist", "Chiropractor",    "Chiropractor"};
    for (int i = 0; i < 8; ++i) addUser(users[i], "YES", disciplines[i]);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> onDuty;
        for (int i = 0; i < c.practitioners; ++i) onDuty.push_back({users[i], "1"});
        writeOnDuty(onDuty);
        auto form = makeForm(1280, 1024);
        checkInUnidentified(*form, "btnYes");
        ASSERT_EQ(form->pageframe()->currentIndex(), 6);
        HereToSeePanel* panel = form->whoToSeePanel();
        // The panel is the form's 1280 less 40 on each side. The 1199 expected below for the last
        // button's right edge depends on this width.
        ASSERT_EQ(panel->width(), 1200);

        // The buttons by row, in their numbered order.
        std::vector<std::vector<QPushButton*>> rows;
        for (int k = 1; k <= c.practitioners; ++k) {
            auto* b = panel->findChild<QPushButton*>(QStringLiteral("physio%1").arg(k));
            ASSERT_NE(b, nullptr) << k;
            // A button whose y differs from that of the current row's first button opens a new
            // row. This works because the buttons are visited in number order.
            if (rows.empty() || rows.back().front()->y() != b->y()) rows.emplace_back();
            rows.back().push_back(b);
        }
        ASSERT_EQ(rows.size(), c.perRow.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r + 1));
            ASSERT_EQ(static_cast<int>(rows[r].size()), c.perRow[r]);
            EXPECT_EQ(rows[r].front()->x(), 0);
            EXPECT_EQ(rows[r].back()->geometry().right(), 1199) << "the row fills the panel";
            EXPECT_EQ(rows[r].front()->y(), 140 + static_cast<int>(r) * 100);
            for (QPushButton* b : rows[r]) {
                // One pixel of difference is allowed because a row need not divide evenly: three
                // buttons share 1200 - 160 = 1040, about 346.7 each, while four share 960 and get
                // 240.
                EXPECT_NEAR(b->width(), rows[r].front()->width(), 1) << "the row's buttons share its width alike";
                EXPECT_GE(b->width(), kWhoToSeeMinButtonWidth);
            }
        }

        // Every "or" has a button of its row just left and just right of it.
        auto ors = panel->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^physioor\\d+$")));
        // A row of n buttons has n - 1 labels, so the total is the practitioners less the rows:
        // seven in two rows give 5.
        EXPECT_EQ(static_cast<int>(ors.size()), c.practitioners - static_cast<int>(rows.size()));
        for (QLabel* o : ors) {
            SCOPED_TRACE(o->objectName().toStdString());
            // "physioor" has eight letters, so the rest of the name is the number of the button to
            // its left: physioor3 stands between physio3 and physio4.
            const int k = o->objectName().mid(8).toInt();
            auto* before = panel->findChild<QPushButton*>(QStringLiteral("physio%1").arg(k));
            auto* after = panel->findChild<QPushButton*>(QStringLiteral("physio%1").arg(k + 1));
            ASSERT_TRUE(before && after);
            EXPECT_EQ(before->y(), after->y()) << "an \"or\" between two rows";
            EXPECT_EQ(o->y(), before->y() + 20);
            EXPECT_NEAR(o->x(), before->x() + before->width() + 20, 1);
            EXPECT_NEAR(after->x(), o->x() + 40 + 20, 1);
        }
        // The closing line stands below the last row.
        auto* seat = panel->findChild<QLabel*>(QStringLiteral("physioany1"));
        ASSERT_NE(seat, nullptr);
        // Each further row pushes the closing line down by 100, so it stands at 280 under one row
        // and at 380 under two.
        EXPECT_EQ(seat->y(), 280 + (static_cast<int>(rows.size()) - 1) * 100);
        EXPECT_GT(seat->y(), rows.back().front()->geometry().bottom());
        cx.db.execute("DELETE FROM main.appointm");
    }
}

// On a screen too low for the designed page (1024 x 768 with the summary
// strip) the page still shows everything: no control of the panel under
// the Restart button or below the page.
TEST_F(CheckinFormTest, WhoToSeeFitsAScreenOf1024By768) {
    const char* users[] = {"ALICE CARTER", "BEN HUGHES",  "CHLOE PATEL", "DANIEL REED",
                           "EMMA WALSH",   "FIONA GRANT", "GEORGE MOSS", "JULIA STONE"};
    for (const char* u : users) addUser(u, "YES", "Physiotherapist");
    const struct {
        const char* name;
        int practitioners;
        const char* reasonKey;
    } cases[] = {
        {"nobody on duty", 0, "btnYes"}, {"three", 3, "btnYes"}, {"eight", 8, "btnYes"}, {"routine", 3, "btnNo"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> onDuty;
        for (int i = 0; i < c.practitioners; ++i) onDuty.push_back({users[i], "1"});
        writeOnDuty(onDuty);
        auto form = makeForm(1024, 768);
        checkInUnidentified(*form, c.reasonKey);
        ASSERT_EQ(form->pageframe()->currentIndex(), 6);
        QWidget* page = form->page(7);
        QPushButton* restart = button(page, "btnRestart");
        ASSERT_NE(restart, nullptr);
        HereToSeePanel* panel = form->whoToSeePanel();
        const QList<QWidget*> shown = panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // Keeps the loop below from passing on an empty panel, where it would check nothing.
        EXPECT_GE(shown.size(), 2);
        for (QWidget* w : shown) {
            SCOPED_TRACE(w->objectName().toStdString());
            const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
            EXPECT_FALSE(r.intersects(restart->geometry())) << "under the Restart button";
            // QRect::bottom() is the last pixel row inside the rectangle, so the lowest value
            // allowed is the page height less 1.
            EXPECT_LE(r.bottom(), page->height() - 1) << "below the page";
            if (auto* l = qobject_cast<QLabel*>(w)) {
                // Where lines are made lower to fit the page, their letters must shrink too, or
                // they would be cut at top and bottom.
                EXPECT_LE(QFontMetrics(l->font()).height(), l->height()) << "letters taller than their line";
            }
        }
        cx.db.execute("DELETE FROM main.appointm");
    }
}

TEST_F(CheckinFormTest, SummaryStripListsOnDutyAndWaiting) {
    addUser("ZOE", "YES", "Physio");
    addUser("ALAN", "YES", "Physio");
    addUser("SALLY", "YES", "Sports Therapist");
    writeOnDuty({{"ZOE", "1"}, {"ALAN", "1"}, {"SALLY", "1"}});
    auto form = makeForm();
    auto box = [&](const char* name) {
        return form->summary()->findChild<QPlainTextEdit*>(QString::fromLatin1(name))->toPlainText();
    };
    // ZOE is added and put on duty before ALAN, so this order shows that the box sorts the names
    // and does not keep the order of entry.
    EXPECT_EQ(box("onduty1"), QStringLiteral("ALAN, ZOE"));
    EXPECT_EQ(box("onduty4"), QStringLiteral("SALLY"));
    EXPECT_EQ(box("waitinglist"), QString());
    EXPECT_TRUE(form->summary()->timer()->isActive());
    EXPECT_EQ(form->summary()->timer()->interval(), 10000);
    auto* header2 = form->summary()->findChild<QLabel*>(QStringLiteral("Header2"));
    EXPECT_EQ(header2->x(), 1280 - 234);
    EXPECT_EQ(form->summary()->findChild<QPlainTextEdit*>(QStringLiteral("onduty1"))->width(), 1280 - 411);
}

TEST_F(CheckinFormTest, AFailedArrivalGoesToTheErrorHookNotTakeASeat) {
    // The trigger makes every insert into appointm fail while reads still work, so the check-in
    // runs normally until it writes the arrival.
    cx.db.execute("CREATE TRIGGER main.refuse BEFORE INSERT ON appointm BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto form = makeForm();
    checkInUnidentified(*form, "btnNo");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].procedure, "KEYBUTTON.CLICK");
    EXPECT_TRUE(form->finished());
    EXPECT_EQ(resets, 1);
    EXPECT_NE(form->pageframe()->currentIndex(), 6);
    EXPECT_FALSE(form->idleTimer()->isActive());
    EXPECT_FALSE(form->summary()->timer()->isActive());
    // A finished form takes no more touches.
    click(form->page(6), "btnNo");
    // Had the finished form still taken the click, the trigger would have refused a second insert
    // and added another error.
    EXPECT_EQ(errors.size(), 1u);

    // With a trap armed the trap decides, and a Reset reaches onReset.
    cx.db.execute("DROP TRIGGER main.refuse");
    cx.db.execute("CREATE TRIGGER main.refuse BEFORE INSERT ON appointm BEGIN SELECT RAISE(ABORT, 'refused'); END");
    int trapped = 0;
    cx.db.traps.arm([&](const runtime::ErrorEvent&) {
        ++trapped;
        return runtime::TrapAction::Reset;
    });
    auto fresh = makeForm();
    checkInUnidentified(*fresh, "btnNo");
    // The trap's lambda refers to the local variable trapped, so it is disarmed before that
    // variable goes out of scope.
    cx.db.traps.disarm();
    EXPECT_EQ(trapped, 1);
    EXPECT_EQ(resets, 2);
    EXPECT_TRUE(fresh->finished());
}

// An error that reaches a handler goes on as the trap answers: an error
// passed over (a numeric overflow) leaves the check-in where it was.
TEST_F(CheckinFormTest, TheTrapsAnswerDecidesWhetherTheFormGoesOn) {
    auto form = makeForm();
    QTest::mouseClick(form->page(1), Qt::LeftButton);
    typeOn(form->page(2), "JONES");
    // With the client table renamed, the search behind Next fails on a real database error while
    // the form itself is intact.
    cx.db.execute("ALTER TABLE main.client RENAME TO client_away");

    errorAnswer = runtime::TrapAction::Resume;
    click(form->page(2), "btnNext");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].procedure, "CHECKIN.PAGEFRAME1.PAGE2.NEXT.CLICK");
    EXPECT_FALSE(form->finished());
    EXPECT_EQ(resets, 0);
    // The handler had already moved from index 1 to 2 when its search failed. Resume leaves the
    // form there, still running and with its idle timer on.
    EXPECT_EQ(form->pageframe()->currentIndex(), 2);
    EXPECT_TRUE(form->idleTimer()->isActive());

    // A retry cannot run the failed statement alone again, and running the
    // whole handler again would start from the page it had moved to: the
    // check-in starts afresh instead.
    errorAnswer = runtime::TrapAction::Retry;
    // The table is still away, so this Next fails as well; this time the answer is Retry, which
    // has to end in a reset.
    click(form->page(3), "btnNext");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(form->finished());
    EXPECT_EQ(resets, 1);
    cx.db.execute("ALTER TABLE main.client_away RENAME TO client");
}

TEST_F(CheckinFormTest, ShutdownSurnameConfirmedStopsThere) {
    // The setting is in lower case and the keyboard types capitals, so the surname must match
    // without regard to case.
    settings.gshutdownsurname = "closeme";
    int asked = 0;
    // Answering true stands for a confirmed shutdown. The hook is set before makeForm because the
    // form is built from hooks there.
    hooks.shutdowncheckin = [&] {
        ++asked;
        return true;
    };
    auto form = makeForm();
    QTest::mouseClick(form->page(1), Qt::LeftButton);
    typeOn(form->page(2), "CLOSEME");
    click(form->page(2), "btnNext");
    EXPECT_EQ(asked, 1);
    // Once the shutdown is confirmed the handler goes no further: the form stays on the surname
    // page, and neither the first-name page nor the confirmation opens.
    EXPECT_EQ(form->pageframe()->currentIndex(), 1);
    EXPECT_FALSE(form->confirmation()->isVisible());
}

}  // namespace
}  // namespace zor::checkin::qt
