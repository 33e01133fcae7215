// The one QApplication of the widget tests, made on first use. Include it
// as "foundation/qt/qt_app.h" and call zor::test::ensureQtApp() at the start
// of a test (or in a fixture's SetUp). Without a platform chosen in the
// environment it runs offscreen.
#pragma once

#include <QApplication>
#include <QByteArray>

namespace zor::test {

inline QApplication& ensureQtApp() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    static int argc = 1;
    static char name[] = "test_qt";
    static char* argv[] = {name, nullptr};
    // Never destroyed: a QApplication torn down among the exit-time
    // destructors crashes in Qt's input-device clean-up.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace zor::test
