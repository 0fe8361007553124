#include "ui/app/zelvan_application.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "core/base/error.h"
#include "ui/app/widget_prompter.h"

namespace zelvan {

namespace general_handler {

namespace {

Reporter& currentReporter() {
    static Reporter reporter = [](const QString& text) { WidgetPrompter().message(MessageKind::Error, text); };
    return reporter;
}

}  // namespace

void setReporter(Reporter reporter) { currentReporter() = std::move(reporter); }

void report(const QString& text) { currentReporter()(text); }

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
    if (!translator->load(QLocale(QLocale::Ukrainian, QLocale::Ukraine), QStringLiteral("qtbase"), QStringLiteral("_"), folder) ||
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

ZelvanApplication::ZelvanApplication(int& argc, char** argv) : QApplication(argc, argv) { setUpApplication(*this); }

bool ZelvanApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = true;
    general_handler::run([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace zelvan
