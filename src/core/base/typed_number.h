#pragma once

#include <QChar>
#include <QString>
#include <optional>

namespace zelvan {

// Reads a number typed with the given decimal separator: blanks around it, an optional
// sign, digits with at most one separator, an optional exponent. Nothing when it is none.
std::optional<double> readTypedNumber(const QString& text, QChar decimalSeparator);

// The number of decimals a typed number really has (trailing zeros and the exponent
// counted); the precision rules are decided on it rather than on a rounded double.
int typedDecimals(const QString& text, QChar decimalSeparator);

}  // namespace zelvan
