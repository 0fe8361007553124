#include "core/base/typed_number.h"

#include <QByteArray>
#include <charconv>
#include <cmath>
#include <system_error>

namespace zelvan {

namespace {

// Whether a number of digits, one '.' and an exponent, which a double cannot hold, is out
// of range by being too small (its first significant digit far right of the point)
// rather than too large.
bool belowSmallestDouble(const char* begin, const char* end) {
    long order = 0;  // the place of the first significant digit, 0 for the units
    bool seenPoint = false;
    bool significant = false;
    const char* p = begin;
    for (; p != end && *p != 'e'; ++p) {
        if (*p == '.') {
            seenPoint = true;
        } else if (!significant) {
            if (*p != '0') significant = true;
            if (seenPoint) --order;
        } else if (!seenPoint) {
            ++order;
        }
    }
    if (p != end) {
        long exponent = 0;
        std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
        order += exponent;
    }
    return order < 0;
}

}  // namespace

std::optional<double> readTypedNumber(const QString& typed, QChar separator) {
    const QString text = typed.trimmed();
    QByteArray normal;
    normal.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) normal += char(text[i++].unicode());
    int digits = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        normal += char(text[i++].unicode());
        ++digits;
    }
    if (i < n && text[i] == separator) {
        normal += '.';
        ++i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            normal += char(text[i++].unicode());
            ++digits;
        }
    }
    if (digits == 0) return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        normal += 'e';
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) normal += char(text[i++].unicode());
        int exponentDigits = 0;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            normal += char(text[i++].unicode());
            ++exponentDigits;
        }
        if (exponentDigits == 0) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    // Read in the C rules whatever the process locale says (under uk_UA the C library
    // would stop at the '.').
    const char* begin = normal.constData();
    const char* end = begin + normal.size();
    const bool negative = *begin == '-';
    if (*begin == '+' || negative) ++begin;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (stop != end) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Too small for a double is zero, as the engine would store it; too large is no number.
        if (!belowSmallestDouble(begin, end)) return std::nullopt;
        value = 0;
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    if (!std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

int typedDecimals(const QString& typed, QChar separator) {
    const QString text = typed.trimmed();
    qsizetype at = text.indexOf(separator);
    qsizetype exponentAt = text.indexOf(u'e', 0, Qt::CaseInsensitive);
    const qsizetype fractionEnd = exponentAt < 0 ? text.size() : exponentAt;
    int decimals = 0;
    if (at >= 0 && at < fractionEnd) {
        decimals = int(fractionEnd - at - 1);
        while (decimals > 0 && text[at + decimals] == u'0') --decimals;
    }
    if (exponentAt >= 0) decimals -= text.mid(exponentAt + 1).toInt();
    return decimals < 0 ? 0 : decimals;
}

}  // namespace zelvan
