// The kiosk's main window: frameless full screen, close requests through
// shutdowncheckin, and a fresh form after an error with the old one gone.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <filesystem>

#include "checkin/kiosk_run.h"
#include "checkin/qt/kiosk_window.h"
#include "checkin/recording_taskbar.h"
#include "foundation/qt/qt_app.h"
#include "runtime/session.h"
#include "support/scripted_ui.h"
#include "support/temp_folder.h"

namespace zor::checkin {
namespace {

namespace fs = std::filesystem;

// A form with an idle timer, as the check-in form has.
QWidget* timedForm(KioskRun&, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* t = new QTimer(w);
    t->setObjectName("Timer1");
    t->start(60000);
    return w;
}

class KioskWindowTest : public ::testing::Test {
protected:
    KioskWindowTest() : cx(session), run(cx, taskbar) {
        test::ensureQtApp();
        home = tmp.path().string();
        run.settings = defaultKioskSettings(home);
        cx.g.startfolder = home + "/";  // checkinerror.log goes there
        cx.ui = &ui;
        run.shutdownHook = true;
        window = std::make_unique<KioskWindow>(run, timedForm);
    }
    ~KioskWindowTest() override {
        window.reset();
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    test::TempFolder tmp{"zor-win"};  // first made, last removed
    runtime::Session session;
    Context cx;
    testing::RecordingTaskbar taskbar;
    KioskRun run;
    test::ScriptedUi ui;
    std::string home;
    std::unique_ptr<KioskWindow> window;
};

TEST_F(KioskWindowTest, FramelessTitledAndOwnsTheShell) {
    EXPECT_EQ(window->windowTitle(), "ZOR Check In");
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(run.shell, window.get());
    window->openFreshForm();
    ASSERT_NE(window->form(), nullptr);
    EXPECT_EQ(window->form()->geometry(), window->rect());
    EXPECT_TRUE(cx.db.traps.armed());
}

TEST_F(KioskWindowTest, ErrorReplacesTheFormAndStopsTheOldOnesTimers) {
    window->openFreshForm();
    QPointer<QWidget> old = window->form();
    QPointer<QTimer> oldTimer = window->idleTimer();
    ASSERT_TRUE(oldTimer && oldTimer->isActive());

    runKioskStep(run, "CHECKIN.TIMER1.TIMER", [] { runtime::raise(runtime::err::kSqlError); });
    EXPECT_TRUE(oldTimer.isNull() || !oldTimer->isActive()) << "the abandoned form's timer must stop at once";
    EXPECT_EQ(ui.boxes.size(), 1u);
    settle();
    EXPECT_TRUE(old.isNull()) << "the form left by the error is destroyed";
    ASSERT_NE(window->form(), nullptr);
    EXPECT_NE(window->form(), old.data());
    EXPECT_EQ(window->formsOpened(), 2);
    EXPECT_TRUE(window->idleTimer()->isActive());

    // Two errors in one event open one fresh form.
    window->resetToTop();
    window->resetToTop();
    settle();
    EXPECT_EQ(window->formsOpened(), 3);
}

TEST_F(KioskWindowTest, CloseRequestAsksAndNoKeepsTheKioskRunning) {
    window->openFreshForm();
    window->idleTimer()->start(45000);
    ui.answers.push_back(ui::kNo);
    QCloseEvent no;
    QCoreApplication::sendEvent(window.get(), &no);
    EXPECT_FALSE(no.isAccepted());
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kShutdownQuestion);
    EXPECT_TRUE(window->idleTimer()->isActive());
    EXPECT_EQ(window->idleTimer()->interval(), 45000);
    EXPECT_FALSE(cx.g.dropdead);

    ui.answers.push_back(ui::kYes);
    QCloseEvent yes;
    QCoreApplication::sendEvent(window.get(), &yes);
    EXPECT_TRUE(cx.g.dropdead);
    EXPECT_FALSE(run.shutdownHook);
    EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(taskbar.taskbarEnabled);

    // With the hook cleared a close request ends the program directly.
    QCloseEvent again;
    QCoreApplication::sendEvent(window.get(), &again);
    EXPECT_TRUE(again.isAccepted());
    EXPECT_EQ(ui.boxes.size(), 2u);
    // After a confirmed shutdown an error opens no fresh form.
    int opened = window->formsOpened();
    window->resetToTop();
    settle();
    EXPECT_EQ(window->formsOpened(), opened);
    QCoreApplication::processEvents();  // the queued quit has no loop to end here
}

}  // namespace
}  // namespace zor::checkin
