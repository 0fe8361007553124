#include "core/base/typed_number.h"

#include <QByteArray>
#include <cmath>
#include <cstdlib>

namespace zelvan {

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
    char* end = nullptr;
    const double value = std::strtod(normal.constData(), &end);
    if (end != normal.constData() + normal.size() || !std::isfinite(value)) return std::nullopt;
    return value;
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
