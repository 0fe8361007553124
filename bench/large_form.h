#pragma once

// The large form the entry and spreadsheet benchmarks work on: 40 columns × 300 rows,
// columns 1 (names) and 2 (row codes 1001 …) and rows 1 and 2 headings.
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "core/storage/database.h"

namespace zelvan::bench {

constexpr int kLargeCols = 40;
constexpr int kLargeRows = 300;

// Describes the form `kodForm` in the database, inside the caller's transaction.
inline void describeLargeForm(Database& db, int kodForm) {
    db.exec(QStringLiteral("insert into S_FORM (KOD_FORM, NOMER_FORM, NAME_FORM, KOD_DANPER, "
                           "KOD_TYPE_ZVITNOST, KOD_TYPE_FORM, ROUNDTOWHOLE) values (:f, 50, "
                           "'Велика форма', 41, 1, 1, 0)"),
            {{QStringLiteral(":f"), kodForm}});
    QSqlQuery col = db.prepare(QStringLiteral("insert into S_COLUMN values (?, ?, ?, ?)"));
    for (int c = 1; c <= kLargeCols; ++c) {
        for (const QVariant& v :
             {QVariant(kodForm), QVariant(c), QVariant(c), QVariant(c <= 2 ? 1 : 0)})
            col.addBindValue(v);
        db.run(col);
    }
    QSqlQuery row = db.prepare(QStringLiteral("insert into S_ROW values (?, ?, ?, ?, 0)"));
    QSqlQuery cell =
        db.prepare(QStringLiteral("insert into DISABLE_CELL (KOD_FORM, NOMER_COL, NOMER_ROW, "
                                  "NAME_CELL, KOD_PRIZN) values (?, ?, ?, ?, 1)"));
    const auto fixed = [&](int c, int r, const QString& text) {
        for (const QVariant& v : {QVariant(kodForm), QVariant(c), QVariant(r), QVariant(text)})
            cell.addBindValue(v);
        db.run(cell);
    };
    for (int r = 1; r <= kLargeRows; ++r) {
        for (const QVariant& v :
             {QVariant(kodForm), QVariant(r), QVariant(r), QVariant(r <= 2 ? 1 : 0)})
            row.addBindValue(v);
        db.run(row);
        fixed(1, r, QStringLiteral("Показник рядка %1").arg(r));
        fixed(2, r, QString::number(1000 + r));
    }
}

}  // namespace zelvan::bench
