#include <gtest/gtest.h>

#include "core/base/typed_number.h"
#include "core/entry/form_grid.h"
#include "core/entry/grid_clipboard.h"
#include "support/printers.h"

using namespace zelvan;

namespace {

// A grid of 4 columns × 4 rows beyond its captions: row 1 a heading row, cell (2, 3)
// protected, the rest open.
FormGrid smallGrid() {
    FormGrid grid;
    grid.reset(5, 5);
    grid.setText(0, 1, QStringLiteral("1"));
    grid.setText(1, 1, QStringLiteral("Показник"));
    grid.setText(2, 3, kProtected);
    grid.setText(1, 2, QStringLiteral("1234,5"));
    grid.setText(2, 2, QStringLiteral("7"));
    return grid;
}

}  // namespace

// A pasted value is read as a typed one, and with the thousands and decimal marks of the
// spreadsheets when they leave no doubt; anything else stays as it is, for the save's check.
TEST(GridClipboard, PastedValuesAreReadWhereTheyLeaveNoDoubt) {
    struct Case {
        const char* text;
        QChar separator;
        const char* expected;
    };
    const Case cases[] = {
        {"1 234,56", u',', "1234,56"},
        {"1\u00A0234\u00A0567,5", u',', "1234567,5"},
        {"1'234.56", u',', "1234,56"},
        {"1234.56", u',', "1234,56"},
        {"1,234.56", u',', "1234,56"},
        {"1.234,56", u',', "1234,56"},
        {"1,234,567", u',', "1234567"},
        {"-2 500,75", u',', "-2500,75"},
        {"1\u202F234,5", u',', "1234,5"},
        {"2 500,75", u'.', "2500.75"},
        {"12 34,5", u',', "12 34,5"},    // no thousands groups
        {"1 2345", u',', "1 2345"},      // the same
        {"1234 567", u',', "1234 567"},  // the same
        {"1  234", u',', "1  234"},      // the same
        {"1 234 ", u',', "1234"},
        {"1,234", u',', "1,234"},  // the user's own point
        {"1,234", u'.', "1,234"},  // thousands or a point: left for the check
        {"1.234", u',', "1.234"},  // the same the other way
        {"12.5", u',', "12,5"},
        {"12,5", u'.', "12.5"},
        {"  42  ", u',', "42"},
        {"12,34,567", u',', "12,34,567"},  // no thousands groups
        {"Заробітна плата", u',', "Заробітна плата"},
        {"1e5", u',', "1e5"},
        {"", u',', ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(personNumberText(QString::fromUtf8(c.text), c.separator),
                  QString::fromUtf8(c.expected))
            << c.text;
}

// What LibreOffice Calc puts on the clipboard: cells by tabs, rows by line feeds (CR LF
// from some programs), empty cells, a quoted cell with a line break, a last line feed.
TEST(GridClipboard, ABlockOfTextIsReadAsTheSpreadsheetWroteIt) {
    const auto rows = readTextBlock(
        QStringLiteral("1 234,56\t\t1234.56\r\n\"два\nрядки\"\t\"a \"\"b\"\"\"\n3\n"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<QString>{QStringLiteral("1 234,56"), QString(),
                                             QStringLiteral("1234.56")}));
    EXPECT_EQ(rows[1],
              (std::vector<QString>{QStringLiteral("два\nрядки"), QStringLiteral("a \"b\"")}));
    EXPECT_EQ(rows[2], (std::vector<QString>{QStringLiteral("3")}));
    EXPECT_TRUE(readTextBlock(QString()).empty());
    EXPECT_EQ(readTextBlock(QStringLiteral("5")).size(), 1u);
}

// A paste writes only open cells; what falls on protected or heading cells, or beyond the
// grid, is counted and named.
TEST(GridClipboard, APasteWritesOpenCellsAndCountsTheRest) {
    const FormGrid grid = smallGrid();
    // From (2, 1): the block's first row lands on the heading row and its (2, 3) on the
    // protected cell.
    const PastePlan plan =
        planPaste(grid, QStringLiteral("1\t2\t3\n4\t5\t6\n7\t8\t9\n"), 2, 1, u',');
    std::vector<std::tuple<int, int, QString>> written;
    for (const CellText& cell : plan.cells) written.emplace_back(cell.col, cell.row, cell.text);
    EXPECT_EQ(written, (std::vector<std::tuple<int, int, QString>>{{2, 2, QStringLiteral("4")},
                                                                   {3, 2, QStringLiteral("5")},
                                                                   {4, 2, QStringLiteral("6")},
                                                                   {3, 3, QStringLiteral("8")},
                                                                   {4, 3, QStringLiteral("9")}}));
    EXPECT_EQ(plan.closed, 4);  // three on the heading row, one protected
    EXPECT_EQ(plan.beyond, 0);
    const PastePlan past = planPaste(grid, QStringLiteral("1\t2\t3"), 3, 4, u',');
    EXPECT_EQ(past.cells.size(), 2u);
    EXPECT_EQ(past.beyond, 1);
    EXPECT_EQ(pasteSummary(plan),
              QStringLiteral("Вставлено 5 значень; пропущено 4 (закриті клітинки)."));
    EXPECT_EQ(pasteSummary(past),
              QStringLiteral("Вставлено 2 значення; пропущено 1 (поза формою)."));
    PastePlan many;
    many.cells.resize(118);
    many.closed = 6;
    EXPECT_EQ(pasteSummary(many),
              QStringLiteral("Вставлено 118 значень; пропущено 6 (закриті клітинки)."));
    many.cells.resize(21);
    many.closed = 0;
    EXPECT_EQ(pasteSummary(many), QStringLiteral("Вставлено 21 значення."));
}

// A copied block pastes back as the same texts; the HTML table carries them escaped.
TEST(GridClipboard, ACopiedBlockPastesBackAsTheSameValues) {
    FormGrid grid = smallGrid();
    grid.setText(3, 2, QStringLiteral("<5 & 6>"));
    const CellRange range{1, 2, 3, 3};
    const QString text = copyAsText(grid, range);
    EXPECT_EQ(text, QStringLiteral("1234,5\t7\t<5 & 6>\n\t\t\n"));
    EXPECT_EQ(copyAsHtml(grid, range),
              QStringLiteral("<table><tr><td>1234,5</td><td>7</td><td>&lt;5 &amp; 6&gt;</td></tr>"
                             "<tr><td></td><td></td><td></td></tr></table>"));
    const PastePlan plan = planPaste(grid, copyAsText(grid, {1, 2, 2, 2}), 3, 4, u',');
    ASSERT_EQ(plan.cells.size(), 2u);
    EXPECT_EQ(plan.cells[0].text, QStringLiteral("1234,5"));
    EXPECT_EQ(plan.cells[1].text, QStringLiteral("7"));
}
