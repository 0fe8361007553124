#pragma once

#include <QString>

namespace zelvan {

class Database;

// The two roles of a shared database on a server: the users who enter values and the
// card, and the administrators who may also change the structures (updates, returns,
// period changes). Their rights are the server's own, not only the program's.
inline const QString kEntryRole = QStringLiteral("zelvan_entry");
inline const QString kAdminRole = QStringLiteral("zelvan_admin");

// Makes the program's tables and indexes in an empty database on a server (with the demo
// set when `withDemo`), and the two roles with their rights over them; a login role is
// given one of them by the server's administrator ("grant zelvan_entry to ivanenko").
// Refuses, with ZelvanError, a database that holds the program's tables already.
void initServerDatabase(const Database& db, bool withDemo);
// The same on the database of a server URI; returns the database as the user is shown it.
QString initServerDatabase(const QString& uri, bool withDemo);

// What a check of the server of `uri` found, for the user: the server's version, the
// state of the program's tables there, and the user's rights. Throws DatabaseError with the
// reason when the server cannot be reached.
QString serverReport(const QString& uri);

// What the connected user may do there: "адміністратор", "введення даних" or "лише
// читання".
QString serverRights(const Database& db);

}  // namespace zelvan
