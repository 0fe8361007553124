// The start-up benchmark's anchor: a program of its own that links Qt Widgets and nothing
// else, shows an empty main window of the program's size and exits at its first paint.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

namespace {

class QuitOnFirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QuitOnFirstPaint quit;
    QMainWindow window;
    window.resize(1340, 690);
    window.installEventFilter(&quit);
    window.show();
    return app.exec();
}
