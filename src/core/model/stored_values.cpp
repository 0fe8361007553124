#include "core/model/stored_values.h"

#include <cstring>

#include "core/model/tdm.h"
#include "core/storage/database.h"

namespace zelvan {

namespace {

const QString kSelection = QStringLiteral(
    " From Znachenie Where Kod_Form = :form and Kod_Obj = :obj and Kod_DanPer = :danper and "
    "Kod_K = :k and Kod_F = :f "
    "and Kod_Z = :z and Kod_G = :g and Kod_Stan = :stan");

QString lines(std::initializer_list<const char16_t*> parts) {
    QStringList list;
    for (const char16_t* part : parts) list << QString::fromUtf16(part);
    return list.join(u'\n');
}

}  // namespace

namespace value_statements {

const QString selectionFrom = lines({
    u"from ZNACHENIE",
    u"where KOD_FORM=:Kod_Form",
    u"and KOD_DANPER=:KOD_DANPER",
    u"and KOD_K=:KOD_K and KOD_F=:KOD_F and KOD_Z=:KOD_Z and KOD_G=:KOD_G",
    u"and KOD_OBJ=:KOD_OBJ",
    u"and KOD_STAN=:KOD_STAN",
});

const QString flagSum = lines({
    u"select SUM(ZNACHENIE)",
    u"from ZNACHENIE",
    u"where KOD_FORM=:Kod_Form",
    u"and NOMER_COL=:Nomer_Col",
    u"and NOMER_ROW=:Nomer_Row",
    u"and KOD_DANPER=:KOD_DANPER",
    u"and KOD_OBJ=:KOD_OBJ",
    u"group by CHECK_KONTROL",
});

const QString formFilled = lines({
    u"select ZNACHENIE",
    u"from ZNACHENIE",
    u"where KOD_FORM=:Kod_Form",
    u"and KOD_DANPER=:KOD_DANPER",
    u"and KOD_OBJ=:KOD_OBJ",
});

}  // namespace value_statements

std::vector<StoredCell> storedCells(const Database& db, const ValueKeys& k) {
    // Handed over by the engine as it scans: a form's values come by the thousand.
    std::vector<StoredCell> cells;
    forEachScannedRow(db, QStringLiteral("NOMER_COL, NOMER_ROW, ZNACHENIE"),
                      value_statements::selectionFrom,
                      {{QStringLiteral(":Kod_Form"), k.kodForm},
                       {QStringLiteral(":KOD_DANPER"), k.kodDanper},
                       {QStringLiteral(":KOD_K"), k.kodK},
                       {QStringLiteral(":KOD_F"), k.kodF},
                       {QStringLiteral(":KOD_Z"), k.kodZ},
                       {QStringLiteral(":KOD_G"), k.kodG},
                       {QStringLiteral(":KOD_OBJ"), k.kodObj},
                       {QStringLiteral(":KOD_STAN"), k.kodStan}},
                      [&](const ScannedRow& row) {
                          cells.push_back(StoredCell{int(row.integer(0)), int(row.integer(1)),
                                                     row.optionalReal(2)});
                      });
    return cells;
}

std::vector<FilledSelection> filledSelections(const Database& db, int kodObj, int kodStan,
                                              int kodDanper) {
    std::vector<FilledSelection> filled;
    forEachRow(db,
               QStringLiteral("Select Distinct F.Kod_Form,kod_K,Kod_F,Kod_Z,Kod_G,Nomer_Form From "
                              "Znachenie Z,S_Form F "
                              "Where  Z.Kod_Form = F.Kod_Form and Z.Kod_Obj = :obj and "
                              "Z.kod_Stan = :stan and "
                              "Z.Kod_DanPer = :danper Order By F.Nomer_Form, F.Kod_Form, Kod_K, "
                              "Kod_F, Kod_Z, Kod_G"),
               {{QStringLiteral(":obj"), kodObj},
                {QStringLiteral(":stan"), kodStan},
                {QStringLiteral(":danper"), kodDanper}},
               [&](const RowReader& row) {
                   filled.push_back({int(row.integer(0)),
                                     {int(row.integer(1)), int(row.integer(2)), int(row.integer(3)),
                                      int(row.integer(4))}});
               });
    return filled;
}

StoredValueLookups::StoredValueLookups(const Database& db) : db_(db) {}
StoredValueLookups::~StoredValueLookups() = default;

std::optional<double> StoredValueLookups::flagSum(int kodForm, int nomerCol, int nomerRow,
                                                  int kodDanper, int kodObj) {
    // Run for every reference of every pair: prepared once, bound by position in the
    // order the statement names its parameters.
    if (!flagSum_) flagSum_ = db_.prepareFast(value_statements::flagSum);
    std::optional<double> sum;
    if (flagSum_->first({kodForm, nomerCol, nomerRow, kodDanper, kodObj}) &&
        !flagSum_->row().isNull(0))
        sum = flagSum_->row().real(0);
    flagSum_->finish();
    return sum;
}

bool StoredValueLookups::formFilled(int kodForm, int kodDanper, int kodObj) {
    if (!formFilled_) formFilled_ = db_.prepareFast(value_statements::formFilled);
    const bool any = formFilled_->first({kodForm, kodDanper, kodObj});
    formFilled_->finish();
    return any;
}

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

void ValuesStamp::add(int col, int row, std::optional<double> value) {
    // Each cell's own mix of its place and value, summed: the order does not count.
    quint64 bits = 0x9e3779b97f4a7c15ULL;
    if (value) std::memcpy(&bits, &*value, sizeof bits);
    quint64 x = (quint64(quint32(col)) << 32 | quint32(row)) ^ (bits * 0xff51afd7ed558ccdULL);
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 29;
    sum_ += x + (value ? 1 : 2);
}

ValuesStamp storedStamp(const Database& db, const ValueKeys& keys) {
    ValuesStamp stamp;
    for (const StoredCell& cell : storedCells(db, keys)) stamp.add(cell.col, cell.row, cell.value);
    return stamp;
}

ValuesStamp replaceStoredValues(TDM& dm, const ValueKeys& k, const std::vector<CellValue>& values,
                                bool controlMark, const std::function<void(int stored)>& afterEach,
                                std::optional<ValuesStamp> expected) {
    const Database& db = dm.db();
    ValuesStamp written;
    db.transaction(
        [&] {
            if (expected && storedStamp(db, k) != *expected)
                throw SaveConflictError(QStringLiteral(
                    "Дані форми змінено на іншому робочому місці після того, як її відкрито тут."));
            db.exec(QStringLiteral("Delete") + kSelection, selectionBindings(k));
            // Written the engine's fastest way (prepared inserts into a file, a bulk copy
            // into a server): a form's values come by the thousand.
            const std::unique_ptr<RowWriter> insert =
                db.writeRows(QStringLiteral("Znachenie"),
                             {QStringLiteral("Kod_Form"), QStringLiteral("Kod_Obj"),
                              QStringLiteral("Kod_DanPer"), QStringLiteral("Nomer_Row"),
                              QStringLiteral("Nomer_Col"), QStringLiteral("Znachenie"),
                              QStringLiteral("Check_Kontrol"), QStringLiteral("Kod_Stan"),
                              QStringLiteral("Kod_F"), QStringLiteral("Kod_K"),
                              QStringLiteral("Kod_Z"), QStringLiteral("Kod_G")});
            int stored = 0;
            for (const CellValue& v : values) {
                insert->add({k.kodForm, k.kodObj, k.kodDanper, v.row, v.col, v.value,
                             controlMark ? 1 : 0, k.kodStan, k.kodF, k.kodK, k.kodZ, k.kodG});
                written.add(v.col, v.row, v.value);
                ++stored;
                if (afterEach) afterEach(stored);
            }
            insert->finish();
        },
        // The check and the write under one write lock: no other save of the selection
        // comes in between, a save over another's included (on a server two deletes and
        // inserts of one selection side by side would leave both's values; saves of other
        // forms go on meanwhile).
        Database::Begin::Immediate,
        QStringLiteral("values %1 %2 %3 %4 %5 %6 %7 %8")
            .arg(k.kodForm)
            .arg(k.kodObj)
            .arg(k.kodDanper)
            .arg(k.kodK)
            .arg(k.kodF)
            .arg(k.kodZ)
            .arg(k.kodG)
            .arg(k.kodStan));
    return written;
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
