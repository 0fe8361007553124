// The control reports as PDF, read back with poppler's tools: the headings, the page
// header and "Аркуш N з M" on every page, the classifier codes and names of the cross-form
// report, Cyrillic text intact, the fonts embedded, and the pages the preview shows.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "paint/report_layout.h"
#include "paint/report_pdf.h"
#include "support/modal.h"
#include "support/report_fixture.h"
#include "support/scripted_prompter.h"
#include "ui/formula/report_preview.h"

using namespace zelvan;
using namespace zelvan::test;

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of one page of a PDF, as pdftotext reads it.
QString pageText(const QString& pdf, int page) {
    return run(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
         QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
}

int pdfPages(const QString& pdf) {
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The smallest report of the kind that takes three pages.
std::shared_ptr<const RenderedReport> threePages(
    const std::function<std::shared_ptr<const RenderedReport>(int)>& make) {
    for (int records = 10;; records += 2) {
        auto report = make(records);
        ReportLayout layout(report, ReportLayout::defaultPageLayout(*report), QDate::currentDate());
        layout.layOutAll();
        if (layout.pagesLaidOut() >= 3) return report;
    }
}

}  // namespace

TEST(ReportPdf, EveryPageHasItsHeadingsHeaderAndNumber) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils is not installed";
    QTemporaryDir dir;
    const struct {
        const char* name;
        std::shared_ptr<const RenderedReport> report;
        QString heading;    // a column heading
        QString onTop;      // a piece of the page header
        QStringList first;  // only on the first page: pieces of the title band
    } reports[] = {
        {"one form",
         threePages([](int n) { return oneFormReport(n); }),
         QStringLiteral("Контрольне"),
         QStringLiteral("Протокол контролю форми. Форма: №2 Звіт про надходження"),
         {QStringLiteral("ПРОТОКОЛ КОНТРОЛЮ ФОРМИ ЗВІТНОСТІ"), QStringLiteral("Код за ЄДРПОУ:")}},
        {"across forms",
         threePages([](int n) { return crossFormReport(n); }),
         QStringLiteral("контролю"),
         QStringLiteral(
             "КЕКВ: 02111; Вид фонду: Загальний фонд; Вид коштів: Кошти місцевого бюджету"),
         {QStringLiteral("ПРОТОКОЛ МІЖФОРМОВОГО КОНТРОЛЮ"),
          QStringLiteral("Код класифікації видатків:")}},
    };
    for (const auto& r : reports) {
        SCOPED_TRACE(r.name);
        const QString pdf = dir.filePath(QString::fromLatin1(r.name) + QStringLiteral(".pdf"));
        ReportLayout layout(r.report, ReportLayout::defaultPageLayout(*r.report),
                            QDate(2026, 12, 13));
        writeReportPdf(layout, r.report->title, pdf);
        // The PDF has the pages the preview lays out.
        ASSERT_EQ(pdfPages(pdf), layout.pagesLaidOut());
        ASSERT_EQ(layout.pagesLaidOut(), 3);
        for (int page = 1; page <= 3; ++page) {
            SCOPED_TRACE(page);
            const QString text = pageText(pdf, page);
            const QString flat = QString(text).replace(u'\n', u' ').simplified();
            EXPECT_TRUE(flat.contains(r.onTop)) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Аркуш %1 з 3").arg(page)))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Надруковано: 13.12.2026")));
            // The last page may hold the summary alone, which needs no headings.
            if (page < 3 || text.contains(QStringLiteral("рядок")) ||
                text.contains(QStringLiteral("Видатки форми"))) {
                EXPECT_TRUE(text.contains(r.heading)) << text.toStdString();
            }
            for (const QString& piece : r.first)
                EXPECT_EQ(text.contains(piece), page == 1) << piece.toStdString();
        }
    }
    // Every font is embedded.
    const QString fonts =
        run(QStringLiteral("pdffonts"), {dir.filePath(QStringLiteral("one form.pdf"))});
    const QStringList rows = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(rows.isEmpty()) << fonts.toStdString();
    for (const QString& row : rows)
        EXPECT_TRUE(row.contains(QStringLiteral(" yes "))) << row.toStdString();
}

// The printer gets the preview's pages: a printer writing PDF, set to the preview's page,
// prints as many pages, each with its number.
TEST(ReportPdf, ThePrinterGetsThePreviewsPages) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils is not installed";
    QTemporaryDir dir;
    const auto report = threePages([](int n) { return oneFormReport(n); });
    ReportLayout layout(report, ReportLayout::defaultPageLayout(*report), QDate(2026, 12, 13));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    printer.setFullPage(true);
    printer.setPageLayout(layout.pageLayout());
    layout.paintAll(printer);
    ASSERT_EQ(pdfPages(printer.outputFileName()), 3);
    for (int page = 1; page <= 3; ++page)
        EXPECT_TRUE(pageText(printer.outputFileName(), page)
                        .contains(QStringLiteral("Аркуш %1 з 3").arg(page)));
}

// The preview's print command loads the print dialog at its first use, hands it the
// preview's page, and prints the preview's pages where the dialog says (a PDF file here:
// the test machine has no printer).
TEST(ReportPdf, ThePrintCommandPrintsThePreviewsPagesThroughTheDialog) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils is not installed";
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("Local_Zelvan.ini"));
    ScriptedPrompter prompter;
    ReportPreview preview(threePages([](int n) { return oneFormReport(n); }), config, prompter);
    const QString printed = dir.filePath(QStringLiteral("надруковано.pdf"));
    bool asked = false;
    onNextModal(&preview, [&](QWidget* modal) {
        auto* dialog = qobject_cast<QPrintDialog*>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        asked = true;
        EXPECT_TRUE(dialog->printer()->pageLayout().isEquivalentTo(preview.layout().pageLayout()));
        auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_NE(file, nullptr);
        file->setText(printed);
        dialog->accept();
    });
    preview.printButton->click();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join(u'\n').toStdString();
    ASSERT_EQ(pdfPages(printed), 3);
    for (int page = 1; page <= 3; ++page)
        EXPECT_TRUE(pageText(printed, page).contains(QStringLiteral("Аркуш %1 з 3").arg(page)));
}
