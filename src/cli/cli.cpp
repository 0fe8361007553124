#include "cli/cli.h"
#include "cli/cli_commands.h"
#include "cli/cli_db.h"
#include "cli/cli_dept.h"
#include "cli/cli_ftp.h"
#include "cli/cli_keys.h"
#include "cli/cli_prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <charconv>
#include <optional>

#include "core/app/control_commands.h"
#include "core/app/current_selection.h"
#include "core/app/media_commands.h"
#include "core/base/clock_and_locale.h"
#include "core/base/error.h"
#include "core/config/app_settings.h"
#include "core/config/config_file.h"
#include "core/dict/classifier.h"
#include "core/docs/template_fill.h"
#include "core/entry/form_entry.h"
#include "core/entry/form_spreadsheet.h"
#include "core/exchange/data_exchange.h"
#include "core/formats/spreadsheet_files.h"
#include "core/formula/controls.h"
#include "core/formula/infix.h"
#include "core/formula/report_data.h"
#include "core/model/database_folder.h"
#include "core/model/organisation_card.h"
#include "core/model/reporting_queries.h"
#include "core/model/schema.h"
#include "core/model/tdm.h"
#include "core/os/files.h"
#include "paint/report_pdf.h"

namespace zelvan {

namespace {

int usage(QTextStream& err, const QString& problem = {}) {
    if (!problem.isEmpty()) err << problem << '\n';
    err << usageText();
    err.flush();
    return cli_exit::Usage;
}

int createFolder(const QString& folder, bool withDemo, QTextStream& out, QTextStream& err) {
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    if (fileExistsIgnoringCase(absolute, kDatabaseFileName)) {
        err << QStringLiteral("У папці \"%1\" уже є база даних; її не перезаписано.\n")
                   .arg(absolute);
        return cli_exit::Usage;
    }
    const QString path = createDatabaseFolder(absolute, withDemo);
    out << (withDemo ? QStringLiteral("Створено базу даних з демонстраційним набором: %1\n")
                     : QStringLiteral("Створено порожню базу даних: %1\n"))
               .arg(path);
    return cli_exit::Ok;
}

// Writes a configuration that points the program at the database folder, with the
// exchange codes of the organisation card and the structure period when the database
// holds them.
int configure(const QString& folder, const CliContext& context, QTextStream& out,
              QTextStream& err) {
    if (QFileInfo::exists(context.configPath)) {
        out << QStringLiteral("Файл налаштувань уже є: %1; його не змінено.\n")
                   .arg(context.configPath);
        return cli_exit::Ok;
    }
    const QString dbDir = QFileInfo(folder).absoluteFilePath();
    if (!fileExistsIgnoringCase(dbDir, kDatabaseFileName)) {
        err << QStringLiteral("У папці \"%1\" немає бази даних.\n").arg(dbDir);
        return cli_exit::Usage;
    }
    ConfigFile config;
    config.setValue(key::Dir, dbDir);
    config.setValue(key::DB_Dir, dbDir);
    const QString copies = QDir(dbDir).filePath(QStringLiteral("copies"));
    const QString ftp = QDir(dbDir).filePath(QStringLiteral("ftp"));
    makePrivateFolder(copies);
    makePrivateFolder(ftp);
    config.setValue(key::WinRar_Dir, copies);
    {
        TDM dm;
        dm.pointAt(DatabaseLocation(dbDir));
        const CardCodes card = cardCodes(dm.db());
        config.setValue(key::FTP_KOD_OBJ, card.obj);
        config.setValue(key::FTP_KOD_STAN, card.stan);
        if (const StructurePeriod period = readStructurePeriod(dm); period.exists)
            config.setValue(key::FTP_KOD_DANPER, QString::number(period.kodDanper));
    }
    config.setValue(key::FTP_Directory, ftp);
    makePrivateFolder(QFileInfo(context.configPath).absolutePath());
    config.save(context.configPath);
    // The copy a data set carries is taken from the FTP folder, and a return puts the
    // medium's copy back there: the FTP folder holds a configuration of its own.
    const QString travelling = QDir(ftp).filePath(kConfigFileName);
    if (!QFileInfo::exists(travelling)) config.save(travelling);
    out << QStringLiteral("Створено файл налаштувань: %1\n").arg(context.configPath);
    return cli_exit::Ok;
}

std::optional<int> intOption(const CliOptions& options, const QString& name, QString& problem) {
    if (!options.has(name)) return std::nullopt;
    bool ok = false;
    const int value = options.value(name).toInt(&ok);
    if (!ok) problem = QStringLiteral("Значення параметра %1 має бути цілим числом.").arg(name);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString jsonLine(const QStringList& columns) {
    QJsonObject object;
    for (qsizetype i = 0; i < columns.size(); ++i) object.insert(QString::number(i), columns.at(i));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void printLines(QTextStream& out, const std::vector<QStringList>& lines, bool json) {
    for (const QStringList& line : lines)
        out << (json ? jsonLine(line) : line.join(QStringLiteral(" | "))) << '\n';
}

// The decimal separator of --decimal-sep ("." when not given): one character.
QString decimalSeparatorOption(const CliOptions& options, QString& problem) {
    const QString separator = options.value(opt::decimalSep, QStringLiteral("."));
    if (separator.size() != 1 && problem.isEmpty())
        problem = opt::decimalSep + QStringLiteral(": один символ.");
    return separator.isEmpty() ? QStringLiteral(".") : separator;
}

// Opens the database of --db and checks that it is one of the program's.
void openCommandDatabase(TDM& dm, const DatabaseLocation& database) {
    dm.pointAt(database);
    dm.probe();
}

// The end of a control run at the command line: its deviations printed, one line each
// (JSON with --json), and with --pdf their report written as PDF.
template <typename Result>
int controlEnded(const ControlRun<Result>& run, const std::vector<QStringList>& lines,
                 const CliOptions& options, TDM& dm, QTextStream& out, QTextStream& err) {
    if (run.end != CommandEnd::Done) return cli_exit::Failure;
    printLines(out, lines, options.has(opt::json));
    const QString pdf = options.value(opt::pdf);
    if (pdf.isEmpty()) return cli_exit::Ok;
    if (!run.report) {
        err << QStringLiteral("Відхилень немає; файл \"%1\" не створено.")
                   .arg(QDir::toNativeSeparators(pdf))
            << '\n';
        return cli_exit::Ok;
    }
    const ReportTemplate layout =
        ReportTemplate::load(findFileIgnoringCase(dm.location().folder(), run.templateName));
    writeReportPdf(renderReport(layout, run.report->records(), run.report->callbacks()), pdf);
    return cli_exit::Ok;
}

// The four classifier codes of the options ("0" when not given, which stands for no
// code), looked up as the main window's panel looks them up: their keys into `keys`, the
// codes and names as the reports and templates print them. A code that is not a number
// or that the dictionary does not hold would silently select other values (those of no
// code): the text that says so is returned instead, empty when all four are known.
QString lookupClassifiers(TDM& dm, const CliOptions& options, const QDate& periodStart,
                          ValueKeys& keys, QString codes[4], QString names[4]) {
    const std::pair<QString, ClassifierGroup> groups[] = {{opt::expense, ClassifierGroup::Expense},
                                                          {opt::fund, ClassifierGroup::Fund},
                                                          {opt::order, ClassifierGroup::Order},
                                                          {opt::fundsKind, ClassifierGroup::Funds}};
    int* keySlots[] = {&keys.kodK, &keys.kodF, &keys.kodZ, &keys.kodG};
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    for (int i = 0; i < 4; ++i) {
        const QString code = options.value(groups[i].first, QStringLiteral("0"));
        if (!digits.match(code).hasMatch())
            return QStringLiteral("Параметр %1: код \"%2\" має складатися лише з цифр.")
                .arg(groups[i].first, code);
        const auto entry = lookupCode(dm, groups[i].second, code, periodStart);
        if (!entry && code.toInt() != 0)
            return QStringLiteral("Параметр %1: коду \"%2\" немає в словнику \"%3\"%4.")
                .arg(groups[i].first, code, dictionaryTitle(groups[i].second),
                     groups[i].second == ClassifierGroup::Expense
                         ? QStringLiteral(" на початок періоду")
                         : QString());
        *keySlots[i] = entry ? entry->kod : 0;
        codes[i] = code;
        names[i] = entry ? entry->name : QString();
    }
    return {};
}

// The keys of the form under the starting selection, with --org and --stan in place of the
// card's codes when given; the classifier keys are looked up afterwards.
ValueKeys formKeys(int form, const ReportSelection& selection, std::optional<int> org,
                   std::optional<int> stan) {
    return {form,
            selection.kodDanper,
            org.value_or(selection.kodObj),
            stan.value_or(selection.kodStan),
            0,
            0,
            0,
            0};
}

// The title of the form of --form; when the database has no such form, says so on `err`.
std::optional<FormTitle> formTitleOrSay(TDM& dm, int form, QTextStream& err) {
    std::optional<FormTitle> title = formTitle(dm, form);
    if (!title) err << QStringLiteral("Форми з кодом %1 немає в базі даних.").arg(form) << '\n';
    return title;
}

// Column widths of a grid built without a screen: the workbook's and the template's
// columns need some width, and no font is at hand.
int cliTextWidth(const QString& text) {
    return int(text.size()) * 7;
}

// Prints the problem of a command's arguments found only once the database was read.
int badArgument(QTextStream& err, const QString& problem) {
    err << problem << '\n';
    err.flush();
    return cli_exit::Usage;
}

int runControl(const QStringList& args, const CliContext& context, QTextStream& out,
               QTextStream& err) {
    const CliOptions options = parseCommand(cliCommand(QStringLiteral("control")), args.mid(1));
    QString problem = options.problem;
    const auto form = intOption(options, opt::form, problem);
    const auto org = intOption(options, opt::org, problem);
    const auto stan = intOption(options, opt::stan, problem);
    const QString separator = decimalSeparatorOption(options, problem);
    if (!problem.isEmpty()) return usage(err, problem);

    TDM dm;
    openCommandDatabase(dm, databaseOption(options));
    const ReportSelection selection = CurrentSelection::startingPoint(
        dm, UserLocale(), options.value(opt::config, context.configPath));
    ValueKeys keys = formKeys(*form, selection, org, stan);
    ReportHeading heading;
    if (const QString bad = lookupClassifiers(dm, options, selection.danperStart, keys,
                                              heading.codes, heading.names);
        !bad.isEmpty())
        return badArgument(err, bad);
    heading.periodText = selection.locPeriod;
    if (const auto title = formTitle(dm, *form))
        heading.formTitle = formCaptionText(title->number, title->name, title->reportType);
    const bool json = options.has(opt::json);
    // With --json the standard output holds the JSON lines alone: the messages go to the
    // standard error, so that a script still tells "no formulas" from "no deviations".
    CliPrompter prompter(json ? err : out, err, true);
    Progress progress;
    const ControlRun<FormControlResult> run =
        controlForm(dm, prompter, progress, keys, separator.front(), heading);
    std::vector<QStringList> lines;
    for (const FormDeviation& line : run.result.lines)
        lines.push_back(QStringList(line.columns.begin(), line.columns.end()));
    return controlEnded(run, lines, options, dm, out, err);
}

int runFillTemplate(const QStringList& args, const CliContext& cli, QTextStream& out,
                    QTextStream& err) {
    const CliOptions options =
        parseCommand(cliCommand(QStringLiteral("fill-template")), args.mid(1));
    QString problem = options.problem;
    const auto form = intOption(options, opt::form, problem);
    const auto org = intOption(options, opt::org, problem);
    const auto stan = intOption(options, opt::stan, problem);
    const QString outPath = options.value(opt::out);
    if (!problem.isEmpty()) return usage(err, problem);

    TDM dm;
    openCommandDatabase(dm, databaseOption(options));
    const ReportSelection selection = CurrentSelection::startingPoint(
        dm, UserLocale(), options.value(opt::config, cli.configPath));
    ValueKeys keys = formKeys(*form, selection, org, stan);
    TemplateContext context;
    context.kodForm = *form;
    context.periodText = options.value(opt::date, selection.locPeriod);
    if (const QString bad = lookupClassifiers(dm, options, selection.danperStart, keys,
                                              context.codes, context.names);
        !bad.isEmpty())
        return badArgument(err, bad);
    const std::optional<FormTitle> title = formTitleOrSay(dm, *form, err);
    if (!title) return cli_exit::Failure;
    // The numbers as the entry window would write them, with the user's decimal
    // separator; the dates in the day.month.year of --date.
    UserLocale locale;
    locale.decimalSeparator = UserLocale::system().decimalSeparator;
    FormEntry entry(dm, locale, cliTextWidth);
    entry.build({*form, title->number, title->name}, keys);
    TemplateFiller filler(dm, locale);
    const QString cache = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                              .filePath(QStringLiteral("converted"));
    const TemplateFiller::Filled filled = filler.produce(entry, keys, context, cache);
    writeFileAtomically(outPath, filled.bytes);
    out << QStringLiteral("Заповнений шаблон записано: %1").arg(QDir::toNativeSeparators(outPath))
        << '\n';
    return cli_exit::Ok;
}

// export-xlsx, import-xlsx and import-csv: the form of --form under the selection, as the
// entry window shows it, written to a workbook or given the values of a file.
int runSpreadsheet(const QString& command, const QStringList& args, const CliContext& context,
                   QTextStream& out, QTextStream& err) {
    const CliOptions options = parseCommand(cliCommand(command), args.mid(1));
    QString problem = options.problem;
    const auto form = intOption(options, opt::form, problem);
    const auto org = intOption(options, opt::org, problem);
    const auto stan = intOption(options, opt::stan, problem);
    // Values are written with the user's decimal separator unless told another.
    const QString separator = options.has(opt::decimalSep)
                                  ? decimalSeparatorOption(options, problem)
                                  : QString(UserLocale::system().decimalSeparator);
    if (!problem.isEmpty()) return usage(err, problem);

    TDM dm;
    openCommandDatabase(dm, databaseOption(options));
    const ReportSelection selection = CurrentSelection::startingPoint(
        dm, UserLocale(), options.value(opt::config, context.configPath));
    ValueKeys keys = formKeys(*form, selection, org, stan);
    QString codes[4];
    QString names[4];
    if (const QString bad =
            lookupClassifiers(dm, options, selection.danperStart, keys, codes, names);
        !bad.isEmpty())
        return badArgument(err, bad);
    const std::optional<FormTitle> title = formTitleOrSay(dm, *form, err);
    if (!title) return cli_exit::Failure;
    UserLocale locale;
    locale.decimalSeparator = separator.front();
    FormEntry entry(dm, locale, cliTextWidth);
    entry.build({*form, title->number, title->name}, keys);

    if (command == QStringLiteral("export-xlsx")) {
        const QString path = options.value(opt::out);
        WorkbookHeading heading;
        heading.organisation = organisationName(dm);
        heading.period = selection.locPeriod;
        heading.form = entry.formCaption();
        heading.codes = QStringList(std::begin(codes), std::end(codes)).join(u' ');
        writeFormWorkbook(path, entry.sheetViews(keys), heading);
        out << workbookWritten(path) << '\n';
        return cli_exit::Ok;
    }

    const QString path = options.value(opt::in);
    const SheetTable table = readSpreadsheetFile(
        path, entry.formNumber(),
        command == QStringLiteral("import-xlsx") ? SheetFormat::Xlsx : SheetFormat::Csv);
    const ImportPlan plan = planImport(entry.grid(), table, locale.decimalSeparator);
    out << importHeading(plan, path) << '\n';
    for (const ImportChange& change : plan.changes) out << changeLine(change) << '\n';
    for (const QString& line : plan.skipped) out << line << '\n';
    if (plan.changes.empty()) return cli_exit::Ok;
    if (!options.has(opt::yes)) {
        out << QStringLiteral(
                   "Щоб внести ці значення і зберегти форму, повторіть команду з "
                   "--yes; нічого не змінено.")
            << '\n';
        return cli_exit::Ok;
    }
    for (const ImportChange& change : plan.changes)
        entry.grid().setText(change.col, change.row, change.after);
    entry.grid().setUnsaved(true);
    // The same save as the entry window's: every cell checked first, then one transaction.
    CliPrompter prompter(out, err, true);
    // Values saved elsewhere since the form was read here are written over only when the
    // user says so (--force).
    const FormEntry::OnConflict onConflict =
        options.has(opt::force) ? FormEntry::OnConflict::Overwrite : FormEntry::OnConflict::Refuse;
    return entry.save(keys, prompter, {}, onConflict) ? cli_exit::Ok : cli_exit::Failure;
}

int runExchange(const QString& command, const QStringList& args, const CliContext& context,
                QTextStream& out, QTextStream& err) {
    const CliOptions options = parseCommand(cliCommand(command), args.mid(1));
    if (!options.problem.isEmpty()) return usage(err, options.problem);

    ExchangePlaces places;
    places.database = databaseOption(options);
    places.configPath = options.value(opt::config, context.configPath);
    if (QFileInfo::exists(places.configPath)) {
        const AppSettings settings = AppSettings::fromConfig(ConfigFile::load(places.configPath));
        places = placesFor(places.database, settings, places.configPath);
    }
    TDM dm;
    openCommandDatabase(dm, places.database);
    CliExchange exchange(out, err, true, places, options.has(opt::allowOlder),
                         options.value(opt::medium));
    const ExchangeSetup& setup = exchange.setup;
    const CommandEnd end = command == QStringLiteral("export")   ? exportData(setup)
                           : command == QStringLiteral("return") ? returnData(setup)
                                                                 : updateStructures(setup);
    return end == CommandEnd::Done && !exchange.prompter.warned() ? cli_exit::Ok
                                                                  : cli_exit::Failure;
}

int runCrossControlCommand(const QStringList& args, const CliContext& context, QTextStream& out,
                           QTextStream& err) {
    const CliOptions options =
        parseCommand(cliCommand(QStringLiteral("cross-control")), args.mid(1));
    QString problem = options.problem;
    const auto type = intOption(options, opt::type, problem);
    const auto org = intOption(options, opt::org, problem);
    const QString separator = decimalSeparatorOption(options, problem);
    if (!problem.isEmpty()) return usage(err, problem);

    TDM dm;
    openCommandDatabase(dm, databaseOption(options));
    const ReportSelection selection = CurrentSelection::startingPoint(
        dm, UserLocale(), options.value(opt::config, context.configPath));
    ReportHeading heading;
    heading.periodText = selection.locPeriod;
    heading.typeBoxCode = *type;
    const bool json = options.has(opt::json);
    CliPrompter prompter(json ? err : out, err, true);
    Progress progress;
    const ControlRun<CrossControlResult> run =
        controlAcrossForms(dm, prompter, progress, selection.kodDanper,
                           org.value_or(selection.kodObj), *type, separator.front(), heading);
    std::vector<QStringList> lines;
    for (const auto& line : run.result.lines)
        lines.push_back(QStringList(line.begin(), line.end()));
    return controlEnded(run, lines, options, dm, out, err);
}

}  // namespace

QString olderArchiveRefusal(const OlderArchiveError& error) {
    return error.fact() +
           QStringLiteral(
               " Щоб застосувати його, повторіть команду з --allow-older; нічого не змінено.");
}

std::function<bool(const OlderArchiveError&)> refuseOlderArchive(QTextStream& err) {
    return [&err](const OlderArchiveError& error) {
        err << olderArchiveRefusal(error) << '\n';
        return false;
    };
}

std::string evaluationLine(std::string_view text) {
    const Evaluation e = EvaluateExpression(text);
    // The same digits under every locale: never through the C library's.
    char number[48];
    char* end = std::to_chars(number, number + 32, e.value, std::chars_format::general, 17).ptr;
    *end++ = '\t';
    end = std::to_chars(end, number + sizeof number - 1, e.failurePosition).ptr;
    *end++ = '\t';
    std::string line(number, end);
    if (e.failurePosition != 0) line += e.message();
    return line;
}

void evaluateLines(std::FILE* in, std::FILE* out) {
    std::string pending;
    std::string output;
    output.reserve(1 << 16);
    char buffer[1 << 16];
    const auto flushOutput = [&] {
        std::fwrite(output.data(), 1, output.size(), out);
        output.clear();
    };
    const auto evaluateOne = [&](std::string_view line) {
        output += evaluationLine(line);
        output += '\n';
        if (output.size() > (1 << 15)) flushOutput();
    };
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        std::string_view chunk(buffer, got);
        size_t start = 0;
        for (size_t lf = chunk.find('\n'); lf != std::string_view::npos;
             lf = chunk.find('\n', start)) {
            if (pending.empty()) {
                evaluateOne(chunk.substr(start, lf - start));
            } else {
                pending.append(chunk.substr(start, lf - start));
                evaluateOne(pending);
                pending.clear();
            }
            start = lf + 1;
        }
        pending.append(chunk.substr(start));
    }
    // A last text without a line feed is a text too.
    if (!pending.empty()) evaluateOne(pending);
    flushOutput();
    std::fflush(out);
}

int runCli(const QStringList& args, QTextStream& out, QTextStream& err, const CliContext& context) {
    int code = cli_exit::Ok;
    try {
        if (args.isEmpty()) return usage(err);
        const QString& command = args.first();
        if ((command == QStringLiteral("--help") || command == QStringLiteral("-h")) &&
            args.size() == 1) {
            out << usageText();
        } else if (command == QStringLiteral("--version") && args.size() == 1) {
            out << QStringLiteral("zelvan-cli %1\n").arg(QStringLiteral(ZELVAN_VERSION));
        } else if ((command == QStringLiteral("init") || command == QStringLiteral("demo")) &&
                   args.size() == 2) {
            code = createFolder(args.at(1), command == QStringLiteral("demo"), out, err);
        } else if (command == QStringLiteral("eval") && args.size() == 2) {
            if (args.at(1) == QStringLiteral("-")) {
                out.flush();
                evaluateLines(context.in, context.out);
            } else {
                const QByteArray text = args.at(1).toUtf8();
                out << QString::fromStdString(
                           evaluationLine(std::string_view(text.constData(), size_t(text.size()))))
                    << '\n';
            }
        } else if (command == QStringLiteral("control")) {
            code = runControl(args, context, out, err);
        } else if (command == QStringLiteral("export") || command == QStringLiteral("return") ||
                   command == QStringLiteral("update")) {
            code = runExchange(command, args, context, out, err);
        } else if (command == QStringLiteral("ftp")) {
            code = runFtpCommand(args, context, out, err);
        } else if (command == QStringLiteral("export-xlsx") ||
                   command == QStringLiteral("import-xlsx") ||
                   command == QStringLiteral("import-csv")) {
            code = runSpreadsheet(command, args, context, out, err);
        } else if (command == QStringLiteral("fill-template")) {
            code = runFillTemplate(args, context, out, err);
        } else if (command == QStringLiteral("cross-control")) {
            code = runCrossControlCommand(args, context, out, err);
        } else if (command == QStringLiteral("db")) {
            code = runDbCommand(args, out, err);
        } else if (command == QStringLiteral("dept")) {
            code = runDeptCommand(args, out, err);
        } else if (command == QStringLiteral("keys") || command == QStringLiteral("sign") ||
                   command == QStringLiteral("verify")) {
            code = runKeysCommand(args, out, err);
        } else if (command == QStringLiteral("configure") && args.size() == 2) {
            code = configure(args.at(1), context, out, err);
        } else {
            code = usage(err, QStringLiteral("Невідома команда або неправильні аргументи: %1")
                                  .arg(args.join(u' ')));
        }
    } catch (const ZelvanError& error) {
        err << error.message() << '\n';
        code = cli_exit::Failure;
    }
    out.flush();
    err.flush();
    return code;
}

}  // namespace zelvan
