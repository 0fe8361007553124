#include "ui/entry/import_preview.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/entry/form_spreadsheet.h"

namespace zelvan {

ImportPreview::ImportPreview(const ImportPlan& plan, const QString& fileName, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ImportPreview"));
    setWindowTitle(QStringLiteral("Імпорт з файлу"));
    resize(640, 520);

    auto* heading = new QLabel(importHeading(plan, fileName), this);
    heading->setObjectName(QStringLiteral("laSummary"));
    heading->setWordWrap(true);
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);

    changes = new QTableWidget(int(plan.changes.size()), 3, this);
    changes->setObjectName(QStringLiteral("twChanges"));
    changes->setHorizontalHeaderLabels(
        {QStringLiteral("Клітинка"), QStringLiteral("Було"), QStringLiteral("Стане")});
    changes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    changes->verticalHeader()->hide();
    changes->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < int(plan.changes.size()); ++i) {
        const ImportChange& change = plan.changes[size_t(i)];
        changes->setItem(i, 0, new QTableWidgetItem(change.place));
        changes->setItem(i, 1, new QTableWidgetItem(change.before));
        changes->setItem(i, 2, new QTableWidgetItem(change.after));
        for (int c : {1, 2})
            changes->item(i, c)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    changes->resizeColumnToContents(0);

    skipped = new QPlainTextEdit(plan.skipped.join(u'\n'), this);
    skipped->setObjectName(QStringLiteral("meSkipped"));
    skipped->setReadOnly(true);

    auto* buttons = new QDialogButtonBox(this);
    apply = buttons->addButton(QStringLiteral("Застосувати"), QDialogButtonBox::AcceptRole);
    apply->setObjectName(QStringLiteral("btnApply"));
    // Nothing to apply: only the list of what was skipped is shown.
    apply->setEnabled(!plan.changes.empty());
    cancel = buttons->addButton(QStringLiteral("Скасувати"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(new QLabel(QStringLiteral("Що зміниться (у форму, без збереження):"), this));
    layout->addWidget(changes, 3);
    layout->addWidget(new QLabel(QStringLiteral("Пропущено:"), this));
    layout->addWidget(skipped, 1);
    layout->addWidget(buttons);
}

}  // namespace zelvan
