#include "paint/report_layout.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <numeric>

namespace zelvan {

namespace {

constexpr double kUnits = ReportLayout::kUnitsPerPoint;
// Room around a cell's text, across and down; the gaps below the title and the page
// header; the least width a column needs to be readable.
constexpr double kPadX = ReportLayout::kPaddingX;
constexpr double kPadY = 1.5 * kUnits;
constexpr double kGap = 4 * kUnits;
constexpr double kMinColumn = 42.5 * kUnits;  // 15 mm
const QColor kHeadingFill(0xE7, 0xE6, 0xE6);

bool isBand(const RenderedRow& row, const char16_t* type) {
    return row.bandType == QStringView(type);
}

QFont fontOf(double points, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(int(points * kUnits));
    font.setBold(bold);
    // Outlines at the design widths: what is measured here is what any device prints.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

// Where a text may be broken: after the spaces that follow a word, and after an operator
// between two terms ("=", "+", "*", "/" or "," and ";" that are not inside a number, a
// minus after a bracketed term), never inside a number with its separators, sign and
// brackets ("(118905,3)" under a decimal comma), nor inside a word joined by a hyphen
// ("4-2д") or a slash ("2/1").
std::vector<QStringView> breakUnits(QStringView text) {
    std::vector<QStringView> units;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        bool breakAfter = false;
        const QChar previous = i > 0 ? text[i - 1] : QChar();
        if (c.isSpace()) {
            breakAfter = !next.isSpace();
        } else if (!next.isSpace() && !next.isNull()) {
            if (c == u',' || c == u';') {
                // A decimal comma stands between digits.
                breakAfter = !(previous.isDigit() && next.isDigit());
            } else if (c == u'+' || c == u'*' || c == u'/' || c == u'=') {
                breakAfter = !(previous.isLetterOrNumber() && next.isLetterOrNumber());
            } else if (c == u'-') {
                breakAfter = previous == u')';
            }
        }
        if (breakAfter || i + 1 == text.size()) {
            units.push_back(text.mid(start, i + 1 - start));
            start = i + 1;
        }
    }
    return units;
}

}  // namespace

// The width of texts in one font, summed from the widths of their characters, each
// measured once: the fonts are used without kerning, so a Latin or Cyrillic text is as
// wide as its characters; a text with other characters is measured whole.
class ReportLayout::Measure : public QFontMetricsF {
  public:
    explicit Measure(const QFont& font) : QFontMetricsF(font) { known_.fill(-1); }

    double width(QStringView text) const {
        double sum = 0;
        for (const QChar c : text) {
            if (c.unicode() >= known_.size()) return horizontalAdvance(text.toString());
            double& known = known_[c.unicode()];
            if (known < 0) known = horizontalAdvance(c);
            sum += known;
        }
        return sum;
    }

