#pragma once

#include <QDate>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "core/formats/report_engine.h"

class QPainter;
class QPagedPaintDevice;

namespace zelvan {

// A finished report cut into pages, the same pages on the screen, on paper and in a PDF:
// everything is measured in tenths of a point with fonts sized in those units, whatever
// the device, and a device only scales the page when it paints it.
//
// Every page carries the page header and the column headings; the title is on the first
// page, the summary after the last record, the footer ("Аркуш N з M" and the date of
// printing) at the foot of each. A record is never cut across pages: one that does not
// fit goes whole onto the next page, and only a record taller than a whole page is cut,
// by lines, its first cell (its label) repeated on every part. Texts wrap between words
// and after an operator, never inside a word or a number: a word wider than its column
// is printed smaller to fit.
//
// Pages are laid out on demand (layOutMore) and painted one at a time, so that a large
// report shows its first page at once and no page is kept as a picture.
class ReportLayout {
  public:
    static constexpr double kUnitsPerPoint = 10;

    // One line of a cell: its text, where it starts within the cell's text width, and
    // the scale it is printed at (below 1 for a word wider than its column).
    struct Line {
        QString text;
        double x = 0;
        double scale = 1;
    };
    struct Cell {
        double left = 0;  // from the page's left edge
        double top = 0;   // from the block's top
        double width = 0;
        std::vector<Line> lines;
        bool bold = false;
        bool small = false;
    };
    enum class BlockKind { Title, PageHeader, Headings, Record, Summary };
    // One band placed on a page.
    struct Block {
        BlockKind kind = BlockKind::Record;
        double top = 0;
        double height = 0;
        std::vector<Cell> cells;
        int record = -1;  // for a record: its number, and which part of it (0 unless cut)
        int part = 0;
        bool boxed = false;  // drawn as table cells with borders
    };
    struct Page {
        std::vector<Block> blocks;
    };

    // Lays the report out on pages of `page` (its paper, orientation and margins);
    // `printed` is the date the footers give.
    ReportLayout(std::shared_ptr<const RenderedReport> report, const QPageLayout& page,
                 const QDate& printed);
    ~ReportLayout();
    ReportLayout(const ReportLayout&) = delete;
    ReportLayout& operator=(const ReportLayout&) = delete;

    // The page a report is laid out on when no printer says otherwise: A4 with margins of
    // 15 mm, in the orientation the template gives, else portrait unless the columns
    // need the width of landscape.
    static QPageLayout defaultPageLayout(const RenderedReport& report);

    // Lays out up to `pages` further pages; whether pages remain to be laid out.
    bool layOutMore(int pages = 1);
    void layOutAll() {
        while (layOutMore(1 << 20)) {
        }
    }
    bool complete() const { return complete_; }
    int pagesLaidOut() const { return int(pages_.size()); }
    const Page& page(int index) const { return pages_.at(size_t(index)); }
    const QPageLayout& pageLayout() const { return layout_; }

    // Paints a laid-out page with the painter's origin at the paper's top left corner and
    // `unitsToDevice` device units for each unit of the layout. Until the layout is
    // complete the footers give the number of pages as "…".
    void paintPage(QPainter& painter, int index, double unitsToDevice) const;
    // Paints every page onto a printer or PDF writer set to this page layout, with a new
    // page between them.
    void paintAll(QPagedPaintDevice& device);

    // The font a cell is printed in (before a line's own scale).
    const QFont& cellFont(const Cell& cell) const;
    static constexpr double kPaddingX = 25;  // the room left and right of a boxed cell's text

    // The page's footer text, left and right.
    std::pair<QString, QString> footer(int index) const;

  private:
    class Measure;
    struct Fonts;
    // A record taller than a page, being placed part by part.
    struct Split {
        Block record;
        size_t line = 0;  // the first line of the next part
        int part = 0;
    };

    Cell cellOf(const RenderedMemo& memo, double left, double width, const QFont& font,
                const Measure& metrics) const;
    std::vector<Line> wrap(const QString& text, double width, const Measure& metrics, bool centre,
                           bool right) const;
    Block tableRow(const RenderedRow& row, BlockKind kind, int record, bool bold) const;
    Block paragraphs(const RenderedRow& row, BlockKind kind) const;
    Block pageHeaderBlock(const RenderedRow& row) const;
    double cellHeight(const Cell& cell, bool boxed) const;
    void startPage();
    void place(Block block);
    // The height left for records on the page, and on a page that holds none yet.
    double room() const;
    double freshRoom() const;
    // Places the next part of the split record; whether the page is full.
    bool placePart();

    std::shared_ptr<const RenderedReport> report_;
    QPageLayout layout_;
    QDate printed_;
    std::unique_ptr<Fonts> fonts_;
    // Where the body of a page lies, in units from the paper's corner.
    double left_ = 0, top_ = 0, width_ = 0, bottom_ = 0;
    double footerHeight_ = 0;
    std::vector<double> columnLefts_, columnWidths_;
    std::optional<Block> headings_, pageHeader_, title_, summary_;
    const RenderedRow* footerRow_ = nullptr;
    std::vector<const RenderedRow*> records_;

    std::vector<Page> pages_;
    size_t nextRecord_ = 0;
    std::optional<Split> split_;
    bool summaryPlaced_ = false;
    bool complete_ = false;
    double y_ = 0;
};

}  // namespace zelvan
