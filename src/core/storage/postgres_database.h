#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "core/storage/database.h"

namespace zelvan {

// A reporting database on a PostgreSQL server, through Qt's PostgreSQL driver. The server
// is named by a libpq connection URI ("postgresql://user@host:5432/zelvan?sslmode=
// verify-full"); the password comes from ~/.pgpass (or PGPASSFILE) as for every
// PostgreSQL client, never from the URI or the program's settings. The workstation
// identifier, when given, is the connection's application_name: the server's list of
// connections then names the workstations. The copies to and from database files write
// and read SQLite files, the exchange's format.
class PostgresDatabase final : public Database {
  public:
    PostgresDatabase(const QString& uri, const QString& workstation = {});
    ~PostgresDatabase() override;

    QString shownLocation() const override;
    // The server's version ("15.18"), as it says it.
    QString serverVersion() const;

    void withTimeLimit(int seconds, const std::function<void()>& work) const override;
    std::vector<SchemaObject> schemaObjects() const override;
    QStringList tableColumns(const QString& table) const override;
    QStringList computedColumns(const QString& table) const override;
    std::unique_ptr<FastStatement> prepareFast(const QString& sql) const override;
    void forEachRow(const QString& sql, const std::vector<Binding>& bindings,
                    const std::function<void(const RowReader&)>& row) const override;
    void copyTo(const QString& path,
                const std::optional<TableScope>& only = std::nullopt) const override;
    void snapshotInto(const QString& newFile,
                      const std::function<void()>& tick = {}) const override;
    void copyTableInto(const QString& newFile, const QString& table, const QString& create,
                       const QStringList& columns) const override;
    void replaceRowsFrom(const QString& source, const std::vector<ReplacedRows>& tables,
                         const RowReplacement& how) const override;
    // The rows go in by the server's bulk copy (COPY … FROM STDIN), several times faster
    // than inserts; through inserts when libpq cannot be reached.
    void insertRows(const QString& table, const QStringList& columns, QSqlQuery& rows,
                    const std::function<void()>& tick = {}) const override;
    std::unique_ptr<RowWriter> writeRows(const QString& table,
                                         const QStringList& columns) const override;

    // Whether rows go in by the server's bulk copy (libpq reached under Qt's driver).
    bool bulkCopyAvailable() const;

    class CopyIn;

  protected:
    void beginDeferred() const override;
    void beginImmediate(const QString& lockName) const override;
    void beginExclusive() const override;
    void beginReading() const override;
    void ensureConnected() const override;
    QString errorText(const QSqlError& error) const override;

  private:
    // What every connection of the program sets up on the server once it is made.
    void setUpSession() const;
    // The program's other connections to this database, as the user is told of them:
    // "робоче місце 12 (користувач ivan)". This process's own connections are not among them.
    QStringList otherWorkstations() const;
    // A bulk copy into the table; none when libpq cannot be reached.
    std::unique_ptr<CopyIn> copyInto(const QString& table, const QStringList& columns,
                                     std::function<void()> tick) const;
    // A failure's text as the user is told it: a missing right, a connection lost.
    QString explained(const QString& text, const QString& code) const;
    // What a user without the rights for a step is told; `why` is the server's reason.
    QString rightsText(const QString& why) const;

    // Every table of ours with its columns and their types as a SQLite file declares them,
    // the server's own row key left out.
    struct TableShape {
        QString name;
        QStringList columns;
        QStringList types;
    };
    std::vector<TableShape> tableShapes() const;
    void writeTablesInto(const QString& newFile, const std::function<void()>& tick,
                         const std::optional<TableScope>& only = std::nullopt) const;

    QString shown_;
    // The server's process serving this connection.
    mutable int backend_ = 0;
    // A statement failed: the connection may be lost, and is looked at before the next.
    mutable bool suspect_ = false;
};

// Whether a database location text names a server (a PostgreSQL URI) rather than a folder.
bool isServerUri(const QString& text);

// Empty when `uri` is empty or names a server the way the program takes it (postgresql://
// user@host:port/database, no password in it); otherwise what is wrong, for the user.
QString serverUriProblem(const QString& uri);

// The URI as the user may be shown it: without a password, should one have been written
// into it.
QString shownServerUri(const QString& uri);

}  // namespace zelvan
