#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace zelvan {

class TDM;

// One row of the classifier dictionaries (Klasifik).
struct ClassifierEntry {
    QString id;  // the code the user types and sees
    QString name;
    int kod = 0;  // the key stored with the values
    QString kodParent2;
    QDate start;
    QDate end;
};

// The statements of the dictionaries. `parent` is the dictionary (Kod_Parent); with
// `validOn`, only the rows in force on that day.

// The first row, in the order of the keys, whose ID is `id`.
std::optional<ClassifierEntry> dictionaryEntryById(TDM& dm, int parent, qlonglong id,
                                                   const std::optional<QDate>& validOn);
// The first row, in the order of the keys, with that name.
std::optional<ClassifierEntry> dictionaryEntryByName(TDM& dm, int parent, const QString& name);
// Every row, in the order the engine returns them.
std::vector<ClassifierEntry> dictionaryEntries(TDM& dm, int parent,
                                               const std::optional<QDate>& validOn);

}  // namespace zelvan
