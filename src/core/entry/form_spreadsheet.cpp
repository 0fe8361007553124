#include "core/entry/form_spreadsheet.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cmath>
#include <optional>

#include "core/base/typed_number.h"
#include "core/entry/grid_clipboard.h"
#include "core/formats/spreadsheet_files.h"
#include "core/formats/xlsx_book.h"
#include "core/formula/substitution.h"

namespace zelvan {

namespace {

// The number a cell's text is, read as the save reads it: with the user's separator, or
// with the other one.
std::optional<double> cellNumber(const QString& text, QChar separator) {
    if (text.isEmpty()) return std::nullopt;
    if (auto value = readTypedNumber(text, separator)) return value;
    return readTypedNumber(text, separator == u',' ? u'.' : u',');
}

}  // namespace

std::vector<CellRange> headingMerges(const FormGrid& grid) {
    std::vector<CellRange> merges;
    std::vector<char> covered(size_t(grid.colCount()) * size_t(grid.rowCount()), 0);
    const auto at = [&](int c, int r) -> char& {
        return covered[size_t(r) * size_t(grid.colCount()) + size_t(c)];
    };
    // An empty heading cell of a heading row that no merge has taken yet.
    const auto free = [&](int c, int r) {
        return grid.rowMarked(r) && grid.text(c, r).isEmpty() && !at(c, r);
    };
    for (int r = 1; r < grid.rowCount(); ++r) {
        if (!grid.rowMarked(r)) continue;
        for (int c = 1; c < grid.colCount(); ++c) {
            if (at(c, r) || grid.text(c, r).isEmpty() || grid.text(c, r) == kProtected) continue;
            int lastCol = c;
            while (lastCol + 1 < grid.colCount() && free(lastCol + 1, r)) ++lastCol;
            int lastRow = r;
            for (bool open = true; open && lastRow + 1 < grid.rowCount();) {
                for (int k = c; k <= lastCol && open; ++k) open = free(k, lastRow + 1);
                if (open) ++lastRow;
            }
            if (lastCol == c && lastRow == r) continue;
            for (int rr = r; rr <= lastRow; ++rr)
                for (int cc = c; cc <= lastCol; ++cc) at(cc, rr) = 1;
            merges.push_back({c, r, lastCol, lastRow});
        }
    }
    return merges;
}

void writeFormWorkbook(const QString& path, const std::vector<FormEntry::SheetView>& sheets,
                       const WorkbookHeading& heading) {
    XlsxBook book(path);
    XlsxStyle headingLook;
    headingLook.fill = kHeadingFill;
    headingLook.fontColour = kHeadingInk;
    headingLook.border = true;
    headingLook.topLeft = true;
    const int headingStyle = book.addStyle(headingLook);
    XlsxStyle greyLook;
    greyLook.fill = kProtectedFill;
    greyLook.border = true;
    const int protectedStyle = book.addStyle(greyLook);
    // The values: whole numbers, one decimal or two, as the form's rule says.
    XlsxStyle valueLook;
    valueLook.border = true;
    valueLook.numberFormat = QStringLiteral("#,##0");
    const int wholeStyle = book.addStyle(valueLook);
    valueLook.numberFormat = QStringLiteral("#,##0.0");
    const int oneDecimalStyle = book.addStyle(valueLook);
    valueLook.numberFormat = QStringLiteral("#,##0.00");
    const int twoDecimalsStyle = book.addStyle(valueLook);
    valueLook.numberFormat.clear();
    const int textStyle = book.addStyle(valueLook);

    for (const FormEntry::SheetView& view : sheets) {
        const FormGrid& grid = view.grid;
        const int sheet = book.addSheet(view.number);
        const int valueStyle = view.rules.roundToWhole == 1   ? wholeStyle
                               : view.rules.roundToWhole == 2 ? oneDecimalStyle
                                                              : twoDecimalsStyle;
        // The grid's column 0 and row 0 hold its marks and are never shown.
        std::vector<char> merged(size_t(grid.colCount()) * size_t(grid.rowCount()), 0);
        for (const CellRange& m : headingMerges(grid)) {
            book.merge(sheet, m.firstRow - 1, m.firstCol - 1, m.lastRow - 1, m.lastCol - 1,
                       grid.text(m.firstCol, m.firstRow), headingStyle);
            for (int r = m.firstRow; r <= m.lastRow; ++r)
                for (int c = m.firstCol; c <= m.lastCol; ++c)
                    merged[size_t(r) * size_t(grid.colCount()) + size_t(c)] = 1;
        }
        for (int r = 1; r < grid.rowCount(); ++r) {
            const bool headingRow = grid.rowMarked(r);
            for (int c = 1; c < grid.colCount(); ++c) {
                if (merged[size_t(r) * size_t(grid.colCount()) + size_t(c)]) continue;
                const QString& text = grid.text(c, r);
                if (text == kProtected) {
                    book.blank(sheet, r - 1, c - 1, protectedStyle);
                } else if (headingRow || grid.columnMarked(c)) {
                    // Codes stay texts: "010" keeps its zero.
                    if (text.isEmpty())
                        book.blank(sheet, r - 1, c - 1, headingStyle);
                    else
                        book.text(sheet, r - 1, c - 1, text, headingStyle);
                } else if (!text.isEmpty()) {
                    if (const auto value = cellNumber(text, view.rules.decimalSeparator)) {
                        const bool whole =
                            view.rules.integerCells.contains(SaveRules::cellKey(c, r));
                        book.number(sheet, r - 1, c - 1, *value, whole ? wholeStyle : valueStyle);
                    } else {
                        book.text(sheet, r - 1, c - 1, text, textStyle);
                    }
                }
            }
        }
        for (int c = 1; c < grid.colCount(); ++c)
            book.columnWidth(sheet, c - 1, grid.columnWidth(c));
        book.freeze(sheet, std::max(0, grid.fixedRows() - 1), std::max(0, grid.fixedCols() - 1));
    }
    XlsxProperties properties;
    properties.title = heading.form;
    properties.subject = heading.period;
    properties.author = heading.organisation;
    properties.company = heading.organisation;
    properties.comments = heading.codes;
    book.setProperties(properties);
    book.save();
}

// --- import ----------------------------------------------------------------------------

namespace {

// What the form offers to match a file against: its column-number heading row and its
// row code column.
struct Landmarks {
    int numberRow = -1;
    QHash<QString, int> columnByNumber;
    int codeCol = -1;
    QHash<QString, int> rowByCode;
};

bool allDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (!c.isDigit()) return false;
    return true;
}

// A row code: short, with a digit, of digits, letters and the marks codes use.
bool codeLike(QStringView text) {
    if (text.isEmpty() || text.size() > 12) return false;
    bool digit = false;
    for (QChar c : text) {
        if (c.isDigit())
            digit = true;
        else if (!c.isLetter() && c != u'.' && c != u'-' && c != u'/')
            return false;
    }
    return digit;
}

Landmarks findLandmarks(const FormGrid& grid) {
    Landmarks marks;
    // The column numbers: the first heading row in which every data column holds a
    // distinct whole number.
    for (int r = 1; r < grid.rowCount() && marks.numberRow < 0; ++r) {
        if (!grid.rowMarked(r)) continue;
        QHash<QString, int> numbers;
        bool all = true;
        int dataColumns = 0;
        for (int c = 1; c < grid.colCount() && all; ++c) {
            const QString text = grid.text(c, r).trimmed();
            if (!grid.columnMarked(c)) {
                ++dataColumns;
                all = allDigits(text) && !numbers.contains(text);
            }
            if (allDigits(text) && !numbers.contains(text)) numbers.insert(text, c);
        }
        if (all && dataColumns > 0) {
            marks.numberRow = r;
            marks.columnByNumber = std::move(numbers);
        }
    }
    // The row codes: the heading column with the most code-like texts in the data rows,
    // each distinct, in at least half of them. Its other texts that stand once (the "X" of
    // a total row) name their rows too.
    int dataRows = 0;
    for (int r = 1; r < grid.rowCount(); ++r) dataRows += grid.rowMarked(r) ? 0 : 1;
    int best = 0;
    for (int c = 1; c < grid.colCount(); ++c) {
        if (!grid.columnMarked(c)) continue;
        QHash<QString, int> texts;
        QSet<QString> repeated;
        int codes = 0;
        for (int r = 1; r < grid.rowCount(); ++r) {
            if (grid.rowMarked(r)) continue;
            const QString text = grid.text(c, r).trimmed();
            if (text.isEmpty()) continue;
            if (texts.contains(text)) repeated.insert(text);
            texts.insert(text, r);
            codes += codeLike(text) ? 1 : 0;
        }
        bool distinct = true;
        for (const QString& text : repeated) distinct = distinct && !codeLike(text);
        if (distinct && codes > best && codes * 2 >= dataRows) {
            best = codes;
            marks.codeCol = c;
            for (const QString& text : repeated) texts.remove(text);
            marks.rowByCode = std::move(texts);
        }
    }
    return marks;
}

// A cell of the file as a label to match: a whole number without its decimals.
QString labelOf(const SheetCell& cell) {
    if (cell.kind == SheetCell::Kind::Text) return cell.text.trimmed();
    if (cell.kind == SheetCell::Kind::Number && std::fabs(cell.number) < 1e15 &&
        cell.number == std::floor(cell.number))
        return QString::number(qint64(cell.number));
    return {};
}

QString fileCell(int row, int col) {
    return QStringLiteral("%1%2").arg(columnLetters(col)).arg(row + 1);
}

QString placeOf(const FormGrid& grid, const Landmarks& marks, int col, int row) {
    const QString rowText =
        marks.codeCol >= 0 && !grid.text(marks.codeCol, row).trimmed().isEmpty()
            ? QStringLiteral("код %1").arg(grid.text(marks.codeCol, row).trimmed())
            : QStringLiteral("рядок %1").arg(row);
    const QString colText = marks.numberRow >= 0 && !grid.text(col, marks.numberRow).isEmpty()
                                ? grid.text(col, marks.numberRow).trimmed()
                                : QString::number(col);
    return QStringLiteral("%1, графа %2").arg(rowText, colText);
}

}  // namespace

