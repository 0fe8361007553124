#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "core/storage/database.h"

class QSqlDriver;

namespace zelvan {

// A reporting database in one SQLite file, through Qt's SQLite driver for statements and
// the engine's own interface for the fast paths (kept prepared statements, scanned reads,
// the memory map, the backup interface, VACUUM INTO). Every file on a medium or in an
// archive is one of these.
class SqliteDatabase final : public Database {
  public:
    enum class Mode {
        OpenExisting,  // the file must exist; it is never created by accident
        Create,        // the file must not exist yet
        // A new file (it must not exist yet) that nobody reads before it is whole and
        // that is copied into once: written without a journal and without waiting for
        // the disk (whoever needs it there syncs it once, whole). It stands alone: no
        // log files beside it.
        Scratch,
        // The file must exist and is only read: nothing is written to it or beside
        // it, not even a journal, and its schema is not trusted to run functions. For
        // a file from elsewhere, checked before the program takes it for its own.
        ReadOnly,
    };

    SqliteDatabase(const QString& filePath, Mode mode);
    // Opens an existing file for reading and writing, but first runs `check` on it while
    // nothing has been written to it or beside it (the journal mode is set only after):
    // a file `check` refuses by throwing is left exactly as it was, and the error goes
    // on. One connection does what a read-only check and a second opening would.
    SqliteDatabase(const QString& filePath,
                   const std::function<void(const SqliteDatabase&)>& check);
    ~SqliteDatabase() override;

    const QString& filePath() const { return filePath_; }
    QString shownLocation() const override;

    // Whether the engine finds the file intact (its quick check).
    bool passesQuickCheck() const;
    // The file's text encoding ("UTF-8", "UTF-16le", ...).
    QString textEncoding() const;

    void withTimeLimit(int seconds, const std::function<void()>& work) const override;
    std::vector<SchemaObject> schemaObjects() const override;
    QStringList tableColumns(const QString& table) const override;
    QStringList computedColumns(const QString& table) const override;
    QHash<QString, QStringList> allTableColumns() const override;
    std::unique_ptr<FastStatement> prepareFast(const QString& sql) const override;
    void forEachRow(const QString& sql, const std::vector<Binding>& bindings,
                    const std::function<void(const RowReader&)>& row) const override;
    void forEachScannedRow(const QString& columns, const QString& rest,
                           const std::vector<Binding>& bindings,
                           const std::function<void(const ScannedRow&)>& row) const override;
    void copyTo(const QString& path,
                const std::optional<TableScope>& only = std::nullopt) const override;
    void snapshotInto(const QString& newFile,
                      const std::function<void()>& tick = {}) const override;
    void copyTableInto(const QString& newFile, const QString& table, const QString& create,
                       const QStringList& columns) const override;
    void replaceRowsFrom(const QString& source, const std::vector<ReplacedRows>& tables,
                         const RowReplacement& how) const override;

  protected:
    void beginImmediate(const QString& lockName) const override;
    void beginExclusive() const override;
    QString errorText(const QSqlError& error) const override;

  private:
    SqliteDatabase(const QString& filePath, Mode mode,
                   const std::function<void(const SqliteDatabase&)>& check);
    friend class KeptStatement;
    struct KeptStatements;
    void finalizeKeptStatements() const;
    void* engine() const;  // the engine's connection (sqlite3*)

    QString filePath_;
    // The bulk reads' statements, kept prepared for their next run on this connection.
    mutable std::unique_ptr<KeptStatements> kept_;
};

// Whether the file at `path` opens as a database the engine finds intact; a file that
// cannot even be opened is not.
bool passesQuickCheck(const QString& path);

// The version of the SQLite library the program runs with ("3.40.1").
QString sqliteVersion();

// Empty when Qt's SQLite driver and the program use the same libsqlite3 (the fast paths
// take the engine's connection out of the driver); otherwise what differs. Every new
// connection checks it first.
QString sharedEngineProblem(const QSqlDriver* driver);

}  // namespace zelvan
