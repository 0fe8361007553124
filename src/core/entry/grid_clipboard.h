#pragma once

#include <QChar>
#include <QString>
#include <vector>

#include "core/entry/form_grid.h"

namespace zelvan {

// The entry grid and the spreadsheets: a block of cells copied out as text and as an
// HTML table, and a block of text (what LibreOffice Calc, Excel and other programs put on
// the clipboard) pasted in.

// A rectangle of the grid, both corners included.
struct CellRange {
    int firstCol = 0;
    int firstRow = 0;
    int lastCol = 0;
    int lastRow = 0;
};

// The range's texts as shown, a row a line and a tab between cells; a protected cell
// gives an empty one.
QString copyAsText(const FormGrid& grid, const CellRange& range);
// The same as an HTML table, so that a spreadsheet pastes it as cells.
QString copyAsHtml(const FormGrid& grid, const CellRange& range);

// The rows of a block of tab-separated text: a line feed (or CR LF) ends a row, a tab a
// cell, a cell in double quotes may hold either ("" for a quote); the line feed after the
// last row is no row of its own.
std::vector<std::vector<QString>> readTextBlock(const QString& text);

// What a paste at a cell would do.
struct PastePlan {
    std::vector<CellText> cells;  // the open cells it writes, in reading order
    int closed = 0;               // values that fell on protected or heading cells
    int beyond = 0;               // values that fell outside the grid
};
PastePlan planPaste(const FormGrid& grid, const QString& text, int col, int row,
                    QChar decimalSeparator);

// "Вставлено 118 значень; пропущено 6 (закриті клітинки)."
QString pasteSummary(const PastePlan& plan);

}  // namespace zelvan
