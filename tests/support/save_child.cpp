// A child process: another program on the same database, for the tests of what one
// workstation's work does to another's.
//   save_child FOLDER                 opens form 1 of the database folder, types a new
//                                     value into every open cell and saves; partway through
//                                     the inserts it tells its parent and waits to be killed.
//   save_child --hold URI WORKSTATION connects to the server's database as the workstation,
//                                     says "connected" and stays until its input closes.
//   save_child --save URI FORM VALUE  saves VALUE into every open cell of the demo form
//                                     FORM of the server's database; says "saved".
#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <iostream>
#include <string>

#include "core/base/clock_and_locale.h"
#include "core/base/error.h"
#include "core/base/prompter.h"
#include "core/entry/form_entry.h"
#include "core/model/tdm.h"

namespace {

class Silent final : public zelvan::Prompter {
  public:
    void message(zelvan::MessageKind, const QString&) override {}
    void errorWithYesButton(const QString&) override {}
    bool question(zelvan::MessageKind, const QString&, const QString&) override { return true; }
    SaveChoice askToSave(const QString&) override { return SaveChoice::Save; }
    int styledMessage(const QString&, zelvan::TMsgDlgType, zelvan::TMsgDlgButtons,
                      const zelvan::TMsgDlgStyle&) override {
        return zelvan::mr::Yes;
    }
};

}  // namespace

int holdConnection(const QString& uri, const QString& workstation) {
    zelvan::TDM dm;
    dm.pointAt(zelvan::DatabaseLocation::onServer(uri, QString(), workstation));
    dm.probe();
    if (!dm.isOpen()) return 3;
    std::puts("connected");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}

int saveDemoForm(const QString& uri, int kodForm, const QString& value) {
    zelvan::TDM dm;
    dm.pointAt(zelvan::DatabaseLocation::onServer(uri, QString(), QStringLiteral("child")));
    dm.probe();
    zelvan::UserLocale locale;
    zelvan::FormEntry entry(dm, locale, {});
    const zelvan::ValueKeys keys{kodForm, 41, 31245, 1, 1, 1, 1, 1};
    entry.build({kodForm, QString::number(kodForm), QStringLiteral("Форма")}, keys);
    for (int c = 1; c < entry.grid().colCount(); ++c)
        for (int r = 1; r < entry.grid().rowCount(); ++r)
            if (entry.grid().isOpen(c, r)) entry.grid().setText(c, r, value);
    Silent prompter;
    if (!entry.save(keys, prompter, {}, zelvan::FormEntry::OnConflict::Refuse)) return 4;
    std::puts("saved");
    return 0;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    const QStringList args = app.arguments();
    if (args.at(1) == u"--hold" && args.size() == 4) return holdConnection(args[2], args[3]);
    if (args.at(1) == u"--save" && args.size() == 5) {
        try {
            return saveDemoForm(args[2], args[3].toInt(), args[4]);
        } catch (const zelvan::ZelvanError& error) {
            std::fputs(error.message().toUtf8().constData(), stderr);
            return 5;
        }
    }
    zelvan::TDM dm;
    dm.pointAt(zelvan::DatabaseLocation(QString::fromLocal8Bit(argv[1])));
    dm.probe();
    zelvan::UserLocale locale;
    zelvan::FormEntry entry(dm, locale, {});
    const zelvan::ValueKeys keys{1, 41, 7, 1, 10, 20, 30, 40};
    entry.build({1, QStringLiteral("1"), QStringLiteral("Велика")}, keys);
    for (int c = 1; c < entry.grid().colCount(); ++c)
        for (int r = 1; r < entry.grid().rowCount(); ++r)
            if (entry.grid().isOpen(c, r)) entry.grid().setText(c, r, QStringLiteral("5"));
    entry.afterInsert = [](int stored) {
        if (stored == 1000) {
            std::puts("inserting");
            std::fflush(stdout);
            QThread::sleep(30);
        }
    };
    Silent prompter;
    entry.save(keys, prompter);
    std::puts("saved");
    return 0;
}
