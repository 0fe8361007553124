#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace zelvan {

class Database;

// The name of the database file in a database folder.
inline const QString kDatabaseFileName = QStringLiteral("zelvan.sqlite");

// Where a reporting database is, the one thing a caller needs to reach it: a database
// folder, which holds the database file (zelvan.sqlite) and what goes with the database
// (form templates, documents, backups, the staging of an exchange); or a PostgreSQL
// server that several workstations share, with the workstation's own folder for the
// files that go with it.
class DatabaseLocation {
  public:
    DatabaseLocation() = default;
    explicit DatabaseLocation(QString folder) : folder_(std::move(folder)) {}
    // The database on the server of `uri` (postgresql://user@host:port/database), the
    // files that go with it in `folder`; `workstation` names this workstation to the
    // server.
    static DatabaseLocation onServer(QString uri, QString folder, QString workstation = {});
    // A server when the text is a PostgreSQL URI, else the database folder it names.
    static DatabaseLocation fromText(const QString& text);

    // The folder of the files that go with the database (and of the database file, when
    // the database is one).
    const QString& folder() const { return folder_; }
    // The server's URI; empty for a database file.
    const QString& server() const { return server_; }
    const QString& workstation() const { return workstation_; }
    bool isServer() const { return !server_.isEmpty(); }
    bool isEmpty() const { return folder_.isEmpty() && server_.isEmpty(); }
    // As the user is shown it (a server without any password).
    QString shown() const;

    bool operator==(const DatabaseLocation&) const = default;

  private:
    QString folder_;
    QString server_;
    QString workstation_;
};

// Opens the database at `location` for reading and writing. `check` runs on the
// connection before anything is written to the database or beside it: a database it
// refuses by throwing is left exactly as it was, and the error goes on. Throws
// DatabaseError with a text that names the place and what is wrong with it (no folder,
// no rights, no database).
std::unique_ptr<Database> openDatabase(const DatabaseLocation& location,
                                       const std::function<void(const Database&)>& check = {});

// The version of the database engine the program runs on (for "Про програму").
QString databaseEngineVersion();

// Makes a new, empty database at `location` (a folder that has none yet) and opens it.
std::unique_ptr<Database> createDatabase(const DatabaseLocation& location);

}  // namespace zelvan