QString cellPlace(const FormGrid& grid, int col, int row) {
    return placeOf(grid, findLandmarks(grid), col, row);
}

std::vector<CellText> ImportPlan::after() const {
    std::vector<CellText> cells;
    cells.reserve(changes.size());
    for (const ImportChange& change : changes)
        cells.push_back({change.col, change.row, change.after});
    return cells;
}

std::vector<CellText> ImportPlan::before() const {
    std::vector<CellText> cells;
    cells.reserve(changes.size());
    for (const ImportChange& change : changes)
        cells.push_back({change.col, change.row, change.before});
    return cells;
}

namespace {

// A code as a spreadsheet may have turned it into a number: "010" read back as 10.
QString withoutLeadingZeros(const QString& code) {
    qsizetype zeros = 0;
    while (zeros + 1 < code.size() && code.at(zeros) == u'0') ++zeros;
    return code.mid(zeros);
}

// The form's row for a code of the file: the same code, or, for a code of digits that a
// spreadsheet stored as a number and so lost its leading zeros, the one form code of
// digits it then equals.
class RowCodes {
  public:
    explicit RowCodes(const Landmarks& marks) : marks_(marks) {
        QSet<QString> twice;
        for (auto it = marks.rowByCode.cbegin(); it != marks.rowByCode.cend(); ++it) {
            if (!allDigits(it.key())) continue;
            const QString bare = withoutLeadingZeros(it.key());
            if (byNumber_.contains(bare)) twice.insert(bare);
            byNumber_.insert(bare, it.value());
        }
        for (const QString& bare : twice) byNumber_.remove(bare);
    }

