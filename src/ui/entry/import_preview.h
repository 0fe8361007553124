#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace zelvan {

struct ImportPlan;

// "Імпорт з файлу": what an import would change before anything changes: each cell with
// its value before and after, and what was skipped and why. "Застосувати" accepts,
// "Скасувати" leaves the form as it is.
class ImportPreview : public QDialog {
    Q_OBJECT
  public:
    ImportPreview(const ImportPlan& plan, const QString& fileName, QWidget* parent = nullptr);

    QTableWidget* changes;
    QPlainTextEdit* skipped;
    QPushButton* apply;
    QPushButton* cancel;
};

}  // namespace zelvan
