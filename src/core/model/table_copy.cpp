#include "core/model/table_copy.h"

#include "core/model/schema.h"
#include "core/storage/database.h"

namespace zelvan {

void writeSingleTable(const Database& db, const QString& table, const QString& newFile) {
    const TableDef* def = findTable(table);
    QStringList columns;
    for (const ColumnDef& column : def->columns) {
        QString definition = column.name + u' ' + column.type;
        if (column.name == def->primaryKey) definition += QStringLiteral(" PRIMARY KEY");
        columns << definition;
    }
    db.copyTableInto(newFile, def->name, columns.join(QStringLiteral(", ")), def->columnNames());
}

void copyRowsInto(const Database& db, const QString& source,
                  const std::vector<const TableDef*>& tables, const RowCopy& how) {
    std::vector<ReplacedRows> replaced;
    for (const TableDef* table : tables) {
        ReplacedRows rows{.table = table->name, .columns = table->columnNames()};
        // The values of one organisation when it is named: a database may hold several,
        // and the others' values are none of this copy's business.
        if (how.valuesOf && table->name == QStringLiteral("ZNACHENIE")) {
            rows.scope = RowScope{.column = QStringLiteral("KOD_OBJ"), .value = *how.valuesOf};
        }
        // In the order of the table's first index: a million values then go into that
        // index at its end instead of all over it, three to four times faster.
        rows.order = firstIndexColumns(table->name);
        replaced.push_back(std::move(rows));
    }
    db.replaceRowsFrom(
        source, replaced,
        RowReplacement{.seconds = how.seconds, .tick = how.tick, .first = how.first});
}

}  // namespace zelvan
