#include "core/model/tdm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/base/error.h"
#include "core/model/schema.h"
#include "core/model/stored_values.h"
#include "core/os/files.h"
#include "core/storage/database.h"

namespace zelvan {

namespace {

QString lines(std::initializer_list<const char16_t*> parts) {
    QStringList list;
    for (const char16_t* part : parts) list << QString::fromUtf16(part);
    return list.join(u'\n');
}

}  // namespace

const QString TDM::quViewKontrSql = lines({
    u"select f1.KOD_FORM, f1.KOD_DANPER, f1.NAME_LONG, f2.NAME_LONG, f1.NAME, f2.NAME, ",
    u"sf.KOD_TYPE_ZVITNOST, sf.PRIZNAK_ZELVAN, f1.is_abs, f2.is_abs ",
    u"from S_FORM sf cross join FORMULA_NEW f1 cross join FORMULA_NEW f2 ",
    u"where f1.KOD_DANPER=f2.KOD_DANPER",
    u"and f1.KOD_FORM=sf.KOD_FORM",
    u"and f1.KOD_FORM=f2.KOD_FORM",
    u"and f1.NOMER_COL=2",
    u"and f2.NOMER_COL=3",
    u"and f1.NOMER_ROW=f2.NOMER_ROW",
    u"and sf.PRIZNAK_ZELVAN=1",
    u"and f1.KOD_DANPER=:KOD_DANPER",
    u"and sf.KOD_TYPE_ZVITNOST=:KOD_TYPE_ZVITNOST",
});

const QString TDM::quSorgSql = lines({
    u"Select * From SORG",
    u"where Sys_Name<>'Kod_Obj' and Sys_Name<>'Kod_Stan'",
});

const QString TDM::quIntegerCellSql = lines({
    u"select d.nomer_col, d.nomer_row",
    u"  from disable_cell d",
    u" where d.name_cell = 'IntegerCell'",
    u"   and d.kod_form = :kod_form",
});

const QString TDM::quTempSql = lines({u"select *", u"from S_form"});

TDM::TDM() = default;
TDM::~TDM() = default;

void TDM::pointAt(const DatabaseLocation& location) {
    valueLookups_.reset();
    integerCell_.reset();
    preparedOn_ = 0;
    db_.reset();
    schemaChecked_ = false;
    location_ = location;
    openError_.clear();
    // The database is checked before anything is written to it: a database of another
    // program (or no database at all) is left exactly as it was, journal mode and size
    // included. The one connection that checked it is the program's from then on.
    QString problems;
    QString place;
    try {
        db_ = openDatabase(location, [&](const Database& opened) {
            place = opened.shownLocation();
            problems = schemaProblems(opened);
            if (!problems.isEmpty()) throw DatabaseError(problems);
        });
        schemaChecked_ = true;
    } catch (const ZelvanError& error) {
        openError_ = problems.isEmpty()
                         ? error.message()
                         : QStringLiteral("База даних \"%1\" не відповідає програмі: %2.")
                               .arg(place, problems);
    }
}

const Database& TDM::db() const {
    if (!db_)
        throw DatabaseError(openError_.isEmpty() ? QStringLiteral("Базу даних не відкрито.")
                                                 : openError_);
    return *db_;
}

void TDM::probe(const IndexMaker& makeIndexes) {
    const Database& database = db();
    QSqlQuery query = database.exec(QStringLiteral("Select * From Sorg"));
    query.finish();
    // A database just opened was checked then; one opened earlier is checked again, since
    // its file may have changed under it.
    if (!std::exchange(schemaChecked_, false)) {
        const QString problems = schemaProblems(database);
        if (!problems.isEmpty())
            throw DatabaseError(
                QStringLiteral("База даних не відповідає програмі: %1.").arg(problems));
    }
    // One look at the schema in the usual case: everything is there.
    if (indexesComplete(database)) return;
    if (makeIndexes && !missingIndexes(database).isEmpty()) {
        makeIndexes([location = location_] { ensureIndexes(*openDatabase(location)); });
        return;
    }
    ensureIndexes(database);
}

void TDM::forgetStaleStatements() {
    const quint64 generation = db().connectionGeneration();
    if (generation == preparedOn_) return;
    valueLookups_.reset();
    integerCell_.reset();
    preparedOn_ = generation;
}

QSqlQuery& TDM::prepared(std::unique_ptr<QSqlQuery>& slot, const QString& sql) {
    forgetStaleStatements();
    if (!slot) slot = std::make_unique<QSqlQuery>(db().prepare(sql));
    return *slot;
}

StoredValueLookups& TDM::valueLookups() {
    forgetStaleStatements();
    if (!valueLookups_) valueLookups_ = std::make_unique<StoredValueLookups>(db());
    return *valueLookups_;
}

std::vector<ControlPair> TDM::quViewKontr(int kodDanper, int kodTypeZvitnost) {
    // Thousands of pairs for a period: read with the engine's own interface.
    std::vector<ControlPair> pairs;
    const auto textOrNull = [](const RowReader& row, int column) {
        return row.isNull(column) ? QVariant() : QVariant(row.text(column));
    };
    const auto integerOrNull = [](const RowReader& row, int column) {
        return row.isNull(column) ? QVariant() : QVariant(row.integer(column));
    };
    forEachRow(db(), quViewKontrSql,
               {{QStringLiteral(":KOD_DANPER"), kodDanper},
                {QStringLiteral(":KOD_TYPE_ZVITNOST"), kodTypeZvitnost}},
               [&](const RowReader& row) {
                   ControlPair p;
                   p.kodForm = int(row.integer(0));
                   p.kodDanper = int(row.integer(1));
                   p.nameLong = textOrNull(row, 2);
                   p.nameLong1 = textOrNull(row, 3);
                   p.name = textOrNull(row, 4);
                   p.name1 = textOrNull(row, 5);
                   p.kodTypeZvitnost = int(row.integer(6));
                   p.priznakZelvan = int(row.integer(7));
                   p.isAbs = integerOrNull(row, 8);
                   p.isAbs1 = integerOrNull(row, 9);
                   pairs.push_back(std::move(p));
               });
    return pairs;
}

std::vector<CellPos> TDM::quIntegerCell(int kodForm) {
    QSqlQuery& q = prepared(integerCell_, quIntegerCellSql);
    db().run(q, {{QStringLiteral(":kod_form"), kodForm}});
    std::vector<CellPos> cells;
    while (q.next()) cells.push_back({q.value(0).toInt(), q.value(1).toInt()});
    q.finish();
    return cells;
}

}  // namespace zelvan
