#include "cli/cli_commands.h"

#include <QDir>
#include <QSet>
#include <QStandardPaths>

#include <QCommandLineParser>
#include <stdexcept>

namespace zelvan {

namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

const QStringList kClassifiers{opt::expense, opt::fund, opt::order, opt::fundsKind};
const QStringList kFtpCommon{opt::config, opt::workstation, opt::caFile};

}  // namespace

const std::vector<CliOption>& cliOptions() {
    static const std::vector<CliOption> options = {
        {opt::db, u("ПАПКА"), u("FOLDER")},
        {opt::server, u("URI"), u("URI")},
        {opt::demo, {}, {}},
        {opt::from, u("ПАПКА|URI"), u("FOLDER|URI")},
        {opt::to, u("ПАПКА|URI"), u("FOLDER|URI")},
        {opt::force, {}, {}},
        {opt::form, u("КОД"), u("CODE")},
        {opt::org, u("КОД"), u("CODE")},
        {opt::stan, u("КОД"), u("CODE")},
        {opt::expense, u("КОД"), u("CODE")},
        {opt::fund, u("КОД"), u("CODE")},
        {opt::order, u("КОД"), u("CODE")},
        {opt::fundsKind, u("КОД"), u("CODE")},
        {opt::decimalSep, u("C"), u("C")},
        {opt::json, {}, {}},
        {opt::pdf, u("ФАЙЛ"), u("FILE")},
        {opt::type, u("N"), u("N")},
        {opt::date, u("ДД.ММ.РРРР"), u("DD.MM.YYYY")},
        {opt::out, u("ШЛЯХ"), u("PATH")},
        {opt::medium, u("НОСІЙ"), u("MEDIUM")},
        {opt::yes, {}, {}},
        {opt::config, u("ФАЙЛ"), u("FILE")},
        {opt::allowOlder, {}, {}},
        {opt::apply, {}, {}},
        {opt::workstation, u("ІД"), u("ID")},
        {opt::caFile, u("ФАЙЛ"), u("FILE")},
        {opt::name, u("Т"), u("T")},
        {opt::number, u("Т"), u("T")},
        {opt::code, u("Т"), u("T")},
        {opt::street, u("Т"), u("T")},
        {opt::house, u("Т"), u("T")},
        {opt::block, u("Т"), u("T")},
        {opt::key, u("КЛЮЧ.key"), u("KEY.key")},
        {opt::pub, u("КЛЮЧ.pub"), u("KEY.pub")},
        {opt::period, u("ДД.ММ.РРРР"), u("DD.MM.YYYY")},
        {opt::in, u("ФАЙЛ"), u("FILE")},
    };
    return options;
}

