#include "core/model/org_registry.h"

#include <QSqlQuery>

#include "core/base/error.h"
#include "core/model/schema.h"
#include "core/storage/database.h"

namespace zelvan {

const TableDef& organisationRegistryTable() {
    static const TableDef table{QStringLiteral("DEPT_ORG"),
                                {{QStringLiteral("KOD_OBJ"), QStringLiteral("INTEGER")},
                                 {QStringLiteral("NAME"), QStringLiteral("TEXT")},
                                 {QStringLiteral("PUBLIC_KEY"), QStringLiteral("TEXT")},
                                 {QStringLiteral("ADDED"), QStringLiteral("TEXT")}},
                                QStringLiteral("KOD_OBJ")};
    return table;
}

void ensureOrganisationRegistry(const Database& db) {
    const TableDef& table = organisationRegistryTable();
    if (db.hasTable(table.name)) return;
    QStringList columns;
    for (const ColumnDef& column : table.columns)
        columns << column.name + u' ' + db.dialect().columnType(column.type) +
                       (column.name == table.primaryKey ? QStringLiteral(" PRIMARY KEY")
                                                        : QString());
    // The names and types are the program's own.
    db.exec(
        QStringLiteral("create table %1 (%2)").arg(table.name, columns.join(QStringLiteral(", "))));
    // On a server, made after db init granted the rights on the tables then there: the
    // department's administrators keep the registry, those who enter values read it.
    if (db.dialect().engine() == Engine::PostgreSQL)
        db.exec(QStringLiteral(
            "do $$ begin "
            "if exists (select 1 from pg_roles where rolname = 'zelvan_admin') then "
            "grant select, insert, update, delete on DEPT_ORG to zelvan_admin; end if; "
            "if exists (select 1 from pg_roles where rolname = 'zelvan_entry') then "
            "grant select on DEPT_ORG to zelvan_entry; end if; end $$"));
}

void registerOrganisation(const Database& db, const RegisteredOrganisation& organisation) {
    db.transaction(
        [&] {
            ensureOrganisationRegistry(db);
            QSqlQuery taken =
                db.exec(QStringLiteral("select NAME from DEPT_ORG where KOD_OBJ = :code"),
                        {{QStringLiteral(":code"), organisation.code}});
            if (taken.next())
                throw ZelvanError(
                    QStringLiteral("Організацію з кодом %1 уже зареєстровано (\"%2\"); нічого не "
                                   "змінено.")
                        .arg(organisation.code)
                        .arg(taken.value(0).toString()));
            // The key as text: its raw bytes in base64, the same on every engine.
            db.exec(QStringLiteral("insert into DEPT_ORG (KOD_OBJ, NAME, PUBLIC_KEY, ADDED) values "
                                   "(:code, :name, :key, :added)"),
                    {{QStringLiteral(":code"), organisation.code},
                     {QStringLiteral(":name"), organisation.name},
                     {QStringLiteral(":key"),
                      organisation.publicKey.isEmpty()
                          ? QVariant()
                          : QVariant(QString::fromLatin1(organisation.publicKey.toBase64()))},
                     {QStringLiteral(":added"), organisation.added}});
        },
        Database::Begin::Immediate, QStringLiteral("organisation registry"));
}

std::vector<RegisteredOrganisation> registeredOrganisations(const Database& db) {
    std::vector<RegisteredOrganisation> organisations;
    if (!db.hasTable(QStringLiteral("DEPT_ORG"))) return organisations;
    forEachRow(
        db,
        QStringLiteral("select KOD_OBJ, NAME, PUBLIC_KEY, ADDED from DEPT_ORG order by "
                       "KOD_OBJ"),
        {}, [&](const RowReader& row) {
            organisations.push_back(
                {.code = row.integer(0),
                 .name = row.text(1),
                 .publicKey = row.isNull(2) ? QByteArray() : QByteArray::fromBase64(row.utf8(2)),
                 .added = row.text(3)});
        });
    return organisations;
}

bool unregisterOrganisation(const Database& db, qint64 code) {
    if (!db.hasTable(QStringLiteral("DEPT_ORG"))) return false;
    QSqlQuery removed = db.exec(QStringLiteral("delete from DEPT_ORG where KOD_OBJ = :code"),
                                {{QStringLiteral(":code"), code}});
    return removed.numRowsAffected() > 0;
}

}  // namespace zelvan
