#include "core/platform/spreadsheet_files.h"

#include <QDir>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <pugixml.hpp>

#include "core/platform/archive_extract.h"
#include "core/platform/files.h"
#include "core/platform/text_codec.h"

namespace zelvan {

namespace {

QString shown(const QString& name) {
    return QDir::toNativeSeparators(name);
}

[[noreturn]] void notWorkbook(const QString& shownName, const QString& why) {
    throw SpreadsheetError(
        QStringLiteral("Файл %1 не вдалося прочитати як книгу Excel (.xlsx): %2.")
            .arg(shown(shownName), why));
}

[[noreturn]] void tooLarge(const QString& shownName) {
    throw SpreadsheetError(
        QStringLiteral("Файл %1 завеликий: програма читає не більше %2 рядків, %3 колонок і %4 "
                       "клітинок аркуша. Нічого не змінено.")
            .arg(shown(shownName))
            .arg(kMaxSheetRows)
            .arg(kMaxSheetColumns)
            .arg(kMaxSheetCells));
}

// Puts a cell into the table, growing it; refuses a place beyond the limits. `held` counts
// the cells the table's rows hold, gaps included.
void place(SheetTable& table, int row, int col, SheetCell&& cell, qint64& held,
           const QString& shownName) {
    if (row >= kMaxSheetRows || col >= kMaxSheetColumns) tooLarge(shownName);
    if (size_t(row) >= table.rows.size()) table.rows.resize(size_t(row) + 1);
    std::vector<SheetCell>& cells = table.rows[size_t(row)];
    if (size_t(col) >= cells.size()) {
        held += qint64(col) + 1 - qint64(cells.size());
        if (held > kMaxSheetCells) tooLarge(shownName);
        cells.resize(size_t(col) + 1);
    }
    cells[size_t(col)] = std::move(cell);
}

// A workbook's parts are XML of a few megabytes; each is held whole and parsed.
ExtractLimits workbookLimits() {
    ExtractLimits limits;
    limits.maxEntryBytes = qint64(64) << 20;
    limits.maxTotalBytes = qint64(256) << 20;
    return limits;
}

// A cell reference ("B12") as a row and a column counted from 0; false when it is none.
bool readReference(const char* text, int& row, int& col) {
    int c = 0;
    const char* p = text;
    for (; *p >= 'A' && *p <= 'Z'; ++p) {
        c = c * 26 + (*p - 'A' + 1);
        if (c > 20000) return false;
    }
    if (p == text || c == 0) return false;
    long r = 0;
    const char* digits = p;
    for (; *p >= '0' && *p <= '9'; ++p) {
        r = r * 10 + (*p - '0');
        if (r > 10'000'000) return false;
    }
    if (p == digits || *p != '\0' || r == 0) return false;
    row = int(r - 1);
    col = c - 1;
    return true;
}

// The text of a string item: its own <t>, or the <t> of each run (not the phonetic ones).
QString itemText(const pugi::xml_node& item) {
    if (const pugi::xml_node t = item.child("t")) return QString::fromUtf8(t.text().get());
    QString text;
    for (const pugi::xml_node run : item.children("r"))
        text += QString::fromUtf8(run.child("t").text().get());
    return text;
}

// Whether a number format shows a date or a time: the built-in ones, or a format code
// with a day, month, year, hour or second outside quoted text and brackets.
bool dateFormat(int id, const QString& code) {
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) ||
        (id >= 50 && id <= 58))
        return true;
    if (code.isEmpty()) return false;
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;  // the next character is shown as it stands
            continue;
        }
        if (c == u'"') quoted = !quoted;
        if (quoted) continue;
        if (c == u'[') ++bracket;
        if (c == u']' && bracket > 0) --bracket;
        if (bracket > 0) continue;
        const QChar lower = c.toLower();
        if (lower == u'd' || lower == u'm' || lower == u'y' || lower == u'h' || lower == u's')
            return true;
        if (c == u';') break;  // the first section decides
    }
    return false;
}

