#include "core/storage/dialect.h"

namespace zelvan {

QString Dialect::columnType(const QString& declared) const {
    if (engine_ == Engine::SQLite) return declared;
    const QString upper = declared.trimmed().toUpper();
    if (upper == QStringLiteral("INTEGER")) return QStringLiteral("bigint");
    if (upper == QStringLiteral("REAL")) return QStringLiteral("double precision");
    if (upper == QStringLiteral("TEXT")) return QStringLiteral("text");
    if (upper == QStringLiteral("NUMERIC")) return QStringLiteral("numeric");
    // A declared length (VARCHAR(n)) is never enforced by SQLite, and data sets from there
    // hold longer texts: a server keeps them as texts of any length too.
    if (upper.startsWith(QStringLiteral("VARCHAR"))) return QStringLiteral("text");
    return declared.toLower();
}

QString Dialect::rowKey() const {
    return engine_ == Engine::SQLite ? QStringLiteral("rowid") : QStringLiteral("ROW_KEY");
}

QString Dialect::rowKeyDefinition() const {
    if (engine_ == Engine::SQLite) return {};
    return QStringLiteral("ROW_KEY bigint generated always as identity primary key");
}

}  // namespace zelvan
