#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/storage/location.h"

namespace zelvan {

// The command line's options and commands, written once: the parser, the help text and
// the manual page's list of commands are all made from these tables.

// One option: "--db" and the name of its value in the help and in the manual; a flag has
// no value.
struct CliOption {
    QString name;
    QString value;
    QString manualValue;
};
const std::vector<CliOption>& cliOptions();

// One command: its words ("control", "ftp request-data"), its own arguments before the
// options, the options it needs and those it may take, and what it does, in the help
// (Ukrainian) and in the manual (English).
struct CliCommand {
    QString words;
    QString arguments;
    QString manualArguments;
    QStringList required;
    QStringList optional;
    QString help;
    QString manual;
};
const std::vector<CliCommand>& cliCommands();
// The command of these words; throws std::out_of_range for words no command has.
const CliCommand& cliCommand(const QString& words);

// The help text: "Використання:" and every command with its options and what it does.
QString usageText();
// The commands as the manual page lists them (roff), in the order of the help.
QString manualCommands();

// What the command line gave a command: the values of its options, the flags set, and its
// own arguments; `problem` is the first thing wrong (an option the command does not take,
// one without its value, a needed one missing, an argument too many).
struct CliOptions {
    QHash<QString, QString> values;
    QSet<QString> flags;
    QStringList arguments;
    QString problem;

    bool has(const QString& name) const { return values.contains(name) || flags.contains(name); }
    QString value(const QString& name, const QString& otherwise = {}) const {
        return values.value(name, otherwise);
    }
};

// The database the command works on: the folder of --db, or the server of --server (the
// folder of --db, when given too, then holds the files that go with the database;
// otherwise the user's own folder of the program's data does).
DatabaseLocation databaseOption(const CliOptions& options);

// Reads the arguments that follow the command's words with Qt's parser, by the command's
// line of the table.
CliOptions parseCommand(const CliCommand& command, const QStringList& afterWords);

// The options by name, so that no option's spelling is typed twice.
namespace opt {
inline const QString db = QStringLiteral("--db");
inline const QString server = QStringLiteral("--server");
inline const QString demo = QStringLiteral("--demo");
inline const QString from = QStringLiteral("--from");
inline const QString to = QStringLiteral("--to");
inline const QString force = QStringLiteral("--force");
inline const QString form = QStringLiteral("--form");
inline const QString org = QStringLiteral("--org");
inline const QString stan = QStringLiteral("--stan");
inline const QString expense = QStringLiteral("--expense");
inline const QString fund = QStringLiteral("--fund");
inline const QString order = QStringLiteral("--order");
inline const QString fundsKind = QStringLiteral("--funds-kind");
inline const QString decimalSep = QStringLiteral("--decimal-sep");
inline const QString json = QStringLiteral("--json");
inline const QString pdf = QStringLiteral("--pdf");
inline const QString type = QStringLiteral("--type");
inline const QString date = QStringLiteral("--date");
inline const QString out = QStringLiteral("--out");
inline const QString medium = QStringLiteral("--medium");
inline const QString yes = QStringLiteral("--yes");
inline const QString config = QStringLiteral("--config");
inline const QString allowOlder = QStringLiteral("--allow-older");
inline const QString apply = QStringLiteral("--apply");
inline const QString workstation = QStringLiteral("--workstation");
inline const QString caFile = QStringLiteral("--ca-file");
inline const QString name = QStringLiteral("--name");
inline const QString number = QStringLiteral("--number");
inline const QString code = QStringLiteral("--code");
inline const QString street = QStringLiteral("--street");
inline const QString house = QStringLiteral("--house");
inline const QString block = QStringLiteral("--block");
inline const QString key = QStringLiteral("--key");
inline const QString pub = QStringLiteral("--pub");
inline const QString period = QStringLiteral("--period");
inline const QString in = QStringLiteral("--in");
}  // namespace opt

}  // namespace zelvan
