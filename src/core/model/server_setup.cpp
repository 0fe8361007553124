#include "core/model/server_setup.h"

#include <QSqlQuery>

#include "core/base/error.h"
#include "core/model/database_folder.h"
#include "core/model/schema.h"
#include "core/storage/database.h"
#include "core/storage/location.h"

namespace zelvan {

void initServerDatabase(const Database& db, bool withDemo) {
    if (db.hasTable(QStringLiteral("ZNACHENIE")))
        throw ZelvanError(
            QStringLiteral("У базі даних \"%1\" уже є таблиці програми; її не змінено.")
                .arg(db.shownLocation()));
    fillDatabase(db, withDemo);
    // The roles are the server's, shared by its databases: made once. The names are the
    // program's own.
    db.exec(QStringLiteral(
        "do $$ begin "
        "if not exists (select 1 from pg_roles where rolname = 'zelvan_entry') then "
        "create role zelvan_entry nologin; end if; "
        "if not exists (select 1 from pg_roles where rolname = 'zelvan_admin') then "
        "create role zelvan_admin nologin; end if; "
        "execute format('grant usage on schema %I to zelvan_entry, zelvan_admin', "
        "current_schema()); "
        "execute format('grant select on all tables in schema %I to zelvan_entry', "
        "current_schema()); "
        "execute format('grant usage on all sequences in schema %I to zelvan_entry, "
        "zelvan_admin', current_schema()); "
        "execute format('grant select, insert, update, delete, truncate on all tables in "
        "schema %I to zelvan_admin', current_schema()); "
        "end $$"));
    // Those who enter values write the values and the card, and nothing else.
    db.exec(QStringLiteral("grant insert, update, delete on ZNACHENIE, SORG to zelvan_entry"));
}

QString initServerDatabase(const QString& uri, bool withDemo) {
    const std::unique_ptr<Database> db = openDatabase(DatabaseLocation::onServer(uri, QString()));
    initServerDatabase(*db, withDemo);
    return db->shownLocation();
}

QString serverReport(const QString& uri) {
    const std::unique_ptr<Database> db = openDatabase(DatabaseLocation::onServer(uri, QString()));
    QSqlQuery version = db->exec(QStringLiteral("select current_setting('server_version')"));
    const QString shownVersion = version.next() ? version.value(0).toString() : QString();
    const QString problems = schemaProblems(*db);
    QString tables;
    if (!db->hasTable(QStringLiteral("ZNACHENIE")))
        tables =
            QStringLiteral("таблиць програми ще немає (створіть їх командою zelvan-cli db init)");
    else if (!problems.isEmpty())
        tables = QStringLiteral("таблиці програми неповні: ") + problems;
    else
        tables = QStringLiteral("таблиці програми на місці");
    return QStringLiteral("З'єднання встановлено: %1.\nСервер PostgreSQL %2; %3.\nВаші права: %4.")
        .arg(db->shownLocation(), shownVersion, tables,
             db->hasTable(QStringLiteral("ZNACHENIE")) ? serverRights(*db)
                                                       : QStringLiteral("ще невідомі"));
}

QString serverRights(const Database& db) {
    QSqlQuery rights = db.exec(QStringLiteral(
        "select has_table_privilege('S_FORM', 'DELETE'), has_table_privilege('ZNACHENIE', "
        "'INSERT')"));
    if (!rights.next()) return QStringLiteral("невідомо");
    if (rights.value(0).toBool()) return QStringLiteral("адміністратор");
    if (rights.value(1).toBool()) return QStringLiteral("введення даних");
    return QStringLiteral("лише читання");
}

}  // namespace zelvan
