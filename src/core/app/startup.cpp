#include "core/app/startup.h"

#include <QDir>

#include "core/base/error.h"
#include "core/base/prompter.h"
#include "core/config/config_file.h"
#include "core/model/database_folder.h"
#include "core/model/tdm.h"

namespace zelvan {

QString workstationIdText(std::optional<quint32> id, Prompter& prompter) {
    if (!id) {
        prompter.message(MessageKind::Plain, QStringLiteral("Немає серійного номера HDD"));
        return {};
    }
    return QString::number(*id);
}

Startup::Startup(Prompter& prompter, StartupHost& host, QString configPath)
    : prompter_(prompter), host_(host), configPath_(std::move(configPath)) {}

void Startup::readSettings(AppSettings& settings, std::optional<QString>* locPeriod) {
    try {
        const ConfigFile file = ConfigFile::load(configPath_);
        settings = AppSettings::fromConfig(file);
        if (locPeriod) *locPeriod = file.value(key::LocPeriod);
    } catch (const ConfigError&) {
        // The dialog writes a new file and replaces the settings when the user saves.
        firstStart_ = true;
        host_.showSettingsDialog();
    }
}

TDM::IndexMaker Startup::indexMaker() {
    return [this](const std::function<void()>& work) { host_.makeIndexes(work); };
}

bool Startup::offerNewDatabase(TDM& dm, const QString& folder) {
    if (!firstStart_ || folder.isEmpty()) return false;
    const QDir dir(folder);
    if (!dir.exists() ||
        !dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return false;
    if (!prompter_.question(MessageKind::Confirmation,
                            QStringLiteral("Папка \"%1\" порожня. Створити в ній нову базу даних?")
                                .arg(QDir::toNativeSeparators(folder))))
        return false;
    try {
        createDatabaseWithTemplates(
            folder, templatesFolder_ ? *templatesFolder_ : installedTemplatesFolder());
    } catch (const ZelvanError& error) {
        prompter_.message(MessageKind::Error, error.message());
        return false;
    }
    dm.pointAt(DatabaseLocation(folder));
    try {
        dm.probe(indexMaker());
        return true;
    } catch (const ZelvanError& error) {
        prompter_.message(MessageKind::Error, error.message());
        return false;
    }
}

bool Startup::openDataModule(TDM& dm, AppSettings& settings) {
    dm.pointAt(settings.database(workstation_));
    try {
        dm.probe(indexMaker());
        return true;
    } catch (const ZelvanError& error) {
        if (settings.database(workstation_).isServer()) {
            // A shared server is never replaced by a new database folder: the user is told
            // what the server said and where it is set.
            prompter_.message(
                MessageKind::Error,
                QStringLiteral("%1\nПеревірте поле «Сервер бази даних» у «Настройки».")
                    .arg(error.message()));
            host_.showSettingsDialog();
            try {
                settings = AppSettings::fromConfig(ConfigFile::load(configPath_));
                dm.pointAt(settings.database(workstation_));
                dm.probe(indexMaker());
                return true;
            } catch (const ZelvanError& again) {
                prompter_.message(MessageKind::Error, again.message());
                return false;
            }
        }
    }
    if (offerNewDatabase(dm, settings.dbDir)) return true;
    prompter_.message(MessageKind::Warning, QStringLiteral("Вкажіть папку, де лежать файли БД."));
    host_.showSettingsDialog();
    try {
        settings.dbDir = ConfigFile::load(configPath_).value(key::DB_Dir);
    } catch (const ZelvanError& error) {
        // Reported like any unexpected error; start-up goes on.
        prompter_.message(MessageKind::Error, error.message());
        return false;
    }
    // The folder chosen just now is used at once rather than at the next start.
    dm.pointAt(DatabaseLocation(settings.dbDir));
    if (offerNewDatabase(dm, settings.dbDir)) return true;
    try {
        dm.probe(indexMaker());
        return true;
    } catch (const ZelvanError&) {
        return false;
    }
}

}  // namespace zelvan
