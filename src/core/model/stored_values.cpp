#include "core/model/stored_values.h"

#include "core/model/tdm.h"
#include "core/storage/database.h"

namespace zelvan {

namespace {

const QString kSelection = QStringLiteral(
    " From Znachenie Where Kod_Form = :form and Kod_Obj = :obj and Kod_DanPer = :danper and "
    "Kod_K = :k and Kod_F = :f "
    "and Kod_Z = :z and Kod_G = :g and Kod_Stan = :stan");

}  // namespace

std::optional<bool> storedControlMark(TDM& dm, const ValueKeys& keys) {
    std::optional<bool> mark;
    // The mark of the first value in the order of the cells.
    forEachRow(dm.db(),
               QStringLiteral("Select CHECK_KONTROL") + kSelection + QStringLiteral(" limit 1"),
               selectionBindings(keys), [&](const RowReader& row) { mark = row.integer(0) != 0; });
    return mark;
}

void forEachStoredValue(TDM& dm, const ValueKeys& keys,
                        const std::function<void(int col, int row, std::optional<double>)>& each) {
    forEachScannedRow(dm.db(), QStringLiteral("NOMER_COL, NOMER_ROW, ZNACHENIE"), kSelection,
                      selectionBindings(keys), [&](const ScannedRow& row) {
                          each(int(row.integer(0)), int(row.integer(1)), row.optionalReal(2));
                      });
}

void replaceStoredValues(TDM& dm, const ValueKeys& k, const std::vector<CellValue>& values,
                         bool controlMark, const std::function<void(int stored)>& afterEach) {
    const Database& db = dm.db();
    db.transaction([&] {
        db.exec(QStringLiteral("Delete") + kSelection, selectionBindings(k));
        // Written through the engine's own interface: a form's values come by the thousand,
        // and each would otherwise go through a QVariant per column.
        const std::unique_ptr<FastStatement> insert = db.prepareFast(
            QStringLiteral("Insert Into "
                           "Znachenie(Kod_Form,Kod_Obj,Kod_DanPer,Nomer_Row,Nomer_Col,"
                           "Znachenie,Check_Kontrol,Kod_Stan,"
                           "Kod_F,Kod_K,Kod_Z,Kod_G) Values(?,?,?,?,?,?,?,?,?,?,?,?)"));
        int stored = 0;
        for (const CellValue& v : values) {
            insert->execute({k.kodForm, k.kodObj, k.kodDanper, v.row, v.col, v.value,
                             controlMark ? 1 : 0, k.kodStan, k.kodF, k.kodK, k.kodZ, k.kodG});
            ++stored;
            if (afterEach) afterEach(stored);
        }
    });
}

void deleteStoredValues(TDM& dm, const ValueKeys& keys) {
    dm.db().exec(QStringLiteral("Delete") + kSelection, selectionBindings(keys));
}

void deleteOrganisationValues(const Database& db, std::optional<int> kodObj) {
    if (kodObj)
        db.exec(QStringLiteral("Delete from Znachenie where Kod_Obj = :obj"),
                {{QStringLiteral(":obj"), *kodObj}});
    else
        db.exec(QStringLiteral("Delete from Znachenie"));
}

}  // namespace zelvan
