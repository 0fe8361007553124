#include "cli/cli_ftp.h"

#include <algorithm>
#include <functional>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "cli/cli.h"
#include "cli/cli_commands.h"
#include "cli/cli_prompter.h"
#include "core/app/ftp_commands.h"
#include "core/base/clock_and_locale.h"
#include "core/config/app_settings.h"
#include "core/config/config_file.h"
#include "core/exchange/data_exchange.h"
#include "core/exchange/ftp_exchange.h"
#include "core/model/tdm.h"
#include "core/net/ftp_client.h"
#include "core/os/volumes.h"
#include "core/trust/signature.h"

namespace zelvan {

namespace {

// Everything an FTP command works with: the settings of the configuration file, the
// database folder, the workstation and the connection.
struct FtpCommand {
    AppSettings settings;
    QString configPath;
    QString workstationId;
    FtpAccount account;
};

// A step that failed: told as the windows tell it, the client's own words after it for
// whoever reads the job's log.
int transferFailed(QTextStream& out, QTextStream& err) {
    CliPrompter prompter(out, err, false);
    CliProgress progress(out, err);
    tellFtpFailure(prompter, progress, std::current_exception());
    return cli_exit::Failure;
}

// Fetches one answer with `fetch`. One the server will not give (gone, or too large), or
// one refused for its signature (not kept), is told and the others still come: `code`
// becomes a failure. A lost connection ends the run. Whether it was fetched.
// Each answer the poll refused, told with its reason; the exit code then says so.
int tellRefused(const AnswerPoll& poll, QTextStream& err) {
    for (const RefusedAnswer& refused : poll.refused) err << refused.why << '\n';
    return poll.refused.empty() ? cli_exit::Ok : cli_exit::Failure;
}

// The command's settings, workstation and account from the configuration and the options;
// nothing when they cannot be had (told on `err`).
std::optional<FtpCommand> settleCommand(const CliOptions& options, const CliContext& context,
                                        QTextStream& err) {
    FtpCommand command;
    command.configPath = options.value(opt::config, context.configPath);
    command.settings = AppSettings::fromConfig(ConfigFile::load(command.configPath));
    command.settings.dbDir = databaseOption(options).folder();
    if (options.has(opt::workstation)) {
        command.workstationId = options.value(opt::workstation);
    } else if (const auto id = rootFileSystemId()) {
        command.workstationId = QString::number(*id);
    } else {
        err << QStringLiteral("Немає серійного номера HDD") << '\n';
    }
    // The local request and answer folders live there: never wherever the job happens to run.
    if (command.settings.ftpDirectory.trimmed().isEmpty() ||
        QDir::isRelativePath(command.settings.ftpDirectory)) {
        err << QStringLiteral(
                   "У файлі налаштувань \"%1\" не вказано повним шляхом папку з FTP-файлами "
                   "(FTP_Directory).")
                   .arg(QDir::toNativeSeparators(command.configPath))
            << '\n';
        return std::nullopt;
    }
    const QString server = command.settings.ftpIpServer.trimmed();
    if (server.isEmpty()) {
        err << QStringLiteral("У файлі налаштувань не вказано адресу сервера (FTP_IP_Server).")
            << '\n';
        return std::nullopt;
    }
    command.account = ftpAccountFrom(command.settings, server);
    if (options.has(opt::caFile)) command.account.caFile = options.value(opt::caFile);
    return command;
}

// `ftp fetch-selection-answers`: each answer that came, with its enterprises.
int fetchSelectionAnswers(FtpClient& client, const FtpCommand& command, QTextStream& out,
                          QTextStream& err) {
    const AppSettings& settings = command.settings;
    const AnswerPoll poll = pollSelectionAnswers(client, settings, command.workstationId);
    int code = tellRefused(poll, err);
    CliPrompter prompter(out, err, false);
    for (const QString& name : poll.fetched) {
        tellSelectionAnswer(prompter, name);
        try {
            const KeyedText answer = KeyedText::load(
                QDir(settings.ftpDirectory).filePath(QStringLiteral("ZAMOV/IN/") + name));
            const int count = enterpriseCount(answer, name);
            for (int k = 1; k <= count; ++k) {
                out << QStringLiteral("  ") << enterpriseHeading(answer, k) << '\n';
                for (const AnswerField& field : selectionAnswerFields())
                    out << QStringLiteral("    ") << field.caption << '\t'
                        << answer.value(QString::number(k) + field.key) << '\n';
            }
        } catch (const ZelvanError& error) {
            err << error.message() << '\n';
            code = cli_exit::Failure;
        }
    }
    // The server gone part-way: what came is told above, the failure here.
    if (poll.stopped) return transferFailed(out, err);
    return code;
}

// `ftp fetch-answers`: each answer to a data request that came, told; with --apply --yes
// put into the database (after a backup).
int fetchAnswers(FtpClient& client, const FtpCommand& command, bool apply, bool allowOlder,
                 QTextStream& out, QTextStream& err) {
    const AppSettings& settings = command.settings;
    const QString& id = command.workstationId;
    // Only an applied answer is handled: one fetched to be looked at is downloaded beside,
    // not into the folder whose copies mark the answers as handled, and stays pending.
    QTemporaryDir lookedAt;
    if (!apply && !lookedAt.isValid()) {
        err << QStringLiteral("Не вдалося створити тимчасову папку.") << '\n';
        return cli_exit::Failure;
    }
    const AnswerPoll poll =
        pollDataAnswers(client, settings, id, {.folder = apply ? QString() : lookedAt.path()});
    int code = tellRefused(poll, err);
    const std::vector<ReceivedAnswer>& answers = poll.received;
    const int left = poll.left;
    // Each answer is told; with --apply --yes it goes into the database (after a backup).
    CliExchange exchange(out, err, apply,
                         placesFor(DatabaseLocation(settings.dbDir), settings, command.configPath),
                         allowOlder);
    for (const ReceivedAnswer& answer : answers) {
        if (applyDataAnswer(exchange.setup, answer, false) == AnswerEnd::NotApplied) {
            err << QStringLiteral(
                       "Відповідь №%1 не внесено до бази даних; її буде запропоновано знову.")
                       .arg(answer.number)
                << '\n';
            code = cli_exit::Failure;
        }
    }
    if (exchange.prompter.warned()) code = cli_exit::Failure;
    // The server gone part-way: the answers that came are handled above, the failure said.
    if (poll.stopped) {
        transferFailed(out, err);
        code = cli_exit::Failure;
    }
    if (left > 0) out << answersLeftMessage(left) << '\n';
    if (!apply && !answers.empty())
        out << QStringLiteral(
                   "Відповіді не внесено до бази даних: вони чекатимуть на сервері, доки їх не "
                   "буде внесено "
                   "командою з --apply --yes.")
            << '\n';
    return code;
}

}  // namespace

int runFtpCommand(const QStringList& all, const CliContext& context, QTextStream& out,
                  QTextStream& err) {
    const auto usage = [&](const QString& problem) {
        err << problem << '\n' << usageText();
        return cli_exit::Usage;
    };
    if (all.size() < 2) return usage(QStringLiteral("Потрібна дія команди ftp."));
    const QString action = all.at(1);
    const QString words = QStringLiteral("ftp ") + action;
    const auto known = std::find_if(cliCommands().begin(), cliCommands().end(),
                                    [&](const CliCommand& c) { return c.words == words; });
    if (action.startsWith(u'-') || known == cliCommands().end())
        return usage(QStringLiteral("Невідома дія команди ftp: %1").arg(action));
    const CliOptions options = parseCommand(*known, all.mid(2));
    if (!options.problem.isEmpty()) return usage(options.problem);
    if (options.has(opt::apply) && !options.has(opt::yes))
        return usage(QStringLiteral(
            "Відповіді перезаписують дані без запитань: підтвердіть це параметром --yes."));
    if (options.has(opt::allowOlder) && !options.has(opt::apply))
        return usage(QStringLiteral(
            "Параметр --allow-older стосується лише внесення відповідей (--apply)."));
    const QString selectionFields[] = {opt::name,   opt::number, opt::code,
                                       opt::street, opt::house,  opt::block};
    SelectionRequest request;
    for (size_t i = 0; i < request.size(); ++i)
        request[i] = options.value(selectionFields[i]).trimmed();
    if (const QString problem = selectionRequestProblem(request); !problem.isEmpty())
        return usage(problem);

    const std::optional<FtpCommand> settled = settleCommand(options, context, err);
    if (!settled) return cli_exit::Failure;
    const FtpCommand& command = *settled;
    const AppSettings& settings = command.settings;
    const QString& id = command.workstationId;

    if (action == QStringLiteral("request-data") || action == QStringLiteral("send-values")) {
        if (const QString missing = missingCodesMessage(settings); !missing.isEmpty()) {
            err << missing << '\n';
            return cli_exit::Failure;
        }
    }

    FtpClient client(command.account);
    try {
        connectToServer(client);
    } catch (const FtpError&) {
        return transferFailed(out, err);
    }

    if (action == QStringLiteral("request-data")) {
        try {
            out << sendDataRequest(client, settings, id) << '\n';
        } catch (const FtpError&) {
            return transferFailed(out, err);
        }
        return cli_exit::Ok;
    }
    if (action == QStringLiteral("request-selection")) {
        try {
            out << sendSelectionRequest(&client, settings, id, request) << '\n';
        } catch (const FtpError&) {
            return transferFailed(out, err);
        }
        return cli_exit::Ok;
    }
    if (action == QStringLiteral("fetch-selection-answers"))
        return fetchSelectionAnswers(client, command, out, err);

    // The values, and the answers to the data requests: they need the database.
    TDM dm;
    dm.pointAt(DatabaseLocation(settings.dbDir));
    dm.probe();
    if (action == QStringLiteral("send-values")) {
        try {
            sendValues(client, dm, settings, id);
        } catch (const FtpError&) {
            return transferFailed(out, err);
        }
        CliPrompter prompter(out, err, false);
        tellValuesSent(prompter);
        return cli_exit::Ok;
    }

    // The database was opened above: a folder that is none is told before anything comes.
    return fetchAnswers(client, command, options.has(opt::apply), options.has(opt::allowOlder), out,
                        err);
}

}  // namespace zelvan
