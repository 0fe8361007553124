#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "core/storage/location.h"

namespace zelvan {

class Database;

struct ColumnDef {
    QString name;
    QString type;  // the declared SQL type
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    QString primaryKey;  // empty when the table has none

    QStringList columnNames() const;
};

// Every table of the reporting database with its columns, in a fixed order.
const std::vector<TableDef>& reportingTables();

// The table of that name (any letter case); nullptr when there is none.
const TableDef* findTable(const QString& name);

// Creates every table and index in an empty database.
void createSchema(const Database& db);
// Creates every table alone: for rows loaded in bulk, the indexes made after them are made
// whole at once, faster than kept up row by row.
void createTables(const Database& db);

// Creates the indexes the program's lookups rely on where a database lacks them (a
// database folder that came from elsewhere).
void ensureIndexes(const Database& db);
// Whether the database has every index the program wants and none that one of them
// replaced: ensureIndexes has nothing to do (one look at the schema).
bool indexesComplete(const Database& db);
// The names of the indexes the program wants that the database lacks.
QStringList missingIndexes(const Database& db);
// The columns of the program's first index on the table, joined by ", ", or empty when the
// program makes none: rows copied in this order go into that index at its end, page after
// page, where rows in any other order would land all over it.
QString firstIndexColumns(const QString& table);

// Empty when the database holds every table with every column; otherwise a text that
// names what is missing.
QString schemaProblems(const Database& db);

// What a database from outside (an update archive, a medium) holds besides plain tables
// and their indexes: views, triggers, virtual tables and computed columns, each of which
// could run work of its own, without end, when its rows are read or written. Empty when
// there is nothing of the kind; otherwise one item for each, named.
QStringList foreignSchemaProblems(const Database& db);

}  // namespace zelvan
