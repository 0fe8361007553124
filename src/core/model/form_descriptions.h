#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace zelvan {

class TDM;

// The statements of the form descriptions: S_FORM, S_COLUMN, S_ROW and DISABLE_CELL.

// A form's row of S_FORM.
struct FormRecord {
    int typeZvitnost = 0;
    QString fileName2;  // its Word template
    QVariant kodMainForm;
    QString nomerForm;  // as the lists show it
    QString nameForm;
    int roundToWhole = 0;
};
// Nothing when the form is unknown.
std::optional<FormRecord> formRecord(TDM& dm, int kodForm);

// The sheets of a group of forms (those whose main form is `kodMainForm`) in the period,
// in the order of their numbers.
struct FormSheetRecord {
    int kodForm = 0;
    QString nomerForm;
    QString nameForm;
};
std::vector<FormSheetRecord> formGroupSheets(TDM& dm, const QVariant& kodMainForm, int kodDanper);

// How many columns and rows the form describes.
struct FormSize {
    qint64 columns = 0;
    qint64 rows = 0;
};
FormSize formSize(TDM& dm, int kodForm);

// The grid places of the heading columns and rows (Kod_Prizn = 1), the columns first.
void forEachHeading(TDM& dm, int kodForm,
                    const std::function<void(bool isRow, int gridPlace)>& each);

// The named cells of the form at their grid places (bound: :form), read when it opens.
extern const QString cellPlacesSql;
void forEachCellPlace(
    TDM& dm, int kodForm,
    const std::function<void(const QString& name, int gridColumn, int gridRow)>& each);

// The column of the form's row codes (DISABLE_CELL with Kod_Koord 3); 0 when none.
int formCodeColumn(TDM& dm, int kodForm);

// The rows whose values may not be negative (S_ROW.IS_POS 1 or 2), in their order.
std::vector<int> nonNegativeRows(TDM& dm, int kodForm);

// What the control of one form reads of it: its report type and whether it checks
// negative values.
struct FormControlSettings {
    int reportType = 1;
    int checkNegative = 0;
};
std::optional<FormControlSettings> formControlSettings(TDM& dm, int kodForm);

// The rows whose values count inverted (S_ROW.IS_POS 2).
std::vector<int> invertedRows(TDM& dm, int kodForm);

// The captions of the form's rows (KOD_KOORD 1) and columns (2) by their numbers, as the
// cells of DISABLE_CELL name them, in the order the engine returns them.
void forEachAxisCaption(
    TDM& dm, int kodForm,
    const std::function<void(bool isRow, int number, const QString& caption)>& each);

}  // namespace zelvan
