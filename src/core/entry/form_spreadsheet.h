#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/entry/form_entry.h"
#include "core/entry/form_grid.h"
#include "core/entry/grid_clipboard.h"

namespace zelvan {

struct SheetTable;

// A form and the accountants' spreadsheets: the form written out as an .xlsx workbook the
// way the grid shows it, and a sheet of a workbook or a CSV file read into the form.

// --- export ----------------------------------------------------------------------------

// What the workbook's properties say.
struct WorkbookHeading {
    QString organisation;
    QString period;
    QString form;   // the form's caption
    QString codes;  // the selection's classifier codes, as the window shows them
};

// Writes the sheets as one workbook, a worksheet each: the headings in the grid's teal
// look, a heading text merged over the empty heading cells right of and below it, the
// values as numbers with the form's decimals, texts as they stand, protected cells grey,
// the fixed rows and columns frozen, the grid's column widths. The file is replaced
// whole or not at all; a failure is a ZelvanError naming it.
void writeFormWorkbook(const QString& path, const std::vector<FormEntry::SheetView>& sheets,
                       const WorkbookHeading& heading);

// The heading rectangles a workbook merges, for each heading text that has empty heading
// cells right of it (in a heading row) or below it (in the heading rows).
std::vector<CellRange> headingMerges(const FormGrid& grid);

// --- import ----------------------------------------------------------------------------

// One cell an import changes.
struct ImportChange {
    int col = 0;
    int row = 0;
    QString before;
    QString after;
    QString place;  // as cellPlace says it
};

// What reading a sheet into the form would do; nothing is changed by making it.
struct ImportPlan {
    std::vector<ImportChange> changes;  // in the file's reading order
    int unchanged = 0;                  // cells the file holds as the form does
    QStringList skipped;                // one line each: what was not taken, and why
    QString rowsMatched;                // how the file's rows were matched to the form's
    QString columnsMatched;             // and its columns

    std::vector<CellText> after() const;
    std::vector<CellText> before() const;
};

// Matches the file's rows to the form's by the form's row code column (the column of
// heading cells that holds a distinct short code, such as "2111", in most data rows) or,
// where the form has none, by their order; its columns by the form's column-number
// heading row ("3", "4" …) or by their order. Only open cells are ever written: a value
// on a protected cell, a date, an error, a row code the form lacks, a row or column
// beyond the form are listed in `skipped`. A number of the file gives its text with the
// user's decimal separator; a text is read as a pasted one; an empty cell empties.
ImportPlan planImport(const FormGrid& grid, const SheetTable& table, QChar decimalSeparator);

// Where a cell stands, for the user: "код 2111, графа 3" or "рядок 14, графа 3".
QString cellPlace(const FormGrid& grid, int col, int row);

// "Буде змінено клітинок: 12; без змін: 30; пропущено: 3."
QString importSummary(const ImportPlan& plan);
// The file's name, how it was matched, and the summary, a line each.
QString importHeading(const ImportPlan& plan, const QString& path);
// "код 2111, графа 3: 5 → 1234,56", an empty value as "(порожньо)".
QString changeLine(const ImportChange& change);

// "Форму записано у файл …"
QString workbookWritten(const QString& path);

}  // namespace zelvan
