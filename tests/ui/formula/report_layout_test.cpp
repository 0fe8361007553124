// The control report's pages as data: which bands and records each page holds. Every
// page has the page header and (with records) the column headings; no record is cut
// unless it is taller than a page; texts wrap between words and after operators only.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "paint/report_layout.h"
#include "support/report_fixture.h"

using namespace zelvan;
using namespace zelvan::test;
using Kind = ReportLayout::BlockKind;

namespace {

std::unique_ptr<ReportLayout> laidOut(std::shared_ptr<const RenderedReport> report) {
    auto layout = std::make_unique<ReportLayout>(report, ReportLayout::defaultPageLayout(*report),
                                                 QDate(2026, 12, 13));
    layout->layOutAll();
    return layout;
}

std::vector<int> recordsOn(const ReportLayout::Page& page) {
    std::vector<int> records;
    for (const auto& block : page.blocks)
        if (block.kind == Kind::Record) records.push_back(block.record);
    return records;
}

QString textOf(const ReportLayout::Cell& cell) {
    QStringList lines;
    for (const auto& line : cell.lines) lines << line.text;
    return lines.join(u'\n');
}

// What holds for every page of a laid-out report of `records` records without a record
// taller than a page: returns the records on each page.
std::vector<std::vector<int>> checkPages(const ReportLayout& layout, int records) {
    std::vector<std::vector<int>> pages;
    int expected = 0;
    const int count = layout.pagesLaidOut();
    for (int p = 0; p < count; ++p) {
        SCOPED_TRACE(p);
        const auto& blocks = layout.page(p).blocks;
        if (blocks.empty()) {
            ADD_FAILURE() << "an empty page";
            return pages;
        }
        EXPECT_EQ(blocks.front().kind, Kind::PageHeader);
        const bool hasTitle = std::any_of(blocks.begin(), blocks.end(),
                                          [](const auto& b) { return b.kind == Kind::Title; });
        EXPECT_EQ(hasTitle, p == 0);
        const std::vector<int> onPage = recordsOn(layout.page(p));
        if (!onPage.empty()) {
            const auto headings = std::find_if(blocks.begin(), blocks.end(), [](const auto& b) {
                return b.kind == Kind::Headings;
            });
            EXPECT_NE(headings, blocks.end());
            const auto firstRecord = std::find_if(
                blocks.begin(), blocks.end(), [](const auto& b) { return b.kind == Kind::Record; });
            EXPECT_LT(headings - blocks.begin(), firstRecord - blocks.begin());
        }
        for (const auto& block : blocks) {
            if (block.kind != Kind::Record) continue;
            EXPECT_EQ(block.record, expected++);  // each once, in order
            EXPECT_EQ(block.part, 0);             // never cut
        }
        // Blocks stay inside the body and do not overlap.
        double bottom = 0;
        for (const auto& block : blocks) {
            EXPECT_GE(block.top + 0.01, bottom);
            bottom = block.top + block.height;
        }
        const QRectF paper = layout.pageLayout().fullRect(QPageLayout::Point);
        EXPECT_LE(bottom,
                  (paper.height() - layout.pageLayout().margins(QPageLayout::Point).bottom()) *
                      ReportLayout::kUnitsPerPoint);
        EXPECT_EQ(layout.footer(p).second, QStringLiteral("Аркуш %1 з %2").arg(p + 1).arg(count));
        EXPECT_EQ(layout.footer(p).first, QStringLiteral("Надруковано: 13.12.2026"));
        pages.push_back(onPage);
    }
    EXPECT_EQ(expected, records);
    // The summary closes the report, after the last record.
    const auto& last = layout.page(count - 1).blocks;
    EXPECT_EQ(last.back().kind, Kind::Summary);
    return pages;
}

}  // namespace

