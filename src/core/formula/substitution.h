#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/error.h"
#include "core/model/stored_values.h"
#include "core/model/tdm.h"

namespace zelvan {

// A reference field of a formula text that is not a decimal integer.
class IntegerConversionError : public ZelvanError {
  public:
    using ZelvanError::ZelvanError;
};

// A value as the controls write it into an expression: the general format with up to
// 15 significant digits, plain when the value is at least 0.00001 in magnitude and has
// at most 15 integer digits, otherwise scientific (1E20, 1.5E-6); the given decimal
// separator; no thousands separator.
QString valueText(double value, QChar decimalSeparator);
// The same text written over `text`, in its own storage when that is large enough.
void writeValueText(double value, QChar decimalSeparator, QString& text);

// The stored values of one form for one selection, looked up by grid column and row.
// When the set holds a cell twice, the first row counts.
class ValueSet {
  public:
    ValueSet() = default;
    explicit ValueSet(const std::vector<StoredCell>& cells);

    // Nothing when the set has no row for the cell; an empty stored value counts as 0.
    std::optional<double> find(int col, int row) const;

  private:
    static long long key(int col, int row) {
        return (static_cast<long long>(col) << 32) ^ static_cast<unsigned>(row);
    }
    // A form's cells fill most of a rectangle of columns and rows: they are kept in a
    // grid over that rectangle, looked up by position. Cells scattered far apart go to
    // a hash instead, so that the grid is never much larger than the set.
    int firstCol_ = 0;
    int firstRow_ = 0;
    int cols_ = 0;
    int rows_ = 0;
    std::vector<double> grid_;
    std::vector<bool> present_;
    std::unordered_map<long long, double> scattered_;
};

// The value scale of a report type: 1 keeps values in hryvnias, any other divides by 1000.
inline double scaledValue(double stored, int reportType) {
    return reportType == 1 ? stored : stored / 1000;
}

// Turns a reference formula (UTF-8, as stored) into an arithmetic expression appended to
// `output`: every cell reference form,column,row, becomes "(" + the cell's value + ")"
// (0 for a cell without a value), written with '.' as the evaluator reads it; the
// characters ( ) * + - / are copied; #text@ copies the text. A "#" without a closing "@"
// copies the rest of the formula and ends the substitution. Throws
// IntegerConversionError for a column or row field that is not an integer.
void SubstituteReferences(std::string_view formula, std::string& output, const ValueSet& values,
                          int reportType);

// A substituted expression as a deviation shows it: every '.' becomes the decimal
// separator, so that the formula's own numbers read like the values.
QString shownExpression(std::string_view expression, QChar decimalSeparator);

// Turns a flag-sum formula (references each followed by one joining character) into an
// arithmetic expression appended to `output`: each reference becomes "(" + the sum of
// the cell's values over all classifier combinations and states of the organisation
// for the period + ")" followed by the joining character. Throws
// IntegerConversionError for a field that is not an integer.
//
// A run over many formulas that reads in one transaction (the values cannot change under
// it) passes `sums`: each cell's sum is then read once however many formulas name it.
struct FlagSumKey {
    int form = 0;
    int col = 0;
    int row = 0;
    bool operator==(const FlagSumKey&) const = default;
};
struct FlagSumKeyHash {
    size_t operator()(const FlagSumKey& k) const noexcept {
        return std::hash<quint64>()((quint64(quint32(k.form)) << 32) ^
                                    (quint64(quint32(k.col)) << 16) ^ quint32(k.row));
    }
};
using CellSums = std::unordered_map<FlagSumKey, std::optional<double>, FlagSumKeyHash>;
void SubstituteFlagSums(QStringView formula, QString& output, TDM& dm, int period, int organisation,
                        int reportType, QChar decimalSeparator, CellSums* sums = nullptr);

// The same in two steps, for a run that reads all it needs before it computes: the cells
// a formula names (appended to `cells`; IntegerConversionError for a field that is not an
// integer), their sums read into `sums` (each cell once), and the substitution from
// `sums` alone (a cell it lacks counts as one without values).
void collectFlagSumCells(QStringView formula, std::vector<FlagSumKey>& cells);
void readFlagSums(TDM& dm, const std::vector<FlagSumKey>& cells, int period, int organisation,
                  CellSums& sums);
void SubstituteFlagSums(QStringView formula, QString& output, const CellSums& sums, int reportType,
                        QChar decimalSeparator);

}  // namespace zelvan