const std::vector<CliCommand>& cliCommands() {
    static const std::vector<CliCommand> commands = {
        {u("--help"), {}, {}, {}, {}, u("ця довідка"), u("Print the commands in Ukrainian.")},
        {u("--version"), {}, {}, {}, {}, u("версія програми"), u("Print the program's version.")},
        {u("init"),
         u("ПАПКА"),
         u("FOLDER"),
         {},
         {},
         u("створити нову порожню папку бази даних"),
         u("Create a database folder with a new, empty reporting database.")},
        {u("demo"),
         u("ПАПКА"),
         u("FOLDER"),
         {},
         {},
         u("створити папку бази даних з демонстраційним набором звітності"),
         u("Create a database folder with the demo reporting set and its Word templates.")},
        {u("configure"),
         u("ПАПКА"),
         u("FOLDER"),
         {},
         {},
         u("створити файл налаштувань, що вказує на папку бази даних\n"
           "(наявний файл налаштувань не змінюється)"),
         u("Write a configuration that points the program at the database folder; an existing "
           "configuration is left unchanged.")},
        {u("eval"),
         u("ВИРАЗ|-"),
         u("EXPRESSION|-"),
         {},
         {},
         u("обчислити вираз: ЗНАЧЕННЯ<TAB>ПОЗИЦІЯ<TAB>ПОВІДОМЛЕННЯ;\n"
           "з \"-\" обчислити кожен рядок стандартного входу"),
         u("Evaluate an expression and print its value, the position of an error and the "
           "message, separated by tabs; with \"-\", evaluate every line of the standard input.")},
        {u("control"),
         {},
         {},
         {opt::db, opt::form},
         QStringList{opt::org, opt::stan} + kClassifiers +
             QStringList{opt::decimalSep, opt::json, opt::pdf, opt::config},
         u("контроль однієї форми за збереженими значеннями;\n"
           "--pdf записує протокол контролю у PDF, коли є відхилення"),
         u("Run the controls of one form over its stored values and print the deviations; "
           "--pdf writes the control report to a PDF file when there are deviations.")},
        {u("cross-control"),
         {},
         {},
         {opt::db, opt::type},
         {opt::org, opt::decimalSep, opt::json, opt::pdf, opt::config},
         u("міжформовий контроль"),
         u("Run the controls across the forms of a report type and print the deviations.")},
        {u("fill-template"),
         {},
         {},
         {opt::db, opt::form, opt::out},
         QStringList{opt::org, opt::stan} + kClassifiers + QStringList{opt::date, opt::config},
         u("заповнити шаблон Word форми збереженими значеннями (--out ФАЙЛ.docx)"),
         u("Fill the form's Word template with the stored values into the .docx file of "
           "--out.")},
        {u("export-xlsx"),
         {},
         {},
         {opt::db, opt::form, opt::out},
         QStringList{opt::org, opt::stan} + kClassifiers + QStringList{opt::config},
         u("записати форму з її збереженими значеннями у книгу Excel (--out ФАЙЛ.xlsx;\n"
           "форма з кількох аркушів дає аркуш на кожен)"),
         u("Write the form with its stored values to the Excel workbook of --out: headings, "
           "values as numbers, protected cells grey, frozen headings; a form of several sheets "
           "gives a worksheet for each.")},
        {u("import-xlsx"),
         {},
         {},
         {opt::db, opt::form, opt::in},
         QStringList{opt::org, opt::stan} + kClassifiers +
             QStringList{opt::decimalSep, opt::yes, opt::force, opt::config},
         u("показати, що змінить у формі аркуш книги Excel (--in ФАЙЛ.xlsx);\n"
           "з --yes внести значення і зберегти форму з її перевірками"),
         u("Show what the sheet of the Excel workbook of --in would change in the form: each "
           "cell with its old and new value, and what is skipped and why; with --yes put the "
           "values in and save the form through the same checks as the entry window.")},
        {u("import-csv"),
         {},
         {},
         {opt::db, opt::form, opt::in},
         QStringList{opt::org, opt::stan} + kClassifiers +
             QStringList{opt::decimalSep, opt::yes, opt::force, opt::config},
         u("те саме для файлу CSV (UTF-8 або Windows-1251; роздільник ; , або табуляція)"),
         u("The same for a CSV file (UTF-8 or Windows-1251, with \";\", \",\" or a tab between "
           "the cells).")},
        {u("export"),
         {},
         {},
         {opt::db, opt::medium, opt::yes},
         {opt::config},
         u("записати набір даних для Департаменту на носій (корінь носія,\n"
           "папка з LZelvan_Data)"),
         u("Write the data set for the department onto the medium (the root of a removable "
           "medium, the folder that holds LZelvan_Data).")},
        {u("return"),
         {},
         {},
         {opt::db, opt::medium, opt::yes},
         {opt::config},
         u("повернути набір даних з носія (спершу резервна копія)"),
         u("Bring a data set back from the medium; a backup of the database is made first.")},
        {u("update"),
         {},
         {},
         {opt::db, opt::medium, opt::yes},
         {opt::config, opt::allowOlder},
         u("оновити структури з архіву Департаменту на носії;\n"
           "--allow-older дозволяє архів старішого періоду"),
         u("Update the form structures from the department's archive on the medium; "
           "--allow-older lets an archive made for an older period than the database's go.")},
        {u("ftp request-data"),
         {},
         {},
         {opt::db},
         kFtpCommon,
         u("заявка на прийом даних; друкує її номер"),
         u("Send a request for data; prints its number.")},
        {u("ftp send-values"),
         {},
         {},
         {opt::db},
         kFtpCommon,
         u("передати на сервер архів значень"),
         u("Upload the archive of the values to the server.")},
        {u("ftp fetch-answers"),
         {},
         {},
         {opt::db},
         QStringList{opt::apply, opt::yes, opt::allowOlder} + kFtpCommon,
         u("отримати відповіді на заявки; з --apply --yes внести їх у базу\n"
           "(спершу резервна копія); --allow-older дозволяє відповідь старішого періоду"),
         u("Download the answers to the requests; with --apply --yes apply them to the "
           "database, after a backup; --allow-older lets an answer for an older period go.")},
        {u("ftp request-selection"),
         {},
         {},
         {opt::db},
         QStringList{opt::name, opt::number, opt::code, opt::street, opt::house, opt::block} +
             kFtpCommon,
         u("заявка на відбір даних; друкує її номер"),
         u("Send a request for a selection of data; prints its number.")},
        {u("ftp fetch-selection-answers"),
         {},
         {},
         {opt::db},
         kFtpCommon,
         u("отримати відповіді на заявки на відбір і надрукувати їхні поля"),
         u("Download the answers to the selection requests and print their fields.")},
        {u("db init"),
         {},
         {},
         {opt::server},
         {opt::demo},
         u("створити таблиці програми в порожній базі даних на сервері PostgreSQL і ролі\n"
           "zelvan_entry (введення даних) і zelvan_admin (адміністратори); з --demo —\n"
           "з демонстраційними даними"),
         u("Create the program's tables in an empty database on a PostgreSQL server, and the "
           "roles zelvan_entry (data entry) and zelvan_admin (administrators) with their rights; "
           "with --demo, filled with the demo reporting set.")},
        {u("db copy"),
         {},
         {},
         {opt::from, opt::to},
         {},
         u("скопіювати базу даних з папки (або з файла резервної копії) в порожню базу\n"
           "на сервері PostgreSQL або з сервера в нову папку; одна транзакція, кожну\n"
           "таблицю перевірено кількістю рядків і дайджестом"),
         u("Copy a database from a folder (or a backup file) into an empty database on a "
           "PostgreSQL server, or from a server into a new folder: in one transaction, every "
           "table checked by its row count and a digest of its rows.")},
        {u("dept org add"),
         u("КОД"),
         u("CODE"),
         {opt::db, opt::name},
         {opt::pub},
         u("зареєструвати в базі даних департаменту організацію з кодом КОД і назвою\n"
           "--name; з --pub — з відкритим ключем, яким підписано її дані"),
         u("Register in the department's database the organisation of code CODE, named by "
           "--name; with --pub, with the public key its data sets are signed with.")},
        {u("dept org list"),
         {},
         {},
         {opt::db},
         {opt::json},
         u("надрукувати зареєстровані організації: код, назву, відбиток ключа, час\n"
           "реєстрації; з --json — масив об'єктів"),
         u("Print the registered organisations: code, name, key fingerprint, time of "
           "registration; with --json, as an array of objects.")},
        {u("dept org remove"),
         u("КОД"),
         u("CODE"),
         {opt::db},
         {},
         u("вилучити організацію з реєстру департаменту (її дані лишаються)"),
         u("Remove the organisation from the department's registry (its values stay).")},
        {u("keys generate"),
         {},
         {},
         {opt::out},
         {},
         u("створити в папці --out пару ключів підпису (zelvan-sign.key,\n"
           "zelvan-sign.pub) і надрукувати відбиток відкритого ключа"),
         u("Create a signing key pair in the folder of --out: zelvan-sign.key (the private "
           "key, readable by its owner alone) and zelvan-sign.pub (the public key), and print "
           "the public key's fingerprint. A folder that already holds either is refused.")},
        {u("sign"),
         u("ФАЙЛ"),
         u("FILE"),
         {opt::key},
         {opt::org, opt::period},
         u("підписати файл: підпис записується у ФАЙЛ.sig; з --org КОД|any і --period\n"
           "спершу дописати в архів оновлення (ZIP або 7z) опис призначення\n"
           "zelvan-manifest.txt: організація, початок періоду, час створення"),
         u("Sign the file: the 64-byte Ed25519 signature is written to FILE.sig. With --org "
           "(a code, or any) and --period, the manifest zelvan-manifest.txt (the organisation, "
           "the start of the period and the time of signing) is first written into the update "
           "archive (ZIP or 7z), so that the signature covers it.")},
        {u("verify"),
         u("ФАЙЛ"),
         u("FILE"),
         {opt::pub},
         {},
         u("перевірити підпис ФАЙЛ.sig"),
         u("Check FILE.sig over the file; prints \"Підпис дійсний\" and ends with 0 when it is "
           "valid, and ends with 1 and says why otherwise.")},
    };
    return commands;
}

