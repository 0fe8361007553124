#pragma once

#include <QString>
#include <QStringList>

namespace zelvan {

struct AppState;
class Desktop;
class Prompter;

// The instruction document "Instrukcia_ROBOTA.doc".
inline const QString kInstructionName = QStringLiteral("Instrukcia_ROBOTA.doc");

// Where the instruction is looked for, in order: the database folder (an update brings it
// there), the program's folder of the settings (`Dir`) and the package's shared folder.
QStringList instructionFolders(const AppState& state);

// Opens the instruction with the desktop's application for it; says so when it is in
// none of the folders (naming them all) or cannot be opened.
void openInstruction(const AppState& state, Prompter& prompter, Desktop& desktop);

}  // namespace zelvan
