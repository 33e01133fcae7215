// The Qt user interface under the offscreen platform: message boxes with
// their buttons, defaults, Escape and time-outs; the progress window's bars;
// the notice; the shortcut menu.
#include "foundation/qt/qt_ui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "foundation/msgbox.h"
#include "foundation/qt/qt_app.h"
#include "runtime/session.h"

namespace zor {
namespace {

// Runs `f` on the next modal message box (or popup menu) once it shows.
template <class W>
void whenShown(std::function<W*()> find, std::function<void(W*)> f) {
    // Showing a box or menu blocks the test in a nested event loop, so the reaction is set up
    // beforehand and polled from that loop every 10 ms. The timer has no parent and disposes of
    // itself after its one use.
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, find, f] {
        if (W* w = find()) {
            // Stopped before f runs, because f may process events and a further tick would call it
            // twice. Deletion is deferred since this code runs inside the timer's own signal.
            t->stop();
            t->deleteLater();
            f(w);
        }
    });
    t->start();
}

// The cast gives null for a modal widget of another kind, so polling goes on until a message box
// is the active one.
void whenBox(std::function<void(QMessageBox*)> f) {
    whenShown<QMessageBox>([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                           std::move(f));
}

// Menus are popups rather than modal widgets, so they have to be looked up separately.
void whenMenu(std::function<void(QMenu*)> f) {
    whenShown<QMenu>([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }, std::move(f));
}

class QtUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureQtApp();
        cx.g.gsystemtitle = "Zorvane Clinic Suite";
        cx.ui = &ui;
    }

    runtime::Session session;
    Context cx{session};
    // Built together with the fixture, before SetUp makes the application. Its constructor must
    // therefore create no widgets, as Qt requires a QApplication for those.
    qt::QtUi ui;
};

// A guard time-out on boxes that the test answers, so a missed answer fails
// (answers kTimedOut) instead of hanging.
constexpr int kGuardMs = 5000;

TEST_F(QtUiTest, BoxWithTimeOutClosesItselfAndAnswersTimedOut) {
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(ui.messageBox("Closing soon", "Caption", 16, 150), ui::kTimedOut);
    // The 10 ms of slack is there because Qt's coarse timers may fire up to 5% early, about 7 ms
    // on 150. The upper bound shows that the box closed by its own time-out and not much later.
    EXPECT_GE(clock.elapsed(), 140);
    EXPECT_LT(clock.elapsed(), kGuardMs);
}

// The two helpers use different units: 0.2 is in seconds and 150 in milliseconds. A mix-up would
// close the first box at once or keep the second open for minutes.
TEST_F(QtUiTest, StopboxAndInfoboxCloseAfterTheirTimeOuts) {
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(stopbox(cx, "Stopping", 0.2));
    EXPECT_GE(clock.elapsed(), 190);
    clock.restart();
    EXPECT_TRUE(infobox(cx, "Info", 150));
    EXPECT_GE(clock.elapsed(), 140);
    EXPECT_LT(clock.elapsed(), kGuardMs);
}

struct DefaultCase {
    int flags;
    int buttons;
    QMessageBox::Icon icon;
    int answer;
};

// Reads each box while it is open and then presses its default button, so the answer proves which
// button that was. The buttons counted follow the flags: 547 has three and 292 two.
TEST_F(QtUiTest, DefaultButtonIconAndButtonsFollowTheFlags) {
    const DefaultCase cases[] = {
        {48, 1, QMessageBox::Warning, ui::kOk},
        {289, 2, QMessageBox::Question, ui::kCancel},
        {292, 2, QMessageBox::Question, ui::kNo},
        {547, 3, QMessageBox::Question, ui::kCancel},
        {16, 1, QMessageBox::Critical, ui::kOk},
        {64, 1, QMessageBox::Information, ui::kOk},
        {21, 2, QMessageBox::Critical, ui::kRetry},
        {274, 3, QMessageBox::Critical, ui::kRetry},
        {4, 2, QMessageBox::NoIcon, ui::kYes},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.flags);
        // An impossible count, so a box that was never inspected fails the comparison below.
        int buttons = -1;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        whenBox([&](QMessageBox* box) {
            buttons = static_cast<int>(box->buttons().size());
            icon = box->icon();
            title = box->windowTitle();
            text = box->text();
            // Without a default button nothing is clicked; the guard time-out then closes the box
            // and the answer comparison fails.
            if (box->defaultButton() != nullptr) box->defaultButton()->click();
        });
        // The locals captured by reference stay valid because this call returns only after the box
        // has closed. The text checks that \r becomes a line break and that <Retry> is shown
        // literally, not parsed as rich text.
        EXPECT_EQ(ui.messageBox("First\rSecond <Retry>", "Zorvane Clinic Suite", c.flags, kGuardMs), c.answer);
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(title, QStringLiteral("Zorvane Clinic Suite"));
        EXPECT_EQ(text, QStringLiteral("First\nSecond <Retry>"));
    }
}

