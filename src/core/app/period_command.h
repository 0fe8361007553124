#pragma once

#include <QDateTime>
#include <QString>

namespace zelvan {

class Prompter;
class TDM;

// The change of the local reporting period, after the user confirmed it twice: a backup
// copy of the database is written, the organisation's stored values are deleted (a
// database that holds other organisations keeps theirs), and the configuration
// file gets LocPeriod (the keys the program knows are written back as read, so an empty
// one loses its line; other lines stay). Throws ZelvanError when any step fails, with
// the values and the configuration file as they were.
void changeLocalPeriod(TDM& dm, const QString& configPath, const QString& periodText,
                       const QDateTime& now);

// The change of the local reporting period to the one of `periodText` (day.month.year):
// the user is warned twice that the values entered go; then the values go (after a
// backup) and the configuration file names the new period. A failure is told and changes
// nothing. Whether the period changed.
bool changePeriod(Prompter& prompter, TDM& dm, const QString& configPath, const QString& periodText,
                  const QDateTime& now);

}  // namespace zelvan
