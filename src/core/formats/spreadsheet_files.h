#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <vector>

#include "core/base/error.h"

namespace zelvan {

// A spreadsheet file that cannot be read, or must not be (beyond the limits); the message
// names the file.
class SpreadsheetError : public ZelvanError {
  public:
    using ZelvanError::ZelvanError;
};

// The most of a sheet that is read: far beyond any form, and a bound on what a hostile
// file can make the program hold.
inline constexpr int kMaxSheetRows = 100000;
inline constexpr int kMaxSheetColumns = 1000;
// And at most as many cells as the largest form has: a sheet whose cells lie far apart
// (one per row in its last column) would otherwise make the program hold every gap.
inline constexpr qint64 kMaxSheetCells = 2000000;
// The largest spreadsheet file opened.
inline constexpr qint64 kMaxSpreadsheetBytes = qint64(100) << 20;

// One cell as the file holds it.
struct SheetCell {
    enum class Kind {
        Empty,
        Number,  // `number`; a formula's value as the file last computed it counts too
        Text,    // `text`
        Date,    // a number shown as a date or time: never taken for an amount
        Other,   // a logical value, an error or a formula without its value: `text` says
    };
    Kind kind = Kind::Empty;
    double number = 0;
    QString text;
};

// One sheet of a spreadsheet, or a CSV file: its rows from the first, each as long as its
// last cell that holds anything.
struct SheetTable {
    QString name;  // the sheet's name (empty for a CSV file)
    std::vector<std::vector<SheetCell>> rows;
    // How a CSV file was read: "UTF-8" or "Windows-1251", and the separator.
    QString encoding;
    QChar separator;

    const SheetCell& cell(size_t row, size_t col) const {
        static const SheetCell empty;
        if (row >= rows.size() || col >= rows[row].size()) return empty;
        return rows[row][col];
    }
};

// Reads a sheet of an .xlsx workbook held in memory: the one named `wanted` (letter case
// aside) when there is one, else the first. Each part is parsed as it is unpacked, one at a
// time, never held whole. Throws SpreadsheetError naming `shownName` when the bytes are not
// a workbook, are beyond the archive limits (a part up to 64 MB unpacked, 160 MB in all),
// the sheet has more than kMaxSheetRows rows, kMaxSheetColumns columns or kMaxSheetCells
// cells, or its texts and shared strings more than a form's worth of text; memory running
// out is told as the file being too large. A number that is not finite ("inf", "nan"), a
// formula without its computed value, a text with a control character are cells of kind
// Other that say so.
SheetTable readXlsxSheet(const QByteArray& bytes, const QString& shownName,
                         const QString& wanted = {});

// Reads a CSV file held in memory: UTF-8 (with or without its mark) or, when the bytes
// are not UTF-8, Windows-1251; ";", a tab or "," between the cells, whichever the lines
// agree on; quoted cells may hold separators, line feeds and doubled quotes. Every cell
// is a text. The same limits as a sheet.
SheetTable readCsvTable(const QByteArray& bytes, const QString& shownName);

// The rows of delimited text: a line feed (or CR LF) ends a row, `separator` a cell, and a
// cell in double quotes may hold either ("" for a quote); the line feed after the last row
// is no row of its own. What the clipboard of a spreadsheet holds (with tabs), and CSV.
std::vector<std::vector<QString>> splitDelimited(const QString& text, QChar separator);

// How a file is read: by its name (".xlsx" a workbook, anything else CSV), or as told.
enum class SheetFormat { ByName, Xlsx, Csv };

// Reads the file at `path` (at most kMaxSpreadsheetBytes, a regular file).
SheetTable readSpreadsheetFile(const QString& path, const QString& wantedSheet = {},
                               SheetFormat format = SheetFormat::ByName);

// Whether a text holds a control character that has no place in a cell: C0 other than tab,
// line feed and carriage return, DEL and C1. A cell of a file that holds one is read as
// `SheetCell::Kind::Other`, never cut short or taken as it stands.
bool hasControlCharacter(QStringView text);

// The column's letters as a spreadsheet names it: 0 is "A", 26 "AA".
QString columnLetters(int col);

}  // namespace zelvan
