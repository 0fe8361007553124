// Started by the start-up benchmark: the program's start over a configuration (without
// its splash window) up to the main window's first paint. Exits as soon as the window has
// painted. (The anchor is bare_window, a program of its own.)
#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include "quit_on_first_paint.h"
#include "ui/app/zelvan_application.h"
#include "ui/main/program.h"

int main(int argc, char* argv[]) {
    if (argc < 2) return 2;
    QuitOnFirstPaint quit;
    zelvan::ZelvanApplication app(argc, argv);
    const auto program = zelvan::startProgram(QString::fromLocal8Bit(argv[1]));
    program->mainForm->installEventFilter(&quit);
    program->mainForm->show();
    const int code = app.exec();
    // The window must really have been filled from the database.
    return program->mainForm->ListView1->topLevelItemCount() > 0 ? code : 3;
}
