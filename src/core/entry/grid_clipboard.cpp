#include "core/entry/grid_clipboard.h"

#include <QStringList>

#include "core/entry/form_grid.h"
#include "core/platform/spreadsheet_files.h"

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

bool allDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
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

QString pastedValue(const QString& text, QChar decimalSeparator) {
    // Most values come as the user writes them: digits, perhaps a minus and the user's own
    // point. They are taken as they are.
    {
        qsizetype at = text.startsWith(u'-') ? 1 : 0;
        bool point = false;
        bool plain = at < text.size();
        for (; at < text.size() && plain; ++at) {
            const QChar c = text.at(at);
            if (c == decimalSeparator && !point && at > 0 && at + 1 < text.size())
                point = true;
            else
                plain = c >= u'0' && c <= u'9';
        }
        if (plain) return text;
    }
    const QString trimmed = text.trimmed();
    // The thousands' spaces and apostrophes go.
    QString bare;
    bare.reserve(trimmed.size());
    for (QChar c : trimmed) {
        if (c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F) || c == u'\'' ||
            c == QChar(0x2019))
            continue;
        bare += c;
    }
    QStringView body(bare);
    const bool negative = body.startsWith(u'-');
    if (negative || body.startsWith(u'+')) body = body.mid(1);
    const qsizetype dots = body.count(u'.');
    const qsizetype commas = body.count(u',');
    QString digits;
    QString fraction;
    if (dots == 0 && commas == 0) {
        digits = body.toString();
    } else {
        // The last mark is the decimal point when both kinds stand, or when the one mark
        // stands once and is not followed by exactly three digits (which could be
        // thousands either way), or is the user's own; a mark that repeats sets off
        // thousands.
        const QChar last = body.lastIndexOf(u'.') > body.lastIndexOf(u',') ? u'.' : u',';
        const QChar other = last == u'.' ? u',' : u'.';
        const qsizetype lastCount = last == u'.' ? dots : commas;
        const qsizetype at = body.lastIndexOf(last);
        const QStringView after = body.mid(at + 1);
        bool decimal = false;
        if (dots > 0 && commas > 0)
            decimal = lastCount == 1;
        else if (lastCount == 1)
            decimal = last == decimalSeparator || after.size() != 3;
        if (lastCount == 1 && !decimal)
            return trimmed;  // "1,234" with "." the user's point: it could be either
        // The marks before the decimal point set off thousands: groups of three digits
        // after a first group of one to three.
        const QChar thousands = decimal ? other : last;
        const QStringView whole = body.left(decimal ? at : body.size());
        const QList<QStringView> groups = whole.split(thousands);
        for (qsizetype g = 0; g < groups.size() && groups.size() > 1; ++g) {
            const qsizetype size = groups.at(g).size();
            if (g == 0 ? (size < 1 || size > 3) : size != 3) return trimmed;
        }
        for (QStringView group : groups) digits += group;
        if (decimal) fraction = after.toString();
    }
    if (!allDigits(digits) || (!fraction.isEmpty() && !allDigits(fraction))) return trimmed;
    QString value = negative ? QStringLiteral("-") + digits : digits;
    if (!fraction.isEmpty()) value += decimalSeparator + fraction;
    return value;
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
            plan.cells.push_back({c, r, pastedValue(std::move(rows[i][j]), decimalSeparator)});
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