    int rowOf(const SheetCell& cell) const {
        const QString label = labelOf(cell);
        if (label.isEmpty()) return -1;
        if (const auto it = marks_.rowByCode.constFind(label); it != marks_.rowByCode.cend())
            return it.value();
        if (allDigits(label)) return byNumber_.value(withoutLeadingZeros(label), -1);
        return -1;
    }

  private:
    const Landmarks& marks_;
    QHash<QString, int> byNumber_;
};

// The file's row of column numbers: a row above the coded rows whose numbers are whole,
// mostly the numbers of the form's data columns. A column number the form lacks, or one
// that stands twice, does not stop the row being the one: its column is skipped, and every
// other column still lands in its own графа. Returns -1 when the file has no such row.
int findNumberRow(const FormGrid& grid, const Landmarks& marks, const SheetTable& table,
                  int lastRow) {
    int best = -1;
    int bestMatches = 0;
    for (int r = 0; r < lastRow && r < 1000; ++r) {
        int matches = 0;
        int others = 0;
        bool numbersOnly = true;
        QSet<QString> seen;
        for (const SheetCell& cell : table.rows[size_t(r)]) {
            const QString label = labelOf(cell);
            if (cell.kind != SheetCell::Kind::Number && !allDigits(label)) continue;
            const int c = marks.columnByNumber.value(label, -1);
            // A code with its leading zero ("010") or an amount is no column number.
            if (c < 0 && (label.isEmpty() || label.startsWith(u'0'))) {
                numbersOnly = false;
                break;
            }
            if (seen.contains(label) || c < 0)
                ++others;
            else if (!grid.columnMarked(c))
                ++matches;
            seen.insert(label);
        }
        if (numbersOnly && matches > others && matches > bestMatches) {
            bestMatches = matches;
            best = r;
        }
    }
    return best;
}

// The matching of one file to one form, step by step: the file's code column, its columns,
// its rows, the columns it has beyond the form, and the cells that change.
class ImportMatcher {
  public:
    ImportMatcher(const FormGrid& grid, const SheetTable& table, QChar decimalSeparator)
        : grid_(grid),
          table_(table),
          separator_(decimalSeparator),
          marks_(findLandmarks(grid)),
          codes_(marks_),
          fileRows_(int(table.rows.size())) {
        for (const auto& row : table.rows) fileCols_ = std::max(fileCols_, int(row.size()));
        gridColOf_.assign(size_t(fileCols_), -1);
        columnTold_.assign(size_t(fileCols_), 0);
        gridRowOf_.assign(size_t(fileRows_), -1);
        firstCodedRow_ = fileRows_;
    }

