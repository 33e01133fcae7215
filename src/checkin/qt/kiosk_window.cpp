// The kiosk's main window: full screen, one check-in form, close requests
// through shutdowncheckin, fresh forms after errors.
#include "checkin/qt/kiosk_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QTimer>

namespace zor::checkin {

// Puts this window into run.shell, through which the run's steps reach the idle timer, the frame,
// the quit and the reset. `run` is held by reference and is used again in the destructor, so it
// must outlive the window. No form exists until openFreshForm is called.
KioskWindow::KioskWindow(KioskRun& run, FormFactory factory, QWidget* parent)
    : QWidget(parent), run_(run), factory_(std::move(factory)) {
    setObjectName("kioskWindow");
    setWindowTitle(kKioskWindowTitle);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
    run_.shell = this;
}

KioskWindow::~KioskWindow() {
    // A window built later on the same run has replaced the pointer, and its registration must
    // survive this one's end.
    if (run_.shell == this) run_.shell = nullptr;
}

void KioskWindow::openFreshForm() {
    beginMainLoopPass(run_);
    QWidget* f = nullptr;
    try {
        f = factory_ ? factory_(run_, this) : nullptr;
    } catch (...) {
        f = nullptr;
    }
    if (!f) f = new QWidget(this);  // a form that could not be made leaves an empty screen, not a crash
    form_ = f;
    form_->setGeometry(rect());
    form_->show();
    ++formsOpened_;
    emit formOpened(form_);
}

void KioskWindow::releaseForm() {
    if (form_) {
        // Deletes at once, so this must not run from a handler of the form itself; resetToTop
        // defers its deletion for that case.
        delete form_.data();
        form_ = nullptr;
    }
}

QTimer* KioskWindow::idleTimer() const {
    return form_ ? form_->findChild<QTimer*>("Timer1") : nullptr;
}

int KioskWindow::stopIdleTimer() {
    QTimer* t = idleTimer();
    if (!t) return 0;
    // A timer that is not running reports 0, which restartIdleTimer ignores, so a stop and restart
    // pair leaves a stopped timer stopped.
    int interval = t->isActive() ? t->interval() : 0;
    t->stop();
    return interval;
}

void KioskWindow::restartIdleTimer(int intervalMs) {
    if (QTimer* t = idleTimer(); t && intervalMs > 0) t->start(intervalMs);
}

void KioskWindow::restoreWindowFrame() {
    // Changing the flags of a visible window hides it, hence the show() that follows.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint);
    show();
}

// Queued, so the handler that asks for the end finishes before the event loop quits.
void KioskWindow::quitEventLoop() { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); }

void KioskWindow::resetToTop() {
    if (resetPending_) return;
    QWidget* old = form_;
    if (!old) {
        if (!run_.cx.g.dropdead) QMetaObject::invokeMethod(this, [this] { openFreshForm(); }, Qt::QueuedConnection);
        return;
    }
    // Set before the dialogs are rejected, since their handlers may ask for a reset again; the
    // flag holds until the old form is gone, so one reset opens one form.
    resetPending_ = true;
    // Abandon the form: nothing of it may act again.
    for (QTimer* t : old->findChildren<QTimer*>()) t->stop();
    for (QDialog* d : old->findChildren<QDialog*>())
        if (d->isVisible()) d->reject();
    old->hide();
    old->setEnabled(false);
    form_ = nullptr;
    // deleteLater lets a handler of the old form that is still running return first, and the
    // queued connection opens the next form after the old one's destructor has finished. With
    // dropdead set no form follows.
    connect(old, &QObject::destroyed, this, [this] {
        resetPending_ = false;
        if (!run_.cx.g.dropdead) openFreshForm();
    }, Qt::QueuedConnection);
    old->deleteLater();
}

void KioskWindow::closeEvent(QCloseEvent* event) {
    if (!run_.shutdownHook) {
        event->accept();
        quitEventLoop();
        return;
    }
    event->ignore();
    runKioskStep(run_, "SHUTDOWNCHECKIN", [this] { shutdowncheckin(run_); });
}

void KioskWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (form_) form_->setGeometry(rect());
}

}  // namespace zor::checkin
