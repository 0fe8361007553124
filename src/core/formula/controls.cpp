#include "core/formula/controls.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "core/formula/infix.h"
#include "core/formula/substitution.h"
#include "core/model/form_descriptions.h"
#include "core/model/formulas.h"
#include "core/model/organisation_card.h"
#include "core/model/reporting_queries.h"
#include "core/model/stored_values.h"
#include "core/model/tdm.h"
#include "core/storage/database.h"

namespace zelvan {

bool RunContinues = true;

QString reportNumber(double value, int decimals, QChar separator) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, result.ptr);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    QString out = QString::fromLatin1(text.data(), qsizetype(text.size()));
    if (separator != u'.') out.replace(u'.', separator);
    return out;
}

ReportOrganisation readReportOrganisation(TDM& dm) {
    ReportOrganisation organisation;
    const OrganisationCard card = OrganisationCard::read(dm);
    if (const CardRow* row = card.byKodName(QStringLiteral("за ЄДРПОУ"))) {
        if (!row->softKod.isEmpty()) organisation.code = row->softKod;
        organisation.name = row->softName;
    }
    return organisation;
}

namespace {

// A formula as the control copies it: the stored value of its cell rounded as a
// NUMERIC(15, 2) column keeps it.
struct TempFormula {
    int kodFormula = 0;
    int col = 0;
    int row = 0;
    // Whether the formula names a dependency at all, and the formula it names: its code
    // written the way the code prints, or none (a text that names no formula).
    bool dependent = false;
    std::optional<int> partner;
    double stored = 0;
    QByteArray name;      // as stored (UTF-8): substituted from its bytes
    QByteArray nameLong;  // as stored: shown only with a deviation
    int isAbs = 0;
    ControlSign sign = ControlSign::Equal;
};

double roundTo2(double value) {
    return std::round(value * 100) / 100;
}

// The comparison a stored sign asks for, read from its bytes: blanks and control
// characters (codes up to 32, single bytes in UTF-8) around it do not count.
ControlSign parsedSign(QByteArrayView sign) {
    while (!sign.isEmpty() && static_cast<unsigned char>(sign.front()) <= 32) sign = sign.sliced(1);
    while (!sign.isEmpty() && static_cast<unsigned char>(sign.back()) <= 32) sign.chop(1);
    using Sign = ControlSign;
    if (sign.isEmpty() || sign == "=") return Sign::Equal;
    if (sign == ">=") return Sign::AtLeast;
    if (sign == "<=") return Sign::AtMost;
    return Sign::Other;
}

// Evaluates a substituted expression whose numbers are written with `separator`: the
// evaluator reads them with '.'. `bytes` is the caller's buffer, kept from one formula to
// the next; a character beyond Latin-1 reaches the evaluator as '?', which it refuses.
double evaluate(const QString& expression, QChar separator, std::string& bytes) {
    const bool comma = separator == u',';
    bytes.resize(size_t(expression.size()));
    const char16_t* const text = reinterpret_cast<const char16_t*>(expression.utf16());
    for (qsizetype i = 0; i < expression.size(); ++i) {
        const char16_t c = text[i];
        bytes[size_t(i)] = comma && c == u',' ? '.' : c < 256 ? char(c) : '?';
    }
    return EvaluateExpression(std::string_view(bytes)).value;
}

// Evaluates an expression substituted from a formula's bytes: its values are written with
// '.', and under a comma separator a formula's own numbers written with ',' read as '.'
// too. `scratch` is the caller's buffer.
double evaluate(const std::string& expression, QChar separator, std::string& scratch) {
    if (separator != u',' || expression.find(',') == std::string::npos)
        return EvaluateExpression(expression).value;
    scratch = expression;
    std::replace(scratch.begin(), scratch.end(), ',', '.');
    return EvaluateExpression(scratch).value;
}

// A cell as a deviation names it: by the printed names of its row and column.
QString cellLabel(const FormControlInput& input, int col, int row) {
    const auto rowName = input.rowNames.constFind(row);
    const auto colName = input.colNames.constFind(col);
    return QStringLiteral("рядок ") +
           (rowName != input.rowNames.constEnd() ? *rowName : QString::number(row)) +
           QStringLiteral(", графа ") +
           (colName != input.colNames.constEnd() ? *colName : QString::number(col));
}

// A formula read, made ready for the control: its dependency's code, its sign, its cell's
// stored value.
struct Selected {
    TempFormula formula;
    double storedValue = 0;
};

Selected selectedFormula(const ControlFormula& read, const ValueSet& values) {
    Selected s;
    s.formula.kodFormula = read.kodFormula;
    s.formula.col = read.col;
    s.formula.row = read.row;
    s.formula.dependent = !read.depend.isEmpty();
    if (s.formula.dependent) {
        const QString text = QString::fromUtf8(read.depend);
        bool isCode = false;
        const int code = text.toInt(&isCode);
        if (isCode && QString::number(code) == text) s.formula.partner = code;
    }
    s.storedValue = values.find(read.col, read.row).value_or(0.0);
    s.formula.stored = roundTo2(s.storedValue);
    s.formula.name = read.name;
    s.formula.nameLong = read.nameLong;
    s.formula.isAbs = read.isAbs;
    s.formula.sign = read.sign;
    return s;
}

// The copy by the dependency rule: a formula whose partner is missing is dropped, and so
// is one whose own cell holds zero while its partner's does not. The formulas are looked
// up by code only when one names a dependency.
std::vector<TempFormula> formulasToRun(std::vector<Selected>& selected) {
    const bool anyDependent = std::any_of(selected.begin(), selected.end(),
                                          [](const Selected& s) { return s.formula.dependent; });
    QHash<int, size_t> byKey;
    if (anyDependent) {
        byKey.reserve(qsizetype(selected.size()));
        for (size_t i = 0; i < selected.size(); ++i)
            byKey.insert(selected[i].formula.kodFormula, i);
    }
    const auto isZero = [&](const Selected& s) {
        return valueText(s.storedValue, u'.') == QStringLiteral("0");
    };
    std::vector<TempFormula> temp;
    temp.reserve(selected.size());
    // A formula taken over is moved: only the stored values of `selected` are read after.
    for (Selected& s : selected) {
        if (!s.formula.dependent) {
            temp.push_back(std::move(s.formula));
            continue;
        }
        const auto partner =
            s.formula.partner ? byKey.constFind(*s.formula.partner) : byKey.constEnd();
        if (partner == byKey.constEnd()) continue;
        if (isZero(s) && !isZero(selected[*partner])) continue;
        temp.push_back(std::move(s.formula));
    }
    return temp;
}

// Whether a formula's cell deviates from what the formula computes, the values signed as
// the form's settings say.
struct Comparison {
    double stored = 0;
    double computed = 0;
    bool deviation = false;
};

Comparison compareFormula(const TempFormula& f, double computed, const FormControlInput& input,
                          const QHash<int, const TempFormula*>& tempByKey) {
    Comparison c;
    c.computed = computed;
    c.stored = input.reportType == 1 ? f.stored : f.stored / 1000;
    bool inverted = false;
    if (input.checkNegative == 0) {
        c.computed = std::fabs(c.computed);
        c.stored = std::fabs(c.stored);
    } else if (f.isAbs == 1) {
        c.computed = std::fabs(c.computed);
    } else if (input.invertedRows.contains(f.row)) {
        c.stored = -c.stored;
        inverted = true;
    }
    switch (f.sign) {
        case ControlSign::Equal:
            c.deviation = std::fabs(c.stored - c.computed) > 0.001;
            break;
        case ControlSign::AtLeast:
            c.deviation = c.computed > c.stored;
            break;
        case ControlSign::AtMost:
            c.deviation = c.computed < c.stored;
            break;
        case ControlSign::Other:
            break;
    }
    if (c.deviation && f.dependent) {
        const TempFormula* partner = f.partner ? tempByKey.value(*f.partner, nullptr) : nullptr;
        if (partner && partner->dependent) {
            if (c.stored == 0)
                c.deviation = inverted ? c.computed < 0 : c.computed > 0;
            else if (std::fabs(std::fabs(c.stored) - std::fabs(c.computed)) < 0.001)
                c.deviation = inverted ? c.computed > 0 : c.computed < 0;
        }
    }
    return c;
}

}  // namespace

