#include "ui/formula/report_preview.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app/app_state.h"
#include "core/base/error.h"
#include "core/base/prompter.h"
#include "core/config/app_settings.h"
#include "core/config/config_file.h"
#include "core/formula/report_data.h"
#include "core/os/files.h"
#include "paint/report_layout.h"
#include "paint/report_pdf.h"
#include "ui/app/print_pages.h"

namespace zelvan {

namespace {

// Pages laid out between two looks at the windows' events: a few milliseconds' work.
constexpr int kPagesPerSlice = 4;
const QString kPdfName = QStringLiteral("Протокол контролю.pdf");

// The page's size in the layout's units.
QSizeF pageUnits(const ReportLayout& layout) {
    return layout.pageLayout().fullRect(QPageLayout::Point).size() * ReportLayout::kUnitsPerPoint;
}

}  // namespace

// The page shown, painted from the layout at the zoom chosen.
class ReportPreview::PageView : public QWidget {
  public:
    explicit PageView(ReportPreview& preview) : QWidget(nullptr), preview_(preview) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void setScale(double scale) {
        scale_ = scale;
        setFixedSize((pageUnits(preview_.layout()) * scale).toSize());
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        preview_.layout().paintPage(painter, preview_.currentPage(), scale_);
    }

  private:
    ReportPreview& preview_;
    double scale_ = 0.1;
};

ReportPreview::ReportPreview(std::shared_ptr<const RenderedReport> report, QString configPath,
                             Prompter& prompter, QWidget* parent)
    : QDialog(parent),
      report_(std::move(report)),
      configPath_(std::move(configPath)),
      prompter_(prompter) {
    setWindowTitle(report_->title.isEmpty() ? QStringLiteral("Звіт") : report_->title);
    layout_ = std::make_unique<ReportLayout>(report_, ReportLayout::defaultPageLayout(*report_),
                                             QDate::currentDate());
    // The first page at once; the others while the window is shown.
    layout_->layOutMore(1);

    buildControls();

    view_ = new PageView(*this);
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(view_);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    // The page fits the view whenever the view has its size: when the window first shows
    // and each time it is resized, whatever the number of pages.
    scroll_->viewport()->installEventFilter(this);

    auto* bar = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{firstButton, previousButton, pageLabel,
                                                      nextButton, lastButton, zoomBox})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(printButton);
    bar->addWidget(pdfButton);
    bar->addWidget(closeButton);
    auto* column = new QVBoxLayout(this);
    column->addLayout(bar);
    column->addWidget(scroll_, 1);

    // At most nine tenths of the screen it opens on, centred there.
    const QWidget* anchor = parent ? parent->window() : QApplication::activeWindow();
    QScreen* screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        const QSize size(int(available.width() * 0.9), int(available.height() * 0.9));
        resize(size);
        move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    }

    layingOut_ = new QTimer(this);
    layingOut_->setInterval(0);
    connect(layingOut_, &QTimer::timeout, this, &ReportPreview::layOutSome);
    if (!layout_->complete()) layingOut_->start();
    updateControls();
    fitPage();
}

// The pager, the zoom, and the print, PDF and close buttons, each with its key.
void ReportPreview::buildControls() {
    const auto tip = [this](QAbstractButton* b, const QKeySequence& key, const QString& what) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, b, &QAbstractButton::click);
        b->setToolTip(QStringLiteral("%1 (%2)").arg(what, key.toString(QKeySequence::NativeText)));
    };
    const auto button = [this, &tip](const QString& text, const QKeySequence& key,
                                     const QString& what) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        if (!key.isEmpty()) tip(b, key, what);
        return b;
    };
    const auto pager = [this, &tip](QStyle::StandardPixmap icon, const QKeySequence& key,
                                    const QString& what) {
        auto* b = new QToolButton(this);
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        tip(b, key, what);
        return b;
    };
    firstButton = pager(QStyle::SP_MediaSkipBackward, QKeySequence(Qt::CTRL | Qt::Key_Home),
                        QStringLiteral("Перший аркуш"));
    previousButton = pager(QStyle::SP_MediaSeekBackward, QKeySequence(Qt::Key_PageUp),
                           QStringLiteral("Попередній аркуш"));
    nextButton = pager(QStyle::SP_MediaSeekForward, QKeySequence(Qt::Key_PageDown),
                       QStringLiteral("Наступний аркуш"));
    lastButton = pager(QStyle::SP_MediaSkipForward, QKeySequence(Qt::CTRL | Qt::Key_End),
                       QStringLiteral("Останній аркуш"));
    pageLabel = new QLabel(this);
    zoomBox = new QComboBox(this);
    zoomBox->addItems({QStringLiteral("По ширині"), QStringLiteral("Аркуш цілком"),
                       QStringLiteral("50 %"), QStringLiteral("75 %"), QStringLiteral("100 %"),
                       QStringLiteral("150 %"), QStringLiteral("200 %")});
    zoomBox->setToolTip(QStringLiteral("Масштаб"));
    printButton = button(QStringLiteral("Друк..."), QKeySequence(Qt::CTRL | Qt::Key_P),
                         QStringLiteral("Друкувати"));
    pdfButton = button(QStringLiteral("PDF..."), QKeySequence(Qt::CTRL | Qt::Key_S),
                       QStringLiteral("Зберегти як PDF"));
    closeButton = button(QStringLiteral("Закрити"), QKeySequence(), QString());

    connect(firstButton, &QToolButton::clicked, this, [this] { showPage(0); });
    connect(previousButton, &QToolButton::clicked, this, [this] { showPage(current_ - 1); });
    connect(nextButton, &QToolButton::clicked, this, [this] { showPage(current_ + 1); });
    connect(lastButton, &QToolButton::clicked, this, [this] {
        // The last page is known once all are laid out.
        layout_->layOutAll();
        showPage(layout_->pagesLaidOut() - 1);
    });
    connect(zoomBox, &QComboBox::currentIndexChanged, this, [this] { fitPage(); });
    connect(printButton, &QPushButton::clicked, this, &ReportPreview::print);
    connect(pdfButton, &QPushButton::clicked, this, &ReportPreview::askPdf);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) fitPage();
    return QDialog::eventFilter(watched, event);
}