    ImportPlan plan() {
        findCodeColumn();
        matchColumns();
        markRowsHoldingNumbers();
        if (codeFileCol_ >= 0)
            matchRowsByCode();
        else
            matchRowsByOrder();
        tellExtraColumns();
        collectChanges();
        return std::move(plan_);
    }

  private:
    // The file's column of row codes: the one in which most cells are codes of the form.
    void findCodeColumn() {
        if (marks_.codeCol < 0) return;
        int bestMatches = 0;
        for (int fc = 0; fc < fileCols_; ++fc) {
            int matches = 0;
            int filled = 0;
            int first = fileRows_;
            for (int fr = 0; fr < fileRows_; ++fr) {
                const SheetCell& cell = table_.cell(size_t(fr), size_t(fc));
                filled += cell.kind == SheetCell::Kind::Empty ? 0 : 1;
                if (codes_.rowOf(cell) >= 0) {
                    ++matches;
                    first = std::min(first, fr);
                }
            }
            // A column of amounts some of which happen to equal codes is no code column: a
            // good part of what a code column holds (beside its heading and codes the form
            // lacks) are the form's codes.
            if (matches * 4 >= filled && matches > bestMatches) {
                bestMatches = matches;
                codeFileCol_ = fc;
                firstCodedRow_ = first;
            }
        }
        // A form with row codes is matched by them only: a file none of whose codes the
        // form has (another form's, or text read in the wrong encoding) would otherwise go
        // into rows it was never meant for.
        if (codeFileCol_ < 0) {
            QString example;
            for (int r = 1; r < grid_.rowCount() && example.isEmpty(); ++r)
                if (!grid_.rowMarked(r) &&
                    marks_.rowByCode.contains(grid_.text(marks_.codeCol, r).trimmed()))
                    example = grid_.text(marks_.codeCol, r).trimmed();
            throw SpreadsheetError(
                QStringLiteral(
                    "У файлі немає стовпця з кодами рядків цієї форми (такими, як «%1»). "
                    "Рядки форми з кодами зіставляються тільки за кодами рядків, "
                    "тому файл не прочитано. Нічого не змінено.")
                    .arg(example));
        }
    }

    // Columns: by the column-number row when the file has one too, else by their order.
    void matchColumns() {
        fileNumberRow_ =
            marks_.numberRow >= 0 ? findNumberRow(grid_, marks_, table_, firstCodedRow_) : -1;
        if (fileNumberRow_ < 0) {
            for (int fc = 0; fc < fileCols_ && fc + 1 < grid_.colCount(); ++fc)
                gridColOf_[size_t(fc)] = fc + 1;
            plan_.columnsMatched = QStringLiteral("графи за порядком");
            return;
        }
        QHash<int, int> fileColOf;  // the form's columns already taken, by the file's column
        for (int fc = 0; fc < fileCols_; ++fc) {
            const SheetCell& cell = table_.cell(size_t(fileNumberRow_), size_t(fc));
            const QString label = labelOf(cell);
            if (cell.kind != SheetCell::Kind::Number && !allDigits(label)) continue;
            const int c = marks_.columnByNumber.value(label, -1);
            if (c < 0) {
                plan_.skipped << QStringLiteral("Стовпець %1 файлу: графи %2 у формі немає.")
                                     .arg(columnLetters(fc), label);
                columnTold_[size_t(fc)] = 1;
            } else if (fileColOf.contains(c)) {
                columnTold_[size_t(fc)] = 1;
                plan_.skipped << QStringLiteral(
                                     "Стовпець %1 файлу: графа %2 уже була у стовпці %3.")
                                     .arg(columnLetters(fc), label,
                                          columnLetters(fileColOf.value(c)));
            } else {
                gridColOf_[size_t(fc)] = c;
                fileColOf.insert(c, fc);
            }
        }
        plan_.columnsMatched =
            QStringLiteral("графи за рядком номерів граф (рядок %1 файлу)").arg(fileNumberRow_ + 1);
    }

