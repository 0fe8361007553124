#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include <vector>
#include "core/model/organisation_card.h"
#include "core/model/periods.h"

namespace zelvan {

class TDM;
class Database;

// The statements the main window runs, without any widget.

// The names of the report types, in the order returned.
QStringList reportTypeNames(TDM& dm);

// The code of the report type of that name; 0 when no row has it.
int reportTypeCode(TDM& dm, const QString& name);

// One item of the form list.
struct FormListItem {
    QString name;    // Name_Form
    QString number;  // Nomer_Form as shown
    QString kodForm;
    QString codes[4];  // ID of the expense code, fund kind, order kind and kind of funds (filled
                       // forms only)
};

// The forms of the structure period, of one report type when `typeText` is not empty,
// in the order of their numbers; forms meant only for control are left out.
std::vector<FormListItem> formsOfType(TDM& dm, int kodDanper, const QString& typeText,
                                      int typeCode);

// Every form and classifier combination under which the organisation has stored values
// in the structure period, in the order of the form numbers.
std::vector<FormListItem> filledForms(TDM& dm, int kodObj, int kodStan, int kodDanper);

// What the lists and the reports name a form by.
struct FormTitle {
    QString number;  // as the lists show it
    QString name;
    int reportType = 0;  // KOD_TYPE_ZVITNOST
};
// Nothing when the form is unknown.
std::optional<FormTitle> formTitle(TDM& dm, int kodForm);

// The form's KOD_TYPE_FORM; nothing when the form is unknown.
std::optional<int> formKind(TDM& dm, int kodForm);

// A form number as the lists show it ("4.1", "2").
QString formNumberText(const QVariant& value);

}  // namespace zelvan
