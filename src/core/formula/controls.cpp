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
    // The comparison its sign asks for ("=" when the sign is empty); none for another sign,
    // which then finds no deviation.
    enum class Sign { Equal, AtMost, AtLeast, Other } sign = Sign::Equal;
};

double roundTo2(double value) {
    return std::round(value * 100) / 100;
}

// The comparison a stored sign asks for, read from its bytes: blanks and control
// characters (codes up to 32, single bytes in UTF-8) around it do not count.
TempFormula::Sign parsedSign(QByteArrayView sign) {
    while (!sign.isEmpty() && static_cast<unsigned char>(sign.front()) <= 32) sign = sign.sliced(1);
    while (!sign.isEmpty() && static_cast<unsigned char>(sign.back()) <= 32) sign.chop(1);
    using Sign = TempFormula::Sign;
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

// The printed names of a form's rows and columns, read once when the first deviation
// needs them. A row or column without a printed name is named by its number; where
// several are stored the first counts.
class CellLabels {
  public:
    CellLabels(TDM& dm, int kodForm) : dm_(dm), kodForm_(kodForm) {}

    QString label(int col, int row) {
        if (!loaded_) load();
        const auto rowName = rows_.constFind(row);
        const auto colName = cols_.constFind(col);
        return QStringLiteral("рядок ") +
               (rowName != rows_.constEnd() ? *rowName : QString::number(row)) +
               QStringLiteral(", графа ") +
               (colName != cols_.constEnd() ? *colName : QString::number(col));
    }

  private:
    void load() {
        loaded_ = true;
        forEachAxisCaption(dm_, kodForm_, [&](bool isRow, int number, const QString& caption) {
            QHash<int, QString>& names = isRow ? rows_ : cols_;
            if (!names.contains(number)) names.insert(number, caption);
        });
    }

    TDM& dm_;
    int kodForm_;
    bool loaded_ = false;
    QHash<int, QString> rows_;
    QHash<int, QString> cols_;
};

}  // namespace

