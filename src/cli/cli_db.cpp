#include "cli/cli_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "cli/cli.h"
#include "cli/cli_commands.h"
#include "core/base/error.h"
#include "core/model/database_copy.h"
#include "core/model/server_setup.h"
#include "core/storage/location.h"

namespace zelvan {

namespace {

// "db copy": the tables of one database into another, each checked.
int copy(const CliOptions& options, QTextStream& out) {
    // A folder is taken from where the user stands.
    const auto place = [](const QString& text) {
        const DatabaseLocation location = DatabaseLocation::fromText(text);
        return location.isServer()
                   ? location
                   : DatabaseLocation(QDir::cleanPath(QDir::current().absoluteFilePath(text)));
    };
    DatabaseLocation from = place(options.value(opt::from));
    const DatabaseLocation to = place(options.value(opt::to));
    const QString fromShown =
        from.isServer() ? from.shown() : QDir::toNativeSeparators(from.folder());
    // A database file named on its own (a backup, "backup/zelvan-<time>.sqlite") is read
    // from a copy in a folder of its own: opening it there cannot change the backup.
    QTemporaryDir staging;
    const QFileInfo fromFile(from.folder());
    if (!from.isServer() && fromFile.isFile()) {
        const QString copied = QDir(staging.path()).filePath(kDatabaseFileName);
        if (!staging.isValid() || !QFile::copy(fromFile.filePath(), copied))
            throw ZelvanError(
                QStringLiteral("Файл бази даних \"%1\" не прочитано; нічого не скопійовано.")
                    .arg(QDir::toNativeSeparators(fromFile.filePath())));
        QFile::setPermissions(copied, QFile::ReadOwner | QFile::WriteOwner);
        from = DatabaseLocation(staging.path());
    }
    for (const TableCheck& table : copyDatabase(from, to))
        out << QStringLiteral("%1\t%2\t%3\n").arg(table.table).arg(table.rows).arg(table.digest);
    out << QStringLiteral("Базу даних \"%1\" скопійовано в \"%2\"; кожну таблицю перевірено.\n")
               .arg(fromShown, to.shown());
    return cli_exit::Ok;
}

}  // namespace

int runDbCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.value(0) != QStringLiteral("db")) return -1;
    const QString action = args.value(1);
    if (action != QStringLiteral("init") && action != QStringLiteral("copy")) {
        err << QStringLiteral("Потрібна дія команди db: init або copy.") << '\n' << usageText();
        return cli_exit::Usage;
    }
    const CliOptions options =
        parseCommand(cliCommand(QStringLiteral("db ") + action), args.mid(2));
    if (!options.problem.isEmpty()) {
        err << options.problem << '\n' << usageText();
        return cli_exit::Usage;
    }
    if (action == QStringLiteral("copy")) return copy(options, out);
    const QString shown = initServerDatabase(options.value(opt::server), options.has(opt::demo));
    out << QStringLiteral(
               "Таблиці програми створено в базі даних \"%1\"; ролі %2 (введення даних) і "
               "%3 (адміністратори) мають свої права.\n")
               .arg(shown, kEntryRole, kAdminRole);
    return cli_exit::Ok;
}

}  // namespace zelvan
