#include "cli/cli_db.h"

#include "cli/cli.h"
#include "cli/cli_commands.h"
#include "core/base/error.h"
#include "core/model/server_setup.h"

namespace zelvan {

int runDbCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.value(0) != QStringLiteral("db")) return -1;
    if (args.value(1) != QStringLiteral("init")) {
        err << QStringLiteral("Потрібна дія команди db: init.") << '\n' << usageText();
        return cli_exit::Usage;
    }
    const CliOptions options = parseCommand(cliCommand(QStringLiteral("db init")), args.mid(2));
    if (!options.problem.isEmpty()) {
        err << options.problem << '\n' << usageText();
        return cli_exit::Usage;
    }
    const QString shown = initServerDatabase(options.value(opt::server), options.has(opt::demo));
    out << QStringLiteral(
               "Таблиці програми створено в базі даних \"%1\"; ролі %2 (введення даних) і "
               "%3 (адміністратори) мають свої права.\n")
               .arg(shown, kEntryRole, kAdminRole);
    return cli_exit::Ok;
}

}  // namespace zelvan
