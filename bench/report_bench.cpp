// The control report of 10,000 deviations, each against an anchor measured in the same run:
//   first_page: laying out and painting its first page (150 dpi image), against painting the
//               same records of that page directly with QPainter (word-wrapped rectangles);
//   pdf:        laying out and writing the whole report as PDF, against a QPdfWriter painting
//               the same texts in the same places, already placed.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include "core/formats/report_engine.h"
#include "core/formula/controls.h"
#include "core/formula/report_data.h"
#include "paint/report_layout.h"
#include "paint/report_pdf.h"

using namespace zelvan;

namespace {

constexpr int kRecords = 10000;
constexpr double kDpi = 150;

std::shared_ptr<const RenderedReport> report() {
    static const std::shared_ptr<const RenderedReport> made = [] {
        FormControlResult result;
        result.outcome = ControlOutcome::Deviations;
        for (int i = 0; i < kRecords; ++i) {
            FormDeviation d;
            QString expression = QStringLiteral("(%1,54)=").arg(1777620 + i);
            for (int t = 0; t < 3 + i % 9; ++t)
                expression += QStringLiteral("(%1,%2)+").arg(1032456 + t * 13).arg(t);
            expression.chop(1);
            d.columns = {QStringLiteral("рядок %1, графа 3").arg(i + 1),
                         QStringLiteral("%1,5").arg(i),
                         QStringLiteral("Видатки - усього дорівнюють сумі видатків за кодами"),
                         expression + u'=', QStringLiteral("%1").arg(i + 2)};
            result.lines.push_back(d);
        }
        ReportContext context;
        context.organisation = {QStringLiteral("02145678"), QStringLiteral("Ліцей № 7")};
        context.periodText = QStringLiteral("01.07.2026");
        const ControlReportData data = ControlReportData::oneForm(result, context);
        const ReportTemplate layout =
            ReportTemplate::parse(defaultOneFormTemplate(), QStringLiteral("SaveInt.frf"));
        return std::make_shared<const RenderedReport>(
            renderReport(layout, data.records(), data.callbacks()));
    }();
    return made;
}

const QPageLayout& page() {
    static const QPageLayout layout = ReportLayout::defaultPageLayout(*report());
    return layout;
}

QImage blankPage() {
    QImage image((page().fullRect(QPageLayout::Point).size() * kDpi / 72).toSize(),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The whole report laid out once, for the anchors.
const ReportLayout& laidOut() {
    static ReportLayout* layout = [] {
        auto* made = new ReportLayout(report(), page(), QDate(2026, 12, 13));
        made->layOutAll();
        return made;
    }();
    return *layout;
}

QFont bodyFont(bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(90);
    font.setBold(bold);
    return font;
}

void BM_FirstPage(benchmark::State& state) {
    for (auto _ : state) {
        QImage image = blankPage();
        ReportLayout layout(report(), page(), QDate(2026, 12, 13));
        layout.layOutMore(1);
        QPainter painter(&image);
        layout.paintPage(painter, 0, kDpi / 720);
        benchmark::DoNotOptimize(image.bits());
    }
}

void BM_FirstPageDirect(benchmark::State& state) {
    // The cells of the first page's headings and records, each painted as a word-wrapped
    // rectangle where the layout put it.
    struct Item {
        QRectF box;
        QString text;
        bool bold;
    };
    std::vector<const RenderedRow*> data;
    const RenderedRow* headings = nullptr;
    for (const RenderedRow& row : report()->rows) {
        if (row.bandType == QStringLiteral("data")) data.push_back(&row);
        if (row.bandType == QStringLiteral("header")) headings = &row;
    }
    std::vector<Item> items;
    for (const auto& block : laidOut().page(0).blocks) {
        const bool heading = block.kind == ReportLayout::BlockKind::Headings;
        if (!heading && block.kind != ReportLayout::BlockKind::Record) continue;
        const RenderedRow& row = heading ? *headings : *data[size_t(block.record)];
        for (size_t c = 0; c < block.cells.size(); ++c)
            items.push_back(
                {QRectF(block.cells[c].left, block.top, block.cells[c].width, block.height),
                 row.memos[c].text, heading});
    }
    const QFont body = bodyFont(false);
    const QFont bold = bodyFont(true);
    for (auto _ : state) {
        QImage image = blankPage();
        QPainter painter(&image);
        painter.scale(kDpi / 720, kDpi / 720);
        for (const Item& item : items) {
            painter.drawRect(item.box);
            painter.setFont(item.bold ? bold : body);
            painter.drawText(item.box.adjusted(25, 15, -25, -15),
                             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, item.text);
        }
        painter.end();
        benchmark::DoNotOptimize(image.bits());
    }
}

QString pdfPath() {
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("report.pdf"));
}

void BM_Pdf(benchmark::State& state) {
    for (auto _ : state) {
        ReportLayout layout(report(), page(), QDate(2026, 12, 13));
        writeReportPdf(layout, QStringLiteral("Протокол"), pdfPath());
    }
}

void BM_PdfWriterAlone(benchmark::State& state) {
    const ReportLayout& layout = laidOut();
    for (auto _ : state) {
        QPdfWriter writer(pdfPath());
        writer.setPageLayout(
            QPageLayout(page().pageSize(), page().orientation(), QMarginsF(), QPageLayout::Point));
        writer.setResolution(600);
        QPainter painter(&writer);
        painter.scale(600.0 / 720, 600.0 / 720);
        const QFont body = bodyFont(false);
        const QFont bold = bodyFont(true);
        const QFontMetricsF metrics(body);
        for (int p = 0; p < layout.pagesLaidOut(); ++p) {
            if (p > 0) writer.newPage();
            for (const auto& block : layout.page(p).blocks) {
                for (const auto& cell : block.cells) {
                    if (block.boxed)
                        painter.drawRect(QRectF(cell.left, block.top, cell.width, block.height));
                    painter.setFont(cell.bold ? bold : body);
                    double y = block.top + cell.top + (block.boxed ? 15 : 0) + metrics.ascent();
                    for (const auto& line : cell.lines) {
                        painter.drawText(QPointF(cell.left + (block.boxed ? 25 : 0) + line.x, y),
                                         line.text);
                        y += metrics.lineSpacing();
                    }
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    laidOut();
    benchmark::RegisterBenchmark("first_page/zelvan", BM_FirstPage)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("first_page/direct_qpainter", BM_FirstPageDirect)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pdf/zelvan", BM_Pdf)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("pdf/qpdfwriter", BM_PdfWriterAlone)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
