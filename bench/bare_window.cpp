// The start-up benchmark's anchor: a program of its own that links Qt Widgets and nothing
// else, shows an empty main window of the program's size and exits at its first paint.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include "quit_on_first_paint.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QuitOnFirstPaint quit;
    QMainWindow window;
    window.resize(1340, 690);
    window.installEventFilter(&quit);
    window.show();
    return app.exec();
}
