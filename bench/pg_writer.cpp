// One writer of the five-writers benchmark: opens a form of the server's database, says
// "ready", waits for "go" and saves the form as many times as asked, printing each save's
// time in seconds, one a line.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "core/base/clock_and_locale.h"
#include "core/entry/form_entry.h"
#include "core/model/tdm.h"
#include "core/storage/location.h"
#include "silent_prompter.h"

using namespace zelvan;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) return 2;
    const QStringList args = app.arguments();
    const int kodForm = args[2].toInt();
    const int saves = args[3].toInt();
    TDM dm;
    dm.pointAt(DatabaseLocation::onServer(args[1], QString(), args[2]));
    dm.probe();
    UserLocale locale;
    bench::SilentPrompter prompter;
    FormEntry entry(dm, locale, {});
    const ValueKeys keys{kodForm, 41, 1, 1, 1, 2, 3, 4};
    entry.build({kodForm, QStringLiteral("50"), QStringLiteral("Велика форма")}, keys);
    std::puts("ready");
    std::fflush(stdout);
    std::string go;
    if (!std::getline(std::cin, go)) return 3;
    for (int i = 0; i < saves; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!entry.save(keys, prompter)) return 4;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%.6f\n", took.count());
    }
    return 0;
}
