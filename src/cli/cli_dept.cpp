#include "cli/cli_dept.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/cli.h"
#include "cli/cli_commands.h"
#include "core/base/error.h"
#include "core/model/org_registry.h"
#include "core/model/tdm.h"
#include "core/trust/signature.h"

namespace zelvan {

namespace {

// The organisation's code of the command's argument; none when it is not a whole number
// above zero.
std::optional<qint64> organisationCode(const CliOptions& options) {
    bool ok = false;
    const qint64 code = options.arguments.value(0).trimmed().toLongLong(&ok);
    if (!ok || code <= 0) return std::nullopt;
    return code;
}

int add(TDM& dm, const CliOptions& options, qint64 code, QTextStream& out) {
    RegisteredOrganisation organisation{
        .code = code,
        .name = options.value(opt::name).trimmed(),
        .added = QDateTime::currentDateTimeUtc().toString(Qt::ISODate)};
    QString fingerprint;
    if (options.has(opt::pub)) {
        const PublicKey key = PublicKey::load(options.value(opt::pub));
        organisation.publicKey = key.raw();
        fingerprint = key.fingerprint();
    }
    registerOrganisation(dm.db(), organisation);
    out << (fingerprint.isEmpty()
                ? QStringLiteral("Організацію %1 \"%2\" зареєстровано без ключа підпису.\n")
                      .arg(code)
                      .arg(organisation.name)
                : QStringLiteral("Організацію %1 \"%2\" зареєстровано; відбиток ключа: %3.\n")
                      .arg(code)
                      .arg(organisation.name, fingerprint));
    return cli_exit::Ok;
}

int list(TDM& dm, const CliOptions& options, QTextStream& out) {
    const std::vector<RegisteredOrganisation> organisations = registeredOrganisations(dm.db());
    const auto fingerprintOf = [](const RegisteredOrganisation& organisation) {
        return organisation.publicKey.isEmpty()
                   ? QString()
                   : PublicKey::fromRaw(organisation.publicKey).fingerprint();
    };
    if (options.has(opt::json)) {
        QJsonArray array;
        for (const RegisteredOrganisation& organisation : organisations)
            array.append(QJsonObject{{QStringLiteral("code"), organisation.code},
                                     {QStringLiteral("name"), organisation.name},
                                     {QStringLiteral("key"), fingerprintOf(organisation)},
                                     {QStringLiteral("added"), organisation.added}});
        out << QJsonDocument(array).toJson(QJsonDocument::Compact) << '\n';
        return cli_exit::Ok;
    }
    for (const RegisteredOrganisation& organisation : organisations)
        out << QStringLiteral("%1\t%2\t%3\t%4\n")
                   .arg(organisation.code)
                   .arg(organisation.name,
                        organisation.publicKey.isEmpty() ? QStringLiteral("без ключа")
                                                         : fingerprintOf(organisation),
                        organisation.added);
    return cli_exit::Ok;
}

}  // namespace

int runDeptCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.value(0) != QStringLiteral("dept")) return -1;
    const QString words = args.mid(0, 3).join(u' ');
    const QStringList known{QStringLiteral("dept org add"), QStringLiteral("dept org list"),
                            QStringLiteral("dept org remove")};
    if (!known.contains(words)) {
        err << QStringLiteral("Потрібна дія команди dept: org add, org list або org remove.")
            << '\n'
            << usageText();
        return cli_exit::Usage;
    }
    const CliOptions options = parseCommand(cliCommand(words), args.mid(3));
    if (!options.problem.isEmpty()) {
        err << options.problem << '\n' << usageText();
        return cli_exit::Usage;
    }
    const std::optional<qint64> code = organisationCode(options);
    if (words != QStringLiteral("dept org list") && !code) {
        err << QStringLiteral("Код організації має бути цілим числом більше нуля: \"%1\".")
                   .arg(options.arguments.value(0))
            << '\n';
        return cli_exit::Usage;
    }
    if (words == QStringLiteral("dept org add") && options.value(opt::name).trimmed().isEmpty()) {
        err << QStringLiteral("Назву організації (--name) не вказано.") << '\n';
        return cli_exit::Usage;
    }
    TDM dm;
    dm.pointAt(databaseOption(options));
    dm.probe();
    if (words == QStringLiteral("dept org add")) return add(dm, options, *code, out);
    if (words == QStringLiteral("dept org list")) return list(dm, options, out);
    if (!unregisterOrganisation(dm.db(), *code)) {
        err << QStringLiteral("Організацію з кодом %1 не зареєстровано.").arg(*code) << '\n';
        return cli_exit::Failure;
    }
    out << QStringLiteral("Організацію %1 вилучено з реєстру; її дані лишилися.\n").arg(*code);
    return cli_exit::Ok;
}

}  // namespace zelvan
