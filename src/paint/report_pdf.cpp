#include "paint/report_pdf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPdfWriter>

#include "core/base/error.h"
#include "paint/report_layout.h"

namespace zelvan {

void writeReportPdf(ReportLayout& layout, const QString& title, const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    // The writer reports no failure of its own; a file that cannot be opened is found
    // out first, so that a failed write is never taken for a written report.
    {
        QFile probe(path);
        const bool existed = probe.exists();
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw ZelvanError(QStringLiteral("Не вдалося записати файл \"%1\". Перевірте, чи є "
                                             "така папка і чи дозволено в ній писати.")
                                  .arg(shown));
        probe.close();
        if (!existed) probe.remove();
    }
    {
        QPdfWriter writer(path);
        // The paper of the layout, painted from its corner: the layout keeps its own margins.
        const QPageLayout& page = layout.pageLayout();
        writer.setPageLayout(
            QPageLayout(page.pageSize(), page.orientation(), QMarginsF(), QPageLayout::Point));
        writer.setResolution(600);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Zelvan"));
        layout.paintAll(writer);
    }
    if (!QFileInfo(path).exists() || QFileInfo(path).size() == 0)
        throw ZelvanError(QStringLiteral("Не вдалося записати файл \"%1\".").arg(shown));
}

void writeReportPdf(const RenderedReport& report, const QString& path) {
    auto shared = std::make_shared<const RenderedReport>(report);
    ReportLayout layout(shared, ReportLayout::defaultPageLayout(report), QDate::currentDate());
    writeReportPdf(layout, report.title, path);
}

}  // namespace zelvan
