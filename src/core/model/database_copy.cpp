#include "core/model/database_copy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSqlQuery>
#include <QtEndian>
#include <array>

#include "core/base/error.h"
#include "core/model/database_folder.h"
#include "core/model/schema.h"
#include "core/os/files.h"
#include "core/storage/database.h"
#include "core/storage/location.h"

namespace zelvan {

namespace {

// A value as the digest reads it: the same text on every engine for the same value (a
// number by its double, a text by its UTF-8 bytes, nothing marked as such).
void appendCanonical(QByteArray& row, const QVariant& value) {
    if (value.isNull()) {
        row += "\\N";
    } else {
        switch (value.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
            case QMetaType::Double:
                row += QByteArray::number(value.toDouble(), 'g', 17);
                break;
            default:
                row += 'T' + value.toString().toUtf8();
        }
    }
    row += '\x1f';
}

// The rows of a table and a digest of them that does not depend on their order: the sum of
// every row's SHA-256 (its first 16 bytes as two numbers, each summed modulo 2^64).
TableCheck checkTable(const Database& db, const TableDef& table) {
    TableCheck check{table.name, 0, {}};
    std::array<quint64, 2> sum{0, 0};
    QSqlQuery rows = db.exec(QStringLiteral("select %1 from %2")
                                 .arg(table.columnNames().join(QStringLiteral(", ")), table.name));
    QByteArray row;
    while (rows.next()) {
        row.clear();
        for (size_t c = 0; c < table.columns.size(); ++c) appendCanonical(row, rows.value(int(c)));
        const QByteArray hash = QCryptographicHash::hash(row, QCryptographicHash::Sha256);
        sum[0] += qFromBigEndian<quint64>(hash.constData());
        sum[1] += qFromBigEndian<quint64>(hash.constData() + 8);
        ++check.rows;
    }
    check.digest = QStringLiteral("%1%2")
                       .arg(sum[0], 16, 16, QLatin1Char('0'))
                       .arg(sum[1], 16, 16, QLatin1Char('0'));
    return check;
}

// Copies one table's rows. A table without a key of its own keeps the order its rows were
// written in (the card is shown in it).
void copyTable(const Database& from, const Database& to, const TableDef& table) {
    const QString order = table.primaryKey.isEmpty()
                              ? QStringLiteral(" order by ") + from.dialect().rowKey()
                              : QString();
    // The names come from the program's own table list.
    QSqlQuery rows =
        from.exec(QStringLiteral("select %1 from %2%3")
                      .arg(table.columnNames().join(QStringLiteral(", ")), table.name, order));
    to.insertRows(table.name, table.columnNames(), rows);
}

}  // namespace

std::vector<TableCheck> copyDatabase(const DatabaseLocation& from, const DatabaseLocation& to) {
    const std::unique_ptr<Database> source = openDatabase(from);
    if (const QString problems = schemaProblems(*source); !problems.isEmpty())
        throw ZelvanError(QStringLiteral("База даних \"%1\" не відповідає програмі: %2; нічого не "
                                         "скопійовано.")
                              .arg(from.shown(), problems));
    // The target: a new database folder, or a server's database without the program's tables.
    bool madeFolder = false;
    std::unique_ptr<Database> target;
    if (to.isServer()) {
        target = openDatabase(to);
        if (target->hasTable(QStringLiteral("ZNACHENIE")))
            throw ZelvanError(
                QStringLiteral("У базі даних \"%1\" уже є таблиці програми; нічого не "
                               "скопійовано.")
                    .arg(to.shown()));
    } else {
        if (fileExistsIgnoringCase(to.folder(), kDatabaseFileName))
            throw ZelvanError(
                QStringLiteral("У папці \"%1\" уже є база даних; нічого не скопійовано.")
                    .arg(to.shown()));
        madeFolder = !QDir(to.folder()).exists();
        if (!makePrivateFolder(to.folder()))
            throw ZelvanError(QStringLiteral("Не вдалося створити папку \"%1\".").arg(to.shown()));
        target = createDatabase(to);
    }
    std::vector<TableCheck> checks;
    try {
        Transaction transaction(*target);
        // The tables and their rows in one transaction: a failure leaves nothing made.
        createSchema(*target);
        Transaction reading(*source);
        for (const TableDef& table : reportingTables()) {
            copyTable(*source, *target, table);
            const TableCheck there = checkTable(*source, table);
            const TableCheck here = checkTable(*target, table);
            if (there.rows != here.rows || there.digest != here.digest)
                throw ZelvanError(
                    QStringLiteral(
                        "Таблиця %1 скопійована не так, як є (%2 рядків, а мало бути %3); "
                        "нічого не скопійовано.")
                        .arg(table.name)
                        .arg(here.rows)
                        .arg(there.rows));
            checks.push_back(here);
        }
        reading.commit();
        transaction.commit();
    } catch (...) {
        if (!to.isServer()) {
            const QString file = QDir(to.folder()).filePath(kDatabaseFileName);
            target.reset();
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(file + QLatin1String(suffix));
            if (madeFolder) QDir(to.folder()).removeRecursively();
        }
        throw;
    }
    return checks;
}

}  // namespace zelvan
