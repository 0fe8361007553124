// Writes the command line's manual page from its template: the list of commands is made
// from the same table as the help and the parser, so that the three never differ.
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include "cli/cli_commands.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        QTextStream(stderr) << "usage: zelvan_cli_manual TEMPLATE OUTPUT VERSION\n";
        return 2;
    }
    QFile in(args.at(1));
    if (!in.open(QIODevice::ReadOnly)) return 1;
    QString page = QString::fromUtf8(in.readAll());
    page.replace(QStringLiteral("@COMMANDS@"), zelvan::manualCommands());
    page.replace(QStringLiteral("@PROJECT_VERSION@"), args.at(3));
    QFile out(args.at(2));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    return out.write(page.toUtf8()) < 0 ? 1 : 0;
}
