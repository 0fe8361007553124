#include "print/print_module.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

// The dialog prints at the printer's full resolution over the whole sheet: the report's
// own margins place its text.
extern "C" Q_DECL_EXPORT bool zelvan_print_pages(QWidget* parent, const QPageLayout& layout,
                                                 const QString& docName,
                                                 const zelvan::PaintPages& paint) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(layout);
    printer.setDocName(docName);
    QPrintDialog ask(&printer, parent);
    if (ask.exec() != QDialog::Accepted) return false;
    paint(printer, printer.pageLayout());
    return true;
}

// The entry point has the type the windows call it by.
static_assert(std::is_same_v<decltype(&zelvan_print_pages), zelvan::PrintPagesFunction>);
