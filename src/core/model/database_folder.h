#pragma once

#include <QString>

namespace zelvan {

// Creates a new database folder (made when missing) holding a reporting database
// with every table and index. With `withDemo` the tables are filled with the demo
// reporting set. Refuses, with ZelvanError, a folder that already holds a database.
// Returns the path of the database file.
QString createDatabaseFolder(const QString& folder, bool withDemo);

// Makes every table and index in an empty database, filled with the demo reporting set
// when `withDemo`.
class Database;
void fillDatabase(const Database& db, bool withDemo);

// A new database (as createDatabaseFolder without the demo set) in an empty folder,
// with the report templates of `templatesFolder` in place of the built-in ones when
// that folder has them. A failure leaves the folder as empty as it was.
QString createDatabaseWithTemplates(const QString& folder, const QString& templatesFolder);

// The installed program's default report templates: share/zelvan/templates beside the
// program's bin folder (empty when the program runs from elsewhere).
QString installedTemplatesFolder();

// Writes the Word templates of the demo forms (.docx) into a database folder.
void writeDemoTemplates(const QString& folder);

// Reads one demo table text (tab-separated; the first line names the columns; an
// empty field is NULL; "\t", "\n" and "\\" stand for a tab, a line break and a
// backslash) into the named table. Columns must be those of the table.
void loadTableText(const Database& db, const QString& table, const QByteArray& text);

}  // namespace zelvan