// Escape counts as Cancel where such a button exists: 3 through yesnocancbox, kCancel from the
// plain box.
TEST_F(QtUiTest, YesnocancboxClosedWithEscapeAnswersThree) {
    whenBox([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(yesnocancbox(cx, "Save changes?"), 3);
    whenBox([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(ui.messageBox("Go on?", "c", 289, kGuardMs), ui::kCancel);
}

// A yes/no question has no Cancel, so Escape must leave it open. The test then clicks Yes, which
// is not the default, so the final answer can't have come from Escape or the default button.
TEST_F(QtUiTest, YesNoBoxIgnoresEscapeUntilAButtonIsChosen) {
    bool stillOpen = false;
    whenBox([&](QMessageBox* box) {
        QTest::keyClick(box, Qt::Key_Escape);
        stillOpen = box->isVisible();
        for (QAbstractButton* b : box->buttons())
            if (box->standardButton(b) == QMessageBox::Yes) b->click();
    });
    EXPECT_EQ(ui.messageBox("Close?", "c", 292, kGuardMs), ui::kYes);
    EXPECT_TRUE(stillOpen);
}

TEST_F(QtUiTest, ProgressWindowShowsItsBarsAndValues) {
    actIPERC(cx, "Upgrading tables", "Copying rows");
    QWidget* w = ui.progressWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Please Wait"));
    EXPECT_EQ(ui.progressBars(), 2);

    // The labels and bars are found by object name, so renaming one in the window breaks this
    // test.
    auto* caption1 = w->findChild<QLabel*>("caption1");
    auto* caption2 = w->findChild<QLabel*>("caption2");
    auto* percent1 = w->findChild<QLabel*>("percent1");
    auto* percent2 = w->findChild<QLabel*>("percent2");
    auto* bar1 = w->findChild<QProgressBar*>("bar1");
    auto* bar2 = w->findChild<QProgressBar*>("bar2");
    // Stops here if a child is missing, since the lines below dereference the pointers.
    ASSERT_TRUE(caption1 && caption2 && percent1 && percent2 && bar1 && bar2);
    EXPECT_EQ(caption1->text(), QStringLiteral("Upgrading tables"));
    EXPECT_EQ(caption2->text(), QStringLiteral("Copying rows"));
    EXPECT_EQ(percent1->text(), QStringLiteral("0%"));
    EXPECT_EQ(bar1->value(), 0);

    updPERC(cx, 45.7, 150);
    EXPECT_EQ(percent1->text(), QStringLiteral("45%"));
    // The bar counts in hundredths of a percent, so 45.7 becomes 4570 while the label shows whole
    // percents.
    EXPECT_EQ(bar1->value(), 4570);
    EXPECT_EQ(percent2->text(), QStringLiteral("100%"));
    EXPECT_EQ(bar2->value(), bar2->maximum());
    updPERC(cx, 10);
    EXPECT_EQ(bar1->value(), 1000);
    // Leaving out the second value keeps that bar where it was, at its maximum.
    EXPECT_EQ(bar2->value(), bar2->maximum());

    // Measured now because closing destroys the window; the one-bar window below must be lower.
    const int twoBarHeight = w->height();
    deactIPERC(cx);
    EXPECT_EQ(ui.progressWindow(), nullptr);
    // -1 means no window is open, as distinct from 0, a window without bars.
    EXPECT_EQ(ui.progressBars(), -1);

    actIPERC(cx, "One bar");
    ASSERT_NE(ui.progressWindow(), nullptr);
    EXPECT_LT(ui.progressWindow()->height(), twoBarHeight);
    EXPECT_EQ(ui.progressWindow()->findChild<QProgressBar*>("bar2"), nullptr);
    // An open window keeps its bar count, so a second caption does not add a bar.
    actIPERC(cx, "Still one", "Second ignored");
    EXPECT_EQ(ui.progressBars(), 1);
    deactIPERC(cx);
}

TEST_F(QtUiTest, NoticeShowsWithoutWaitingAndClears) {
    PLEASEWAIT(cx);
    ASSERT_NE(ui.noticeLabel(), nullptr);
    EXPECT_EQ(ui.noticeLabel()->text(), QStringLiteral("Please Wait..."));
    // A new notice takes the place of the text already showing, with no clear in between.
    showNotice(cx, "Please Wait... Sending SMS Message");
    EXPECT_EQ(ui.noticeLabel()->text(), QStringLiteral("Please Wait... Sending SMS Message"));
    PLEASEWAIT(cx, "OFF");
    EXPECT_EQ(ui.noticeLabel(), nullptr);
}

// The answer is the item's id, not its position. The ampersand comes back doubled because Qt would
// otherwise read a single one as a keyboard shortcut mark.
TEST_F(QtUiTest, MenuAnswersThePickedIdSkippingSeparatorsAndDisabledBars) {
    const std::vector<ui::MenuItem> items = {
        ui::MenuItem::bar("Tom & Jerry", 10), ui::MenuItem::line(),
        ui::MenuItem::bar("Disabled", 11, false), ui::MenuItem::bar("Third", 12)};
    QStringList captions;
    whenMenu([&](QMenu* menu) {
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) captions << a->text();
        // The first Down highlights "Tom & Jerry"; the second passes the line and the disabled
        // entry and lands on "Third", whose id is 12.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    EXPECT_EQ(popupMenu(cx, items), 12);
    EXPECT_EQ(captions, (QStringList{"Tom && Jerry", "Disabled", "Third"}));

    // Leaving the menu with Escape gives -1, which no item here uses as its id.
    whenMenu([](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); });
    EXPECT_EQ(popupMenu(cx, items), -1);
}

}  // namespace
}  // namespace zor
