#pragma once

// The real zelvan-cli program run as a whole process, as a user runs it.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace zelvan::test {

struct CliOutcome {
    int code;
    QString out;
    QString err;
};

inline CliOutcome runCli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(ZELVAN_CLI_PATH), args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace zelvan::test
