#include "core/docs/template_fill.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QVarLengthArray>
#include <charconv>
#include <cmath>

#include "core/base/cents.h"
#include "core/entry/form_grid.h"
#include "core/formats/text_trim.h"
#include "core/model/form_descriptions.h"
#include "core/model/organisation_card.h"
#include "core/model/reporting_queries.h"
#include "core/model/tdm.h"
#include "core/os/files.h"
#include "core/storage/database.h"

namespace zelvan {

QString fixedDecimals(double value, int decimals, QChar separator) {
    // Money, the usual case: rounded from its cents.
    const std::optional<long long> cents = exactCents(value);
    if (cents && decimals >= 0 && decimals <= 2) {
        const unsigned long long magnitude =
            *cents < 0 ? 0ULL - (unsigned long long)*cents : (unsigned long long)*cents;
        const unsigned long long dropped = decimals == 2 ? 1 : decimals == 1 ? 10 : 100;
        unsigned long long kept = magnitude / dropped;
        // Half away from zero on the first digit dropped.
        if (magnitude % dropped * 10 / dropped >= 5) ++kept;
        const unsigned long long unit = decimals == 2 ? 100 : decimals == 1 ? 10 : 1;
        char16_t text[48];
        int n = 0;
        if (*cents < 0 && kept != 0) text[n++] = u'-';
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, kept / unit).ptr;
        for (const char* d = digits; d != end; ++d) text[n++] = char16_t(*d);
        if (decimals > 0) {
            text[n++] = separator.unicode();
            const unsigned long long fraction = kept % unit;
            if (decimals == 2) text[n++] = char16_t(u'0' + fraction / 10);
            text[n++] = char16_t(u'0' + fraction % 10);
        }
        return QString(reinterpret_cast<const QChar*>(text), n);
    }
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.erase(0, 1);
    const size_t point = text.find('.');
    std::string whole = point == std::string::npos ? text : text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    const bool roundUp = fraction.size() > size_t(decimals) && fraction[size_t(decimals)] >= '5';
    fraction.resize(size_t(decimals), '0');
    std::string digits = whole + fraction;
    if (roundUp) {
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
    }
    whole = digits.substr(0, digits.size() - size_t(decimals));
    fraction = digits.substr(digits.size() - size_t(decimals));
    QString out = QString::fromLatin1(whole.data(), qsizetype(whole.size()));
    if (decimals > 0)
        out += separator + QString::fromLatin1(fraction.data(), qsizetype(fraction.size()));
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    return negative && !zero ? u'-' + out : out;
}

int fixedTableRow(int kodForm, int table, int r) {
    if (r == 3) return table == 2 ? 5 : 6;
    if (r == 62) return 75;
    // The first and last grid row of each block, and the shift of its table rows.
    struct Block {
        int from, to, shift;
    };
    static const Block form249Table2[] = {{5, 10, 1}, {11, 37, 3}, {38, 61, 5}};
    static const Block form249Table4[] = {{5, 9, 2}, {10, 36, 4}, {37, 61, 6}};
    static const Block form234Table2[] = {{5, 14, 1}, {15, 41, 3}, {42, 61, 5}};
    static const Block form234Table4[] = {{5, 12, 2}, {13, 39, 4}, {40, 61, 6}};
    const Block* blocks = kodForm == 249 ? (table == 2 ? form249Table2 : form249Table4)
                                         : (table == 2 ? form234Table2 : form234Table4);
    for (int i = 0; i < 3; ++i)
        if (r >= blocks[i].from && r <= blocks[i].to) return r + blocks[i].shift;
    return 0;
}

namespace {

// Where the conversion of the .doc is kept: one per content, named by its digest.
QString convertedPath(const QString& docPath, const QString& cacheFolder) {
    const QString shown = QDir::toNativeSeparators(docPath);
    const QFileInfo source(docPath);
    if (!source.exists())
        throw DocumentError(QStringLiteral("Файл шаблону \"%1\" не знайдено.").arg(shown));
    QByteArray bytes;
    try {
        bytes = readRegularFile(docPath, kTemplateFileLimit, Links::Followed);
    } catch (const ZelvanError& error) {
        throw DocumentError(QStringLiteral("Файл шаблону не прочитано. %1").arg(error.message()));
    }
    const QByteArray digest =
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16);
    return QDir(cacheFolder)
        .filePath(source.completeBaseName() + u'-' + QString::fromLatin1(digest) +
                  QStringLiteral(".docx"));
}

}  // namespace

