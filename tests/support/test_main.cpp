#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

#include "core/os/locale_setup.h"

namespace {

// What the headless platform itself says on every run, not a fault of the program.
bool isPlatformNoise(const QString& message) {
    return message.startsWith(QStringLiteral("This plugin does not support")) ||
           message.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

// Any other warning of Qt fails the test that caused it: it is a fault of the program
// (a delegate of another view, a connection still in use, a bad signal) that the user
// never sees until it bites.
void failOnWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || isPlatformNoise(message)) return;
    ADD_FAILURE() << "Qt said: " << message.toStdString();
}

}  // namespace

// Every test program runs with an application object, so that widget tests work
// headless (QT_QPA_PLATFORM=offscreen) and the SQL driver plugins load.
int main(int argc, char** argv) {
    zelvan::ensureUtf8Locale();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zelvan-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    qInstallMessageHandler(failOnWarnings);
    return RUN_ALL_TESTS();
}
