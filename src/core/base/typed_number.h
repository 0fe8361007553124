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

// A number as a person writes it, typed, pasted or read from a file, as the grid keeps it:
// with the user's decimal separator, its thousands set off by spaces, no-break or narrow
// no-break spaces or apostrophes in groups of three (or by the other separator), and "."
// or "," as the decimal point when the text leaves no doubt. Anything else is given back
// as it stands, for the save's check to refuse.
QString personNumberText(const QString& text, QChar decimalSeparator);

}  // namespace zelvan
