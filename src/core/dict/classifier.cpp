#include "core/dict/classifier.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

#include "core/base/clock_and_locale.h"
#include "core/model/dictionaries.h"
#include "core/model/tdm.h"

namespace zelvan {

QString dictionaryTitle(ClassifierGroup group) {
    switch (group) {
        case ClassifierGroup::Expense:
            return QStringLiteral("Словник видатків");
        case ClassifierGroup::Fund:
            return QStringLiteral("Словник видів фонду");
        case ClassifierGroup::Order:
            return QStringLiteral("Словник видів замовлення");
        case ClassifierGroup::Funds:
            return QStringLiteral("Словник видів коштів");
    }
    return {};
}

std::optional<ClassifierEntry> lookupCode(TDM& dm, ClassifierGroup group, const QString& code,
                                          const QDate& periodStart) {
    bool isNumber = false;
    const qlonglong id = code.trimmed().toLongLong(&isNumber);
    if (!isNumber) return std::nullopt;
    // Expense codes are those in force at the start of the period.
    return dictionaryEntryById(
        dm, static_cast<int>(group), id,
        group == ClassifierGroup::Expense ? std::optional(periodStart) : std::nullopt);
}

std::optional<ClassifierEntry> lookupName(TDM& dm, ClassifierGroup group, const QString& name) {
    return dictionaryEntryByName(dm, static_cast<int>(group), name);
}

std::vector<ClassifierEntry> groupEntries(TDM& dm, ClassifierGroup group,
                                          const QDate& periodStart) {
    return dictionaryEntries(
        dm, static_cast<int>(group),
        group == ClassifierGroup::Expense ? std::optional(periodStart) : std::nullopt);
}

std::vector<ClassifierEntry> pickList(TDM& dm, ClassifierGroup group, const QDate& periodStart) {
    std::vector<ClassifierEntry> entries = groupEntries(dm, group, periodStart);
    // The database orders text by its code points, which puts І, Ї, Є and Ґ after Я;
    // the list is sorted the way Ukrainian users read it.
    QCollator collator{QLocale(QLocale::Ukrainian, QLocale::Ukraine)};
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const ClassifierEntry& a, const ClassifierEntry& b) {
                         return collator.compare(a.name, b.name) < 0;
                     });
    return entries;
}

int findInPickList(const std::vector<ClassifierEntry>& entries, const QString& text) {
    if (text.isEmpty()) return -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name.contains(text, Qt::CaseSensitive)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace zelvan