FormControlInput readFormControlInput(TDM& dm, const ValueKeys& k) {
    FormControlInput input;
    input.organisation = readReportOrganisation(dm);
    // The reads in one transaction: the formulas and the values they are checked against
    // come from the same state of the database.
    dm.db().transaction(
        [&] {
            if (const auto settings = formControlSettings(dm, k.kodForm)) {
                input.reportType = settings->reportType;
                input.checkNegative = settings->checkNegative;
            }
            for (int row : zelvan::invertedRows(dm, k.kodForm)) input.invertedRows.insert(row);
            input.values = ValueSet(storedCells(dm.db(), k));
            // Every formula of the form and period once, in the order of their cells. Most
            // name no dependency: its text is read only when one does.
            forEachFormula(dm, k.kodForm, k.kodDanper, [&](const RowReader& row) {
                input.formulas.push_back({.kodFormula = int(row.integer(0)),
                                          .col = int(row.integer(1)),
                                          .row = int(row.integer(2)),
                                          .depend = row.isNull(3) ? QByteArray() : row.utf8(3),
                                          .name = row.utf8(4),
                                          .nameLong = row.utf8(5),
                                          .isAbs = int(row.integer(6)),
                                          .sign = parsedSign(row.utf8View(7))});
            });
            // A row or column with several printed names is named by the first.
            if (!input.formulas.empty())
                forEachAxisCaption(
                    dm, k.kodForm, [&](bool isRow, int number, const QString& caption) {
                        QHash<int, QString>& names = isRow ? input.rowNames : input.colNames;
                        if (!names.contains(number)) names.insert(number, caption);
                    });
        },
        Database::Begin::Reading);
    return input;
}

