#include "cli/cli_keys.h"

#include <QDate>
#include <QDateTime>
#include <QDir>

#include "cli/cli.h"
#include "cli/cli_commands.h"
#include "core/exchange/update_manifest.h"
#include "core/trust/signature.h"

namespace zelvan {

namespace {

int usage(QTextStream& err, const QString& problem) {
    err << problem << '\n' << usageText();
    return cli_exit::Usage;
}

}  // namespace

int runKeysCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    const QString command = args.value(0);
    if (command == QStringLiteral("keys")) {
        if (args.value(1) != QStringLiteral("generate"))
            return usage(err, QStringLiteral("Потрібна дія команди keys: generate."));
        const CliOptions options =
            parseCommand(cliCommand(QStringLiteral("keys generate")), args.mid(2));
        if (!options.problem.isEmpty()) return usage(err, options.problem);
        try {
            const GeneratedKeys keys = generateSigningKeys(options.value(opt::out));
            out << QStringLiteral("Закритий ключ: %1 (зберігайте його лише у себе)\n")
                       .arg(QDir::toNativeSeparators(keys.privatePath))
                << QStringLiteral("Відкритий ключ: %1\n")
                       .arg(QDir::toNativeSeparators(keys.publicPath))
                << QStringLiteral("Відбиток: %1\n").arg(keys.fingerprint);
        } catch (const SignatureError& error) {
            err << error.message() << '\n';
            return cli_exit::Usage;
        }
        return cli_exit::Ok;
    }
    if (command != QStringLiteral("sign") && command != QStringLiteral("verify")) return -1;

    const QString keyOption = command == QStringLiteral("sign") ? opt::key : opt::pub;
    if (args.size() < 2 || args.at(1).startsWith(QStringLiteral("--")))
        return usage(err, QStringLiteral("Потрібен файл для команди %1.").arg(command));
    const QString file = args.at(1);
    const CliOptions options = parseCommand(cliCommand(command), args.mid(1));
    if (!options.problem.isEmpty()) return usage(err, options.problem);
    const QString keyPath = options.value(keyOption);
    if (command == QStringLiteral("sign")) {
        // The key is read first: a key that cannot sign leaves the archive as it was.
        const PrivateKey key = PrivateKey::load(keyPath);
        const bool org = options.has(opt::org);
        const bool period = options.has(opt::period);
        if (org != period)
            return usage(err, QStringLiteral(
                                  "Опис призначення потребує обох параметрів: --org і --period."));
        if (org) {
            UpdateManifest manifest;
            manifest.organisation = options.value(opt::org).trimmed();
            const QString periodText = options.value(opt::period).trimmed();
            manifest.periodStart = QDate::fromString(periodText, QStringLiteral("dd.MM.yyyy"));
            if (!manifest.periodStart.isValid())
                manifest.periodStart = QDate::fromString(periodText, Qt::ISODate);
            if (!manifest.periodStart.isValid())
                return usage(err, QStringLiteral("Початок періоду \"%1\" не є датою ДД.ММ.РРРР.")
                                      .arg(periodText));
            const QDateTime now = QDateTime::currentDateTimeUtc();
            manifest.created = now.addMSecs(-now.time().msec());
            // The manifest is read back as the program reads it: a code that is not one is
            // refused here, not by every organisation later.
            QString why;
            if (!parseManifest(manifestText(manifest), why))
                return usage(err, QStringLiteral("Опис призначення: %1.").arg(why));
            putManifestIntoArchive(file, manifest);
            out << QStringLiteral(
                       "Опис призначення дописано в архів: організація %1, період з %2.\n")
                       .arg(manifest.organisation,
                            manifest.periodStart.toString(QStringLiteral("dd.MM.yyyy")));
        }
        signFile(file, key);
        out << QStringLiteral("Підпис записано: %1\n")
                   .arg(QDir::toNativeSeparators(file + kSignatureSuffix));
        return cli_exit::Ok;
    }
    verifyFileSignature(file, file + kSignatureSuffix, PublicKey::load(keyPath),
                        QDir::toNativeSeparators(file));
    out << QStringLiteral("Підпис дійсний\n");
    return cli_exit::Ok;
}

}  // namespace zelvan
