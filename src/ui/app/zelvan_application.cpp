#include "ui/app/zelvan_application.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "core/base/error.h"
#include "ui/app/widget_prompter.h"

namespace zelvan {

namespace general_handler {

namespace {

Reporter& currentReporter() {
    static Reporter reporter = [](const QString& text) {
        WidgetPrompter().message(MessageKind::Error, text);
    };
    return reporter;
}

}  // namespace

void setReporter(Reporter reporter) {
    currentReporter() = std::move(reporter);
}

void report(const QString& text) {
    currentReporter()(text);
}

bool run(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const ZelvanError& error) {
        report(error.message());
    } catch (const std::exception& error) {
        report(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        report(QStringLiteral("Невідома помилка."));
    }
    return false;
}

}  // namespace general_handler

QTranslator* installQtTranslations(QCoreApplication& application) {
    auto* translator = new QTranslator(&application);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Ukrainian, QLocale::Ukraine), QStringLiteral("qtbase"),
                          QStringLiteral("_"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

void setUpApplication(QCoreApplication& application) {
    QCoreApplication::setApplicationName(QStringLiteral("zelvan"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZELVAN_VERSION));
    installQtTranslations(application);
}

QIcon programIcon() {
    return QIcon::fromTheme(kDesktopFileName,
                            QIcon(QStringLiteral(":/icons/ua.zelvan.Zelvan.svg")));
}

ZelvanApplication::ZelvanApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setUpApplication(*this);
    // The desktop finds the program's entry, and with it the name and icon of its windows.
    setDesktopFileName(kDesktopFileName);
    setWindowIcon(programIcon());
}

bool ZelvanApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = true;
    general_handler::run([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace zelvan