FormControlResult computeFormControl(const FormControlInput& input, QChar separator,
                                     const ControlProgress& progress) {
    FormControlResult result;
    result.organisation = input.organisation;
    result.reportType = input.reportType;
    if (input.formulas.empty()) return result;
    std::vector<Selected> selected;
    selected.reserve(input.formulas.size());
    for (const ControlFormula& formula : input.formulas)
        selected.push_back(selectedFormula(formula, input.values));
    const std::vector<TempFormula> temp = formulasToRun(selected);
    QHash<int, const TempFormula*> tempByKey;
    if (std::any_of(temp.begin(), temp.end(), [](const TempFormula& t) { return t.dependent; })) {
        tempByKey.reserve(qsizetype(temp.size()));
        for (const TempFormula& t : temp) tempByKey.insert(t.kodFormula, &t);
    }

    if (progress.start) progress.start(static_cast<int>(temp.size()) - 1);
    int processed = 0;
    // One buffer for every formula's expression: its storage is kept from one formula to
    // the next, and the text shown is made only for a deviation.
    std::string expression;
    std::string scratch;
    for (const TempFormula& f : temp) {
        expression.clear();
        SubstituteReferences(std::string_view(f.name.constData(), size_t(f.name.size())),
                             expression, input.values, input.reportType);
        const Comparison c =
            compareFormula(f, evaluate(expression, separator, scratch), input, tempByKey);
        if (c.deviation) {
            FormDeviation line;
            line.col = f.col;
            line.row = f.row;
            line.columns[0] = cellLabel(input, f.col, f.row);
            line.columns[1] = reportNumber(c.stored, 3, separator);
            line.columns[2] = QString::fromUtf8(f.nameLong);
            line.columns[3] = shownExpression(expression, separator) + u'=';
            line.columns[4] = reportNumber(c.computed, 3, separator);
            result.lines.push_back(std::move(line));
        }
        ++processed;
        ++result.formulas;
        if (progress.step && !progress.step(processed)) {
            result.outcome = ControlOutcome::Stopped;
            return result;
        }
    }
    result.outcome =
        result.lines.empty() ? ControlOutcome::NoDeviations : ControlOutcome::Deviations;
    return result;
}

