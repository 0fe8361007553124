#include "core/formats/spreadsheet_files.h"

#include <QDir>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "core/formats/archive_extract.h"
#include "core/formats/text_codec.h"
#include "core/os/files.h"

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

// A workbook's parts are unpacked and parsed as they come, one at a time and never held
// whole; these bound what a hostile one can make the program unpack.
ExtractLimits workbookLimits() {
    ExtractLimits limits;
    limits.maxEntryBytes = qint64(64) << 20;
    limits.maxTotalBytes = qint64(160) << 20;
    return limits;
}

// What a marked control character stands for in a part's text: a noncharacter, which no
// program writes into a text, so that a text keeps its length and its control character
// is found again.
constexpr char16_t kControlMark = 0xFDD0;

// Whether a code is a control character that has no place in a cell's text: C0 other than
// tab, line feed and carriage return, DEL and C1.
bool controlCode(char32_t code) {
    return (code < 0x20 && code != u'\t' && code != u'\n' && code != u'\r') ||
           (code >= 0x7F && code <= 0x9F) || code == kControlMark;
}

// Feeds the bytes of one part to a pull parser as they are unpacked. XML cannot hold a
// control character, not even written as "&#0;", and a parser stops at one; such a
// character is passed on as kControlMark instead, so that the cell that holds it is told
// by its address rather than the whole workbook refused or the text cut short.
class PartParser {
  public:
    using Handler = std::function<void(QXmlStreamReader&)>;

    PartParser(const QString& part, Handler handler) : part_(part), handler_(std::move(handler)) {
        xml_.setNamespaceProcessing(false);
    }

    void write(const char* data, qint64 length) {
        if (first_) {
            first_ = false;
            // A part written in UTF-16 is passed on as it is.
            utf16_ = length >= 2 && ((uchar(data[0]) == 0xFF && uchar(data[1]) == 0xFE) ||
                                     (uchar(data[0]) == 0xFE && uchar(data[1]) == 0xFF));
        }
        if (utf16_) {
            xml_.addData(QByteArray(data, qsizetype(length)));
            drain();
            return;
        }
        QByteArray chunk;
        if (!pending_.isEmpty()) {
            chunk = pending_ + QByteArray(data, qsizetype(length));
            pending_.clear();
            data = chunk.constData();
            length = chunk.size();
        }
        QByteArray out;
        out.reserve(qsizetype(length) + 8);
        qint64 i = 0;
        while (i < length) {
            const unsigned char b = static_cast<unsigned char>(data[i]);
            if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
                out += "\xEF\xB7\x90";  // kControlMark in UTF-8
                ++i;
                continue;
            }
            if (b == '&' && (i + 1 >= length || data[i + 1] == '#')) {
                // A character reference: "&#" digits ";" (or "&#x" hex digits ";").
                qint64 end = i + 2;
                while (end < length && end - i < 14 && data[end] != ';') ++end;
                if (end >= length && end - i < 14) {
                    pending_ = QByteArray(data + i, qsizetype(length - i));  // split between blocks
                    break;
                }
                if (end < length && data[end] == ';') {
                    if (const std::optional<char32_t> code =
                            referenceCode(data + i + 2, data + end);
                        code && (controlCode(*code) || *code == 0xFFFE || *code == 0xFFFF)) {
                        out += "\xEF\xB7\x90";
                        i = end + 1;
                        continue;
                    }
                }
            }
            out += char(b);
            ++i;
        }
        if (!out.isEmpty()) xml_.addData(out);
        drain();
    }

    void finish() {
        if (!pending_.isEmpty()) {
            xml_.addData(pending_);
            pending_.clear();
        }
        drain();
        if (!ended_) fail(QStringLiteral("частина %1 обривається").arg(part_));
    }

    [[noreturn]] void fail(const QString& why) const { throw PartError(why); }

    // A part that is no well-formed XML, or that the handler refuses.
    class PartError : public std::runtime_error {
      public:
        explicit PartError(QString why) : std::runtime_error("part"), why(std::move(why)) {}
        QString why;
    };

  private:
    static std::optional<char32_t> referenceCode(const char* begin, const char* end) {
        int base = 10;
        if (begin < end && (*begin == 'x' || *begin == 'X')) {
            base = 16;
            ++begin;
        }
        unsigned long value = 0;
        const auto [ptr, ec] = std::from_chars(begin, end, value, base);
        if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
        return char32_t(value);
    }

    void drain() {
        while (!ended_) {
            const QXmlStreamReader::TokenType token = xml_.readNext();
            if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError) return;
            if (xml_.hasError())
                fail(QStringLiteral("частина %1 пошкоджена (рядок %2, позиція %3)")
                         .arg(part_)
                         .arg(xml_.lineNumber())
                         .arg(xml_.columnNumber()));
            if (token == QXmlStreamReader::EndDocument) {
                ended_ = true;
                return;
            }
            handler_(xml_);
        }
    }

    QString part_;
    Handler handler_;
    QXmlStreamReader xml_;
    QByteArray pending_;
    bool ended_ = false;
    bool first_ = true;
    bool utf16_ = false;
};

