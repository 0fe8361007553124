#include "cli/cli_keys.h"

#include <QDir>

#include "cli/cli.h"
#include "cli/cli_options.h"
#include "core/platform/signature.h"

namespace zelvan {

const QString kKeysUsage = QStringLiteral(
    "  zelvan-cli keys generate --out ПАПКА\n"
    "                                створити пару ключів підпису (zelvan-sign.key, zelvan-sign.pub)\n"
    "                                і надрукувати відбиток відкритого ключа\n"
    "  zelvan-cli sign ФАЙЛ --key КЛЮЧ.key\n"
    "                                підписати файл: підпис записується у ФАЙЛ.sig\n"
    "  zelvan-cli verify ФАЙЛ --pub КЛЮЧ.pub\n"
    "                                перевірити підпис ФАЙЛ.sig\n");

namespace {

int usage(QTextStream& err, const QString& problem) {
    err << problem << '\n' << QStringLiteral("Використання:\n") << kKeysUsage;
    return cli_exit::Usage;
}

}  // namespace

int runKeysCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    const QString command = args.value(0);
    if (command == QStringLiteral("keys")) {
        if (args.value(1) != QStringLiteral("generate")) return usage(err, QStringLiteral("Потрібна дія команди keys: generate."));
        const CliOptions options = parseOptions(args.mid(1), {QStringLiteral("--out")}, {});
        if (!options.problem.isEmpty()) return usage(err, options.problem);
        if (!options.values.contains(QStringLiteral("--out"))) return usage(err, QStringLiteral("Потрібен параметр --out."));
        try {
            const GeneratedKeys keys = generateSigningKeys(options.values.value(QStringLiteral("--out")));
            out << QStringLiteral("Закритий ключ: %1 (зберігайте його лише у себе)\n").arg(QDir::toNativeSeparators(keys.privatePath))
                << QStringLiteral("Відкритий ключ: %1\n").arg(QDir::toNativeSeparators(keys.publicPath))
                << QStringLiteral("Відбиток: %1\n").arg(keys.fingerprint);
        } catch (const SignatureError& error) {
            err << error.message() << '\n';
            return cli_exit::Usage;
        }
        return cli_exit::Ok;
    }
    if (command != QStringLiteral("sign") && command != QStringLiteral("verify")) return -1;

    const QString keyOption = command == QStringLiteral("sign") ? QStringLiteral("--key") : QStringLiteral("--pub");
    if (args.size() < 2 || args.at(1).startsWith(QStringLiteral("--")))
        return usage(err, QStringLiteral("Потрібен файл для команди %1.").arg(command));
    const QString file = args.at(1);
    const CliOptions options = parseOptions(args.mid(1), {keyOption}, {});
    if (!options.problem.isEmpty()) return usage(err, options.problem);
    if (!options.values.contains(keyOption)) return usage(err, QStringLiteral("Потрібен параметр %1.").arg(keyOption));
    const QString keyPath = options.values.value(keyOption);
    if (command == QStringLiteral("sign")) {
        signFile(file, PrivateKey::load(keyPath));
        out << QStringLiteral("Підпис записано: %1\n").arg(QDir::toNativeSeparators(file + kSignatureSuffix));
        return cli_exit::Ok;
    }
    verifyFileSignature(file, file + kSignatureSuffix, PublicKey::load(keyPath), QDir::toNativeSeparators(file));
    out << QStringLiteral("Підпис дійсний\n");
    return cli_exit::Ok;
}

}  // namespace zelvan
