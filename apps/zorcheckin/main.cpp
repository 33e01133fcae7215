// zorcheckin: the self check-in kiosk. Started without arguments; the
// working folder at launch is its start folder (zorcheckin.ini, the
// single-instance marker, checkinerror.log, v.ico).
//
// Test hook: ZOR_TEST_AUTOANSWER=<ms> makes every message box answer its
// default button after that many milliseconds (see checkin/auto_answer_ui.h).
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QIcon>

#include "checkin/auto_answer_ui.h"
#include "checkin/kiosk_run.h"
#include "checkin/qt/checkin_form.h"
#include "checkin/qt/kiosk_window.h"
#include "checkin/taskbar.h"
#include "foundation/context.h"
#include "foundation/qt/qt_ui.h"
#include "platform/version_tag.h"
#include "runtime/session.h"

namespace {

QWidget* makeForm(zor::checkin::KioskRun& run, QWidget* parent) {
    return new zor::checkin::qt::CheckinForm(run.cx, run.settings, zor::checkin::kioskFormHooks(run), parent);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The window's close request ends the run only through shutdowncheckin.
    app.setQuitOnLastWindowClosed(false);

    zor::runtime::Session session;
    zor::Context cx(session);
    zor::checkin::SessionTaskbar taskbar;
    zor::checkin::KioskRun run(cx, taskbar);
    zor::checkin::KioskWindow window(run, makeForm);

    zor::qt::QtUi qtUi(&window);
    zor::checkin::AutoAnswerUi autoUi(qtUi, zor::checkin::autoAnswerDelayFromEnvironment());
    cx.ui = zor::checkin::autoAnswerDelayFromEnvironment() > 0 ? static_cast<zor::ui::Ui*>(&autoUi)
                                                               : static_cast<zor::ui::Ui*>(&qtUi);

    zor::Status start = zor::checkin::startKiosk(run, QDir::currentPath().toStdString());
    if (!start) {
        // Said on the screen already; also for whoever reads the session's log.
        std::fprintf(stderr, "zorcheckin: %s\n", start.message().c_str());
        return 1;
    }

    window.setWindowTitle(QString::fromStdString(zor::checkin::kioskTitle(run.xversion)));
    window.setWindowIcon(QIcon(QString::fromStdString(run.iconPath)));
    window.show();
    window.openFreshForm();

    int rc = app.exec();

    window.releaseForm();
    zor::checkin::endKiosk(run);
    return rc;
}
