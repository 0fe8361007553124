#include "core/model/database_copy.h"

#include <QDir>
#include <QSqlQuery>
#include <QtEndian>
#include <array>

#include "core/base/error.h"
#include "core/model/database_folder.h"
#include "core/model/org_registry.h"
#include "core/model/schema.h"
#include "core/os/files.h"
#include "core/storage/database.h"
#include "core/storage/location.h"
#include "core/trust/digest.h"

namespace zelvan {

namespace {

// How a column is read and written: by the type the table declares, so that both engines
// give the same value whatever their own types.
ColumnKind kindOf(const ColumnDef& column) {
    const QString type = column.type.toUpper();
    if (type.startsWith(u"INT")) return ColumnKind::Integer;
    if (type.startsWith(u"REAL") || type.startsWith(u"NUMERIC") || type.startsWith(u"DOUBLE"))
        return ColumnKind::Number;
    return ColumnKind::Text;
}

std::vector<ColumnKind> kindsOf(const TableDef& table) {
    std::vector<ColumnKind> kinds;
    for (const ColumnDef& column : table.columns) kinds.push_back(kindOf(column));
    return kinds;
}

// The digest of a table's rows that does not depend on their order: the sum of every
// row's SHA-256 (its first 16 bytes as two numbers, each summed modulo 2^64). A row's
// bytes: for each value a mark of its kind, then an integer's or a double's eight bytes
// (a zero without its sign) or a text's length and UTF-8 bytes; none is a mark alone.
class TableDigest {
  public:
    explicit TableDigest(const TableDef& table) : check_{table.name, 0, {}} {}

    void add(const SqlValue* values, size_t count) {
        row_.resize(0);  // its storage kept for the next row
        for (const SqlValue* value = values; value != values + count; ++value) {
            switch (value->kind) {
                case SqlValue::Kind::None:
                    row_ += 'Z';
                    break;
                case SqlValue::Kind::Integer:
                    row_ += 'I';
                    row_.append(reinterpret_cast<const char*>(&value->integer), 8);
                    break;
                case SqlValue::Kind::Real: {
                    const double number = value->real == 0 ? 0.0 : value->real;
                    row_ += 'N';
                    row_.append(reinterpret_cast<const char*>(&number), 8);
                    break;
                }
                case SqlValue::Kind::Text: {
                    const quint32 size = quint32(value->text.size());
                    row_ += 'T';
                    row_.append(reinterpret_cast<const char*>(&size), sizeof size);
                    row_.append(value->text.data(), value->text.size());
                    break;
                }
            }
        }
        const Sha256::Digest digest = hash_(row_);
        sum_[0] += qFromBigEndian<quint64>(digest.data());
        sum_[1] += qFromBigEndian<quint64>(digest.data() + 8);
        ++check_.rows;
    }

    TableCheck result() const {
        TableCheck check = check_;
        check.digest = QStringLiteral("%1%2")
                           .arg(sum_[0], 16, 16, QLatin1Char('0'))
                           .arg(sum_[1], 16, 16, QLatin1Char('0'));
        return check;
    }

  private:
    TableCheck check_;
    std::array<quint64, 2> sum_{0, 0};
    QByteArray row_;
    Sha256 hash_;
};

// Each row of a table, its values read by their declared kinds, in bulk.
void forEachTableRow(const Database& db, const TableDef& table, const QString& order,
                     const std::function<void(const SqlValue* values, size_t count)>& each) {
    const std::vector<ColumnKind> kinds = kindsOf(table);
    std::vector<SqlValue> values(kinds.size(), SqlValue::none());
    // The names come from the program's own table list.
    forEachRow(db,
               QStringLiteral("select %1 from %2%3")
                   .arg(table.columnNames().join(QStringLiteral(", ")), table.name, order),
               {}, [&](const RowReader& row) {
                   for (size_t c = 0; c < kinds.size(); ++c)
                       values[c] = valueOf(row, int(c), kinds[c]);
                   each(values.data(), values.size());
               });
}

// The rows of a table and their digest.
TableCheck checkTable(const Database& db, const TableDef& table) {
    TableDigest digest(table);
    forEachTableRow(db, table, {},
                    [&](const SqlValue* values, size_t count) { digest.add(values, count); });
    return digest.result();
}

// Copies one table's rows, the engine's fastest way in; returns the source's check, made
// from the same rows on their way. A table without a key of its own keeps the order its
// rows were written in (the card is shown in it).
TableCheck copyTable(const Database& from, const Database& to, const TableDef& table) {
    const QString order = table.primaryKey.isEmpty()
                              ? QStringLiteral(" order by ") + from.dialect().rowKey()
                              : QString();
    const std::unique_ptr<RowWriter> writer = to.writeRows(table.name, table.columnNames());
    TableDigest digest(table);
    forEachTableRow(from, table, order, [&](const SqlValue* values, size_t count) {
        writer->add(values, count);
        digest.add(values, count);
    });
    writer->finish();
    return digest.result();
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
        createTables(*target);
        Transaction reading(*source);
        // A department's database carries its registry of organisations along.
        std::vector<const TableDef*> tables;
        for (const TableDef& table : reportingTables()) tables.push_back(&table);
        if (source->hasTable(organisationRegistryTable().name)) {
            ensureOrganisationRegistry(*target);
            tables.push_back(&organisationRegistryTable());
        }
        // The rows first, the indexes made whole after them, then every table checked.
        std::vector<TableCheck> sourceChecks;
        for (const TableDef* table : tables)
            sourceChecks.push_back(copyTable(*source, *target, *table));
        ensureIndexes(*target);
        for (size_t i = 0; i < tables.size(); ++i) {
            const TableDef& table = *tables[i];
            const TableCheck& there = sourceChecks[i];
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
