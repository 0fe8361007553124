#pragma once

#include <QDateTime>
#include <QString>

namespace zelvan {

class Prompter;
class TDM;

// The change of the local reporting period to the one of `periodText` (day.month.year):
// the user is warned twice that the values entered go; then the values go (after a
// backup) and the configuration file names the new period. A failure is told and changes
// nothing. Whether the period changed.
bool changePeriod(Prompter& prompter, TDM& dm, const QString& configPath, const QString& periodText,
                  const QDateTime& now);

}  // namespace zelvan
