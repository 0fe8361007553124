#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zelvan {

// Options of a command line: --name VALUE pairs and flags, after the command's own word.
struct CliOptions {
    QHash<QString, QString> values;
    QSet<QString> flags;
    QString problem;  // the first argument that is neither, or a value missing
};

// Reads `args` from its second element on (the first is the command).
inline CliOptions parseOptions(const QStringList& args, const QSet<QString>& valued,
                               const QSet<QString>& flagNames) {
    CliOptions options;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (flagNames.contains(arg)) {
            options.flags.insert(arg);
        } else if (valued.contains(arg) && i + 1 < args.size()) {
            options.values.insert(arg, args.at(++i));
        } else {
            options.problem = QStringLiteral("Невідомий або неповний параметр: %1").arg(arg);
            break;
        }
    }
    return options;
}

}  // namespace zelvan
