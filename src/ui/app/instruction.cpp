#include "ui/app/instruction.h"

#include <QDir>

#include "core/app/app_state.h"
#include "core/base/prompter.h"
#include "core/os/files.h"

namespace zelvan {

QStringList instructionFolders(const AppState& state) {
    QStringList folders;
    for (const QString& folder :
         {state.dm.location().folder(), state.settings.dir, state.sharedDataDir})
        if (!folder.isEmpty() && !folders.contains(folder)) folders << folder;
    return folders;
}

void openInstruction(const AppState& state, Prompter& prompter, Desktop& desktop) {
    const QStringList folders = instructionFolders(state);
    for (const QString& folder : folders) {
        if (!fileExistsIgnoringCase(folder, kInstructionName)) continue;
        const QString path = findFileIgnoringCase(folder, kInstructionName);
        if (!desktop.openDocument(path))
            prompter.message(MessageKind::Warning,
                             QStringLiteral("Не вдалося відкрити інструкцію \"%1\": у системі "
                                            "немає програми для документів Word.")
                                 .arg(QDir::toNativeSeparators(path)));
        return;
    }
    QStringList shown;
    for (const QString& folder : folders)
        shown << QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(folder));
    prompter.message(MessageKind::Warning,
                     QStringLiteral("Файл інструкції \"%1\" не знайдено в папках %2.")
                         .arg(kInstructionName, shown.join(QStringLiteral(", "))));
}

}  // namespace zelvan