const CliCommand& cliCommand(const QString& words) {
    for (const CliCommand& command : cliCommands())
        if (command.words == words) return command;
    throw std::out_of_range("no such command");
}

namespace {

const CliOption& option(const QString& name) {
    for (const CliOption& o : cliOptions())
        if (o.name == name) return o;
    throw std::out_of_range("no such option");
}

// The option as the help writes it: "--db ПАПКА", or "[--org КОД]" for one it may take.
QString optionText(const QString& name, bool required, bool manual) {
    const CliOption& o = option(name);
    const QString value = manual ? o.manualValue : o.value;
    QString text = value.isEmpty() ? o.name : o.name + u' ' + value;
    return required ? text : u'[' + text + u']';
}

QStringList synopsis(const CliCommand& command, bool manual) {
    QStringList parts{command.words};
    const QString arguments = manual ? command.manualArguments : command.arguments;
    if (!arguments.isEmpty()) parts << arguments;
    for (const QString& name : command.required) parts << optionText(name, true, manual);
    for (const QString& name : command.optional) parts << optionText(name, false, manual);
    return parts;
}

}  // namespace

QString usageText() {
    constexpr int kWidth = 100;
    const QString describe(32, u' ');
    const QString carry(21, u' ');
    QString text = QStringLiteral("Використання:\n");
    for (const CliCommand& command : cliCommands()) {
        QString line = QStringLiteral("  zelvan-cli");
        for (const QString& part : synopsis(command, false)) {
            if (line.size() + 1 + part.size() > kWidth) {
                text += line + u'\n';
                line = carry.chopped(1);
            }
            line += u' ' + part;
        }
        text += line + u'\n';
        for (const QString& help : command.help.split(u'\n')) text += describe + help + u'\n';
    }
    return text;
}

