#pragma once

// The print dialog lives in a module of its own, loaded the first time a report is
// printed: the print support it needs is then never loaded at the program's start.
// This header is shared by the module and the windows that load it.

#include <functional>

class QPageLayout;
class QPagedPaintDevice;
class QString;
class QWidget;

namespace zelvan {

// Paints every page onto the printer, laid out for `chosen`: the paper and orientation
// the user took in the dialog.
using PaintPages = std::function<void(QPagedPaintDevice& printer, const QPageLayout& chosen)>;

// The module's entry point: shows the print dialog over `parent` for a document of the
// page layout `layout` named `docName`, and prints through `paint` when it is accepted.
// Returns false when the user closed the dialog without printing.
using PrintPagesFunction = bool (*)(QWidget* parent, const QPageLayout& layout,
                                    const QString& docName, const PaintPages& paint);

inline constexpr char kPrintModuleFile[] = "libzelvan-print.so";
inline constexpr char kPrintEntryPoint[] = "zelvan_print_pages";

}  // namespace zelvan
