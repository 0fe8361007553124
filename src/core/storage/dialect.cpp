#include "core/storage/dialect.h"

namespace zelvan {

QString Dialect::columnType(const QString& declared) const {
    if (engine_ == Engine::SQLite) return declared;
    const QString upper = declared.trimmed().toUpper();
    if (upper == QStringLiteral("INTEGER")) return QStringLiteral("bigint");
    if (upper == QStringLiteral("REAL")) return QStringLiteral("double precision");
    if (upper == QStringLiteral("TEXT")) return QStringLiteral("text");
    if (upper == QStringLiteral("NUMERIC")) return QStringLiteral("numeric");
    return declared.toLower();  // varchar(n) is spelt alike
}

QString Dialect::rowKey() const {
    return engine_ == Engine::SQLite ? QStringLiteral("rowid") : QStringLiteral("ROW_KEY");
}

QString Dialect::rowKeyDefinition() const {
    if (engine_ == Engine::SQLite) return {};
    return QStringLiteral("ROW_KEY bigint generated always as identity primary key");
}

}  // namespace zelvan