    bool isNumber(const SheetCell& cell) const {
        return cell.kind == SheetCell::Kind::Number ||
               (cell.kind == SheetCell::Kind::Text &&
                readTypedNumber(personNumberText(cell.text.trimmed(), separator_), separator_));
    }

    // Whether each row of the file holds a number in a column of the form's data: looked
    // at once per row, not once for every column that asks.
    void markRowsHoldingNumbers() {
        rowHoldsNumber_.assign(size_t(fileRows_), 0);
        for (int fr = 0; fr < fileRows_; ++fr)
            for (int fc = 0;
                 fc < int(table_.rows[size_t(fr)].size()) && !rowHoldsNumber_[size_t(fr)]; ++fc) {
                const int c = gridColOf_[size_t(fc)];
                if (c >= 0 && !grid_.columnMarked(c) &&
                    isNumber(table_.cell(size_t(fr), size_t(fc))))
                    rowHoldsNumber_[size_t(fr)] = 1;
            }
    }
    bool holdsNumber(int fr) const { return rowHoldsNumber_[size_t(fr)] != 0; }

    // Rows by the form's row codes.
    void matchRowsByCode() {
        plan_.rowsMatched = QStringLiteral("рядки за кодом рядка (стовпець %1 файлу)")
                                .arg(columnLetters(codeFileCol_));
        QHash<int, int> fileRowOf;  // the grid rows already taken, by the file row that took them
        for (int fr = 0; fr < fileRows_; ++fr) {
            if (fr == fileNumberRow_) continue;
            const SheetCell& codeCell = table_.cell(size_t(fr), size_t(codeFileCol_));
            const QString code = labelOf(codeCell);
            const int r = codes_.rowOf(codeCell);
            if (r >= 0 && fileRowOf.contains(r)) {
                plan_.skipped << QStringLiteral(
                                     "Рядок %1 файлу: код рядка %2 уже був у рядку %3 файлу.")
                                     .arg(fr + 1)
                                     .arg(code)
                                     .arg(fileRowOf.value(r) + 1);
            } else if (r >= 0) {
                gridRowOf_[size_t(fr)] = r;
                fileRowOf.insert(r, fr);
            } else if (holdsNumber(fr)) {
                plan_.skipped
                    << (code.isEmpty()
                            ? QStringLiteral("Рядок %1 файлу: немає коду рядка.").arg(fr + 1)
                            : QStringLiteral("Рядок %1 файлу: коду рядка %2 у формі немає.")
                                  .arg(fr + 1)
                                  .arg(code));
            }
        }
    }

    // The file's rows in the form's order (a form without row codes): from the
    // column-number rows when both have one, else from the top.
    void matchRowsByOrder() {
        const int offset = fileNumberRow_ >= 0 ? marks_.numberRow - fileNumberRow_ : 1;
        plan_.rowsMatched = QStringLiteral("рядки за порядком");
        for (int fr = fileNumberRow_ + 1; fr < fileRows_; ++fr) {
            const int r = fr + offset;
            if (r >= 1 && r < grid_.rowCount())
                gridRowOf_[size_t(fr)] = r;
            else if (holdsNumber(fr))
                plan_.skipped
                    << QStringLiteral("Рядок %1 файлу: у формі немає такого рядка.").arg(fr + 1);
        }
    }