bool parse(pugi::xml_document& doc, const QByteArray& bytes) {
    return doc.load_buffer(bytes.constData(), size_t(bytes.size()),
                           pugi::parse_default | pugi::parse_ws_pcdata_single);
}

double readDouble(const char* text, bool& ok) {
    double value = 0;
    const char* end = text + std::strlen(text);
    while (text < end && *text == ' ') ++text;
    const auto [ptr, ec] = std::from_chars(text, end, value);
    ok = ec == std::errc() && ptr == end;
    return value;
}

}  // namespace

QString columnLetters(int col) {
    QString letters;
    for (int n = col + 1; n > 0; n = (n - 1) / 26) letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

SheetTable readXlsxSheet(const QByteArray& bytes, const QString& shownName, const QString& wanted) {
    // Only the workbook's own parts are kept; pictures and the like are passed by.
    QHash<QString, QByteArray> parts;
    try {
        readArchiveFiles(bytes, shownName, workbookLimits(),
                         [&](const QString& name, QByteArray&& data) {
                             const QString lower = name.toLower();
                             if (lower.startsWith(QStringLiteral("xl/")) &&
                                 (lower.endsWith(QStringLiteral(".xml")) ||
                                  lower.endsWith(QStringLiteral(".rels"))))
                                 parts.insert(lower, std::move(data));
                         });
    } catch (const ArchiveRefusedError& e) {
        throw SpreadsheetError(e.message() + QStringLiteral(" Нічого не змінено."));
    } catch (const ArchiveError&) {
        notWorkbook(shownName, QStringLiteral("це не архів ZIP, з якого складається книга"));
    }
    pugi::xml_document workbook;
    if (!parts.contains(QStringLiteral("xl/workbook.xml")) ||
        !parse(workbook, parts.value(QStringLiteral("xl/workbook.xml"))))
        notWorkbook(shownName, QStringLiteral("у ньому немає опису книги"));

    // The sheets in their order, and the part of the one read.
    struct Sheet {
        QString name;
        QString relation;
    };
    std::vector<Sheet> sheets;
    for (const pugi::xml_node sheet : workbook.child("workbook").child("sheets").children("sheet"))
        sheets.push_back({QString::fromUtf8(sheet.attribute("name").value()),
                          QString::fromUtf8(sheet.attribute("r:id").value())});
    if (sheets.empty()) notWorkbook(shownName, QStringLiteral("у книзі немає аркушів"));
    const Sheet* chosen = &sheets.front();
    for (const Sheet& sheet : sheets)
        if (!wanted.isEmpty() && sheet.name.compare(wanted, Qt::CaseInsensitive) == 0) {
            chosen = &sheet;
            break;
        }
    QString target;
    {
        pugi::xml_document rels;
        parse(rels, parts.value(QStringLiteral("xl/_rels/workbook.xml.rels")));
        for (const pugi::xml_node rel : rels.child("Relationships").children("Relationship"))
            if (QString::fromUtf8(rel.attribute("Id").value()) == chosen->relation)
                target = QString::fromUtf8(rel.attribute("Target").value()).toLower();
    }
    if (target.startsWith(u'/'))
        target.remove(0, 1);
    else
        target.prepend(QStringLiteral("xl/"));
    pugi::xml_document sheetXml;
    if (target.isEmpty() || !parts.contains(target) || !parse(sheetXml, parts.value(target)))
        notWorkbook(shownName, QStringLiteral("аркуша «%1» у ньому немає").arg(chosen->name));

    std::vector<QString> strings;
    {
        pugi::xml_document sst;
        if (parse(sst, parts.value(QStringLiteral("xl/sharedstrings.xml"))))
            for (const pugi::xml_node item : sst.child("sst").children("si"))
                strings.push_back(itemText(item));
    }
    // For each cell style, whether it shows a date.
    std::vector<bool> dateStyles;
    {
        pugi::xml_document styles;
        if (parse(styles, parts.value(QStringLiteral("xl/styles.xml")))) {
            const pugi::xml_node root = styles.child("styleSheet");
            QHash<int, QString> codes;
            for (const pugi::xml_node format : root.child("numFmts").children("numFmt"))
                codes.insert(format.attribute("numFmtId").as_int(),
                             QString::fromUtf8(format.attribute("formatCode").value()));
            for (const pugi::xml_node xf : root.child("cellXfs").children("xf")) {
                const int id = xf.attribute("numFmtId").as_int();
                dateStyles.push_back(dateFormat(id, codes.value(id)));
            }
        }
    }

    SheetTable table;
    table.name = chosen->name;
    qint64 held = 0;
    int nextRow = 0;
    for (const pugi::xml_node rowNode :
         sheetXml.child("worksheet").child("sheetData").children("row")) {
        int row = rowNode.attribute("r") ? rowNode.attribute("r").as_int() - 1 : nextRow;
        if (row < 0) row = nextRow;
        // A row beyond the limit holds no cell the program reads (one that does is refused).
        row = std::min(row, kMaxSheetRows);
        nextRow = row + 1;
        int nextCol = 0;
        for (const pugi::xml_node c : rowNode.children("c")) {
            int cellRow = row;
            int col = nextCol;
            if (const pugi::xml_attribute r = c.attribute("r");
                r && !readReference(r.value(), cellRow, col))
                notWorkbook(shownName, QStringLiteral("хибне посилання на клітинку «%1»")
                                           .arg(QString::fromUtf8(r.value())));
            nextCol = col + 1;
            const std::string_view type = c.attribute("t").value();
            const pugi::xml_node v = c.child("v");
            SheetCell cell;
            if (type == "inlineStr") {
                cell.kind = SheetCell::Kind::Text;
                cell.text = itemText(c.child("is"));
            } else if (!v) {
                if (c.child("f")) {
                    cell.kind = SheetCell::Kind::Other;
                    cell.text = QStringLiteral("формула без обчисленого значення");
                }
            } else if (type == "s") {
                const long index = v.text().as_llong(-1);
                if (index < 0 || size_t(index) >= strings.size())
                    notWorkbook(shownName, QStringLiteral("немає рядка тексту №%1").arg(index));
                cell.kind = SheetCell::Kind::Text;
                cell.text = strings[size_t(index)];
            } else if (type == "str") {
                cell.kind = SheetCell::Kind::Text;
                cell.text = QString::fromUtf8(v.text().get());
            } else if (type == "b") {
                cell.kind = SheetCell::Kind::Other;
                cell.text = QStringLiteral("логічне значення");
            } else if (type == "e") {
                cell.kind = SheetCell::Kind::Other;
                cell.text = QStringLiteral("помилка %1").arg(QString::fromUtf8(v.text().get()));
            } else if (type == "d") {
                cell.kind = SheetCell::Kind::Date;
            } else {
                bool ok = false;
                cell.number = readDouble(v.text().get(), ok);
                const int style = c.attribute("s").as_int();
                if (!ok) {
                    cell.kind = SheetCell::Kind::Other;
                    cell.text =
                        QStringLiteral("нечитне число «%1»").arg(QString::fromUtf8(v.text().get()));
                } else if (style >= 0 && size_t(style) < dateStyles.size() &&
                           dateStyles[size_t(style)]) {
                    cell.kind = SheetCell::Kind::Date;
                } else {
                    cell.kind = SheetCell::Kind::Number;
                }
            }
            if (cell.kind == SheetCell::Kind::Text && cell.text.isEmpty()) continue;
            if (cell.kind != SheetCell::Kind::Empty)
                place(table, cellRow, col, std::move(cell), held, shownName);
        }
    }
    return table;
}

std::vector<std::vector<QString>> splitDelimited(const QString& text, QChar separator) {
    std::vector<std::vector<QString>> rows;
    std::vector<QString> row;
    const qsizetype size = text.size();
    qsizetype i = 0;
    bool rowOpen = false;  // a cell of the row has begun
    while (i < size) {
        QString cell;
        if (text.at(i) == u'"') {
            // A quoted cell: separators and line feeds are its own, "" a quote.
            ++i;
            while (i < size) {
                const QChar c = text.at(i);
                if (c == u'"') {
                    if (i + 1 < size && text.at(i + 1) == u'"') {
                        cell += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += c;
                ++i;
            }
        }
        // The rest of the cell up to its separator or the end of its line, taken whole.
        qsizetype end = i;
        while (end < size && text.at(end) != separator && text.at(end) != u'\n' &&
               text.at(end) != u'\r')
            ++end;
        if (cell.isEmpty())
            cell = text.mid(i, end - i);
        else
            cell += QStringView(text).mid(i, end - i);
        row.push_back(std::move(cell));
        rowOpen = true;
        i = end;
        if (i >= size) break;
        const QChar mark = text.at(i++);
        if (mark == separator) {
            // A separator at the very end still leaves an empty last cell.
            if (i >= size) row.emplace_back();
            continue;
        }
        if (mark == u'\r' && i < size && text.at(i) == u'\n') ++i;
        rows.push_back(std::move(row));
        row.clear();
        rowOpen = false;
    }
    // A last row without its line feed is a row too.
    if (rowOpen) rows.push_back(std::move(row));
    return rows;
}

SheetTable readCsvTable(const QByteArray& bytes, const QString& shownName) {
    SheetTable table;
    QString text;
    {
        QByteArrayView body(bytes);
        const bool marked = body.startsWith("\xEF\xBB\xBF");
        if (marked) body = body.sliced(3);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8(body);
        if (!utf8.hasError()) {
            table.encoding = QStringLiteral("UTF-8");
        } else {
            text = decodeCp1251(bytes);
            table.encoding = QStringLiteral("Windows-1251");
        }
    }
    // The separator the lines agree on: ";" first (the Ukrainian spreadsheets' own, where
    // "," is the decimal point), then a tab, then ",". A separator is taken when most of
    // the first lines split into the same number of cells, more than one.
    const QString sample = text.left(qsizetype(64) * 1024);
    QChar chosen = u';';
    for (const QChar candidate : {QChar(u';'), QChar(u'\t'), QChar(u',')}) {
        const std::vector<std::vector<QString>> lines = splitDelimited(sample, candidate);
        QHash<size_t, int> counts;
        int considered = 0;
        for (size_t i = 0; i < lines.size() && i < 100; ++i) {
            if (lines[i].size() == 1 && lines[i][0].trimmed().isEmpty()) continue;
            ++counts[lines[i].size()];
            ++considered;
        }
        size_t best = 0;
        int bestCount = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > bestCount || (it.value() == bestCount && it.key() > best)) {
                best = it.key();
                bestCount = it.value();
            }
        if (best > 1 && bestCount * 2 > considered) {
            chosen = candidate;
            break;
        }
    }
    table.separator = chosen;
    // Every separator and line end may start a cell: a text with more of them than a sheet
    // may hold cells is refused before its cells are made.
    qint64 marks = 0;
    for (const QChar c : std::as_const(text)) marks += (c == chosen || c == u'\n') ? 1 : 0;
    if (marks > kMaxSheetCells) tooLarge(shownName);
    std::vector<std::vector<QString>> rows = splitDelimited(text, chosen);
    if (rows.size() > size_t(kMaxSheetRows)) tooLarge(shownName);
    table.rows.resize(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].size() > size_t(kMaxSheetColumns)) tooLarge(shownName);
        std::vector<SheetCell>& cells = table.rows[r];
        cells.resize(rows[r].size());
        for (size_t c = 0; c < rows[r].size(); ++c) {
            QString value = std::move(rows[r][c]);
            if (value.trimmed().isEmpty()) continue;
            cells[c].kind = SheetCell::Kind::Text;
            cells[c].text = std::move(value);
        }
    }
    return table;
}

SheetTable readSpreadsheetFile(const QString& path, const QString& wantedSheet,
                               SheetFormat format) {
    // A file the user chose by name may be a link to it.
    const QByteArray bytes = readRegularFile(path, kMaxSpreadsheetBytes, Links::Followed);
    if (format == SheetFormat::Xlsx ||
        (format == SheetFormat::ByName &&
         path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)))
        return readXlsxSheet(bytes, path, wantedSheet);
    return readCsvTable(bytes, path);
}

}  // namespace zelvan