// An element's or attribute's name without its namespace prefix.
QStringView localName(QStringView qualified) {
    const qsizetype colon = qualified.indexOf(u':');
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

QStringView attribute(const QXmlStreamReader& xml, QStringView name) {
    for (const QXmlStreamAttribute& a : xml.attributes())
        if (localName(a.qualifiedName()) == name) return a.value();
    return {};
}

// A cell reference ("B12") as a row and a column counted from 0; false when it is none.
bool readReference(QStringView text, int& row, int& col) {
    int c = 0;
    qsizetype p = 0;
    for (; p < text.size() && text[p] >= u'A' && text[p] <= u'Z'; ++p) {
        c = c * 26 + (text[p].unicode() - u'A' + 1);
        if (c > 20000) return false;
    }
    if (p == 0 || c == 0) return false;
    long r = 0;
    const qsizetype digits = p;
    for (; p < text.size() && text[p] >= u'0' && text[p] <= u'9'; ++p) {
        r = r * 10 + (text[p].unicode() - u'0');
        if (r > 10'000'000) return false;
    }
    if (p == digits || p != text.size() || r == 0) return false;
    row = int(r - 1);
    col = c - 1;
    return true;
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

// A number as a cell's <v> holds it: digits in the C rules, finite. "inf" and "nan", which
// the C++ reader takes, are no amounts.
std::optional<double> readCellNumber(QStringView text) {
    const QString trimmed = text.trimmed().toString();
    if (trimmed.isEmpty()) return std::nullopt;
    QByteArray ascii;
    ascii.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        if (c.unicode() > 127) return std::nullopt;
        ascii += char(c.unicode());
    }
    double value = 0;
    const char* end = ascii.constData() + ascii.size();
    const auto [ptr, ec] = std::from_chars(ascii.constData(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The most items a workbook's shared strings may have, and the most text a sheet's cells
// and the shared strings may hold together, in characters (each text charged a few
// characters more for what holding it costs): far beyond any form.
constexpr qint64 kMaxSharedStrings = kMaxSheetCells;
constexpr qint64 kMaxSheetText = qint64(24) << 20;
constexpr qint64 kTextCost = 16;

// The shared strings, held in one text with each item's place in it.
struct SharedStrings {
    QString text;
    std::vector<std::pair<quint32, quint32>> items;

    std::optional<QString> item(qint64 index) const {
        if (index < 0 || size_t(index) >= items.size()) return std::nullopt;
        const auto [at, length] = items[size_t(index)];
        return text.mid(at, length);
    }
};

// What the first reading of a workbook learns: its sheets, their parts, the styles that
// show dates, and the shared strings.
struct WorkbookParts {
    struct Sheet {
        QString name;
        QString relation;
    };
    std::vector<Sheet> sheets;
    QHash<QString, QString> targets;  // relation id → part path
    std::vector<bool> dateStyles;
    SharedStrings strings;
    bool hasWorkbook = false;
};

// Reads the text of a <t> of a string item, leaving out phonetic runs (<rPh>).
class ItemText {
  public:
    // Returns true when the token closed the item.
    bool take(QXmlStreamReader& xml, QStringView itemElement) {
        const QStringView name = localName(xml.qualifiedName());
        if (xml.isStartElement()) {
            if (name == u"rPh") ++phonetic_;
            if (name == u"t" && phonetic_ == 0) inText_ = true;
        } else if (xml.isEndElement()) {
            if (name == u"rPh" && phonetic_ > 0) --phonetic_;
            if (name == u"t") inText_ = false;
            if (name == itemElement) return true;
        } else if (xml.isCharacters() && inText_) {
            text += xml.text();
        }
        return false;
    }
    void clear() {
        text.clear();
        phonetic_ = 0;
        inText_ = false;
    }
    QString text;

  private:
    int phonetic_ = 0;
    bool inText_ = false;
};

}  // namespace

QString columnLetters(int col) {
    QString letters;
    for (int n = col + 1; n > 0; n = (n - 1) / 26) letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

namespace {

QString fileCellName(int row, int col) {
    return QStringLiteral("%1%2").arg(columnLetters(col)).arg(row + 1);
}

}  // namespace

bool hasControlCharacter(QStringView text) {
    for (const QChar c : text)
        if (controlCode(c.unicode())) return true;
    return false;
}

namespace {

// The workbook's description, its relations, its styles and its shared strings, each part
// parsed as it is unpacked; the sheets are passed by.
WorkbookParts readWorkbookParts(const QByteArray& bytes, const QString& shownName,
                                qint64& textBudget) {
    WorkbookParts parts;
    std::unique_ptr<PartParser> parser;
    QHash<int, QString> formatCodes;
    std::vector<int> styleFormats;
    ItemText item;
    bool inItem = false;
    QString parent;  // for styles: the list an <xf> or <numFmt> stands in
    const auto tooLargeParts = [&] { tooLarge(shownName); };

    const auto handlerFor = [&](const QString& part) -> PartParser::Handler {
        if (part == u"xl/workbook.xml")
            return [&](QXmlStreamReader& xml) {
                if (!xml.isStartElement()) return;
                const QStringView name = localName(xml.qualifiedName());
                if (name == u"workbook") parts.hasWorkbook = true;
                if (name != u"sheet") return;
                if (parts.sheets.size() >= 10000) tooLargeParts();
                parts.sheets.push_back(
                    {attribute(xml, u"name").toString(), attribute(xml, u"id").toString()});
            };
        if (part == u"xl/_rels/workbook.xml.rels")
            return [&](QXmlStreamReader& xml) {
                if (!xml.isStartElement() || localName(xml.qualifiedName()) != u"Relationship")
                    return;
                if (parts.targets.size() >= 10000) tooLargeParts();
                parts.targets.insert(attribute(xml, u"Id").toString(),
                                     attribute(xml, u"Target").toString());
            };
        if (part == u"xl/styles.xml")
            return [&](QXmlStreamReader& xml) {
                const QStringView name = localName(xml.qualifiedName());
                if (xml.isEndElement() && (name == u"numFmts" || name == u"cellXfs"))
                    parent.clear();
                if (!xml.isStartElement()) return;
                if (name == u"numFmts" || name == u"cellXfs") parent = name.toString();
                if (name == u"numFmt" && parent == u"numFmts") {
                    if (formatCodes.size() >= 100000) tooLargeParts();
                    formatCodes.insert(attribute(xml, u"numFmtId").toInt(),
                                       attribute(xml, u"formatCode").toString());
                } else if (name == u"xf" && parent == u"cellXfs") {
                    if (styleFormats.size() >= 100000) tooLargeParts();
                    styleFormats.push_back(attribute(xml, u"numFmtId").toInt());
                }
            };
        if (part == u"xl/sharedstrings.xml")
            return [&](QXmlStreamReader& xml) {
                if (!inItem) {
                    if (xml.isStartElement() && localName(xml.qualifiedName()) == u"si") {
                        inItem = true;
                        item.clear();
                    }
                    return;
                }
                if (!item.take(xml, u"si")) {
                    if (item.text.size() > kMaxSheetText) tooLargeParts();
                    return;
                }
                inItem = false;
                textBudget -= item.text.size() + kTextCost;
                if (textBudget < 0 || qint64(parts.strings.items.size()) >= kMaxSharedStrings)
                    tooLargeParts();
                parts.strings.items.emplace_back(quint32(parts.strings.text.size()),
                                                 quint32(item.text.size()));
                parts.strings.text += item.text;
            };
        return {};
    };

    streamArchiveFiles(
        bytes, shownName, workbookLimits(),
        [&](const QString& name) { return bool(handlerFor(name.toLower())); },
        [&](const QString& name) {
            const QString part = name.toLower();
            parser = std::make_unique<PartParser>(part, handlerFor(part));
            return ArchiveFileReader{
                [&](const char* data, qint64 length) { parser->write(data, length); },
                [&] { parser->finish(); }};
        });
    for (const int id : styleFormats)
        parts.dateStyles.push_back(dateFormat(id, formatCodes.value(id)));
    return parts;
}

// The cells of one sheet, read from its part's tokens as they come: a row starts, a cell
// starts, its value, formula and inline text arrive, the cell ends and is placed.
class SheetPartReader {
  public:
    SheetPartReader(const QString& shownName, const WorkbookParts& parts, qint64& textBudget,
                    SheetTable& table)
        : shownName_(shownName), parts_(parts), textBudget_(textBudget), table_(table) {}

    void take(QXmlStreamReader& xml) {
        if (inCell_) {
            takeInCell(xml);
            return;
        }
        if (!xml.isStartElement()) return;
        const QStringView name = localName(xml.qualifiedName());
        if (name == u"row")
            startRow(xml);
        else if (name == u"c")
            startCell(xml);
    }

  private:
    void startRow(const QXmlStreamReader& xml) {
        bool ok = false;
        row_ = attribute(xml, u"r").toInt(&ok) - 1;
        if (!ok || row_ < 0) row_ = nextRow_;
        // A row beyond the limit holds no cell the program reads (one that does is refused).
        row_ = std::min(row_, kMaxSheetRows);
        nextRow_ = row_ + 1;
        nextCol_ = 0;
    }

    void startCell(const QXmlStreamReader& xml) {
        inCell_ = true;
        cellRow_ = row_;
        cellCol_ = nextCol_;
        if (const QStringView r = attribute(xml, u"r");
            !r.isEmpty() && !readReference(r, cellRow_, cellCol_))
            notWorkbook(
                shownName_,
                QStringLiteral("хибне посилання на клітинку «%1»").arg(r.left(40).toString()));
        nextCol_ = cellCol_ + 1;
        type_ = attribute(xml, u"t").toString();
        style_ = attribute(xml, u"s").toInt();
        formula_ = hasValue_ = inValue_ = inInline_ = false;
        value_.clear();
        inlineText_.clear();
    }

    void takeInCell(QXmlStreamReader& xml) {
        if (inInline_) {
            if (inlineText_.take(xml, u"is")) inInline_ = false;
            if (inlineText_.text.size() > kMaxSheetText) tooLarge(shownName_);
            return;
        }
        const QStringView name = localName(xml.qualifiedName());
        if (xml.isStartElement()) {
            if (name == u"v") {
                inValue_ = true;
                hasValue_ = true;
            } else if (name == u"f") {
                formula_ = true;
            } else if (name == u"is") {
                inInline_ = true;
            }
        } else if (xml.isEndElement()) {
            if (name == u"v") inValue_ = false;
            if (name == u"c") {
                inCell_ = false;
                finishCell();
            }
        } else if (xml.isCharacters() && inValue_) {
            value_ += xml.text();
            if (value_.size() > 1000) value_.truncate(1000);  // no number is longer
        }
    }

    // The cell as its type and value say.
    SheetCell cellRead() const {
        SheetCell cell;
        if (type_ == u"inlineStr") {
            cell.kind = SheetCell::Kind::Text;
            cell.text = inlineText_.text;
        } else if (!hasValue_ || (value_.trimmed().isEmpty() && type_ != u"str")) {
            // An empty <v> is no value either: a formula saved without its result.
            if (formula_) {
                cell.kind = SheetCell::Kind::Other;
                cell.text = QStringLiteral("формула без обчисленого значення");
            }
        } else if (type_ == u"s") {
            bool ok = false;
            const qint64 index = value_.trimmed().toLongLong(&ok);
            const std::optional<QString> text = ok ? parts_.strings.item(index) : std::nullopt;
            if (!text)
                notWorkbook(shownName_,
                            QStringLiteral("у клітинці %1 посилання на рядок тексту №%2, "
                                           "якого в книзі немає")
                                .arg(fileCellName(cellRow_, cellCol_), value_.trimmed()));
            cell.kind = SheetCell::Kind::Text;
            cell.text = *text;
        } else if (type_ == u"str") {
            cell.kind = SheetCell::Kind::Text;
            cell.text = value_;
        } else if (type_ == u"b") {
            cell.kind = SheetCell::Kind::Other;
            cell.text = QStringLiteral("логічне значення");
        } else if (type_ == u"e") {
            cell.kind = SheetCell::Kind::Other;
            cell.text = QStringLiteral("помилка %1").arg(value_.trimmed());
        } else if (type_ == u"d") {
            cell.kind = SheetCell::Kind::Date;
        } else if (const std::optional<double> number = readCellNumber(value_)) {
            cell.number = *number;
            cell.kind = style_ >= 0 && size_t(style_) < parts_.dateStyles.size() &&
                                parts_.dateStyles[size_t(style_)]
                            ? SheetCell::Kind::Date
                            : SheetCell::Kind::Number;
        } else {
            cell.kind = SheetCell::Kind::Other;
            cell.text = QStringLiteral("нечитне число «%1»").arg(value_.trimmed().left(40));
        }
        return cell;
    }

    // The cell placed: a text with a control character is told as such, every text counts
    // against the sheet's budget.
    void finishCell() {
        SheetCell cell = cellRead();
        if (cell.kind == SheetCell::Kind::Text) {
            if (cell.text.isEmpty()) return;
            if (hasControlCharacter(cell.text)) {
                cell.kind = SheetCell::Kind::Other;
                cell.text = QStringLiteral("у тексті є керуючий символ");
            } else {
                textBudget_ -= cell.text.size() + kTextCost;
                if (textBudget_ < 0) tooLarge(shownName_);
            }
        }
        if (cell.kind != SheetCell::Kind::Empty)
            place(table_, cellRow_, cellCol_, std::move(cell), held_, shownName_);
    }

    const QString& shownName_;
    const WorkbookParts& parts_;
    qint64& textBudget_;
    SheetTable& table_;
    qint64 held_ = 0;
    int nextRow_ = 0;
    int row_ = 0;
    int nextCol_ = 0;
    // The cell being read.
    bool inCell_ = false;
    int cellRow_ = 0;
    int cellCol_ = 0;
    QString type_;
    int style_ = 0;
    bool formula_ = false;
    bool hasValue_ = false;
    bool inValue_ = false;
    bool inInline_ = false;
    QString value_;
    ItemText inlineText_;
};

// The one sheet's cells, parsed as its part is unpacked.
void readSheetPart(const QByteArray& bytes, const QString& shownName, const QString& target,
                   const WorkbookParts& parts, qint64& textBudget, SheetTable& table) {
    SheetPartReader reader(shownName, parts, textBudget, table);
    bool found = false;
    std::unique_ptr<PartParser> parser;
    streamArchiveFiles(
        bytes, shownName, workbookLimits(),
        [&](const QString& name) { return !found && name.toLower() == target; },
        [&](const QString& name) {
            found = true;
            parser = std::make_unique<PartParser>(
                name, [&reader](QXmlStreamReader& xml) { reader.take(xml); });
            return ArchiveFileReader{
                [&](const char* data, qint64 length) { parser->write(data, length); },
                [&] { parser->finish(); }};
        });
    if (!found) notWorkbook(shownName, QStringLiteral("аркуша «%1» у ньому немає").arg(table.name));
}

}  // namespace

SheetTable readXlsxSheet(const QByteArray& bytes, const QString& shownName, const QString& wanted) {
    try {
        qint64 textBudget = kMaxSheetText;
        const WorkbookParts parts = readWorkbookParts(bytes, shownName, textBudget);
        if (!parts.hasWorkbook) notWorkbook(shownName, QStringLiteral("у ньому немає опису книги"));
        if (parts.sheets.empty()) notWorkbook(shownName, QStringLiteral("у книзі немає аркушів"));
        const WorkbookParts::Sheet* chosen = &parts.sheets.front();
        for (const WorkbookParts::Sheet& sheet : parts.sheets)
            if (!wanted.isEmpty() && sheet.name.compare(wanted, Qt::CaseInsensitive) == 0) {
                chosen = &sheet;
                break;
            }
        QString target = parts.targets.value(chosen->relation).toLower();
        if (target.startsWith(u'/'))
            target.remove(0, 1);
        else if (!target.isEmpty())
            target.prepend(QStringLiteral("xl/"));
        SheetTable table;
        table.name = chosen->name;
        if (target.isEmpty())
            notWorkbook(shownName, QStringLiteral("аркуша «%1» у ньому немає").arg(chosen->name));
        readSheetPart(bytes, shownName, target, parts, textBudget, table);
        return table;
    } catch (const ArchiveRefusedError& e) {
        throw SpreadsheetError(e.message() + QStringLiteral(" Нічого не змінено."));
    } catch (const ArchiveError&) {
        notWorkbook(shownName, QStringLiteral("це не архів ZIP, з якого складається книга"));
    } catch (const PartParser::PartError& e) {
        notWorkbook(shownName, e.why);
    } catch (const std::bad_alloc&) {
        // Whatever the limits let through, a file that does not fit into memory is too large.
        tooLarge(shownName);
    }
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

namespace {

SheetTable readCsvText(const QByteArray& bytes, const QString& shownName) {
    SheetTable table;
    QString text;
    {
        QByteArrayView body(bytes);
        // "Unicode text" as spreadsheets save it is UTF-16 with its mark.
        const bool littleEndian = body.startsWith("\xFF\xFE");
        if (littleEndian || body.startsWith("\xFE\xFF")) {
            QStringDecoder utf16(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                                 QStringDecoder::Flag::Stateless);
            text = utf16(body.sliced(2));
            if (utf16.hasError())
                throw SpreadsheetError(
                    QStringLiteral("Файл %1 не вдалося прочитати: його текст у UTF-16 пошкоджений. "
                                   "Нічого не змінено.")
                        .arg(shown(shownName)));
            table.encoding = QStringLiteral("UTF-16");
        } else {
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
            if (hasControlCharacter(value)) {
                cells[c].kind = SheetCell::Kind::Other;
                cells[c].text = QStringLiteral("у тексті є керуючий символ");
                continue;
            }
            if (value.trimmed().isEmpty()) continue;
            cells[c].kind = SheetCell::Kind::Text;
            cells[c].text = std::move(value);
        }
    }
    return table;
}

}  // namespace

SheetTable readCsvTable(const QByteArray& bytes, const QString& shownName) {
    try {
        return readCsvText(bytes, shownName);
    } catch (const std::bad_alloc&) {
        tooLarge(shownName);
    }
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
