#include "core/model/form_descriptions.h"

#include <QSqlQuery>

#include "core/model/reporting_queries.h"
#include "core/model/tdm.h"
#include "core/storage/database.h"

namespace zelvan {

namespace {

// Each row of a statement about one form (bound: :form), straight from the engine: a large
// form describes thousands of cells.
void eachOfForm(TDM& dm, const QString& sql, int kodForm,
                const std::function<void(const RowReader&)>& row) {
    forEachRow(dm.db(), sql, {{QStringLiteral(":form"), kodForm}}, row);
}

}  // namespace

std::optional<FormRecord> formRecord(TDM& dm, int kodForm) {
    // Read as the engine hands rows over in bulk (one round trip to a server); the form's
    // number as the user is shown it whether the engine holds it as a number or a text.
    std::optional<FormRecord> record;
    eachOfForm(dm,
               QStringLiteral("select KOD_TYPE_ZVITNOST, FILE_NAME2, KOD_MAIN_FORM, NOMER_FORM, "
                              "NAME_FORM, ROUNDTOWHOLE from S_FORM where KOD_FORM = :form"),
               kodForm, [&](const RowReader& row) {
                   if (record) return;
                   FormRecord r;
                   r.typeZvitnost = int(row.integer(0));
                   r.fileName2 = row.text(1);
                   // A main form's code, or none: an empty text (as some databases hold
                   // it) is none too.
                   if (!row.isNull(2)) {
                       const QString text = row.text(2);
                       bool whole = false;
                       const qint64 code = text.toLongLong(&whole);
                       r.kodMainForm = whole ? QVariant(code) : QVariant(text);
                   }
                   if (!row.isNull(3)) {
                       const QString text = row.text(3);
                       bool number = false;
                       const double value = text.toDouble(&number);
                       r.nomerForm = formNumberText(number ? QVariant(value) : QVariant(text));
                   }
                   r.nameForm = row.text(4);
                   r.roundToWhole = int(row.integer(5));
                   record = r;
               });
    return record;
}

std::vector<FormSheetRecord> formGroupSheets(TDM& dm, const QVariant& kodMainForm, int kodDanper) {
    QSqlQuery q = dm.db().exec(
        QStringLiteral("Select * From S_Form Where Kod_Main_Form = :main and "
                       "Kod_Danper = :danper order by Nomer_Form"),
        {{QStringLiteral(":main"), kodMainForm}, {QStringLiteral(":danper"), kodDanper}});
    std::vector<FormSheetRecord> sheets;
    while (q.next())
        sheets.push_back({q.value(QStringLiteral("KOD_FORM")).toInt(),
                          formNumberText(q.value(QStringLiteral("NOMER_FORM"))),
                          q.value(QStringLiteral("NAME_FORM")).toString()});
    return sheets;
}

FormSize formSize(TDM& dm, int kodForm) {
    // Both counts in one statement: one round trip to a server.
    FormSize size;
    eachOfForm(dm,
               QStringLiteral("select (select count(*) from S_Column where Kod_Form = :form), "
                              "(select count(*) from S_Row where Kod_Form = :form)"),
               kodForm, [&](const RowReader& row) {
                   size.columns = row.integer(0);
                   size.rows = row.integer(1);
               });
    return size;
}

void forEachHeading(TDM& dm, int kodForm,
                    const std::function<void(bool isRow, int gridPlace)>& each) {
    eachOfForm(dm,
               QStringLiteral("select 0, Nomer_Grid from S_Column where Kod_Prizn = 1 and "
                              "Kod_Form = :form union all select 1, Nomer_Grid from S_Row where "
                              "Kod_Prizn = 1 and Kod_Form = :form"),
               kodForm,
               [&](const RowReader& row) { each(row.integer(0) != 0, int(row.integer(1))); });
}

const QString cellPlacesSql = QStringLiteral(
    "Select D.Name_Cell,C.Nomer_Grid as nCol,R.Nomer_Grid as nRow From Disable_Cell D join "
    "S_Column C on (D.Nomer_Col = "
    "C.Nomer_Col) and (D.Kod_Form = C.Kod_Form) join S_Row R on (D.Nomer_Row = R.Nomer_Row) and "
    "(D.Kod_Form = R.Kod_Form) "
    "Where D.Kod_Prizn = 1 and D.Kod_Form = :form");

void forEachCellPlace(
    TDM& dm, int kodForm,
    const std::function<void(const QString& name, int gridColumn, int gridRow)>& each) {
    eachOfForm(dm, cellPlacesSql, kodForm, [&](const RowReader& row) {
        each(row.text(0), int(row.integer(1)), int(row.integer(2)));
    });
}

int formCodeColumn(TDM& dm, int kodForm) {
    QSqlQuery q = dm.db().exec(
        QStringLiteral("Select * From Disable_Cell Where Kod_Form = :form and Kod_Koord = 3"),
        {{QStringLiteral(":form"), kodForm}});
    return q.next() ? q.value(QStringLiteral("NOMER_COL")).toInt() : 0;
}

std::vector<int> nonNegativeRows(TDM& dm, int kodForm) {
    std::vector<int> rows;
    eachOfForm(dm,
               QStringLiteral("select r.nomer_row from s_row r where r.kod_form = :form and "
                              "r.is_pos in (1, 2) order by r.nomer_row"),
               kodForm, [&](const RowReader& row) { rows.push_back(int(row.integer(0))); });
    return rows;
}

std::optional<FormControlSettings> formControlSettings(TDM& dm, int kodForm) {
    std::optional<FormControlSettings> settings;
    eachOfForm(dm,
               QStringLiteral("select KOD_TYPE_ZVITNOST, CHECK_NEGATIVE from S_FORM where "
                              "KOD_FORM = :form limit 1"),
               kodForm, [&](const RowReader& row) {
                   settings = FormControlSettings{int(row.integer(0)), int(row.integer(1))};
               });
    return settings;
}

std::vector<int> invertedRows(TDM& dm, int kodForm) {
    std::vector<int> rows;
    eachOfForm(dm,
               QStringLiteral("select r.nomer_row from s_row r where r.kod_form = :form and "
                              "r.is_pos = 2"),
               kodForm, [&](const RowReader& row) { rows.push_back(int(row.integer(0))); });
    return rows;
}

void forEachAxisCaption(
    TDM& dm, int kodForm,
    const std::function<void(bool isRow, int number, const QString& caption)>& each) {
    eachOfForm(dm,
               QStringLiteral("SELECT KOD_KOORD, NOMER_ROW, NOMER_COL, NAME_CELL from DISABLE_CELL "
                              "where KOD_KOORD in (1, 2) and KOD_FORM = :form"),
               kodForm, [&](const RowReader& cell) {
                   const bool isRow = cell.integer(0) == 1;
                   each(isRow, int(cell.integer(isRow ? 1 : 2)), cell.text(3));
               });
}

}  // namespace zelvan