bool legacyTemplateConverted(const QString& docPath, const QString& cacheFolder) {
    return QFileInfo::exists(convertedPath(docPath, cacheFolder));
}

QString convertLegacyTemplate(const QString& docPath, const QString& cacheFolder,
                              const std::atomic<bool>* cancel) {
    const QFileInfo source(docPath);
    const QString converted = convertedPath(docPath, cacheFolder);
    if (QFileInfo::exists(converted)) return converted;

    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        throw DocumentError(
            QStringLiteral(
                "Шаблон \"%1\" має застарілий формат .doc. Потрібен шаблон у форматі .docx "
                "(або встановіть LibreOffice, щоб програма перетворила його сама).")
                .arg(source.fileName()));
    QTemporaryDir work;
    if (!makePrivateFolder(cacheFolder) || !work.isValid())
        throw DocumentError(QStringLiteral("Не вдалося створити папку \"%1\".")
                                .arg(QDir::toNativeSeparators(cacheFolder)));
    QProcess process;
    process.setProgram(office);
    // A profile of its own, so that a running office suite of the user is not disturbed.
    process.setArguments(
        {QStringLiteral("-env:UserInstallation=") +
             QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(),
         QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("docx"),
         QStringLiteral("--outdir"), work.path(), source.absoluteFilePath()});
    process.start();
    // Two minutes at the most; a user who stops waiting stops LibreOffice too.
    QDeadlineTimer limit(120000);
    bool finished = false;
    while (!finished && !limit.hasExpired() && !(cancel && cancel->load()))
        finished = process.waitForFinished(100);
    if (!finished && cancel && cancel->load()) {
        process.kill();
        process.waitForFinished(5000);
        throw DocumentError(
            QStringLiteral("Перетворення шаблону \"%1\" зупинено.").arg(source.fileName()));
    }
    const QString result =
        QDir(work.path()).filePath(source.completeBaseName() + QStringLiteral(".docx"));
    if (!finished || process.exitCode() != 0 || !QFileInfo::exists(result)) {
        process.kill();
        throw DocumentError(
            QStringLiteral("LibreOffice не зміг перетворити шаблон \"%1\" у формат .docx.")
                .arg(source.fileName()));
    }
    QFile produced(result);
    if (!produced.open(QIODevice::ReadOnly))
        throw DocumentError(
            QStringLiteral("LibreOffice не зміг перетворити шаблон \"%1\" у формат .docx.")
                .arg(source.fileName()));
    writeFileAtomically(converted, produced.readAll());
    return converted;
}

TemplateFiller::TemplateFiller(TDM& dm, const UserLocale& locale) : dm_(dm), locale_(locale) {}

void TemplateFiller::ReplacePlaceholder(WordDocument& document, const QString& placeholder,
                                        const QString& value) {
    document.replaceAll(placeholder, value);
}

