// Started by the scale table: opens the large form (code 500) of the demo organisation in
// the entry window over a database folder, shows and paints it, and prints how long that
// took in milliseconds (the process's start is not counted).
//   open_probe DB_FOLDER
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "core/app/app_state.h"
#include "silent_prompter.h"
#include "ui/app/zelvan_application.h"
#include "ui/entry/input_znach_form.h"

using namespace zelvan;

int main(int argc, char* argv[]) {
    if (argc < 2) return 2;
    ZelvanApplication app(argc, argv);
    AppState state;
    state.dm.pointAt(DatabaseLocation(QString::fromLocal8Bit(argv[1])));
    bench::SilentPrompter prompter;
    TInput_Znach_Form window(state, prompter);
    window.resize(1000, 650);
    window.setContextProvider([] {
        EntryContext c;
        c.selection.kodForm = 500;
        c.selection.kodDanper = 41;
        c.selection.kodObj = 31245;
        c.selection.kodStan = 1;
        // The keys of the dictionaries' "0" codes, as the command line saved the values.
        c.selection.kodK = 1000;
        c.selection.kodF = 2000;
        c.selection.kodZ = 3000;
        c.selection.kodG = 4000;
        return c;
    });
    QElapsedTimer timer;
    timer.start();
    if (!window.FormShow()) return 3;
    window.show();
    window.grab();
    std::printf("%.1f\n", timer.nsecsElapsed() / 1e6);
    return 0;
}
