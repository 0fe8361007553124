#pragma once

#include <QString>
#include <QStringList>

#include "core/app/current_selection.h"
#include "core/base/clock_and_locale.h"
#include "core/config/app_settings.h"
#include "core/formats/report_engine.h"
#include "core/model/tdm.h"
#include "core/os/volumes.h"

#include <functional>
#include <optional>
#include <vector>

namespace zelvan {

class Desktop;

// What the whole program shares from start to end: where its configuration file is,
// the settings read from it, the workstation id, the data module and the user's
// number and date settings.
struct AppState {
    QString configPath;
    AppSettings settings;
    QString workstationId;
    // The period the configuration file named when the program read it at start: the main
    // window's first showing takes it from here, later ones read the file (an exchange
    // may have changed it).
    std::optional<QString> locPeriodAtStart;
    TDM dm;
    // What the user has chosen to work on.
    CurrentSelection selection;
    UserLocale locale;
    const Clock* clock = nullptr;          // the system's clock when not set (see time())
    ReportViewer* reportViewer = nullptr;  // the report preview; the windows' own when not set
    Desktop* desktop = nullptr;            // opens documents in the desktop's applications
    // The package's shared folder, where the instruction may be installed.
    QString sharedDataDir = QStringLiteral("/usr/share/zelvan");
    // Where filled Word templates are written; the user's data folder when empty.
    QString filledDocumentsDir;
    // The filled copies this run made: deleted when the program closes, and only they.
    QStringList madeDocuments;
    // The pause before the medium dialog, so that a medium inserted just now is ready.
    int mediumPauseMs = 5000;
    // The mounted volumes the medium dialog lists and the kernel's block device folder;
    // the system's own when not set.
    std::function<std::vector<Volume>()> volumes;
    QString sysfsRoot = QStringLiteral("/sys");
    // FTP: how often the server is asked for answers (0: only when asked by a test), the
    // pause before an answer is downloaded, and a certificate authority to trust besides
    // the system's (tests).
    int ftpPollMs = 3000;
    int ftpAnswerDelayMs = 10000;
    QString ftpCaFile;

    QString filledDocumentsFolder() const;

    // The clock the program goes by: the one set (tests), else the system's.
    const Clock& time() const;
};

}  // namespace zelvan