namespace {

// A text as roff prints it: its hyphens as minus signs (so that options can be copied),
// a backslash as itself, a dot or a quote at the start of a line never a request.
QString roff(const QString& text) {
    QString out = text;
    out.replace(u'\\', QStringLiteral("\\e"));
    out.replace(u'-', QStringLiteral("\\-"));
    if (out.startsWith(u'.') || out.startsWith(u'\'')) out.prepend(QStringLiteral("\\&"));
    return out;
}

}  // namespace

QString manualCommands() {
    QString page;
    for (const CliCommand& command : cliCommands()) {
        page += QStringLiteral(".TP\n");
        QString line;
        const QStringList parts = synopsis(command, true);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0) line += u' ';
            // The words and options in bold, the values the user gives in italics.
            QString part = roff(parts.at(i));
            if (i == 0) {
                line += QStringLiteral("\\fB") + part + QStringLiteral("\\fP");
                continue;
            }
            const bool optional = part.startsWith(u'[');
            if (optional) part = part.mid(1).chopped(1);
            const qsizetype space = part.indexOf(u' ');
            QString shown =
                part.startsWith(QStringLiteral("\\-"))
                    ? QStringLiteral("\\fB") + part.left(space) + QStringLiteral("\\fP")
                    : QStringLiteral("\\fI") + part.left(space) + QStringLiteral("\\fP");
            if (space > 0)
                shown += QStringLiteral(" \\fI") + part.mid(space + 1) + QStringLiteral("\\fP");
            line += optional ? u'[' + shown + u']' : shown;
        }
        page += line + QStringLiteral("\n") + roff(command.manual) + u'\n';
    }
    return page;
}

