#include "core/config/app_settings.h"

#include <QDir>

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "core/base/error.h"
#include "core/config/config_file.h"
#include "core/os/files.h"
#include "core/storage/postgres_database.h"
#include "core/trust/signature.h"

namespace zelvan {

namespace {

// Each key the settings dialog edits with the field that holds it, in the order the
// dialog writes them: the one table every reading and writing goes by.
struct KeyField {
    const QString& key;
    QString SettingsFields::*field;
};

const std::array<KeyField, 16>& editedKeys() {
    static const std::array<KeyField, 16> table{{
        {key::DB_Dir, &SettingsFields::dbDir},
        {key::DB_Server, &SettingsFields::dbServer},
        {key::WinRar_Dir, &SettingsFields::winRarDir},
        {key::FTP_KOD_OBJ, &SettingsFields::ftpKodObj},
        {key::FTP_KOD_STAN, &SettingsFields::ftpKodStan},
        {key::FTP_KOD_DANPER, &SettingsFields::ftpKodDanper},
        {key::FTP_Directory, &SettingsFields::ftpDirectory},
        {key::FTP_IP_Server, &SettingsFields::ftpIpServer},
        {key::FTP_Port, &SettingsFields::ftpPort},
        {key::FTP_User, &SettingsFields::ftpUser},
        {key::FTP_Password, &SettingsFields::ftpPassword},
        {key::FTP_Active, &SettingsFields::ftpActive},
        {key::FTP_TLS, &SettingsFields::ftpTls},
        {key::FTP_CA_File, &SettingsFields::ftpCaFile},
        {key::Update_PubKey, &SettingsFields::updatePubKey},
        {key::Sign_Key, &SettingsFields::signKey},
    }};
    return table;
}

}  // namespace

AppSettings AppSettings::fromConfig(const ConfigFile& file) {
    AppSettings s;
    s.dir = file.value(key::Dir);
    s.backupKeep = file.value(key::Backup_Keep);
    for (const KeyField& k : editedKeys()) s.*(k.field) = file.value(k.key);
    return s;
}

QString checkDatabaseServer(const QString& text) {
    return serverUriProblem(text);
}

DatabaseLocation AppSettings::database(const QString& workstation) const {
    if (dbServer.trimmed().isEmpty()) return DatabaseLocation(dbDir);
    return DatabaseLocation::onServer(dbServer.trimmed(), dbDir, workstation);
}

SettingsFields SettingsFields::fromSettings(const AppSettings& s) {
    return s;
}

std::array<std::pair<QString, QString>, 16> SettingsFields::keyed() const {
    std::array<std::pair<QString, QString>, 16> pairs;
    for (size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = {editedKeys()[i].key, this->*(editedKeys()[i].field)};
    return pairs;
}

QString checkServerAddress(const QString& text) {
    const QString address = text.trimmed();
    if (address.isEmpty()) return {};
    static const QRegularExpression ipv4(
        QStringLiteral(R"(^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$)"));
    const QString message = QStringLiteral(
        "Адреса сервера \"%1\" неправильна. Вкажіть IPv4-адресу (наприклад, 10.0.5.120) "
        "або ім'я сервера (наприклад, ftp.example.ua).");
    if (const auto m = ipv4.match(address); m.hasMatch()) {
        for (int i = 1; i <= 4; ++i) {
            if (m.captured(i).toInt() > 255) return message.arg(address);
        }
        return {};
    }
    // A host name: labels of letters, digits and hyphens, not starting or ending with
    // a hyphen, 63 characters at most each, 253 in all; the last label not all digits.
    static const QRegularExpression label(
        QStringLiteral(R"(^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$)"));
    if (address.size() > 253) return message.arg(address);
    const QStringList labels = address.split(u'.');
    for (const QString& part : labels) {
        if (!label.match(part).hasMatch()) return message.arg(address);
    }
    static const QRegularExpression digits(QStringLiteral(R"(^\d+$)"));
    if (digits.match(labels.last()).hasMatch()) return message.arg(address);
    return {};
}

QString checkServerPort(const QString& text) {
    const QString port = text.trimmed();
    if (port.isEmpty()) return {};
    bool ok = false;
    const int number = port.toInt(&ok);
    if (ok && number >= 1 && number <= 65535) return {};
    return QStringLiteral(
               "Порт сервера \"%1\" неправильний: потрібне число від 1 до 65535 (звичайно 21).")
        .arg(port);
}

void saveSettings(const QString& configPath, const SettingsFields& typed, AppSettings& settings) {
    // Blanks around a folder, a code or an address are never meant.
    SettingsFields fields = typed;
    for (QString* value :
         {&fields.dbDir, &fields.dbServer, &fields.winRarDir, &fields.ftpKodObj, &fields.ftpKodStan,
          &fields.ftpKodDanper, &fields.ftpDirectory, &fields.ftpIpServer, &fields.ftpPort,
          &fields.ftpUser, &fields.ftpCaFile, &fields.updatePubKey, &fields.signKey})
        *value = value->trimmed();
    if (const QString problem = checkServerAddress(fields.ftpIpServer); !problem.isEmpty())
        throw ZelvanError(problem);
    if (const QString problem = checkDatabaseServer(fields.dbServer); !problem.isEmpty())
        throw ZelvanError(problem);
    if (const QString problem = checkServerPort(fields.ftpPort); !problem.isEmpty())
        throw ZelvanError(problem);
    // A key that cannot be read would refuse every update, or stop every export, later.
    if (!fields.updatePubKey.isEmpty()) PublicKey::load(fields.updatePubKey);
    if (!fields.signKey.isEmpty()) PrivateKey::load(fields.signKey);
    // A certificate authority that cannot be read would fail every FTPS connection later.
    if (!fields.ftpCaFile.isEmpty()) {
        const QByteArray pem = readRegularFile(fields.ftpCaFile, 1 << 20, Links::Followed);
        if (!pem.contains("-----BEGIN CERTIFICATE-----"))
            throw ZelvanError(
                QStringLiteral("Файл \"%1\" не є сертифікатом центру сертифікації у форматі PEM.")
                    .arg(QDir::toNativeSeparators(fields.ftpCaFile)));
    }

    ConfigFile written;
    const auto keyed = fields.keyed();
    for (const auto& [name, value] : keyed) written.setValue(name, value);

    // Lines of the keys the dialog does not edit stay in the file.
    if (QFileInfo::exists(configPath)) {
        ConfigFile previous;
        try {
            previous = ConfigFile::load(configPath);
        } catch (const ConfigError&) {
            // A damaged file has nothing worth keeping; it is replaced whole.
        }
        for (const QString& line : previous.lines()) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0) continue;
            const QString lineKey = line.left(eq);
            const bool edited = std::any_of(keyed.begin(), keyed.end(), [&](const auto& entry) {
                return entry.first.compare(lineKey, Qt::CaseInsensitive) == 0;
            });
            if (!edited && !written.contains(lineKey)) written.setValue(lineKey, line.mid(eq + 1));
        }
    }
    written.save(configPath);

    static_cast<SettingsFields&>(settings) = fields;
}

}  // namespace zelvan
