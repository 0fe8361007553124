#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/model/report_selection.h"
#include "core/storage/location.h"

namespace zelvan {

class StoredValueLookups;

class Database;

// A grid position.
struct CellPos {
    int col = 0;
    int row = 0;
    bool operator==(const CellPos&) const = default;
};

// One control pair of a control form (statement quViewKontr): the left side is the
// formula of column 2, the right side the formula of column 3 on the same row.
struct ControlPair {
    int kodForm = 0;
    int kodDanper = 0;
    QVariant nameLong;   // left side's description
    QVariant nameLong1;  // right side's description
    QVariant name;       // left side's formula text
    QVariant name1;      // right side's formula text
    int kodTypeZvitnost = 0;
    int priznakZelvan = 0;
    QVariant isAbs;
    QVariant isAbs1;
};

// The data module: owns the connection to the reporting database of the database
// folder and the ready-made statements. Statements are prepared once per connection
// and bound for every use.
class TDM {
  public:
    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Points the data module at a database. It is opened when it is there; it is never
    // created here. Failures are kept for probe().
    void pointAt(const DatabaseLocation& location);

    const DatabaseLocation& location() const { return location_; }
    bool isOpen() const { return db_ != nullptr; }

    // Who makes the indexes a database lacks: runs `work` (which opens a connection of its
    // own, so that it may run on another thread) and returns when it is done.
    using IndexMaker = std::function<void(const std::function<void()>& work)>;

    // Checks that the folder holds a reporting database: runs "Select * From Sorg" and
    // checks every table and column. Throws DatabaseError with the reason. Then makes the
    // indexes the program wants and the database lacks: through `makeIndexes` when given
    // (on a large database that takes a while, and the windows show it), else at once.
    void probe(const IndexMaker& makeIndexes = {});

    // The open database; throws DatabaseError when the folder gave none.
    const Database& db() const;

    // The statements, as the data module carries them.
    static const QString quViewKontrSql;
    static const QString quSorgSql;
    static const QString quIntegerCellSql;
    static const QString quTempSql;

    // The lookups of the stored values that the control across forms runs by the
    // thousand, prepared once on this connection.
    StoredValueLookups& valueLookups();

    // The control pairs of the control forms of the period and report type.
    std::vector<ControlPair> quViewKontr(int kodDanper, int kodTypeZvitnost);

    // The grid positions of the form's cells that take whole numbers only.
    std::vector<CellPos> quIntegerCell(int kodForm);

  private:
    QSqlQuery& prepared(std::unique_ptr<QSqlQuery>& slot, const QString& sql);
    // Drops the statements prepared on a connection that was since made anew.
    void forgetStaleStatements();

    DatabaseLocation location_;
    QString openError_;
    bool schemaChecked_ = false;  // the schema was checked as the database was opened
    std::unique_ptr<Database> db_;
    std::unique_ptr<StoredValueLookups> valueLookups_;
    std::unique_ptr<QSqlQuery> integerCell_;
    quint64 preparedOn_ = 0;  // the connection's generation the statements were prepared on
};

}  // namespace zelvan
