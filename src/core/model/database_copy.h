#pragma once

#include <QString>
#include <vector>

namespace zelvan {

class DatabaseLocation;

// One table as a copy checked it: its rows and a digest of them, the same on both sides.
struct TableCheck {
    QString table;
    qint64 rows = 0;
    QString digest;  // hexadecimal, independent of the order the engine reads rows in
};

// Copies every table of the program from one database into another that has none yet:
// a database folder into a server's empty database ("db copy --from FOLDER --to URI"), or
// a server's database into a new database folder. The copy is one transaction; before it
// commits, every table is checked by its row count and digest against the source, and a
// difference undoes it whole (a database folder made for it goes again). Returns the
// checks. Throws ZelvanError with the reason.
std::vector<TableCheck> copyDatabase(const DatabaseLocation& from, const DatabaseLocation& to);

}  // namespace zelvan
