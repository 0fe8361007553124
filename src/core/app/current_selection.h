#pragma once

#include <QObject>
#include <QString>

#include "core/model/report_selection.h"

namespace zelvan {

class TDM;
struct UserLocale;

// The selection the user works on: the structure and local periods, the report type, the
// organisation, the form and the four classifier keys. The main window keeps it as the
// user chooses; whoever works on the selection reads it here and hears when it changes.
// The local reporting period in force: the configuration file's LocPeriod, or `otherwise`
// (the structure period's first day) when the file names none or cannot be read. The main
// window and the command line start from it alike.
QString localPeriodInForce(const QString& configPath, const QString& otherwise);

class CurrentSelection : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    const ReportSelection& get() const { return selection_; }
    // Takes the whole selection; observers hear of it once, and only when it differs.
    void set(const ReportSelection& selection);

    // What a run without windows starts from, as the main window starts: the structure
    // period, the local period of the configuration file at `configPath` (its first day
    // when the file names none or cannot be read), the organisation of the card, no report
    // type, no form and no classifier code.
    static ReportSelection startingPoint(TDM& dm, const UserLocale& locale,
                                         const QString& configPath);

  signals:
    void changed();

  private:
    ReportSelection selection_;
};

}  // namespace zelvan