FormControlResult runFormControl(TDM& dm, const ValueKeys& keys, QChar separator,
                                 const ControlProgress& progress) {
    return computeFormControl(readFormControlInput(dm, keys), separator, progress);
}

namespace {

// Calls `each` with the form of every reference of a side of a pair (its first field);
// false when a form field is not an integer. Each reference is three fields and a joining
// character.
template <typename Each>
bool forEachFormOfSide(const QString& formula, Each&& each) {
    qsizetype pos = 0;
    const qsizetype n = formula.size();
    while (pos < n) {
        const qsizetype comma = formula.indexOf(u',', pos);
        const QStringView field =
            comma < 0 ? QStringView(formula).mid(pos) : QStringView(formula).mid(pos, comma - pos);
        // The usual field, a few ASCII digits, read at once; anything else as Qt reads it.
        int form = 0;
        bool ok = !field.isEmpty() && field.size() <= 9;
        for (qsizetype i = 0; ok && i < field.size(); ++i) {
            const char16_t c = field[i].unicode();
            ok = c >= u'0' && c <= u'9';
            form = form * 10 + int(c - u'0');
        }
        if (!ok) form = field.toInt(&ok);
        if (!ok) return false;
        each(form);
        // Past the three fields and the joining character.
        qsizetype next = pos;
        for (int field = 0; field < 3 && next >= 0; ++field) {
            next = formula.indexOf(u',', next);
            if (next >= 0) ++next;
        }
        if (next < 0) break;
        pos = next + 1;
    }
    return true;
}

// Whether any form of a side holds values; nothing when a form field is not an integer.
std::optional<bool> anyFormFilled(const QString& formula, const QHash<int, bool>& filledForms) {
    bool filled = false;
    if (!forEachFormOfSide(formula, [&](int form) {
            if (!filled) filled = filledForms.value(form, false);
        }))
        return std::nullopt;
    return filled;
}

// Whether a pair's sides are both given.
bool pairComplete(const ControlPair& pair) {
    return !pair.name.isNull() && !pair.name1.isNull() && !pair.name.toString().isEmpty() &&
           !pair.name1.toString().isEmpty();
}

}  // namespace

CrossControlInput readCrossControlInput(TDM& dm, int kodDanper, int kodObj, int reportType) {
    CrossControlInput input;
    input.reportType = reportType;
    input.organisation = readReportOrganisation(dm);
    // One read transaction for everything: every sum sees the same values.
    dm.db().transaction(
        [&] {
            input.pairs = dm.quViewKontr(kodDanper, reportType);
            // Which forms hold values, for every form a side names (a side that cannot be read
            // is told when the run reaches it).
            // Which forms hold values, for every form a side names, and the sums of the cells
            // of the pairs that are computed: those whose right side names a form with values
            // (a side that cannot be read is told when the run reaches it). Cells named by
            // several formulas are read once.
            const auto filled = [&](int form) {
                auto known = input.filledForms.constFind(form);
                if (known == input.filledForms.constEnd())
                    known = input.filledForms.insert(
                        form, dm.valueLookups().formFilled(form, kodDanper, kodObj));
                return *known;
            };
            std::vector<FlagSumKey> cells;
            for (const ControlPair& pair : input.pairs) {
                if (!pairComplete(pair)) continue;
                const QString left = pair.name.toString();
                const QString right = pair.name1.toString();
                bool rightFilled = false;
                const bool leftRead = forEachFormOfSide(left, filled);
                const bool rightRead = forEachFormOfSide(right, [&](int form) {
                    if (filled(form)) rightFilled = true;
                });
                if (!leftRead || !rightRead || !rightFilled) continue;
                if (!input.formNumbers.contains(pair.kodForm)) {
                    const std::optional<FormTitle> title = formTitle(dm, pair.kodForm);
                    input.formNumbers.insert(pair.kodForm, title ? title->number : QString());
                }
                cells.clear();
                try {
                    collectFlagSumCells(left, cells);
                    collectFlagSumCells(right, cells);
                } catch (const IntegerConversionError&) {
                    // Told when the run computes the pair; its cells up to the field are read.
                }
                readFlagSums(dm, cells, kodDanper, kodObj, input.sums);
            }
        },
        Database::Begin::Reading);
    return input;
}

