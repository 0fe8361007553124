#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "core/formats/report_engine.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;

namespace zelvan {

struct AppState;
class ControlReportData;
class Prompter;
class ReportLayout;

// Shows a control run's report from its template in the database folder: in the state's
// viewer when it has one, in the preview window otherwise. A template that cannot be
// read is named in a message instead.
void showControlReport(AppState& state, Prompter& prompter, const QString& templateName,
                       const ControlReportData& data);

// The report preview: the report's pages one at a time, as the printer and the PDF get
// them. It opens on the first page at once and lays out the others while it is shown,
// the page count growing in its label; pages are painted when shown, never kept.
class ReportPreview : public QDialog {
    Q_OBJECT
  public:
    // `configPath` keeps the folder the user last saved a PDF in; `prompter` tells what
    // failed.
    ReportPreview(std::shared_ptr<const RenderedReport> report, QString configPath,
                  Prompter& prompter, QWidget* parent = nullptr);
    ~ReportPreview() override;

    ReportLayout& layout() { return *layout_; }
    int currentPage() const { return current_; }
    void showPage(int index);
    // Writes the report as PDF to `path` and remembers its folder; a failure is told.
    void savePdf(const QString& path);
    // The folder the PDF dialog opens in.
    QString pdfFolder() const;
    // The page as painted, and the view it is painted in.
    QWidget* pageView() const;
    QWidget* pageArea() const;

    QLabel* pageLabel;
    QToolButton* firstButton;
    QToolButton* previousButton;
    QToolButton* nextButton;
    QToolButton* lastButton;
    QComboBox* zoomBox;
    QPushButton* printButton;
    QPushButton* pdfButton;
    QPushButton* closeButton;

  private:
    class PageView;
    void buildControls();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void layOutSome();
    void updateControls();
    // The page's scale for the zoom chosen and the view's size.
    void fitPage();
    void print();
    void askPdf();

    std::shared_ptr<const RenderedReport> report_;
    QString configPath_;
    Prompter& prompter_;
    std::unique_ptr<ReportLayout> layout_;
    QTimer* layingOut_;
    PageView* view_;
    QScrollArea* scroll_;
    int current_ = 0;
};

// The preview as the report viewer of the windows.
class WidgetReportViewer final : public ReportViewer {
  public:
    WidgetReportViewer(QString configPath, Prompter& prompter)
        : configPath_(std::move(configPath)), prompter_(prompter) {}
    void showReport(const RenderedReport& report) override;

  private:
    QString configPath_;
    Prompter& prompter_;
};

}  // namespace zelvan
