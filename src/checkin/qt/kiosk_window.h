// The kiosk's main window and the Qt side of its main loop.
//
// The window is titled "ZOR Check In", has no title bar or border and
// covers the screen. It holds one check-in form at a time, made by the form
// factory; after an error the form is abandoned (its timers stopped, open
// dialogs closed, hidden), destroyed, and a fresh one opens in its place
// once the event loop regains control. A close request runs
// shutdowncheckin while the shutdown hook is set; afterwards it ends the
// program directly.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "checkin/kiosk_run.h"

namespace zor::checkin {

class KioskWindow : public QWidget, public KioskShell {
    Q_OBJECT
public:
    // Makes one check-in form as a child of `parent` (the window).
    using FormFactory = std::function<QWidget*(KioskRun& run, QWidget* parent)>;

    // Sets run.shell to this window. Frameless, at the top left, screen-sized.
    KioskWindow(KioskRun& run, FormFactory factory, QWidget* parent = nullptr);
    ~KioskWindow() override;

    // One pass of the main loop: arms checkin_error, sets the search path
    // again and opens a fresh form filling the window.
    void openFreshForm();
    // After the main loop: the current form is released.
    void releaseForm();

    QWidget* form() const { return form_; }
    int formsOpened() const { return formsOpened_; }
    // The form's idle timer: its QTimer child named "Timer1", or null.
    class QTimer* idleTimer() const;

    // KioskShell
    int stopIdleTimer() override;
    void restartIdleTimer(int intervalMs) override;
    void restoreWindowFrame() override;
    void quitEventLoop() override;
    void resetToTop() override;

signals:
    // A fresh form has opened (after the first one: after an error).
    void formOpened(QWidget* form);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    KioskRun& run_;
    FormFactory factory_;
    QPointer<QWidget> form_;
    bool resetPending_ = false;
    int formsOpened_ = 0;
};

}  // namespace zor::checkin
