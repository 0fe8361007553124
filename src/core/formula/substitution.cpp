#include "core/formula/substitution.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "core/base/cents.h"

namespace zelvan {

namespace {

// A formula's text as a message shows it: UTF-16 as it is, bytes as UTF-8.
QString shownText(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}
QString shownText(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Reads the text up to the next comma as a decimal integer and moves past the comma.
template <typename Char>
int readField(std::basic_string_view<Char> formula, size_t& pos) {
    const size_t n = formula.size();
    // The usual field: a few ASCII digits and the comma, read in one pass.
    {
        size_t i = pos;
        int value = 0;
        while (i < n && i - pos < 9 && formula[i] >= '0' && formula[i] <= '9')
            value = value * 10 + int(formula[i++] - '0');
        if (i > pos && i < n && formula[i] == ',') {
            pos = i + 1;
            return value;
        }
    }
    // Anything else (a sign, a long or bad field, no comma) the careful way: an optional
    // sign and decimal digits only, no blanks, no other notation, within an int.
    const size_t comma = formula.find(Char(','), pos);
    const std::basic_string_view<Char> field = comma == std::basic_string_view<Char>::npos
                                                   ? std::basic_string_view<Char>()
                                                   : formula.substr(pos, comma - pos);
    bool ok = false;
    long long value = 0;
    if (!field.empty()) {
        const bool negative = field.front() == '-';
        size_t i = (field.front() == '+' || negative) ? 1 : 0;
        ok = i < field.size();
        for (; ok && i < field.size(); ++i) {
            ok = field[i] >= '0' && field[i] <= '9';
            value = value * 10 + (ok ? int(field[i] - '0') : 0);
            ok = ok && value <= 2147483648LL;
        }
        if (negative) value = -value;
        ok = ok && value <= 2147483647LL;
    }
    if (!ok || comma == std::basic_string_view<Char>::npos) {
        const QString shown =
            shownText(comma == std::basic_string_view<Char>::npos ? formula.substr(pos) : field);
        throw IntegerConversionError(
            QStringLiteral("Помилка в тексті формули: \"%1\" не є цілим числом (формула \"%2\").")
                .arg(shown, shownText(formula)));
    }
    pos = comma + 1;
    return int(value);
}

// Writes the text of a value as valueText makes it, with '.' for the separator, into
// `out` (at least 48 bytes); returns its length.
int writeValueText(double value, char* out) {
    if (value == 0) {
        out[0] = '0';
        return 1;
    }
    // Money, the usual case: written from its cents.
    if (const std::optional<long long> cents = exactCents(value)) {
        int n = 0;
        const unsigned long long magnitude =
            *cents < 0 ? 0ULL - (unsigned long long)*cents : (unsigned long long)*cents;
        if (*cents < 0) out[n++] = '-';
        n = int(std::to_chars(out + n, out + 48, magnitude / 100).ptr - out);
        const int fraction = int(magnitude % 100);
        if (fraction != 0) {
            out[n++] = '.';
            out[n++] = char('0' + fraction / 10);
            if (fraction % 10 != 0) out[n++] = char('0' + fraction % 10);
        }
        return n;
    }
    // 15 significant digits, rounded: d.dddddddddddddde±x
    char buffer[40];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    const char* p = buffer;
    const bool negative = *p == '-';
    if (negative) ++p;
    char digits[16];
    int count = 0;
    for (; p < result.ptr && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') digits[count++] = *p;
    }
    int exponent = 0;
    if (p < result.ptr) {
        const char* e = p + 1;
        if (e < result.ptr && *e == '+') ++e;
        std::from_chars(e, result.ptr, exponent);
    }
    while (count > 1 && digits[count - 1] == '0') --count;

    int n = 0;
    if (negative) out[n++] = '-';
    if (exponent >= -5 && exponent < 15) {
        if (exponent >= 0) {
            for (int i = 0; i <= exponent; ++i) out[n++] = i < count ? digits[i] : '0';
            if (count > exponent + 1) {
                out[n++] = '.';
                for (int i = exponent + 1; i < count; ++i) out[n++] = digits[i];
            }
        } else {
            out[n++] = '0';
            out[n++] = '.';
            for (int i = -1; i > exponent; --i) out[n++] = '0';
            for (int i = 0; i < count; ++i) out[n++] = digits[i];
        }
    } else {
        out[n++] = digits[0];
        if (count > 1) {
            out[n++] = '.';
            for (int i = 1; i < count; ++i) out[n++] = digits[i];
        }
        out[n++] = 'E';
        const auto e = std::to_chars(out + n, out + 48, exponent);
        n = int(e.ptr - out);
    }
    return n;
}

void appendValue(QString& output, double value, QChar decimalSeparator) {
    char text[48];
    const int n = writeValueText(value, text);
    output += u'(';
    const qsizetype start = output.size();
    output += QLatin1StringView(text, n);
    if (decimalSeparator != u'.')
        for (qsizetype i = start; i < output.size(); ++i)
            if (output.at(i) == u'.') output[i] = decimalSeparator;
    output += u')';
}

void appendValue(std::string& output, double value) {
    char text[48];
    const int n = writeValueText(value, text);
    output += '(';
    output.append(text, size_t(n));
    output += ')';
}

// Copies a value's text into the string's characters (already of that length).
void copyValueText(const char* out, int n, QChar decimalSeparator, QString& text) {
    char16_t* characters = reinterpret_cast<char16_t*>(text.data());
    for (int i = 0; i < n; ++i)
        characters[i] = out[i] == '.' ? decimalSeparator.unicode() : char16_t(out[i]);
}

}  // namespace

QString valueText(double value, QChar decimalSeparator) {
    // Written straight into the string's own characters: a form's values are formatted
    // by the thousand when it opens.
    char out[48];
    const int n = writeValueText(value, out);
    QString text(n, Qt::Uninitialized);
    copyValueText(out, n, decimalSeparator, text);
    return text;
}

void writeValueText(double value, QChar decimalSeparator, QString& text) {
    char out[48];
    const int n = writeValueText(value, out);
    text.resize(n);
    copyValueText(out, n, decimalSeparator, text);
}

ValueSet::ValueSet(const std::vector<StoredCell>& cells) {
    if (cells.empty()) return;
    int lastCol = cells.front().col, lastRow = cells.front().row;
    firstCol_ = lastCol;
    firstRow_ = lastRow;
    for (const StoredCell& cell : cells) {
        firstCol_ = std::min(firstCol_, cell.col);
        lastCol = std::max(lastCol, cell.col);
        firstRow_ = std::min(firstRow_, cell.row);
        lastRow = std::max(lastRow, cell.row);
    }
    const long long width = static_cast<long long>(lastCol) - firstCol_ + 1;
    const long long height = static_cast<long long>(lastRow) - firstRow_ + 1;
    const long long limit = std::max<long long>(4 * static_cast<long long>(cells.size()), 4096);
    if (width <= limit && height <= limit && width * height <= limit) {
        const long long area = width * height;
        cols_ = lastCol - firstCol_ + 1;
        rows_ = lastRow - firstRow_ + 1;
        grid_.assign(static_cast<size_t>(area), 0.0);
        present_.assign(static_cast<size_t>(area), false);
        // Where a cell is stored twice, its first row counts.
        for (const StoredCell& cell : cells) {
            const size_t at =
                size_t(cell.col - firstCol_) * size_t(rows_) + size_t(cell.row - firstRow_);
            if (present_[at]) continue;
            present_[at] = true;
            grid_[at] = cell.value.value_or(0);
        }
        return;
    }
    scattered_.reserve(cells.size());
    for (const StoredCell& cell : cells)
        scattered_.emplace(key(cell.col, cell.row), cell.value.value_or(0));
}

std::optional<double> ValueSet::find(int col, int row) const {
    if (cols_ > 0) {
        const long long c = static_cast<long long>(col) - firstCol_;
        const long long r = static_cast<long long>(row) - firstRow_;
        if (c < 0 || c >= cols_ || r < 0 || r >= rows_) return std::nullopt;
        const size_t at = size_t(c) * size_t(rows_) + size_t(r);
        if (!present_[at]) return std::nullopt;
        return grid_[at];
    }
    const auto it = scattered_.find(key(col, row));
    if (it == scattered_.end()) return std::nullopt;
    return it->second;
}

void SubstituteReferences(std::string_view formula, std::string& output, const ValueSet& values,
                          int reportType) {
    size_t pos = 0;
    const size_t n = formula.size();
    while (pos < n) {
        const char c = formula[pos];
        switch (c) {
            case '(':
            case ')':
            case '*':
            case '+':
            case '-':
            case '/':
                output += c;
                ++pos;
                continue;
            case '#': {
                const size_t close = formula.find('@', pos + 1);
                if (close == std::string_view::npos) {
                    output += formula.substr(pos + 1);
                    return;
                }
                output += formula.substr(pos + 1, close - pos - 1);
                pos = close + 1;
                continue;
            }
            default:
                break;
        }
        // A cell reference: the form field is skipped unread.
        const size_t formEnd = formula.find(',', pos);
        if (formEnd == std::string_view::npos)
            readField(formula, pos);  // reports the missing comma
        pos = formEnd + 1;
        const int col = readField(formula, pos);
        const int row = readField(formula, pos);
        const std::optional<double> stored = values.find(col, row);
        appendValue(output, stored ? scaledValue(*stored, reportType) : 0.0);
    }
}

QString shownExpression(std::string_view expression, QChar decimalSeparator) {
    QString shown = QString::fromUtf8(expression.data(), qsizetype(expression.size()));
    if (decimalSeparator != u'.') shown.replace(u'.', decimalSeparator);
    return shown;
}

namespace {

std::u16string_view utf16View(QStringView text) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                               size_t(text.size()));
}

// Walks the references of a flag-sum formula: `each` is called with every cell and the
// joining character after it (null at the end).
template <typename Each>
void forEachFlagSumReference(QStringView text, Each&& each) {
    const std::u16string_view formula = utf16View(text);
    size_t pos = 0;
    const size_t n = formula.size();
    do {
        const int form = readField(formula, pos);
        const int col = readField(formula, pos);
        const int row = readField(formula, pos);
        QChar joining;
        if (pos < n) joining = QChar(formula[pos++]);
        each(FlagSumKey{form, col, row}, joining);
    } while (pos < n);
}

}  // namespace