void TemplateFiller::replaceCardAndDate(WordDocument& document, const TemplateContext& context,
                                        const QDate& date) {
    const OrganisationCard card = OrganisationCard::read(dm_);
    // The replacements in their order, made together: the same as one replace-all each.
    std::vector<std::pair<QString, QString>> replacements;
    const auto fromCard = [&](const QString& placeholder, const QString& sysName, bool code) {
        if (const CardRow* row = card.bySysName(sysName))
            replacements.emplace_back(placeholder, code ? row->softKod : row->softName);
    };
    const auto fixed = [&](const QString& placeholder, const QString& value) {
        replacements.emplace_back(placeholder, value);
    };

    const QString organisation = QStringLiteral("Назва організації");
    const QString activity = QStringLiteral("Вид економічної діяльності");
    const QString legalForm = QStringLiteral("Орг.-правова форма госп.");
    const QString territory = QStringLiteral("Територія");
    fromCard(QStringLiteral("@name@"), organisation, false);
    fromCard(QStringLiteral("@SHORT_NAME_OBJ@"), organisation, false);
    fromCard(QStringLiteral("@edrpou@"), organisation, true);
    fromCard(QStringLiteral("@KOD_ZKPO@"), organisation, true);
    fixed(QStringLiteral("@galuz@"), {});
    fixed(QStringLiteral("@NAME_GALUZ@"), {});
    fixed(QStringLiteral("@zkng@"), {});
    fixed(QStringLiteral("@organ@"), {});
    fixed(QStringLiteral("@spodu@"), {});
    fixed(QStringLiteral("@dzm@"), QStringLiteral("  "));
    fixed(QStringLiteral("@mzm@"), QStringLiteral("  "));
    fixed(QStringLiteral("@yzm@"), QStringLiteral("   "));
    fixed(QStringLiteral("@nakaz_no@"), {});
    fromCard(QStringLiteral("@dial@"), activity, false);
    fromCard(QStringLiteral("@KOD_KVED@"), activity, false);
    fromCard(QStringLiteral("@kved@"), activity, true);
    fromCard(QStringLiteral("@kopfg@"), legalForm, true);
    fromCard(QStringLiteral("@n_kopfg@"), legalForm, false);
    fixed(QStringLiteral("@project@"), {});
    fromCard(QStringLiteral("@ter@"), territory, false);
    fromCard(QStringLiteral("@koatuu@"), territory, true);
    fixed(QStringLiteral("@n_kfv@"), {});
    fixed(QStringLiteral("@kfv@"), {});
    fromCard(QStringLiteral("@cnt_worker@"), QStringLiteral("Середня кількість працівників"),
             false);
    fixed(QStringLiteral("@stan@"), context.periodText);
    fixed(QStringLiteral("@kvartal@"), localPeriodName(dm_, date));
    const QString year = QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    const QString previousYear = QStringLiteral("%1").arg(date.year() - 1, 4, 10, QLatin1Char('0'));
    fixed(QStringLiteral("@year2@"), year);
    fromCard(QStringLiteral("@boss@"), QStringLiteral("ПІБ керівника (для виводу в шаблон)"),
             false);
    fromCard(QStringLiteral("@buh@"), QStringLiteral("ПІБ бухгалтера (для виводу в шаблон)"),
             false);
    fixed(QStringLiteral("@day@"), QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0')));
    fixed(QStringLiteral("@DAY_DANPER@"), QString::number(date.day()));
    fixed(QStringLiteral("@fin_date@"), year + QStringLiteral(" рік"));
    fixed(QStringLiteral("@month@"),
          QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')));
    fixed(QStringLiteral("@MONTH_DANPER@"), QString::number(date.month()));
    fixed(QStringLiteral("@YEAR_DANPER@"), QStringLiteral("20") + previousYear.mid(2, 2));
    fixed(QStringLiteral("@year1@"), QStringLiteral("20") + previousYear.mid(2, 2));
    fixed(QStringLiteral("@year@"), year.mid(2, 2));
    fromCard(QStringLiteral("@citi@"), QStringLiteral("Адреса, телефон"), false);
    const auto unlessZero = [&](int i, const QString& value) {
        return context.codes[i] == QStringLiteral("0") ? QString() : value;
    };
    fixed(QStringLiteral("@klas@"), unlessZero(0, context.codes[0]));
    fixed(QStringLiteral("@fond@"), unlessZero(1, context.names[1]));
    fixed(QStringLiteral("@kosh@"), unlessZero(3, context.names[3]));
    fixed(QStringLiteral("@zam@"), unlessZero(2, context.names[2]));
    document.replaceAll(replacements);
}

int TemplateFiller::codeColumn(int kodForm) {
    return formCodeColumn(dm_, kodForm);
}

QString TemplateFiller::formattedValue(const QString& text, int roundToWhole, bool integerCell,
                                       int col, int row) const {
    const auto number = [&] {
        // The text in the user's decimal format; blanks around it and a leading "+" allowed.
        // Read from a copy in bytes on the stack: only ASCII can make a number.
        qsizetype from = 0;
        qsizetype to = text.size();
        while (from < to && text.at(from).isSpace()) ++from;
        while (to > from && text.at(to - 1).isSpace()) --to;
        QVarLengthArray<char, 64> bytes;
        bool ascii = true;
        for (qsizetype i = from; i < to && ascii; ++i) {
            const char16_t c = text.at(i).unicode();
            ascii = c < 0x80;
            bytes.append(c == locale_.decimalSeparator.unicode() ? '.' : char(c));
        }
        const char* begin = bytes.constData();
        const char* end = begin + bytes.size();
        if (begin != end && *begin == '+') ++begin;
        double value = 0;
        const auto [rest, error] = std::from_chars(begin, end, value);
        const bool ok =
            ascii && begin != end && error == std::errc() && rest == end && std::isfinite(value);
        if (!ok)
            throw DocumentError(
                QStringLiteral(
                    "Значення \"%1\" у графі %2 рядка %3 не є числом; шаблон не заповнено.")
                    .arg(text)
                    .arg(col)
                    .arg(row));
        return value;
    };
    QString value = text;
    if (roundToWhole == 0)
        value = fixedDecimals(number(), 2, locale_.decimalSeparator);
    else if (roundToWhole == 1)
        value = fixedDecimals(number(), 0, locale_.decimalSeparator);
    else if (roundToWhole == 2)
        value = fixedDecimals(number(), 1, locale_.decimalSeparator);
    if (integerCell) value = fixedDecimals(number(), 0, locale_.decimalSeparator);
    return value;
}

void TemplateFiller::FillTemplateTables(WordDocument& document, const FormGrid& grid,
                                        int codeColumn, int roundToWhole, int kodForm,
                                        const SaveProgress& progress) {
    QSet<qint64> integerCells;
    for (const CellPos& cell : dm_.quIntegerCell(kodForm))
        integerCells.insert((qint64(cell.col) << 32) | quint32(cell.row));
    if (progress.start) progress.start(grid.rowCount() - 1);
    QString pattern;
    for (int r = 1; r < grid.rowCount(); ++r) {
        bool typed = false;
        for (int c = codeColumn + 1; c < grid.colCount() && !typed; ++c)
            typed = !grid.rowMarked(r) && !grid.columnMarked(c) && grid.text(c, r) != kProtected;
        // A row whose placeholder the template lacks writes nothing: typing from wherever
        // the last row ended would put its values into another row's cells.
        if (typed && document.findWholeWord(u'@' + grid.text(codeColumn, r) + u'@')) {
            for (int k = codeColumn + 1; k < grid.colCount(); ++k) {
                // Past the table's last cell there is nowhere to type the rest of the row.
                if (!document.moveToNextCell()) break;
                // The cell's pattern text: its text without blanks and control characters at either
                // end.
                pattern = trimmedBlanksAndControls(document.selectionText());
                const QString& text = grid.text(k, r);
                if (text.isEmpty()) {
                    document.typeText(QStringLiteral("—"));
                } else if (text != kProtected) {
                    QString value =
                        formattedValue(text, roundToWhole,
                                       integerCells.contains((qint64(k) << 32) | quint32(r)), k, r);
                    if (pattern.contains(QStringLiteral("P#")))
                        value = QString(pattern).replace(pattern.indexOf(QStringLiteral("P#")), 2,
                                                         value);
                    document.typeText(value);
                }
            }
        }
        if (progress.step) progress.step();
    }
    if (progress.reset) progress.reset();
}

void TemplateFiller::fillFixedTables(WordDocument& document, const FormGrid& grid, int kodForm,
                                     const QString& templateName) {
    struct Assignment {
        int table, row, column;
        QString text;
    };
    std::vector<Assignment> assignments;
    const int lastCol = std::min(14, grid.colCount() - 1);
    for (int c = 4; c <= lastCol; ++c) {
        const int table = c <= 8 ? 2 : 4;
        for (int r = 3; r < grid.rowCount(); ++r) {
            const int row = fixedTableRow(kodForm, table, r);
            if (row > 0)
                assignments.push_back({table, row, table == 2 ? c : c - 5, grid.text(c, r)});
        }
    }
    // Every cell is there before anything is written.
    for (const Assignment& a : assignments) {
        if (!document.hasCell(a.table, a.row, a.column))
            throw DocumentError(
                QStringLiteral(
                    "У шаблоні \"%1\" немає клітинки таблиці %2 (рядок %3, графа %4), потрібної "
                    "для форми %5; шаблон не заповнено.")
                    .arg(templateName)
                    .arg(a.table)
                    .arg(a.row)
                    .arg(a.column)
                    .arg(kodForm));
    }
    for (const Assignment& a : assignments) document.setCellText(a.table, a.row, a.column, a.text);
}

QString TemplateFiller::fill(FormEntry& entry, const ValueKeys& keys,
                             const TemplateContext& context, const QString& outputFolder,
                             const SaveProgress& progress,
                             const std::function<void(int)>& showSheet) {
    const Filled filled =
        produce(entry, keys, context, conversionCache(outputFolder), progress, showSheet);
    if (!makePrivateFolder(outputFolder))
        throw DocumentError(QStringLiteral("Не вдалося створити папку \"%1\".")
                                .arg(QDir::toNativeSeparators(outputFolder)));
    const QString copy = QDir(outputFolder).filePath(filled.fileName);
    // The copy holds the organisation's figures: for its owner alone.
    writeFileAtomically(copy, filled.bytes, {.permissions = kPrivateFile});
    return copy;
}

QString TemplateFiller::conversionCache(const QString& outputFolder) {
    return QDir(outputFolder).filePath(QStringLiteral(".converted"));
}

QString TemplateFiller::templatePath(int kodForm) {
    const std::optional<FormRecord> form = formRecord(dm_, kodForm);
    const QString fileName = form ? form->fileName2.trimmed() : QString();
    if (fileName.isEmpty())
        throw DocumentError(QStringLiteral("Для цієї форми не вказано файл шаблону."));
    // Only a file of the database folder, whatever the stored name says.
    if (fileName.contains(u'/') || fileName.contains(u'\\') || fileName == QStringLiteral("..") ||
        fileName == QStringLiteral("."))
        throw DocumentError(
            QStringLiteral("Ім'я файлу шаблону \"%1\" неправильне: потрібне ім'я файлу без папки.")
                .arg(fileName));
    return findFileIgnoringCase(dm_.location().folder(), fileName);
}

TemplateFiller::Filled TemplateFiller::produce(FormEntry& entry, const ValueKeys& keys,
                                               const TemplateContext& context,
                                               const QString& cacheFolder,
                                               const SaveProgress& progress,
                                               const std::function<void(int)>& showSheet) {
    if (progress.reset) progress.reset();
    const std::optional<FormRecord> form = formRecord(dm_, context.kodForm);
    const int roundToWhole = form ? form->roundToWhole : 0;
    QString templatePath = this->templatePath(context.kodForm);
    const QDate date = locale_.parseDate(context.periodText);
    if (!date.isValid())
        throw DocumentError(
            QStringLiteral("Звітну дату \"%1\" не вдалося прочитати як дату (формат %2).")
                .arg(context.periodText, locale_.shortDateFormat));

    QString copyName = QFileInfo(templatePath).fileName();
    if (copyName.endsWith(QStringLiteral(".doc"), Qt::CaseInsensitive)) {
        templatePath = convertLegacyTemplate(templatePath, cacheFolder);
        copyName = QFileInfo(copyName).completeBaseName() + QStringLiteral(".docx");
    }
    WordDocument document = WordDocument::load(templatePath);
    replaceCardAndDate(document, context, date);

    int code = codeColumn(entry.kodForm());
    if (context.kodForm != 234 && context.kodForm != 249) {
        const std::vector<FormSheet> group = entry.group();
        if (group.size() < 2) {
            FillTemplateTables(document, entry.grid(), code, roundToWhole, context.kodForm,
                               progress);
        } else {
            for (size_t i = 0; i < group.size(); ++i) {
                if (showSheet)
                    showSheet(int(i));
                else
                    entry.switchSheet(int(i), keys);
                code = codeColumn(group[i].kodForm);
                FillTemplateTables(document, entry.grid(), code, roundToWhole, group[i].kodForm,
                                   progress);
            }
        }
    } else {
        fillFixedTables(document, entry.grid(), context.kodForm, copyName);
    }

    return {copyName, document.toBytes()};
}

}  // namespace zelvan
