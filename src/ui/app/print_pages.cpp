#include "ui/app/print_pages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include "core/base/error.h"

namespace zelvan {

QString printModulePath() {
    const QDir programDir(QCoreApplication::applicationDirPath());
    // Beside the program in a build tree; in the package's library folder when installed.
    const QString beside = programDir.filePath(QLatin1String(kPrintModuleFile));
    const QString installed = QDir::cleanPath(programDir.filePath(
        QStringLiteral(ZELVAN_PRINT_MODULE_DIR "/") + QLatin1String(kPrintModuleFile)));
    return QFileInfo::exists(beside) ? beside : installed;
}

namespace {

PrintPagesFunction loadPrintModule() {
    const QString path = printModulePath();
    // Never unloaded: the library stays for the rest of the run, like the others
    // loaded at their first use.
    QLibrary module(path);
    module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    const auto entry = reinterpret_cast<PrintPagesFunction>(module.resolve(kPrintEntryPoint));
    if (!entry)
        throw ZelvanError(
            QStringLiteral("Друк недоступний: не вдалося завантажити модуль друку \"%1\" (%2). "
                           "Перевстановіть програму.")
                .arg(QDir::toNativeSeparators(path), module.errorString()));
    return entry;
}

}  // namespace

bool printPages(QWidget* parent, const QPageLayout& layout, const QString& docName,
                const PaintPages& paint) {
    static PrintPagesFunction entry = nullptr;
    if (!entry) entry = loadPrintModule();
    return entry(parent, layout, docName, paint);
}

}  // namespace zelvan
