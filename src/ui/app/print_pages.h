#pragma once

#include <QString>

#include "print/print_module.h"

namespace zelvan {

// Shows the print dialog and prints the pages through `paint` when the user accepts it;
// false when the dialog was closed without printing. The print module is loaded on the
// first call, from beside the program or from its installed library folder; a module
// that cannot be loaded throws ZelvanError, saying which file and why.
bool printPages(QWidget* parent, const QPageLayout& layout, const QString& docName,
                const PaintPages& paint);

// The module file the program loads (the first of its places that holds one), or the
// installed place when none does.
QString printModulePath();

}  // namespace zelvan