CrossControlResult computeCrossControl(const CrossControlInput& input, QChar separator,
                                       const ControlProgress& progress) {
    CrossControlResult result;
    result.organisation = input.organisation;
    if (input.pairs.empty()) return result;
    if (progress.start) progress.start(static_cast<int>(input.pairs.size()) - 1);
    const auto formulaError = [](const QVariant& description) {
        return QStringLiteral("Ошибка в формуле: ") + description.toString() +
               QStringLiteral("\n\rВведите формулу заново.");
    };
    int processed = 0;
    std::string bytes;  // the evaluated expressions' bytes, one buffer for the run
    for (const ControlPair& pair : input.pairs) {
        if (!pairComplete(pair)) {
            result.stopMessage = QStringLiteral("Вкажить форму звітності!");
            return result;
        }
        const QString left = pair.name.toString();
        const QString right = pair.name1.toString();
        const auto leftScan = anyFormFilled(left, input.filledForms);
        if (!leftScan) {
            result.stopMessage = formulaError(pair.nameLong);
            return result;
        }
        const auto rightScan = anyFormFilled(right, input.filledForms);
        if (!rightScan) {
            result.stopMessage = formulaError(pair.nameLong1);
            return result;
        }
        if (*rightScan) {
            QString leftExpression;
            SubstituteFlagSums(left, leftExpression, input.sums, input.reportType, separator);
            double leftValue = evaluate(leftExpression, separator, bytes);
            if (pair.isAbs.toInt() == 1) leftValue = std::fabs(leftValue);
            QString rightExpression;
            SubstituteFlagSums(right, rightExpression, input.sums, input.reportType, separator);
            double rightValue = evaluate(rightExpression, separator, bytes);
            if (pair.isAbs1.toInt() == 1) rightValue = std::fabs(rightValue);
            ++result.pairs;
            if (std::fabs(leftValue - rightValue) > 0.001) {
                result.lines.push_back({input.formNumbers.value(pair.kodForm),
                                        pair.nameLong.toString(), pair.nameLong1.toString(),
                                        reportNumber(leftValue, 2, separator),
                                        reportNumber(rightValue, 2, separator),
                                        leftExpression + u'=', rightExpression + u'='});
            }
        }
        ++processed;
        if (progress.step && !progress.step(processed)) {
            result.outcome = ControlOutcome::Stopped;
            return result;
        }
    }
    result.outcome =
        result.lines.empty() ? ControlOutcome::NoDeviations : ControlOutcome::Deviations;
    return result;
}

CrossControlResult runCrossControl(TDM& dm, int kodDanper, int kodObj, int reportType,
                                   QChar separator, const ControlProgress& progress) {
    return computeCrossControl(readCrossControlInput(dm, kodDanper, kodObj, reportType), separator,
                               progress);
}

QString controlOutcomeText(ControlOutcome outcome, bool acrossForms) {
    switch (outcome) {
        case ControlOutcome::NoFormulas:
            return acrossForms
                       ? QStringLiteral("Немає формул в контрольних формах на данний період")
                       : QStringLiteral("Для даної форми немає контрольних формул");
        case ControlOutcome::NoDeviations:
            return acrossForms ? QStringLiteral("Немає відхилень!")
                               : QStringLiteral("Обробка даних закінчена. Помилок не виявлено.");
        default:
            return {};
    }
}

}  // namespace zelvan
