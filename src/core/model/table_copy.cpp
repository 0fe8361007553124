#include "core/model/table_copy.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlQuery>
#include <algorithm>

#include "core/base/error.h"
#include "core/model/schema.h"
#include "core/storage/database.h"

namespace zelvan {

namespace {

// Whether a table of an attached database has exactly our columns in our order.
bool hasOurColumns(const Database& db, const TableDef& def, const QString& schema) {
    QSqlQuery info = db.exec(QStringLiteral("select name from pragma_table_info(:t, :s)"),
                             {{QStringLiteral(":t"), def.name}, {QStringLiteral(":s"), schema}});
    QStringList columns;
    while (info.next()) columns << info.value(0).toString().toUpper();
    return columns == def.columnNames();
}

}  // namespace

void writeSingleTable(const QString& source, const QString& table, const QString& newFile) {
    const TableDef* def = findTable(table);
    QStringList columns;
    for (const ColumnDef& column : def->columns) {
        QString definition = column.name + u' ' + column.type;
        if (column.name == def->primaryKey) definition += QStringLiteral(" PRIMARY KEY");
        columns << definition;
    }
    Database single(newFile, Database::Mode::Scratch);
    single.exec(QStringLiteral("attach database :file as source"),
                {{QStringLiteral(":file"), source}});
    // The names come from the program's own table list.
    single.exec(QStringLiteral("create table main.%1 (%2)")
                    .arg(def->name, columns.join(QStringLiteral(", "))));
    // With the same columns in the same order the engine copies the rows' records as
    // they are, without taking them apart; otherwise column by column.
    const QString names = def->columnNames().join(QStringLiteral(", "));
    single.exec(hasOurColumns(single, *def, QStringLiteral("source"))
                    ? QStringLiteral("insert into main.%1 select * from source.%1").arg(def->name)
                    : QStringLiteral("insert into main.%1 (%2) select %2 from source.%1")
                          .arg(def->name, names));
    single.exec(QStringLiteral("detach database source"));
}

bool passesQuickCheck(const Database& db) {
    QSqlQuery check = db.exec(QStringLiteral("PRAGMA quick_check"));
    return check.next() && check.value(0).toString() == QStringLiteral("ok");
}

bool passesQuickCheck(const QString& path) {
    try {
        return passesQuickCheck(Database(path, Database::Mode::ReadOnly));
    } catch (const ZelvanError&) {
        return false;
    }
}

QString textEncoding(const Database& db) {
    QSqlQuery encoding = db.exec(QStringLiteral("PRAGMA encoding"));
    return encoding.next() ? encoding.value(0).toString() : QStringLiteral("UTF-8");
}

QStringList tableColumns(const Database& db, const QString& table) {
    QSqlQuery info = db.exec(
        QStringLiteral("select p.name from sqlite_master m join pragma_table_info(m.name) p "
                       "where m.type = 'table' and m.name = :t collate nocase"),
        {{QStringLiteral(":t"), table}});
    QStringList columns;
    while (info.next()) columns << info.value(0).toString();
    return columns;
}

void copyRowsInto(const Database& db, const QString& source,
                  const std::vector<const TableDef*>& tables, const RowCopy& how) {
    db.exec(QStringLiteral("attach database :file as upd"), {{QStringLiteral(":file"), source}});
    QSqlQuery sizes =
        db.exec(QStringLiteral("select page_size, page_count, max_page_count "
                               "from pragma_page_size, pragma_page_count, pragma_max_page_count"));
    sizes.next();
    const qint64 pageBytes = std::max<qint64>(sizes.value(0).toLongLong(), 512);
    const qint64 allowed =
        sizes.value(1).toLongLong() + 4 * (QFileInfo(source).size() / pageBytes) + 1024;
    const qint64 previousMax = sizes.value(2).toLongLong();
    sizes.finish();
    // Numbers of the program's own making, not text from outside.
    db.exec(QStringLiteral("PRAGMA main.max_page_count=%1").arg(allowed));
    const auto restore = qScopeGuard([&] {
        try {
            db.exec(QStringLiteral("PRAGMA main.max_page_count=%1").arg(previousMax));
            db.exec(QStringLiteral("detach database upd"));
        } catch (const ZelvanError&) {
            // The connection is closed with the program; nothing to tell the user.
        }
    });
    db.withTimeLimit(how.seconds, [&] {
        db.transaction(
            [&] {
                if (how.first) how.first();
                for (const TableDef* table : tables) {
                    // Table and column names come from the program's own table list.
                    const QString columns = table->columnNames().join(QStringLiteral(", "));
                    // The values of one organisation when it is named: a database may hold
                    // several, and the others' values are none of this copy's business.
                    const bool oneOrganisation =
                        how.valuesOf && table->name == QStringLiteral("ZNACHENIE");
                    std::vector<Binding> organisation;
                    if (oneOrganisation)
                        organisation.push_back({QStringLiteral(":obj"), *how.valuesOf});
                    const QString where =
                        oneOrganisation ? QStringLiteral(" where KOD_OBJ = :obj") : QString();
                    db.exec(QStringLiteral("delete from main.%1%2").arg(table->name, where),
                            organisation);
                    // In the order of the table's first index: a million values then go into
                    // that index at its end instead of all over it, three to four times
                    // faster. The order comes from the source's own index when it has one; a
                    // damaged one is harmless here, since every row read is inserted into our
                    // tables and indexes as any other row.
                    const QString order = firstIndexColumns(table->name);
                    db.exec(QStringLiteral("insert into main.%1 (%2) select %2 from upd.%1%3%4")
                                .arg(table->name, columns, where,
                                     order.isEmpty() ? QString()
                                                     : QStringLiteral(" order by ") + order),
                            organisation);
                    if (how.tick) how.tick();
                }
            },
            Database::Begin::Immediate);
    });
}

}  // namespace zelvan
