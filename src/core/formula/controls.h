#pragma once

#include <QByteArray>
#include <QChar>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

#include "core/base/error.h"
#include "core/formula/substitution.h"
#include "core/model/report_selection.h"

namespace zelvan {

class TDM;

// The program-wide continue flag of a control run: set when a run starts, cleared by Esc
// in the progress window, read after each formula or pair.
extern bool RunContinues;

// A number as the control reports show it: at most `decimals` decimals, no trailing
// zeros, no thousands separator, the user's decimal separator ("0.###", "0.##").
QString reportNumber(double value, int decimals, QChar decimalSeparator);

// The organisation code and name printed by the reports: the card row whose Kod_Name is
// "за ЄДРПОУ" (the code only when it is not empty).
struct ReportOrganisation {
    QString code;
    QString name;
};
ReportOrganisation readReportOrganisation(TDM& dm);

// What a control run reports to its window while it runs.
struct ControlProgress {
    std::function<void(int maximum)> start;
    // Called after each formula or pair with the number processed; false stops the run
    // (Esc in the progress window).
    std::function<bool(int processed)> step;
};

enum class ControlOutcome {
    NoFormulas,    // nothing to control
    NoDeviations,  // all agree
    Deviations,    // lines to report
    Stopped,       // stopped by the user
};

// --- control of one form ---------------------------------------------------------------

// One deviation of the control of one form: the five report columns and the cell.
struct FormDeviation {
    std::array<QString, 5>
        columns;  // label, stored "0.###", description, expression "=", computed "0.###"
    int col = 0;
    int row = 0;
};

struct FormControlResult {
    ControlOutcome outcome = ControlOutcome::NoFormulas;
    std::vector<FormDeviation> lines;
    ReportOrganisation organisation;
    int reportType = 1;
    int formulas = 0;  // formulas evaluated
};

// The comparison a formula's sign asks for ("=" when the sign is empty); none for another
// sign, which then finds no deviation.
enum class ControlSign { Equal, AtMost, AtLeast, Other };

// A control formula of a form as the control reads it.
struct ControlFormula {
    int kodFormula = 0;
    int col = 0;
    int row = 0;
    QByteArray depend = {};    // the formula it depends on, as stored; empty when none
    QByteArray name = {};      // the formula (UTF-8, as stored)
    QByteArray nameLong = {};  // its description, shown with a deviation
    int isAbs = 0;
    ControlSign sign = ControlSign::Equal;
};

// Everything the control of one form reads, read at once in one state of the database:
// then the control computes without touching storage (a test, or a batch over many
// organisations on several threads, can feed it directly).
struct FormControlInput {
    ReportOrganisation organisation;
    int reportType = 1;
    int checkNegative = 0;
    QSet<int> invertedRows;
    ValueSet values;                       // the selection's stored values
    std::vector<ControlFormula> formulas;  // of the form and period, in the order of their cells
    // The printed names of the form's rows and columns (a row or column without one is
    // named by its number).
    QHash<int, QString> rowNames;
    QHash<int, QString> colNames;
};
FormControlInput readFormControlInput(TDM& dm, const ValueKeys& keys);

// Runs the form's control formulas over the stored values of the input. A reference field
// that is not an integer throws IntegerConversionError.
FormControlResult computeFormControl(const FormControlInput& input, QChar decimalSeparator,
                                     const ControlProgress& progress = {});

// Both: the control of one form of the selection in the database.
FormControlResult runFormControl(TDM& dm, const ValueKeys& keys, QChar decimalSeparator,
                                 const ControlProgress& progress = {});

// --- control across forms --------------------------------------------------------------

struct CrossControlResult {
    ControlOutcome outcome = ControlOutcome::NoFormulas;
    std::vector<std::array<QString, 7>>
        lines;  // form number, descriptions, values "0.##", expressions "="
    ReportOrganisation organisation;
    // When the run ended on a message of its own ("Ошибка в формуле: ...",
    // "Вкажить форму звітності!"), its text; the run then has no report.
    QString stopMessage;
    int pairs = 0;  // pairs evaluated
};

// Everything the control across forms reads, read at once in one state of the database.
struct CrossControlInput {
    ReportOrganisation organisation;
    int reportType = 1;
    std::vector<ControlPair> pairs;   // of the control forms of the period and report type
    QHash<int, QString> formNumbers;  // the printed numbers of the pairs' forms
    QHash<int, bool> filledForms;     // whether each form the pairs name holds values
    CellSums sums;                    // the flag sum of every cell a pair to compute names
};
CrossControlInput readCrossControlInput(TDM& dm, int kodDanper, int kodObj, int reportType);

// Compares the control pairs of the input over its flag sums.
CrossControlResult computeCrossControl(const CrossControlInput& input, QChar decimalSeparator,
                                       const ControlProgress& progress = {});

// Both: compares the control pairs of the control forms of the period and report type over
// the organisation's flag sums.
CrossControlResult runCrossControl(TDM& dm, int kodDanper, int kodObj, int reportType,
                                   QChar decimalSeparator, const ControlProgress& progress = {});

// What a control run that found no deviation says, in the windows and on the command
// line alike: no formulas, or nothing wrong (one form, or across forms). Empty for the
// other outcomes.
QString controlOutcomeText(ControlOutcome outcome, bool acrossForms);

}  // namespace zelvan
