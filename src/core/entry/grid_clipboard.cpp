#include "core/entry/grid_clipboard.h"

#include <QStringList>

#include "core/base/typed_number.h"
#include "core/entry/form_grid.h"
#include "core/formats/spreadsheet_files.h"

namespace zelvan {

namespace {

// The text a cell gives when copied.
QString shown(const FormGrid& grid, int col, int row) {
    const QString& text = grid.text(col, row);
    return text == kProtected ? QString() : text;
}

// "значення" or "значень" after a number, as Ukrainian says it.
QString valuesWord(int n) {
    const int lastTwo = n % 100;
    const int last = n % 10;
    if (lastTwo >= 11 && lastTwo <= 14) return QStringLiteral("значень");
    return last >= 1 && last <= 4 ? QStringLiteral("значення") : QStringLiteral("значень");
}

}  // namespace

QString copyAsText(const FormGrid& grid, const CellRange& range) {
    QString text;
    for (int r = range.firstRow; r <= range.lastRow; ++r) {
        for (int c = range.firstCol; c <= range.lastCol; ++c) {
            if (c > range.firstCol) text += u'\t';
            text += shown(grid, c, r);
        }
        text += u'\n';
    }
    return text;
}

QString copyAsHtml(const FormGrid& grid, const CellRange& range) {
    QString html = QStringLiteral("<table>");
    for (int r = range.firstRow; r <= range.lastRow; ++r) {
        html += QStringLiteral("<tr>");
        for (int c = range.firstCol; c <= range.lastCol; ++c)
            html += QStringLiteral("<td>") + shown(grid, c, r).toHtmlEscaped() +
                    QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

std::vector<std::vector<QString>> readTextBlock(const QString& text) {
    return splitDelimited(text, u'\t');
}

PastePlan planPaste(const FormGrid& grid, const QString& text, int col, int row,
                    QChar decimalSeparator) {
    PastePlan plan;
    std::vector<std::vector<QString>> rows = readTextBlock(text);
    size_t values = 0;
    for (const auto& cells : rows) values += cells.size();
    plan.cells.reserve(values);
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t j = 0; j < rows[i].size(); ++j) {
            const int c = col + int(j);
            const int r = row + int(i);
            if (!grid.inside(c, r) || c <= 0 || r <= 0) {
                ++plan.beyond;
                continue;
            }
            if (!grid.isOpen(c, r)) {
                ++plan.closed;
                continue;
            }
            plan.cells.push_back({c, r, personNumberText(std::move(rows[i][j]), decimalSeparator)});
        }
    }
    return plan;
}

QString pasteSummary(const PastePlan& plan) {
    const int pasted = int(plan.cells.size());
    QString summary = QStringLiteral("Вставлено %1 %2").arg(pasted).arg(valuesWord(pasted));
    const int skipped = plan.closed + plan.beyond;
    if (skipped == 0) return summary + u'.';
    QStringList why;
    if (plan.closed > 0) why << QStringLiteral("закриті клітинки");
    if (plan.beyond > 0) why << QStringLiteral("поза формою");
    return summary +
           QStringLiteral("; пропущено %1 (%2).").arg(skipped).arg(why.join(QStringLiteral(", ")));
}

}  // namespace zelvan