void collectFlagSumCells(QStringView formula, std::vector<FlagSumKey>& cells) {
    forEachFlagSumReference(formula, [&](const FlagSumKey& cell, QChar) { cells.push_back(cell); });
}

void readFlagSums(TDM& dm, const std::vector<FlagSumKey>& cells, int period, int organisation,
                  CellSums& sums) {
    for (const FlagSumKey& cell : cells) {
        const auto [known, added] = sums.try_emplace(cell);
        if (added)
            known->second =
                dm.valueLookups().flagSum(cell.form, cell.col, cell.row, period, organisation);
    }
}

void SubstituteFlagSums(QStringView text, QString& output, const CellSums& sums, int reportType,
                        QChar decimalSeparator) {
    forEachFlagSumReference(text, [&](const FlagSumKey& cell, QChar joining) {
        const auto known = sums.find(cell);
        if (known != sums.end() && known->second)
            appendValue(output, scaledValue(*known->second, reportType), decimalSeparator);
        else
            output += QStringLiteral("(0)");
        if (!joining.isNull()) output += joining;
    });
}

void SubstituteFlagSums(QStringView text, QString& output, TDM& dm, int period, int organisation,
                        int reportType, QChar decimalSeparator, CellSums* sums) {
    std::vector<FlagSumKey> cells;
    collectFlagSumCells(text, cells);
    CellSums own;
    CellSums& read = sums ? *sums : own;
    readFlagSums(dm, cells, period, organisation, read);
    SubstituteFlagSums(text, output, read, reportType, decimalSeparator);
}

}  // namespace zelvan
