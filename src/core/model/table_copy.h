#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/model/schema.h"

namespace zelvan {

class Database;

// The statements that copy the program's tables between database files: the single-table
// files of a data set, the rows of an update or a return, and the checks of a file from
// outside.

// A new database file holding one table of ours with its rows and nothing else (no index
// the department does not need, no free pages).
void writeSingleTable(const Database& db, const QString& table, const QString& newFile);

// How a copy of rows goes.
struct RowCopy {
    int seconds = 0;                  // the longest the copy may take
    std::function<void()> tick = {};  // called between the tables, for a window to stay alive
    // Run inside the copy's transaction before anything is written (the backup of what the
    // copy replaces): the write lock is held from then on, so that no other connection's
    // save comes in between.
    std::function<void()> first = {};
    // The organisation whose values (ZNACHENIE) are replaced: its rows go and the source's
    // rows of it come; other organisations' values stay. Without one, the whole table.
    std::optional<qint64> valuesOf = std::nullopt;
};

// Replaces the rows of the given tables of ours by those of the same tables in the
// database file `source`, column by column of ours, in one transaction: nothing else of
// that database (its schema, its indexes, constraints or collations, its other tables, its
// settings) is taken over. The copy may grow the database only by a few times the source's
// size. Throws ZelvanError with the old rows in place.
void copyRowsInto(const Database& db, const QString& source,
                  const std::vector<const TableDef*>& tables, const RowCopy& how);

}  // namespace zelvan