CliOptions parseCommand(const CliCommand& command, const QStringList& afterWords) {
    CliOptions options;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QStringList taken = command.required + command.optional;
    // Every command on a database takes a server in place of its folder.
    if (taken.contains(opt::db)) taken << opt::server;
    for (const QString& name : std::as_const(taken)) {
        const CliOption& o = option(name);
        parser.addOption(QCommandLineOption(o.name.mid(2), {}, o.value));
    }
    // The parser reads from the second argument on, the first being the program's name.
    if (!parser.parse(QStringList{QStringLiteral("zelvan-cli")} + afterWords)) {
        QString wrong;
        if (!parser.unknownOptionNames().isEmpty()) {
            wrong = QStringLiteral("--") + parser.unknownOptionNames().first();
        } else {
            // The value missing after the last option.
            wrong = afterWords.isEmpty() ? QString() : afterWords.last();
        }
        options.problem = QStringLiteral("Невідомий або неповний параметр: %1").arg(wrong);
        return options;
    }
    // The options that name a file or a folder: made absolute here, once, so that no later
    // step takes a relative path against another folder than the one the user stood in.
    static const QSet<QString> paths{opt::db,     opt::pdf, opt::out, opt::medium, opt::config,
                                     opt::caFile, opt::key, opt::pub, opt::in};
    for (const QString& name : std::as_const(taken)) {
        if (!parser.isSet(name.mid(2))) continue;
        if (option(name).value.isEmpty()) {
            options.flags.insert(name);
            continue;
        }
        QString value = parser.value(name.mid(2));
        if (paths.contains(name) && !value.isEmpty())
            value = QDir::cleanPath(QDir::current().absoluteFilePath(value));
        options.values.insert(name, value);
    }
    options.arguments = parser.positionalArguments();
    const qsizetype own = command.arguments.isEmpty() ? 0 : 1;
    if (options.arguments.size() > own) {
        options.problem =
            QStringLiteral("Невідомий або неповний параметр: %1").arg(options.arguments.at(own));
        return options;
    }
    // A needed option missing: the message names all that the command needs.
    QStringList needed;
    bool missing = false;
    QString consent;  // a flag a command needs is the user's consent to what it changes
    for (const QString& name : command.required) {
        const bool flag = option(name).value.isEmpty();
        if (!flag) needed << name;
        if (options.has(name) || (name == opt::db && options.has(opt::server))) continue;
        if (!flag)
            missing = true;
        else if (consent.isEmpty())
            consent = name;
    }
    if (missing && needed.size() == 1) {
        options.problem = QStringLiteral("Потрібен параметр %1.").arg(needed.first());
    } else if (missing) {
        const QString last = needed.takeLast();
        options.problem = QStringLiteral("Потрібні параметри %1 і %2.")
                              .arg(needed.join(QStringLiteral(", ")), last);
    } else if (!consent.isEmpty()) {
        options.problem =
            QStringLiteral("Команда змінює дані без запитань: підтвердіть її параметром %1.")
                .arg(consent);
    }
    return options;
}

DatabaseLocation databaseOption(const CliOptions& options) {
    if (!options.has(opt::server)) return DatabaseLocation(options.value(opt::db));
    QString folder = options.value(opt::db);
    if (folder.isEmpty())
        folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                     .filePath(QStringLiteral("zelvan/server"));
    return DatabaseLocation::onServer(options.value(opt::server), folder);
}

}  // namespace zelvan
