#pragma once

#include <QApplication>
#include <functional>

class QIcon;
class QTranslator;

namespace zelvan {

// The general handler of unexpected errors. An exception that leaves an event handler
// is shown to the user with its text; the handler that raised it stops there and the
// program goes on.
namespace general_handler {

// Shows an error text; a message box unless replaced (tests record the texts).
using Reporter = std::function<void(const QString&)>;
void setReporter(Reporter reporter);
void report(const QString& text);

// Runs `work`; any exception it throws is reported. Returns false when it failed.
bool run(const std::function<void()>& work);

}  // namespace general_handler

// Loads Qt's own Ukrainian texts (standard buttons and dialogs: "Скасувати", the print
// and file dialogs) from the system's Qt translations. Returns the installed translator
// (owned by the application), or nothing when the translations are not installed.
QTranslator* installQtTranslations(QCoreApplication& application);

// What the program sets on its application object: its name (the folder of its own
// files), its version and Qt's Ukrainian texts. No display name: the system would append
// it to every window title, and the titles are exactly the windows' captions.
void setUpApplication(QCoreApplication& application);

// The name of the program's desktop entry (ua.zelvan.Zelvan.desktop) and of its icon.
inline const QString kDesktopFileName = QStringLiteral("ua.zelvan.Zelvan");

// The program's icon: the icon theme's, else the one built into the program.
QIcon programIcon();

// The application object: every event is delivered under the general handler; it names
// the desktop entry and gives every window the program's icon.
class ZelvanApplication : public QApplication {
    Q_OBJECT
  public:
    ZelvanApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace zelvan
