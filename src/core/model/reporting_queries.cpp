#include "core/model/reporting_queries.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include "core/base/clock_and_locale.h"
#include "core/base/error.h"
#include "core/config/app_settings.h"
#include "core/config/config_file.h"
#include "core/model/backup.h"
#include "core/model/stored_values.h"
#include "core/model/tdm.h"
#include "core/storage/database.h"

namespace zelvan {

QStringList reportTypeNames(TDM& dm) {
    QSqlQuery q = dm.db().exec(QStringLiteral("Select * From TYPE_ZVITNOST"));
    QStringList names;
    while (q.next()) names << q.value(QStringLiteral("NAME")).toString();
    return names;
}

int reportTypeCode(TDM& dm, const QString& name) {
    QSqlQuery q = dm.db().exec(QStringLiteral("Select * From Type_Zvitnost Where Name = :name"),
                               {{QStringLiteral(":name"), name}});
    return q.next() ? q.value(QStringLiteral("KOD_TYPE_ZVITNOST")).toInt() : 0;
}

QString formNumberText(const QVariant& value) {
    if (value.isNull()) return {};
    if (value.typeId() == QMetaType::Double) return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

std::vector<FormListItem> formsOfType(TDM& dm, int kodDanper, const QString& typeText,
                                      int typeCode) {
    QSqlQuery q =
        typeText.isEmpty()
            ? dm.db().exec(
                  QStringLiteral(
                      "Select * From S_Form WHERE Kod_Danper = :danper Order by Nomer_Form"),
                  {{QStringLiteral(":danper"), kodDanper}})
            : dm.db().exec(
                  QStringLiteral("Select * From S_Form WHERE Kod_Danper = :danper and "
                                 "Kod_Type_Zvitnost = :type Order by Nomer_Form"),
                  {{QStringLiteral(":danper"), kodDanper}, {QStringLiteral(":type"), typeCode}});
    std::vector<FormListItem> items;
    while (q.next()) {
        if (q.value(QStringLiteral("KOD_TYPE_FORM")).toInt() == 3) continue;
        FormListItem item;
        item.name = q.value(QStringLiteral("NAME_FORM")).toString();
        item.number = formNumberText(q.value(QStringLiteral("NOMER_FORM")));
        item.kodForm = q.value(QStringLiteral("KOD_FORM")).toString();
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<FormListItem> filledForms(TDM& dm, int kodObj, int kodStan, int kodDanper) {
    QSqlQuery form = dm.db().prepare(QStringLiteral("Select * From S_Form Where Kod_Form = :form"));
    QSqlQuery code =
        dm.db().prepare(QStringLiteral("Select K.Id From Klasifik K Where K.Kod = :kod"));
    std::vector<FormListItem> items;
    for (const FilledSelection& filled : filledSelections(dm.db(), kodObj, kodStan, kodDanper)) {
        FormListItem item;
        dm.db().run(form, {{QStringLiteral(":form"), filled.kodForm}});
        if (form.next()) {
            item.name = form.value(QStringLiteral("NAME_FORM")).toString();
            item.number = formNumberText(form.value(QStringLiteral("NOMER_FORM")));
            item.kodForm = form.value(QStringLiteral("KOD_FORM")).toString();
        }
        form.finish();
        for (int k = 0; k < 4; ++k) {
            dm.db().run(code, {{QStringLiteral(":kod"), filled.codes[size_t(k)]}});
            item.codes[k] = code.next() ? code.value(0).toString() : QString();
            code.finish();
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<FormTitle> formTitle(TDM& dm, int kodForm) {
    QSqlQuery q = dm.db().exec(
        QStringLiteral(
            "select NOMER_FORM, NAME_FORM, KOD_TYPE_ZVITNOST from S_FORM where KOD_FORM = :form"),
        {{QStringLiteral(":form"), kodForm}});
    if (!q.next()) return std::nullopt;
    return FormTitle{formNumberText(q.value(0)), q.value(1).toString(), q.value(2).toInt()};
}

std::optional<int> formKind(TDM& dm, int kodForm) {
    QSqlQuery q = dm.db().exec(QStringLiteral("Select * From S_Form Where Kod_Form = :form"),
                               {{QStringLiteral(":form"), kodForm}});
    if (!q.next()) return std::nullopt;
    return q.value(QStringLiteral("KOD_TYPE_FORM")).toInt();
}

}  // namespace zelvan
