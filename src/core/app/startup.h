#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

#include "core/config/app_settings.h"

namespace zelvan {

class Prompter;
class TDM;

// The text of the workstation id: the identifier as an unsigned decimal number, or,
// when the system gives none, the message "Немає серійного номера HDD" and nothing.
QString workstationIdText(std::optional<quint32> id, Prompter& prompter);

// What start-up needs from the windows: the settings dialog, shown modally.
class StartupHost {
  public:
    virtual ~StartupHost() = default;
    virtual void showSettingsDialog() = 0;
    // Makes the indexes a database lacks through `work` (which opens its own connection):
    // on a large database a while, which the windows show. By default it runs at once.
    virtual void makeIndexes(const std::function<void()>& work) { work(); }
};

// The start-up steps that decide what the program works with, without any window
// of their own.
class Startup {
  public:
    Startup(Prompter& prompter, StartupHost& host, QString configPath);

    // The main window's creation: reads the configuration file into the settings; a
    // file that cannot be read opens the settings dialog, with no message. The period the
    // file names (`LocPeriod`) goes to `locPeriod` when asked for, so that the first
    // showing of the main window need not read the file again.
    void readSettings(AppSettings& settings, std::optional<QString>* locPeriod = nullptr);

    // The data module's creation: points it at the database folder and probes it.
    // A failing probe shows "Вкажіть папку, де лежать файли БД.", opens the settings
    // dialog and takes the database folder from the file again; the data module is
    // then pointed at the folder chosen there. At the first start, a folder chosen empty
    // is first offered a new database. Returns true when the database opened.
    bool openDataModule(TDM& dm, AppSettings& settings);

    const QString& configPath() const { return configPath_; }

    // The workstation's identifier, by which a shared database server names this
    // workstation among those connected.
    void setWorkstation(QString id) { workstation_ = std::move(id); }

    // Where the default report templates of a new database are taken from (by default
    // the installed program's share/zelvan/templates); none there, the built-in ones.
    void setTemplatesFolder(QString folder) { templatesFolder_ = std::move(folder); }

  private:
    QString workstation_;
    // At the first start (no configuration yet), a database folder chosen empty is
    // offered a new database; true when one was made and opened.
    bool offerNewDatabase(TDM& dm, const QString& folder);
    // The indexes a database lacks, made as the host shows it.
    std::function<void(const std::function<void()>&)> indexMaker();

    Prompter& prompter_;
    StartupHost& host_;
    QString configPath_;
    std::optional<QString> templatesFolder_;  // unset: the installed program's
    bool firstStart_ = false;
};

}  // namespace zelvan
