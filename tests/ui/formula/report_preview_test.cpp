// The report preview opens a large report on its first page at once, lays out the rest
// while it is shown, pages through, fits the screen and remembers where the PDF went.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/config/config_file.h"
#include "paint/report_layout.h"
#include "support/report_fixture.h"
#include "support/scripted_prompter.h"
#include "support/test_files.h"
#include "ui/formula/report_preview.h"

using namespace zelvan;
using namespace zelvan::test;

namespace {

// A configuration file for the preview to remember the PDF folder in, and the prompter
// that records what it tells.
struct PreviewPlace {
    QTemporaryDir dir;
    QString config = dir.filePath(QStringLiteral("Local_Zelvan.ini"));
    ScriptedPrompter prompter;
    PreviewPlace() { write(config, "DB_Dir=/x\r\n"); }
};

}  // namespace

TEST(ReportPreview, ALargeReportShowsItsFirstPageAtOnceAndTheRestFollows) {
    PreviewPlace place;
    auto& [dir, config, prompter] = place;
    ReportPreview preview(oneFormReport(10000), config, prompter);

    // Nothing beyond the first page was laid out before the window could show.
    EXPECT_EQ(preview.layout().pagesLaidOut(), 1);
    EXPECT_EQ(preview.pageLabel->text(), QStringLiteral("Аркуш 1 з 1…"));
    EXPECT_FALSE(preview.previousButton->isEnabled());
    EXPECT_TRUE(preview.nextButton->isEnabled());
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    EXPECT_EQ(preview.currentPage(), 0);

    // It fits the screen it opened on.
    const QRect available = preview.screen()->availableGeometry();
    EXPECT_LE(preview.frameGeometry().width(), available.width());
    EXPECT_LE(preview.height(), int(available.height() * 0.9) + 1);

    // The rest is laid out while the window goes on taking events.
    QTRY_VERIFY_WITH_TIMEOUT(preview.layout().complete(), 120000);
    const int pages = preview.layout().pagesLaidOut();
    ASSERT_GT(pages, 100);
    EXPECT_EQ(preview.pageLabel->text(), QStringLiteral("Аркуш 1 з %1").arg(pages));

    ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
    QTest::keyClick(&preview, Qt::Key_PageDown);
    EXPECT_EQ(preview.pageLabel->text(), QStringLiteral("Аркуш 2 з %1").arg(pages));
    EXPECT_TRUE(preview.printButton->toolTip().contains(QStringLiteral("Ctrl+P")));
    preview.lastButton->click();
    EXPECT_EQ(preview.currentPage(), pages - 1);
    EXPECT_FALSE(preview.nextButton->isEnabled());
    preview.firstButton->click();
    EXPECT_EQ(preview.currentPage(), 0);
    for (int zoom = 0; zoom < preview.zoomBox->count(); ++zoom)
        preview.zoomBox->setCurrentIndex(zoom);
}

TEST(ReportPreview, ThePdfFolderIsRememberedAndAFailureTold) {
    PreviewPlace place;
    auto& [dir, config, prompter] = place;
    ReportPreview preview(oneFormReport(30), config, prompter);
    EXPECT_EQ(preview.pdfFolder(), QDir::homePath());

    const QString folder = dir.filePath(QStringLiteral("звіти"));
    QDir().mkpath(folder);
    preview.savePdf(QDir(folder).filePath(QStringLiteral("Протокол контролю.pdf")));
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("Протокол контролю.pdf"))).size() >
                1000);
    EXPECT_EQ(ConfigFile::load(config).value(QStringLiteral("Report_PDF_Dir")), folder);
    EXPECT_EQ(ConfigFile::load(config).value(QStringLiteral("DB_Dir")), QStringLiteral("/x"));
    EXPECT_EQ(preview.pdfFolder(), folder);
    EXPECT_TRUE(prompter.shown().empty());

    preview.savePdf(dir.filePath(QStringLiteral("немає/x.pdf")));
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown().back().kind, MessageKind::Error);
    EXPECT_TRUE(prompter.texts().last().contains(QStringLiteral("x.pdf")))
        << prompter.texts().last().toStdString();
    EXPECT_EQ(preview.pdfFolder(), folder);
}

// A report of one page opens fitted to the view's width as the zoom box says, not as a
// thumbnail, and the page follows every resize of the window; "Аркуш цілком" shows it whole.
TEST(ReportPreview, ThePageFitsTheViewWheneverItsSizeChanges) {
    for (const int records : {1, 300}) {
        SCOPED_TRACE(records);
        PreviewPlace place;
        ReportPreview preview(oneFormReport(records), place.config, place.prompter);
        preview.resize(1200, 800);
        preview.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
        EXPECT_EQ(preview.zoomBox->currentText(), QStringLiteral("По ширині"));
        const auto fitsTheWidth = [&] {
            const int room = preview.pageArea()->width();
            return preview.pageView()->width() >= room * 85 / 100 &&
                   preview.pageView()->width() <= room;
        };
        QTRY_VERIFY(fitsTheWidth());
        for (const QSize size : {QSize(700, 500), QSize(1400, 900)}) {
            preview.resize(size);
            QTRY_VERIFY(fitsTheWidth());
        }
        preview.zoomBox->setCurrentIndex(1);
        QTRY_VERIFY(preview.pageView()->width() <= preview.pageArea()->width() &&
                    preview.pageView()->height() <= preview.pageArea()->height());
        EXPECT_GT(preview.pageView()->height(), preview.pageArea()->height() * 80 / 100);
    }
}