  private:
    mutable std::array<double, 0x500> known_;
};

struct ReportLayout::Fonts {
    QFont body = fontOf(9, false);
    QFont bold = fontOf(9, true);
    QFont small = fontOf(8, false);
    Measure bodyMetrics{body};
    Measure boldMetrics{bold};
    Measure smallMetrics{small};
};

ReportLayout::ReportLayout(std::shared_ptr<const RenderedReport> report, const QPageLayout& page,
                           const QDate& printed)
    : report_(std::move(report)),
      layout_(page),
      printed_(printed),
      fonts_(std::make_unique<Fonts>()) {
    const QRectF paper = layout_.fullRect(QPageLayout::Point);
    const QMarginsF margins = layout_.margins(QPageLayout::Point);
    left_ = margins.left() * kUnits;
    top_ = margins.top() * kUnits;
    width_ = (paper.width() - margins.left() - margins.right()) * kUnits;
    bottom_ = (paper.height() - margins.bottom()) * kUnits;
    footerHeight_ = kGap + fonts_->smallMetrics.lineSpacing();

    const RenderedRow* headings = nullptr;
    const RenderedRow* pageHeader = nullptr;
    const RenderedRow* title = nullptr;
    const RenderedRow* summary = nullptr;
    for (const RenderedRow& row : report_->rows) {
        if (isBand(row, u"data"))
            records_.push_back(&row);
        else if (isBand(row, u"header") && !headings)
            headings = &row;
        else if (isBand(row, u"pageHeader") && !pageHeader)
            pageHeader = &row;
        else if (isBand(row, u"title") && !title)
            title = &row;
        else if (isBand(row, u"summary") && !summary)
            summary = &row;
        else if (isBand(row, u"pageFooter") && !footerRow_)
            footerRow_ = &row;
    }
    // The columns are those of the records (or, without any, of the headings), each as
    // wide as its share of the template's widths.
    const RenderedRow* columns = !records_.empty() ? records_.front() : headings;
    if (columns && !columns->memos.empty()) {
        std::vector<double> weights;
        for (const RenderedMemo& memo : columns->memos) weights.push_back(memo.width);
        const double given = std::accumulate(weights.begin(), weights.end(), 0.0);
        const auto unset = std::count(weights.begin(), weights.end(), 0.0);
        // A memo without a width takes the average share of the others (all equal when none has
        // one).
        const double share = unset == qsizetype(weights.size())
                                 ? 1.0
                                 : given / double(weights.size() - size_t(unset));
        for (double& w : weights)
            if (w == 0) w = share;
        const double total = std::accumulate(weights.begin(), weights.end(), 0.0);
        double x = left_;
        for (double w : weights) {
            columnLefts_.push_back(x);
            columnWidths_.push_back(width_ * w / total);
            x += width_ * w / total;
        }
    }
    if (headings) headings_ = tableRow(*headings, BlockKind::Headings, -1, true);
    if (pageHeader) pageHeader_ = pageHeaderBlock(*pageHeader);
    if (title) title_ = paragraphs(*title, BlockKind::Title);
    if (summary) summary_ = paragraphs(*summary, BlockKind::Summary);
}

ReportLayout::~ReportLayout() = default;

QPageLayout ReportLayout::defaultPageLayout(const RenderedReport& report) {
    const QMarginsF margins(42.52, 42.52, 42.52, 42.52);  // 15 mm
    QPageLayout::Orientation orientation = report.orientation == ReportOrientation::Landscape
                                               ? QPageLayout::Landscape
                                               : QPageLayout::Portrait;
    if (report.orientation == ReportOrientation::Unspecified) {
        // The columns need, each, the width of the longest word of its heading, and no
        // less than 15 mm.
        const Fonts fonts;
        double needed = 0;
        for (const RenderedRow& row : report.rows) {
            if (!isBand(row, u"header")) continue;
            for (const RenderedMemo& memo : row.memos) {
                double longest = 0;
                for (const QString& word : memo.text.split(
                         QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                    longest = std::max(longest, fonts.boldMetrics.width(word));
                needed += std::max(longest + 2 * kPadX, kMinColumn);
            }
            break;
        }
        const QPageLayout portrait(QPageSize(QPageSize::A4), QPageLayout::Portrait, margins,
                                   QPageLayout::Point);
        if (needed > portrait.paintRect(QPageLayout::Point).width() * kUnits)
            orientation = QPageLayout::Landscape;
    }
    return QPageLayout(QPageSize(QPageSize::A4), orientation, margins, QPageLayout::Point);
}

std::vector<ReportLayout::Line> ReportLayout::wrap(const QString& text, double width,
                                                   const Measure& metrics, bool centre,
                                                   bool right) const {
    std::vector<Line> lines;
    const auto add = [&](QString line, double lineWidth, double scale) {
        const double shown = lineWidth * scale;
        const double x = centre  ? std::max(0.0, (width - shown) / 2)
                         : right ? std::max(0.0, width - shown)
                                 : 0.0;
        lines.push_back({std::move(line), x, scale});
    };
    for (const QStringView paragraph : QStringView(text).split(u'\n')) {
        const double whole = metrics.width(paragraph);
        if (whole <= width) {
            add(paragraph.toString(), whole, 1);
            continue;
        }
        QString current;
        double currentWidth = 0;
        const auto finish = [&] {
            if (current.isEmpty()) return;
            const QString trimmed = current.trimmed();
            add(trimmed, metrics.width(trimmed), 1);
            current.clear();
            currentWidth = 0;
        };
        for (const QStringView unit : breakUnits(paragraph)) {
            const QString piece = unit.toString();
            const double unitWidth = metrics.width(piece);
            const double inked = unit.back().isSpace() ? metrics.width(piece.trimmed()) : unitWidth;
            if (currentWidth + inked <= width) {
                current += piece;
                currentWidth += unitWidth;
                continue;
            }
            finish();
            if (inked > width) {
                // One word wider than the column: printed smaller, never broken.
                add(piece.trimmed(), inked, width / inked);
                continue;
            }
            current = piece;
            currentWidth = unitWidth;
        }
        finish();
    }
    return lines;
}

ReportLayout::Cell ReportLayout::cellOf(const RenderedMemo& memo, double left, double width,
                                        const QFont& font, const Measure& metrics) const {
    Cell cell;
    cell.left = left;
    cell.width = width;
    cell.bold = font.bold();
    cell.lines =
        wrap(memo.text, std::max(1.0, width - 2 * kPadX), metrics, memo.centre, memo.right);
    return cell;
}

double ReportLayout::cellHeight(const Cell& cell, bool boxed) const {
    const Measure& metrics = cell.small  ? fonts_->smallMetrics
                             : cell.bold ? fonts_->boldMetrics
                                         : fonts_->bodyMetrics;
    return double(cell.lines.size()) * metrics.lineSpacing() + (boxed ? 2 * kPadY : 0);
}

ReportLayout::Block ReportLayout::tableRow(const RenderedRow& row, BlockKind kind, int record,
                                           bool bold) const {
    Block block;
    block.kind = kind;
    block.record = record;
    block.boxed = true;
    // Headings of another number of columns than the records share the width alike.
    const bool ownColumns = row.memos.size() != columnWidths_.size();
    double x = left_;
    for (size_t i = 0; i < row.memos.size(); ++i) {
        const RenderedMemo& memo = row.memos[i];
        const double width = ownColumns ? width_ / double(row.memos.size()) : columnWidths_[i];
        const double left = ownColumns ? x : columnLefts_[i];
        x += width;
        const bool strong = bold || memo.bold;
        block.cells.push_back(cellOf(memo, left, width, strong ? fonts_->bold : fonts_->body,
                                     strong ? fonts_->boldMetrics : fonts_->bodyMetrics));
        block.height = std::max(block.height, cellHeight(block.cells.back(), true));
    }
    return block;
}

ReportLayout::Block ReportLayout::paragraphs(const RenderedRow& row, BlockKind kind) const {
    Block block;
    block.kind = kind;
    for (const RenderedMemo& memo : row.memos) {
        // A caption or value left empty takes no line on the page.
        if (memo.text.isEmpty()) continue;
        Cell cell = cellOf(memo, left_, width_, memo.bold ? fonts_->bold : fonts_->body,
                           memo.bold ? fonts_->boldMetrics : fonts_->bodyMetrics);
        cell.top = block.height;
        block.height += cellHeight(cell, false);
        block.cells.push_back(std::move(cell));
    }
    return block;
}

ReportLayout::Block ReportLayout::pageHeaderBlock(const RenderedRow& row) const {
    // The memos run on as one text: a caption and its value on one line, one item after
    // another.
    QString text;
    for (const RenderedMemo& memo : row.memos) {
        const QString part = QString(memo.text).replace(u'\n', u' ').simplified();
        if (part.isEmpty()) continue;
        if (!text.isEmpty())
            text += text.endsWith(u':') || text.endsWith(u'.') ? QStringLiteral(" ")
                                                               : QStringLiteral("; ");
        text += part;
    }
    Block block;
    block.kind = BlockKind::PageHeader;
    Cell cell;
    cell.left = left_;
    cell.width = width_;
    cell.small = true;
    cell.lines = wrap(text, width_, fonts_->smallMetrics, false, false);
    block.height = cellHeight(cell, false);
    block.cells.push_back(std::move(cell));
    return block;
}

double ReportLayout::room() const {
    return bottom_ - footerHeight_ - y_;
}

void ReportLayout::place(Block block) {
    block.top = y_;
    y_ += block.height +
          (block.kind == BlockKind::Title || block.kind == BlockKind::PageHeader ? kGap : 0);
    if (block.kind == BlockKind::Summary) block.top += kGap, y_ += kGap;
    pages_.back().blocks.push_back(std::move(block));
}

void ReportLayout::startPage() {
    pages_.emplace_back();
    y_ = top_;
    if (pageHeader_) place(*pageHeader_);
    if (pages_.size() == 1 && title_) place(*title_);
    // The headings stand above records; a page left with the summary alone has none.
    if (headings_ && (pages_.size() == 1 || nextRecord_ < records_.size() || split_))
        place(*headings_);
}

bool ReportLayout::layOutMore(int pages) {
    for (int made = 0; made < pages && !complete_; ++made) {
        startPage();
        bool full = false;
        while (!full) {
            if (split_) {
                full = placePart();
                continue;
            }
            if (nextRecord_ >= records_.size()) break;
            Block record =
                tableRow(*records_[nextRecord_], BlockKind::Record, int(nextRecord_), false);
            if (record.height <= room()) {
                place(std::move(record));
                ++nextRecord_;
                continue;
            }
            // Only a record taller than a whole page is cut; any other goes whole onto the next.
            if (record.height > freshRoom()) {
                split_ = Split{std::move(record), 0, 0};
                full = placePart();
                continue;
            }
            full = true;
        }
        if (!full && nextRecord_ >= records_.size() && !split_ && !summaryPlaced_) {
            const double needed = summary_ ? summary_->height + kGap : 0;
            if (!summary_ || needed <= room() || pages_.back().blocks.empty()) {
                if (summary_) place(*summary_);
                summaryPlaced_ = true;
            }
        }
        complete_ = nextRecord_ >= records_.size() && !split_ && summaryPlaced_;
    }
    return !complete_;
}

double ReportLayout::freshRoom() const {
    double used = top_;
    if (pageHeader_) used += pageHeader_->height + kGap;
    if (headings_) used += headings_->height;
    return bottom_ - footerHeight_ - used;
}

bool ReportLayout::placePart() {
    Split& split = *split_;
    const Block& whole = split.record;
    // Lines of the body font that fit on what is left of the page.
    const double lineHeight = fonts_->bodyMetrics.lineSpacing();
    const int fit = std::max(1, int((room() - 2 * kPadY) / lineHeight));
    Block part;
    part.kind = BlockKind::Record;
    part.record = whole.record;
    part.part = split.part;
    part.boxed = true;
    bool more = false;
    for (size_t c = 0; c < whole.cells.size(); ++c) {
        Cell cell = whole.cells[c];
        if (c == 0) {
            // The label stands on every part.
            if (int(cell.lines.size()) > fit) cell.lines.resize(size_t(fit));
        } else {
            const size_t from = std::min(cell.lines.size(), split.line);
            const size_t to = std::min(cell.lines.size(), split.line + size_t(fit));
            cell.lines = std::vector<Line>(cell.lines.begin() + qsizetype(from),
                                           cell.lines.begin() + qsizetype(to));
            more = more || to < whole.cells[c].lines.size();
        }
        part.height = std::max(part.height, cellHeight(cell, true));
        part.cells.push_back(std::move(cell));
    }
    place(std::move(part));
    split.line += size_t(fit);
    ++split.part;
    if (!more) {
        split_.reset();
        ++nextRecord_;
        return false;
    }
    return true;
}

std::pair<QString, QString> ReportLayout::footer(int index) const {
    const QString pages = complete_ ? QString::number(pages_.size()) : QStringLiteral("…");
    const QString date = printed_.toString(QStringLiteral("dd.MM.yyyy"));
    if (!footerRow_)
        return {QStringLiteral("Надруковано: ") + date,
                QStringLiteral("Аркуш %1 з %2").arg(index + 1).arg(pages)};
    QStringList left, right;
    for (const RenderedMemo& memo : footerRow_->memos) {
        QString text = QString(memo.text).replace(u'\n', u' ');
        text.replace(QStringLiteral("[PAGE]"), QString::number(index + 1))
            .replace(QStringLiteral("[PAGES]"), pages)
            .replace(QStringLiteral("[DATE]"), date);
        (memo.right ? right : left) << text;
    }
    return {left.join(QStringLiteral("  ")), right.join(QStringLiteral("  "))};
}

const QFont& ReportLayout::cellFont(const Cell& cell) const {
    return cell.small ? fonts_->small : cell.bold ? fonts_->bold : fonts_->body;
}

void ReportLayout::paintPage(QPainter& painter, int index, double unitsToDevice) const {
    const Page& page = pages_.at(size_t(index));
    painter.save();
    painter.scale(unitsToDevice, unitsToDevice);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QPen border(Qt::black);
    border.setWidthF(0.5 * kUnits);
    painter.setPen(border);
    for (const Block& block : page.blocks) {
        for (const Cell& cell : block.cells) {
            const QRectF box(cell.left, block.top + cell.top, cell.width,
                             block.boxed ? block.height : cellHeight(cell, false));
            if (block.boxed) {
                if (block.kind == BlockKind::Headings) painter.fillRect(box, kHeadingFill);
                painter.drawRect(box);
            }
            const QFont& font = cellFont(cell);
            const Measure& metrics = cell.small  ? fonts_->smallMetrics
                                     : cell.bold ? fonts_->boldMetrics
                                                 : fonts_->bodyMetrics;
            painter.setFont(font);
            const double textLeft = cell.left + (block.boxed ? kPadX : 0);
            double baseline = box.top() + (block.boxed ? kPadY : 0) + metrics.ascent();
            for (const Line& line : cell.lines) {
                if (line.scale < 1) {
                    painter.save();
                    painter.translate(textLeft + line.x, baseline);
                    painter.scale(line.scale, line.scale);
                    painter.drawText(QPointF(0, 0), line.text);
                    painter.restore();
                } else {
                    painter.drawText(QPointF(textLeft + line.x, baseline), line.text);
                }
                baseline += metrics.lineSpacing();
            }
        }
    }
    // The footer at the foot of the page's body.
    const auto [left, right] = footer(index);
    painter.setFont(fonts_->small);
    const double baseline = bottom_ - fonts_->smallMetrics.descent();
    painter.drawText(QPointF(left_, baseline), left);
    painter.drawText(
        QPointF(left_ + width_ - fonts_->smallMetrics.horizontalAdvance(right), baseline), right);
    painter.restore();
}

void ReportLayout::paintAll(QPagedPaintDevice& device) {
    layOutAll();
    QPainter painter(&device);
    const double scale = device.logicalDpiX() / (72.0 * kUnits);
    for (int i = 0; i < pagesLaidOut(); ++i) {
        if (i > 0) device.newPage();
        paintPage(painter, i, scale);
    }
}

}  // namespace zelvan