FormControlResult runFormControl(TDM& dm, const ValueKeys& k, QChar separator,
                                 const ControlProgress& progress) {
    FormControlResult result;
    const Database& db = dm.db();
    result.organisation = readReportOrganisation(dm);

    int checkNegative = 0;
    QSet<int> invertedRows;
    struct Selected {
        TempFormula formula;
        double storedValue = 0;
    };
    std::vector<Selected> selected;
    ValueSet values;
    // The reads in one transaction: the formulas and the values they are checked against
    // come from the same state of the database.
    db.transaction([&] {
        if (const auto settings = formControlSettings(dm, k.kodForm)) {
            result.reportType = settings->reportType;
            checkNegative = settings->checkNegative;
        }
        for (int row : zelvan::invertedRows(dm, k.kodForm)) invertedRows.insert(row);

        // The selection's stored values, read once: the formulas' own cells and every
        // reference are looked up in them.
        values = ValueSet(storedCells(dm.db(), k));
        // Every formula of the form and period once, with its cell's stored value (0 when
        // the cell has none), in the order of their cells.
        {
            forEachFormula(dm, k.kodForm, k.kodDanper, [&](const RowReader& row) {
                Selected s;
                s.formula.kodFormula = int(row.integer(0));
                s.formula.col = int(row.integer(1));
                s.formula.row = int(row.integer(2));
                // Most formulas name no dependency: its text is made only when one does.
                const QByteArrayView depend = row.utf8View(3);
                s.formula.dependent = !depend.isEmpty();
                if (s.formula.dependent) {
                    const QString text = QString::fromUtf8(depend);
                    bool isCode = false;
                    const int code = text.toInt(&isCode);
                    if (isCode && QString::number(code) == text) s.formula.partner = code;
                }
                s.storedValue = values.find(s.formula.col, s.formula.row).value_or(0.0);
                s.formula.stored = roundTo2(s.storedValue);
                s.formula.name = row.utf8(4);
                s.formula.nameLong = row.utf8(5);
                s.formula.isAbs = int(row.integer(6));
                s.formula.sign = parsedSign(row.utf8View(7));
                selected.push_back(std::move(s));
            });
        }
    });
    if (selected.empty()) return result;

    // The copy by the dependency rule: a formula whose partner is missing is dropped, and
    // so is one whose own cell holds zero while its partner's does not.
    // The formulas are looked up by code only when one names a dependency.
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
    QHash<int, const TempFormula*> tempByKey;
    if (anyDependent) {
        tempByKey.reserve(qsizetype(temp.size()));
        for (const TempFormula& t : temp) tempByKey.insert(t.kodFormula, &t);
    }

    if (progress.start) progress.start(static_cast<int>(temp.size()) - 1);
    CellLabels labels(dm, k.kodForm);

    int processed = 0;
    // One buffer for every formula's expression: its storage is kept from one formula to
    // the next, and the text shown is made only for a deviation.
    std::string expression;
    std::string scratch;
    for (const TempFormula& f : temp) {
        expression.clear();
        SubstituteReferences(std::string_view(f.name.constData(), size_t(f.name.size())),
                             expression, values, result.reportType);
        double computed = evaluate(expression, separator, scratch);
        double stored = result.reportType == 1 ? f.stored : f.stored / 1000;

        bool inverted = false;
        if (checkNegative == 0) {
            computed = std::fabs(computed);
            stored = std::fabs(stored);
        } else if (f.isAbs == 1) {
            computed = std::fabs(computed);
        } else if (invertedRows.contains(f.row)) {
            stored = -stored;
            inverted = true;
        }

        bool deviation = false;
        switch (f.sign) {
            case TempFormula::Sign::Equal:
                deviation = std::fabs(stored - computed) > 0.001;
                break;
            case TempFormula::Sign::AtLeast:
                deviation = computed > stored;
                break;
            case TempFormula::Sign::AtMost:
                deviation = computed < stored;
                break;
            case TempFormula::Sign::Other:
                break;
        }

        if (deviation && f.dependent) {
            const TempFormula* partner = f.partner ? tempByKey.value(*f.partner, nullptr) : nullptr;
            if (partner && partner->dependent) {
                if (stored == 0)
                    deviation = inverted ? computed < 0 : computed > 0;
                else if (std::fabs(std::fabs(stored) - std::fabs(computed)) < 0.001)
                    deviation = inverted ? computed > 0 : computed < 0;
            }
        }

        if (deviation) {
            FormDeviation line;
            line.col = f.col;
            line.row = f.row;
            line.columns[0] = labels.label(f.col, f.row);
            line.columns[1] = reportNumber(stored, 3, separator);
            line.columns[2] = QString::fromUtf8(f.nameLong);
            line.columns[3] = shownExpression(expression, separator) + u'=';
            line.columns[4] = reportNumber(computed, 3, separator);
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

namespace {

// The pre-scan of one side: every reference's form field must be an integer; returns
// whether any form of the side has values (nothing when a form field is not one).
std::optional<bool> anyFormFilled(TDM& dm, const QString& formula, int kodDanper, int kodObj,
                                  QHash<int, bool>& filledForms) {
    bool filled = false;
    qsizetype pos = 0;
    const qsizetype n = formula.size();
    while (pos < n) {
        const qsizetype comma = formula.indexOf(u',', pos);
        bool ok = false;
        const QStringView field =
            comma < 0 ? QStringView(formula).mid(pos) : QStringView(formula).mid(pos, comma - pos);
        const int form = field.toInt(&ok);
        if (!ok) return std::nullopt;
        if (!filled) {
            // Within the run's read transaction the answer for a form cannot change.
            auto known = filledForms.constFind(form);
            if (known == filledForms.constEnd())
                known =
                    filledForms.insert(form, dm.valueLookups().formFilled(form, kodDanper, kodObj));
            filled = *known;
        }
        // Past the three fields and the joining character.
        qsizetype next = pos;
        for (int field = 0; field < 3 && next >= 0; ++field) {
            next = formula.indexOf(u',', next);
            if (next >= 0) ++next;
        }
        if (next < 0) break;
        pos = next + 1;
    }
    return filled;
}

}  // namespace

CrossControlResult runCrossControl(TDM& dm, int kodDanper, int kodObj, int reportType,
                                   QChar separator, const ControlProgress& progress) {
    CrossControlResult result;
    result.organisation = readReportOrganisation(dm);
    const std::vector<ControlPair> pairs = dm.quViewKontr(kodDanper, reportType);
    if (pairs.empty()) return result;
    if (progress.start) progress.start(static_cast<int>(pairs.size()) - 1);

    QHash<int, QString> formNumbers;
    const auto formNumber = [&](int kodForm) {
        const auto found = formNumbers.constFind(kodForm);
        if (found != formNumbers.constEnd()) return *found;
        const std::optional<FormTitle> title = formTitle(dm, kodForm);
        const QString number = title ? title->number : QString();
        formNumbers.insert(kodForm, number);
        return number;
    };

    int processed = 0;
    QHash<int, bool> filledForms;
    // Cells named by several formulas are summed once: all reads are in one transaction.
    CellSums sums;
    std::string bytes;  // the evaluated expressions' bytes, one buffer for the run
    // One read transaction for the whole run: every sum sees the same values.
    dm.db().transaction([&] {
        for (const ControlPair& pair : pairs) {
            if (pair.name.isNull() || pair.name1.isNull() || pair.name.toString().isEmpty() ||
                pair.name1.toString().isEmpty()) {
                result.stopMessage = QStringLiteral("Вкажить форму звітності!");
                return;
            }
            const QString left = pair.name.toString();
            const QString right = pair.name1.toString();
            const auto leftScan = anyFormFilled(dm, left, kodDanper, kodObj, filledForms);
            if (!leftScan) {
                result.stopMessage = QStringLiteral("Ошибка в формуле: ") +
                                     pair.nameLong.toString() +
                                     QStringLiteral("\n\rВведите формулу заново.");
                return;
            }
            const auto rightScan = anyFormFilled(dm, right, kodDanper, kodObj, filledForms);
            if (!rightScan) {
                result.stopMessage = QStringLiteral("Ошибка в формуле: ") +
                                     pair.nameLong1.toString() +
                                     QStringLiteral("\n\rВведите формулу заново.");
                return;
            }
            if (*rightScan) {
                QString leftExpression;
                SubstituteFlagSums(left, leftExpression, dm, kodDanper, kodObj, reportType,
                                   separator, &sums);
                double leftValue = evaluate(leftExpression, separator, bytes);
                if (pair.isAbs.toInt() == 1) leftValue = std::fabs(leftValue);
                QString rightExpression;
                SubstituteFlagSums(right, rightExpression, dm, kodDanper, kodObj, reportType,
                                   separator, &sums);
                double rightValue = evaluate(rightExpression, separator, bytes);
                if (pair.isAbs1.toInt() == 1) rightValue = std::fabs(rightValue);
                ++result.pairs;
                if (std::fabs(leftValue - rightValue) > 0.001) {
                    result.lines.push_back({formNumber(pair.kodForm), pair.nameLong.toString(),
                                            pair.nameLong1.toString(),
                                            reportNumber(leftValue, 2, separator),
                                            reportNumber(rightValue, 2, separator),
                                            leftExpression + u'=', rightExpression + u'='});
                }
            }
            ++processed;
            if (progress.step && !progress.step(processed)) {
                result.outcome = ControlOutcome::Stopped;
                return;
            }
        }
    });
    if (!result.stopMessage.isEmpty() || result.outcome == ControlOutcome::Stopped) return result;
    result.outcome =
        result.lines.empty() ? ControlOutcome::NoDeviations : ControlOutcome::Deviations;
    return result;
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
