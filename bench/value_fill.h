#pragma once

// A database filled with many values, as a department's database holds them: spread over
// organisations (10,000 each), 40 forms, 38 columns and 298 rows; or all of one
// organisation, as the organisation's own database holds them.
#include <sqlite3.h>

#include <QString>

#include "core/model/schema.h"
#include "core/storage/sqlite_database.h"

namespace zelvan::bench {

// Adds `count` values to the database at `path`, of the organisation `organisation` when
// it is given, else of organisations 1000, 1001, …. They go in without the values'
// indexes, which are then made whole: far quicker than keeping them up row by row.
inline void fillOtherValues(const QString& path, int count, int organisation = 0) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    for (const char* drop :
         {"drop index if exists ZNACHENIE_ORG_CELL", "drop index if exists ZNACHENIE_VALUES"})
        sqlite3_exec(db, drop, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into ZNACHENIE (KOD_FORM, KOD_OBJ, KOD_STAN, KOD_DANPER, KOD_K, "
                       "KOD_F, KOD_Z, KOD_G, NOMER_COL, NOMER_ROW, ZNACHENIE, CHECK_KONTROL) "
                       "values (?1, ?2, 1, 41, 1, 2, 3, 4, ?3, ?4, ?5, 1)",
                       -1, &insert, nullptr);
    for (int i = 0; i < count; ++i) {
        sqlite3_bind_int(insert, 1, 500 + i % 40);
        sqlite3_bind_int(insert, 2, organisation != 0 ? organisation : 1000 + i / 10000);
        sqlite3_bind_int(insert, 3, 3 + (i / 40) % 38);
        sqlite3_bind_int(insert, 4, 3 + (i / 1520) % 298);
        sqlite3_bind_double(insert, 5, i * 1.25);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const SqliteDatabase indexed(path, SqliteDatabase::Mode::OpenExisting);
    ensureIndexes(indexed);
    indexed.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

}  // namespace zelvan::bench
