// Takes the picture of the main window that the software centres show: the program
// started off screen over a new demo database, its main window painted into a PNG.
//   zelvan_screenshot OUT.png
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

#include "core/config/config_file.h"
#include "core/model/database_folder.h"
#include "ui/app/zelvan_application.h"
#include "ui/main/program.h"

int main(int argc, char* argv[]) {
    if (argc != 2) return 2;
    zelvan::ZelvanApplication app(argc, argv);
    QTemporaryDir work;
    const QString db = work.filePath(QStringLiteral("db"));
    zelvan::createDatabaseFolder(db, true);
    zelvan::ConfigFile config;
    config.setValue(QStringLiteral("DB_Dir"), db);
    config.setValue(QStringLiteral("Dir"), db);
    const QString configPath = work.filePath(QStringLiteral("Local_Zelvan.ini"));
    config.save(configPath);

    const auto program = zelvan::startProgram(configPath);
    program->mainForm->show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!program->mainForm->grab().save(out, "PNG")) {
        QTextStream(stderr) << "cannot write " << out << '\n';
        return 1;
    }
    return 0;
}
