#include "core/model/dictionaries.h"

#include <QSqlQuery>

#include "core/base/clock_and_locale.h"
#include "core/model/tdm.h"
#include "core/storage/database.h"

namespace zelvan {

namespace {

ClassifierEntry readEntry(const QSqlQuery& q) {
    ClassifierEntry e;
    e.id = q.value(QStringLiteral("ID")).toString();
    e.name = q.value(QStringLiteral("NAME")).toString();
    e.kod = q.value(QStringLiteral("KOD")).toInt();
    e.kodParent2 = q.value(QStringLiteral("KOD_PARENT_2")).toString();
    e.start = fromIsoDate(q.value(QStringLiteral("DT_POCHATOK")).toString());
    e.end = fromIsoDate(q.value(QStringLiteral("DT_ZAKIN")).toString());
    return e;
}

}  // namespace

std::optional<ClassifierEntry> dictionaryEntryById(TDM& dm, int parent, qlonglong id,
                                                   const std::optional<QDate>& validOn) {
    QSqlQuery q =
        validOn
            ? dm.db().exec(QStringLiteral("Select * From Klasifik Where Kod_Parent=:parent and "
                                          "ID = :id and :start BETWEEN DT_Pochatok AND DT_Zakin "
                                          "order by KOD"),
                           {{QStringLiteral(":parent"), parent},
                            {QStringLiteral(":id"), id},
                            {QStringLiteral(":start"), isoDate(*validOn)}})
            : dm.db().exec(QStringLiteral("Select * From Klasifik Where Kod_Parent=:parent and "
                                          "ID = :id order by KOD"),
                           {{QStringLiteral(":parent"), parent}, {QStringLiteral(":id"), id}});
    if (!q.next()) return std::nullopt;
    return readEntry(q);
}

std::optional<ClassifierEntry> dictionaryEntryByName(TDM& dm, int parent, const QString& name) {
    QSqlQuery q = dm.db().exec(
        QStringLiteral(
            "Select * From Klasifik Where Kod_Parent=:parent and Name = :name order by KOD"),
        {{QStringLiteral(":parent"), parent}, {QStringLiteral(":name"), name}});
    if (!q.next()) return std::nullopt;
    return readEntry(q);
}

std::vector<ClassifierEntry> dictionaryEntries(TDM& dm, int parent,
                                               const std::optional<QDate>& validOn) {
    QSqlQuery q =
        validOn ? dm.db().exec(QStringLiteral("Select * From Klasifik Where Kod_Parent = :parent "
                                              "and :start BETWEEN DT_Pochatok AND DT_Zakin"),
                               {{QStringLiteral(":parent"), parent},
                                {QStringLiteral(":start"), isoDate(*validOn)}})
                : dm.db().exec(QStringLiteral("Select * From Klasifik Where Kod_Parent = :parent"),
                               {{QStringLiteral(":parent"), parent}});
    std::vector<ClassifierEntry> entries;
    while (q.next()) entries.push_back(readEntry(q));
    return entries;
}

}  // namespace zelvan
