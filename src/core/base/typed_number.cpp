#include "core/base/typed_number.h"

#include <QByteArray>
#include <QList>
#include <QStringView>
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

// The marks that set off thousands in a number a person writes: a space, a no-break or
// narrow no-break space, an apostrophe.
bool thousandsMark(QChar c) {
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F) || c == u'\'' ||
           c == QChar(0x2019);
}

bool allDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// Whether the thousands marks of a text, if it has any, each stand between groups of
// digits: one to three before the first, exactly three after each.
bool thousandsGroupsHold(QStringView text) {
    qsizetype first = -1;
    for (qsizetype i = 0; i < text.size() && first < 0; ++i)
        if (thousandsMark(text.at(i))) first = i;
    if (first < 0) return true;
    QStringView lead = text.left(first);
    if (lead.startsWith(u'-') || lead.startsWith(u'+')) lead = lead.mid(1);
    if (lead.size() < 1 || lead.size() > 3 || !allDigits(lead)) return false;
    qsizetype at = first;
    while (at < text.size() && thousandsMark(text.at(at))) {
        const QStringView group = text.mid(at + 1, 3);
        if (group.size() != 3 || !allDigits(group)) return false;
        at += 4;
        // After a group: another mark, the end, or anything but a further digit.
        if (at < text.size() && text.at(at).isDigit()) return false;
    }
    // No mark after the number's whole part.
    for (qsizetype i = at; i < text.size(); ++i)
        if (thousandsMark(text.at(i))) return false;
    return true;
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

QString personNumberText(const QString& text, QChar decimalSeparator) {
    // Most values come as the user writes them: digits, perhaps a minus and the user's own
    // point. They are taken as they are.
    {
        qsizetype at = text.startsWith(u'-') ? 1 : 0;
        bool point = false;
        bool plain = at < text.size();
        for (; at < text.size() && plain; ++at) {
            const QChar c = text.at(at);
            if (c == decimalSeparator && !point && at > 0 && at + 1 < text.size())
                point = true;
            else
                plain = c >= u'0' && c <= u'9';
        }
        if (plain) return text;
    }
    const QString trimmed = text.trimmed();
    // The thousands' spaces and apostrophes go, where they set off groups of three digits:
    // "12 34" is no number a person writes, and is left for the check to refuse.
    if (!thousandsGroupsHold(trimmed)) return trimmed;
    QString bare;
    bare.reserve(trimmed.size());
    for (QChar c : trimmed) {
        if (thousandsMark(c)) continue;
        bare += c;
    }
    QStringView body(bare);
    const bool negative = body.startsWith(u'-');
    if (negative || body.startsWith(u'+')) body = body.mid(1);
    const qsizetype dots = body.count(u'.');
    const qsizetype commas = body.count(u',');
    QString digits;
    QString fraction;
    if (dots == 0 && commas == 0) {
        digits = body.toString();
    } else {
        // The last mark is the decimal point when both kinds stand, or when the one mark
        // stands once and is not followed by exactly three digits (which could be
        // thousands either way), or is the user's own; a mark that repeats sets off
        // thousands.
        const QChar last = body.lastIndexOf(u'.') > body.lastIndexOf(u',') ? u'.' : u',';
        const QChar other = last == u'.' ? u',' : u'.';
        const qsizetype lastCount = last == u'.' ? dots : commas;
        const qsizetype at = body.lastIndexOf(last);
        const QStringView after = body.mid(at + 1);
        bool decimal = false;
        if (dots > 0 && commas > 0)
            decimal = lastCount == 1;
        else if (lastCount == 1)
            decimal = last == decimalSeparator || after.size() != 3;
        if (lastCount == 1 && !decimal)
            return trimmed;  // "1,234" with "." the user's point: it could be either
        // The marks before the decimal point set off thousands: groups of three digits
        // after a first group of one to three.
        const QChar thousands = decimal ? other : last;
        const QStringView whole = body.left(decimal ? at : body.size());
        const QList<QStringView> groups = whole.split(thousands);
        for (qsizetype g = 0; g < groups.size() && groups.size() > 1; ++g) {
            const qsizetype size = groups.at(g).size();
            if (g == 0 ? (size < 1 || size > 3) : size != 3) return trimmed;
        }
        for (QStringView group : groups) digits += group;
        if (decimal) fraction = after.toString();
    }
    if (!allDigits(digits) || (!fraction.isEmpty() && !allDigits(fraction))) return trimmed;
    QString value = negative ? QStringLiteral("-") + digits : digits;
    if (!fraction.isEmpty()) value += decimalSeparator + fraction;
    return value;
}

}  // namespace zelvan