QWidget* ReportPreview::pageView() const {
    return view_;
}

QWidget* ReportPreview::pageArea() const {
    return scroll_->viewport();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::layOutSome() {
    if (!layout_->layOutMore(kPagesPerSlice)) {
        layingOut_->stop();
        // The footers now give the number of pages.
        view_->update();
    }
    updateControls();
}

void ReportPreview::showPage(int index) {
    while (index >= layout_->pagesLaidOut() && layout_->layOutMore(kPagesPerSlice)) {
    }
    current_ = std::clamp(index, 0, layout_->pagesLaidOut() - 1);
    scroll_->verticalScrollBar()->setValue(0);
    updateControls();
}

void ReportPreview::updateControls() {
    const int laidOut = layout_->pagesLaidOut();
    const bool complete = layout_->complete();
    pageLabel->setText(QStringLiteral("Аркуш %1 з %2%3")
                           .arg(current_ + 1)
                           .arg(laidOut)
                           .arg(complete ? QString() : QStringLiteral("…")));
    firstButton->setEnabled(current_ > 0);
    previousButton->setEnabled(current_ > 0);
    nextButton->setEnabled(current_ + 1 < laidOut || !complete);
    lastButton->setEnabled(current_ + 1 < laidOut || !complete);
}

void ReportPreview::fitPage() {
    const QSizeF page = pageUnits(*layout_);
    // The room the page has: the view without its scroll bars, less a margin; a page fitted
    // to the width leaves room for the vertical bar, so that the bar coming or going never
    // changes the fit.
    const QSize whole = scroll_->maximumViewportSize();
    const int bar = scroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
    const QSize room = whole - QSize(24, 24);
    const double screenScale = logicalDpiX() / (72.0 * ReportLayout::kUnitsPerPoint);
    double scale = screenScale;
    switch (zoomBox->currentIndex()) {
        case 0:
            scale = (room.width() - bar) / page.width();
            break;
        case 1:
            scale = std::min(room.width() / page.width(), room.height() / page.height());
            break;
        default:
            scale = screenScale * zoomBox->currentText().chopped(2).toDouble() / 100;
            break;
    }
    view_->setScale(std::max(scale, 0.01));
}

void ReportPreview::print() {
    // The pages of the preview, unless another paper or orientation was chosen for print.
    const auto paint = [this](QPagedPaintDevice& printer, const QPageLayout& chosen) {
        const QPageLayout& shown = layout_->pageLayout();
        if (chosen.pageSize().isEquivalentTo(shown.pageSize()) &&
            chosen.orientation() == shown.orientation()) {
            layout_->paintAll(printer);
            return;
        }
        ReportLayout other(
            report_,
            QPageLayout(chosen.pageSize(), chosen.orientation(), shown.margins(), shown.units()),
            QDate::currentDate());
        other.paintAll(printer);
    };
    try {
        printPages(this, layout_->pageLayout(), report_->title, paint);
    } catch (const ZelvanError& error) {
        prompter_.message(MessageKind::Error, error.message());
    }
}

QString ReportPreview::pdfFolder() const {
    if (QFileInfo::exists(configPath_)) {
        try {
            const QString folder = ConfigFile::load(configPath_).value(key::Report_PDF_Dir);
            if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
        } catch (const ZelvanError&) {
            // A configuration that cannot be read only loses the folder remembered.
        }
    }
    return QDir::homePath();
}

void ReportPreview::askPdf() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Зберегти звіт"),
                                                      QDir(pdfFolder()).filePath(kPdfName),
                                                      QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty()) savePdf(path);
}

void ReportPreview::savePdf(const QString& path) {
    try {
        writeReportPdf(*layout_, report_->title, path);
    } catch (const ZelvanError& error) {
        prompter_.message(MessageKind::Error, error.message());
        return;
    }
    updateControls();
    if (!QFileInfo::exists(configPath_)) return;
    try {
        ConfigFile config = ConfigFile::load(configPath_);
        config.setValue(key::Report_PDF_Dir, QFileInfo(path).absolutePath());
        config.save(configPath_);
    } catch (const ZelvanError&) {
        // The report is written; only the folder is not remembered.
    }
}

void WidgetReportViewer::showReport(const RenderedReport& report) {
    ReportPreview preview(std::make_shared<const RenderedReport>(report), configPath_, prompter_,
                          QApplication::activeWindow());
    preview.exec();
}

void showControlReport(AppState& state, Prompter& prompter, const QString& templateName,
                       const ControlReportData& data) {
    try {
        const ReportTemplate layout =
            ReportTemplate::load(findFileIgnoringCase(state.dm.location().folder(), templateName));
        const RenderedReport rendered = renderReport(layout, data.records(), data.callbacks());
        WidgetReportViewer widgetViewer(state.configPath, prompter);
        (state.reportViewer ? *state.reportViewer : static_cast<ReportViewer&>(widgetViewer))
            .showReport(rendered);
    } catch (const ZelvanError& error) {
        prompter.message(MessageKind::Error, error.message());
    }
}

}  // namespace zelvan