TEST(ReportLayout, PagesOfEverySizeKeepTheirBandsAndNeverCutARecord) {
    // How many records the first page takes, found from a long report.
    const auto thousand = laidOut(oneFormReport(1000));
    const std::vector<std::vector<int>> pages = checkPages(*thousand, 1000);
    ASSERT_GT(pages.size(), 10u);
    const int firstPage = int(pages[0].size());
    ASSERT_GT(firstPage, 3);

    const struct {
        int records;
        int pages;
    } sizes[] = {{0, 1}, {1, 1}, {firstPage - 1, 1}, {firstPage, 2}, {firstPage + 1, 2}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.records);
        const auto layout = laidOut(oneFormReport(size.records));
        checkPages(*layout, size.records);
        // Exactly a page of records leaves the summary to a page of its own, which has no
        // headings; one record more goes onto the second page with its headings.
        EXPECT_EQ(layout->pagesLaidOut(), size.pages);
        if (size.records == firstPage + 1) {
            EXPECT_EQ(recordsOn(layout->page(1)), std::vector<int>{firstPage});
        }
        if (size.records == firstPage) {
            const auto& blocks = layout->page(1).blocks;
            EXPECT_TRUE(std::none_of(blocks.begin(), blocks.end(),
                                     [](const auto& b) { return b.kind == Kind::Headings; }));
        }
    }
}

TEST(ReportLayout, EveryLineFitsItsCellAsTheFontPrintsIt) {
    const auto layout =
        laidOut(oneFormReport(300, [](int i) { return sumExpression(1 + i % 40, i); }));
    int lines = 0;
    for (int p = 0; p < layout->pagesLaidOut(); ++p) {
        for (const auto& block : layout->page(p).blocks) {
            if (!block.boxed) continue;
            for (const auto& cell : block.cells) {
                const QFontMetricsF metrics(layout->cellFont(cell));
                for (const auto& line : cell.lines) {
                    ++lines;
                    const double printed = metrics.horizontalAdvance(line.text) * line.scale;
                    EXPECT_LE(line.x + printed, cell.width - 2 * ReportLayout::kPaddingX + 0.5)
                        << line.text.toStdString();
                }
            }
        }
    }
    EXPECT_GT(lines, 3000);
}

TEST(ReportLayout, ARecordTallerThanAPageIsCutByLinesWithItsLabelOnEveryPart) {
    const QString huge = sumExpression(2500);
    const auto layout =
        laidOut(oneFormReport(3, [&](int i) { return i == 1 ? huge : sumExpression(3, i); }));
    std::vector<const ReportLayout::Block*> parts;
    for (int p = 0; p < layout->pagesLaidOut(); ++p)
        for (const auto& block : layout->page(p).blocks)
            if (block.kind == Kind::Record && block.record == 1) parts.push_back(&block);
    ASSERT_GT(parts.size(), 2u);
    QString expression;
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i]->part, int(i));
        EXPECT_EQ(textOf(parts[i]->cells[0]), QStringLiteral("рядок 2, графа 3"));
        expression += textOf(parts[i]->cells[3]).remove(u'\n');
    }
    // No line lost or doubled across the parts.
    EXPECT_EQ(expression, huge);
    // The records around it stay whole.
    int whole = 0;
    for (int p = 0; p < layout->pagesLaidOut(); ++p)
        for (const auto& block : layout->page(p).blocks)
            if (block.kind == Kind::Record && block.record != 1) whole += block.part == 0 ? 1 : 100;
    EXPECT_EQ(whole, 2);
}

TEST(ReportLayout, TextsWrapAfterOperatorsAndLongWordsShrink) {
    const QString expression = sumExpression(40);
    const QString word = QString(200, u'Ж');
    const auto layout =
        laidOut(oneFormReport(2, [&](int i) { return i == 0 ? expression : word; }));
    const auto& blocks = layout->page(0).blocks;
    const auto record = [&](int r) -> const ReportLayout::Block& {
        return *std::find_if(blocks.begin(), blocks.end(), [r](const auto& b) {
            return b.kind == Kind::Record && b.record == r;
        });
    };
    const ReportLayout::Cell& wrapped = record(0).cells[3];
    ASSERT_GT(wrapped.lines.size(), 3u);
    for (size_t i = 0; i + 1 < wrapped.lines.size(); ++i) {
        const QString& line = wrapped.lines[i].text;
        EXPECT_TRUE(line.endsWith(u'+') || line.endsWith(u'=')) << line.toStdString();
        EXPECT_EQ(wrapped.lines[i].scale, 1.0);
    }
    // Every number stands whole on one line.
    const QString joined = textOf(wrapped);
    for (const auto& number :
         QRegularExpression(QStringLiteral("\\d+,\\d+")).globalMatch(expression)) {
        EXPECT_TRUE(joined.contains(number.captured(0))) << number.captured(0).toStdString();
    }
    EXPECT_EQ(QString(joined).remove(u'\n'), expression);

    const ReportLayout::Cell& shrunk = record(1).cells[3];
    ASSERT_EQ(shrunk.lines.size(), 1u);
    EXPECT_EQ(shrunk.lines[0].text, word);
    EXPECT_LT(shrunk.lines[0].scale, 1.0);
}