    // Columns of the file the form lacks, told once each when a matched row holds anything
    // there.
    void tellExtraColumns() {
        for (int fc = 0; fc < fileCols_; ++fc) {
            if (gridColOf_[size_t(fc)] >= 0 || fc == codeFileCol_ || columnTold_[size_t(fc)])
                continue;
            for (int fr = 0; fr < fileRows_; ++fr) {
                if (gridRowOf_[size_t(fr)] < 0 || grid_.rowMarked(gridRowOf_[size_t(fr)])) continue;
                const SheetCell& cell = table_.cell(size_t(fr), size_t(fc));
                if (cell.kind == SheetCell::Kind::Number ||
                    (cell.kind == SheetCell::Kind::Text && holdsNumber(fr) && isNumber(cell))) {
                    plan_.skipped << QStringLiteral("Стовпець %1 файлу: у формі немає такої графи.")
                                         .arg(columnLetters(fc));
                    break;
                }
            }
        }
    }

    // The text a matched cell of the file gives, or its reason for being skipped.
    std::optional<QString> textOf(const SheetCell& cell, QString& why) const {
        switch (cell.kind) {
            case SheetCell::Kind::Empty:
                return QString();
            case SheetCell::Kind::Number:
                return valueText(cell.number, separator_);
            case SheetCell::Kind::Text: {
                const QString text = cell.text.trimmed();
                return text == kProtected ? QString() : personNumberText(text, separator_);
            }
            case SheetCell::Kind::Date:
                why = QStringLiteral("дата, а не сума");
                return std::nullopt;
            case SheetCell::Kind::Other:
                why = cell.text;
                return std::nullopt;
        }
        return QString();
    }

    // The cells of the matched rows and columns: each a change, unchanged, or skipped.
    void collectChanges() {
        for (int fr = 0; fr < fileRows_; ++fr) {
            const int r = gridRowOf_[size_t(fr)];
            if (r < 0 || grid_.rowMarked(r)) continue;
            for (int fc = 0; fc < fileCols_; ++fc) {
                const int c = gridColOf_[size_t(fc)];
                if (c < 0 || grid_.columnMarked(c)) continue;
                const auto skip = [&](const QString& why) {
                    plan_.skipped << QStringLiteral("Клітинка %1 файлу (%2): %3.")
                                         .arg(fileCell(fr, fc), placeOf(grid_, marks_, c, r), why);
                };
                QString why;
                const std::optional<QString> text =
                    textOf(table_.cell(size_t(fr), size_t(fc)), why);
                if (!text) {
                    skip(why);
                    continue;
                }
                if (!grid_.isOpen(c, r)) {
                    if (!text->isEmpty()) skip(QStringLiteral("закрита клітинка форми"));
                    continue;
                }
                const QString& before = grid_.text(c, r);
                const auto old = cellNumber(before, separator_);
                const auto now = cellNumber(*text, separator_);
                if (*text == before || (old && now && *old == *now)) {
                    ++plan_.unchanged;
                    continue;
                }
                plan_.changes.push_back({c, r, before, *text, placeOf(grid_, marks_, c, r)});
            }
        }
    }

    const FormGrid& grid_;
    const SheetTable& table_;
    QChar separator_;
    Landmarks marks_;
    RowCodes codes_;
    int fileRows_ = 0;
    int fileCols_ = 0;
    int codeFileCol_ = -1;
    int firstCodedRow_ = 0;
    int fileNumberRow_ = -1;
    std::vector<int> gridColOf_;
    std::vector<char> columnTold_;  // a column already listed as skipped
    std::vector<int> gridRowOf_;
    std::vector<char> rowHoldsNumber_;
    ImportPlan plan_;
};

}  // namespace

ImportPlan planImport(const FormGrid& grid, const SheetTable& table, QChar decimalSeparator) {
    return ImportMatcher(grid, table, decimalSeparator).plan();
}

QString importHeading(const ImportPlan& plan, const QString& path) {
    return QStringLiteral("Файл: %1\nЗіставлено: %2; %3.\n%4")
        .arg(QFileInfo(path).fileName(), plan.rowsMatched, plan.columnsMatched,
             importSummary(plan));
}

QString changeLine(const ImportChange& change) {
    const auto shown = [](const QString& text) {
        return text.isEmpty() ? QStringLiteral("(порожньо)") : text;
    };
    return QStringLiteral("%1: %2 → %3")
        .arg(change.place, shown(change.before), shown(change.after));
}

QString workbookWritten(const QString& path) {
    return QStringLiteral("Форму записано у файл %1.").arg(QDir::toNativeSeparators(path));
}

QString importSummary(const ImportPlan& plan) {
    return QStringLiteral("Буде змінено клітинок: %1; без змін: %2; пропущено: %3.")
        .arg(plan.changes.size())
        .arg(plan.unchanged)
        .arg(plan.skipped.size());
}

}  // namespace zelvan
