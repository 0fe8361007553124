#pragma once

#include <QString>
#include <array>

#include "core/storage/location.h"

namespace zelvan {

class ConfigFile;

// Keys of the configuration file.
namespace key {
inline const QString Dir = QStringLiteral("Dir");
inline const QString DB_Dir = QStringLiteral("DB_Dir");
// The shared database server, a PostgreSQL connection URI ("postgresql://user@host:5432/
// zelvan?sslmode=verify-full"); empty for the database file of DB_Dir. With a server,
// DB_Dir holds the files that go with the database (templates, documents, backups).
inline const QString DB_Server = QStringLiteral("DB_Server");
inline const QString WinRar_Dir = QStringLiteral("WinRar_Dir");
inline const QString FTP_KOD_OBJ = QStringLiteral("FTP_KOD_OBJ");
inline const QString FTP_KOD_STAN = QStringLiteral("FTP_KOD_STAN");
inline const QString FTP_KOD_DANPER = QStringLiteral("FTP_KOD_DANPER");
inline const QString FTP_Directory = QStringLiteral("FTP_Directory");
inline const QString FTP_IP_Server = QStringLiteral("FTP_IP_Server");
inline const QString LocPeriod = QStringLiteral("LocPeriod");
// The FTP account and how to reach the server: the port when it is not 21, the account
// name and password, "1" for active instead of passive transfers, "1" for explicit TLS.
inline const QString FTP_Port = QStringLiteral("FTP_Port");
inline const QString FTP_User = QStringLiteral("FTP_User");
inline const QString FTP_Password = QStringLiteral("FTP_Password");
inline const QString FTP_Active = QStringLiteral("FTP_Active");
inline const QString FTP_TLS = QStringLiteral("FTP_TLS");
// A certificate authority (a PEM file) to trust for FTPS besides the system's: the
// department's own.
inline const QString FTP_CA_File = QStringLiteral("FTP_CA_File");
// The department's public key (a .pub file): when set, structure updates and FTP answers
// are applied only with a valid signature by it. The organisation's private key (a .key
// file): when set, what the organisation hands over is signed with it.
inline const QString Update_PubKey = QStringLiteral("Update_PubKey");
inline const QString Sign_Key = QStringLiteral("Sign_Key");
// When the department made the update applied last (UTC, from its manifest): an archive
// of the same period made earlier is older than it.
inline const QString Update_Created = QStringLiteral("Update_Created");
// The folder where the user last saved a control report as PDF.
inline const QString Report_PDF_Dir = QStringLiteral("Report_PDF_Dir");
// Which backups of the database stay: "COUNT,DAYS", the COUNT newest of those written in
// the last DAYS days (DAYS 0: at any time); "20,30" when missing.
inline const QString Backup_Keep = QStringLiteral("Backup_Keep");
}  // namespace key

struct AppSettings;

// Empty when the text is empty or names a database server as DB_Server takes it; otherwise
// what is wrong with it, for the user.
QString checkDatabaseServer(const QString& text);

// The values the settings dialog edits, in the order in which it writes their keys.
struct SettingsFields {
    QString dbDir = {};
    QString dbServer = {};
    QString winRarDir = {};
    QString ftpKodObj = {};
    QString ftpKodStan = {};
    QString ftpKodDanper = {};
    QString ftpDirectory = {};
    QString ftpIpServer = {};
    QString ftpPort = {};
    QString ftpUser = {};
    QString ftpPassword = {};
    QString ftpActive = {};
    QString ftpTls = {};
    QString ftpCaFile = {};
    QString updatePubKey = {};
    QString signKey = {};

    static SettingsFields fromSettings(const AppSettings& settings);
    // Each key with its field's value, in the dialog's order.
    std::array<std::pair<QString, QString>, 16> keyed() const;
    bool operator==(const SettingsFields&) const = default;
};

// The values of the configuration file, one text per key, empty when the key is
// missing: the dialog's fields and the program's folder `Dir`. Read once at start-up;
// the settings dialog replaces them in memory. `LocPeriod` is not among them: the main
// window reads it from the file each time.
struct AppSettings : SettingsFields {
    QString dir;
    QString backupKeep;  // as the file holds it

    static AppSettings fromConfig(const ConfigFile& file);

    // The database the settings name: the server of DB_Server with the folder of DB_Dir,
    // or the database folder DB_Dir. `workstation` names this workstation to a server.
    DatabaseLocation database(const QString& workstation = {}) const;

    bool operator==(const AppSettings&) const = default;
};

// Empty when the server field holds an acceptable value (nothing, an IPv4 address or a
// host name); otherwise the message that tells the user what is wrong.
QString checkServerAddress(const QString& text);
// The same for the server's port: nothing (21) or a number from 1 to 65535.
QString checkServerPort(const QString& text);

// Saves the settings dialog's fields: the configuration file is rewritten with the
// seven keys in their order (an empty field gives no line), followed by the lines of
// every other key the file held (`Dir`, `LocPeriod`, ...), which are kept. Only when
// the file is written are the in-memory settings replaced. Throws ZelvanError and
// changes nothing when the file cannot be written, or when a key named is not one.
void saveSettings(const QString& configPath, const SettingsFields& fields, AppSettings& settings);

}  // namespace zelvan