TEST(ReportLayout, PagesAreLaidOutOnlyAsFarAsAsked) {
    const auto report = oneFormReport(10000);
    ReportLayout layout(report, ReportLayout::defaultPageLayout(*report), QDate(2026, 12, 13));
    EXPECT_TRUE(layout.layOutMore(1));
    EXPECT_EQ(layout.pagesLaidOut(), 1);
    EXPECT_FALSE(layout.complete());
    // Until the count is known, the footer does not guess it.
    EXPECT_EQ(layout.footer(0).second, QStringLiteral("Аркуш 1 з …"));
    layout.layOutAll();
    EXPECT_TRUE(layout.complete());
    EXPECT_EQ(layout.footer(0).second, QStringLiteral("Аркуш 1 з %1").arg(layout.pagesLaidOut()));
}

TEST(ReportLayout, TheOrientationIsTheTemplatesOrWhatTheColumnsNeed) {
    const auto oriented = [](const QByteArray& xml) {
        return ReportLayout::defaultPageLayout(
                   renderReport(ReportTemplate::parse(xml, QStringLiteral("t.frf")), 1, {}))
            .orientation();
    };
    EXPECT_EQ(oriented(defaultOneFormTemplate()), QPageLayout::Landscape);
    EXPECT_EQ(
        oriented("<report><band "
                 "type=\"header\"><memo>Клітинка</memo><memo>Значення</memo></band></report>"),
        QPageLayout::Portrait);
    QByteArray wide = "<report><band type=\"header\">";
    for (int i = 0; i < 14; ++i) wide += "<memo>Розрахункове значення</memo>";
    wide += "</band></report>";
    EXPECT_EQ(oriented(wide), QPageLayout::Landscape);
    EXPECT_EQ(oriented("<report orientation=\"portrait\"><band "
                       "type=\"header\"><memo>x</memo></band></report>"),
              QPageLayout::Portrait);
}

// A line never breaks inside a number, whichever the decimal separator, nor inside a word
// joined by a hyphen or a slash: every such piece of a narrow cell's text stands whole on
// one line.
TEST(ReportLayout, LinesNeverBreakInsideANumberOrAJoinedWord) {
    const QString pieces[] = {QStringLiteral("(118905,3)"),   QStringLiteral("(118905.3)"),
                              QStringLiteral("(-2500,75)"),   QStringLiteral("4-2д"),
                              QStringLiteral("к-сть"),        QStringLiteral("2/1"),
                              QStringLiteral("(1032456,08)"), QStringLiteral("(7.5E-6)")};
    const auto textOfRecord = [&](int i) {
        QString text = QStringLiteral("(1777620,54)=");
        for (int t = 0; t < 12; ++t)
            text += QStringLiteral("(ф. %1)+").arg(pieces[(i + t) % std::size(pieces)]);
        return text + QStringLiteral("(1)-(2)");
    };
    const auto layout = laidOut(oneFormReport(int(std::size(pieces)), textOfRecord));
    int records = 0;
    for (int p = 0; p < layout->pagesLaidOut(); ++p)
        for (const auto& block : layout->page(p).blocks) {
            if (block.kind != Kind::Record) continue;
            ++records;
            const ReportLayout::Cell& cell = block.cells[3];
            ASSERT_GT(cell.lines.size(), 1u);
            const QString joined = textOf(cell);
            // Only the blank a line ends at is left out.
            EXPECT_EQ(QString(joined).remove(u'\n').remove(u' '),
                      QString(textOfRecord(block.record)).remove(u' '));
            for (const QString& piece : pieces)
                EXPECT_TRUE(joined.contains(piece) || !textOfRecord(block.record).contains(piece))
                    << piece.toStdString() << " in " << joined.toStdString();
        }
    EXPECT_EQ(records, int(std::size(pieces)));
}
