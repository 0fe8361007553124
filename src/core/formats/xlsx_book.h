#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

#include "core/base/error.h"

namespace zelvan {

// How a cell of a spreadsheet looks.
struct XlsxStyle {
    std::optional<quint32> fill;        // a solid background, 0xRRGGBB
    std::optional<quint32> fontColour;  // black when none
    bool border = false;                // a thin grey frame
    bool topLeft = false;               // aligned at the top left (headings)
    QString numberFormat;               // "0.00", "#,##0"; the general format when empty
};

// The document's properties a spreadsheet program shows.
struct XlsxProperties {
    QString title;
    QString subject;
    QString author;
    QString company;
    QString comments;
};

// An .xlsx workbook written with libxlsxwriter: sheets, styles, numbers, texts, merged
// cells, frozen panes and column widths. The file appears under its name only when
// `save` completes (written beside it under a temporary name); a workbook dropped
// without a save leaves nothing behind. Every failure is a ZelvanError naming the file.
class XlsxBook {
  public:
    explicit XlsxBook(const QString& path);
    ~XlsxBook();
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;

    // A style for the cells; the number to pass to the writes.
    int addStyle(const XlsxStyle& style);
    // A new sheet, last; the number to pass to the writes. The name is made one a
    // spreadsheet takes (at most 31 characters, none of []:*?/\, unlike the others).
    int addSheet(const QString& name);

    // Rows and columns are counted from 0; `style` -1 is the plain look.
    void number(int sheet, int row, int col, double value, int style = -1);
    void text(int sheet, int row, int col, const QString& value, int style = -1);
    void blank(int sheet, int row, int col, int style);
    // One text over the rectangle, drawn as one cell.
    void merge(int sheet, int firstRow, int firstCol, int lastRow, int lastCol,
               const QString& value, int style);
    // The rows above `rows` and the columns left of `cols` stay when the sheet scrolls.
    void freeze(int sheet, int rows, int cols);
    void columnWidth(int sheet, int col, int pixels);
    void setProperties(const XlsxProperties& properties);

    // Writes the workbook and gives it its name.
    void save();

  private:
    struct Book;
    std::unique_ptr<Book> book_;
    [[noreturn]] void fail(int error) const;
};

}  // namespace zelvan
