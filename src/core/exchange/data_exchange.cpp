#include "core/exchange/data_exchange.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <future>
#include <map>
#include <vector>

#include "core/config/app_settings.h"
#include "core/config/config_file.h"
#include "core/formats/archive_extract.h"
#include "core/model/backup.h"
#include "core/model/reporting_queries.h"
#include "core/model/schema.h"
#include "core/model/table_copy.h"
#include "core/model/tdm.h"
#include "core/os/files.h"
#include "core/storage/sqlite_database.h"
#include "core/trust/signature.h"

namespace zelvan {

namespace {

const QString kAllDataFiles = QStringLiteral("AllDataFiles");
const QString kConfigName = QStringLiteral("Local_Zelvan.ini");
const QString kInstruction = QStringLiteral("Instrukcia_ROBOTA.doc");
// The staging folders of an update and a return inside the database folder.
const QString kUpdateStaging = QStringLiteral(".update-");
const QString kReturnStaging = QStringLiteral(".return-");
// How long copying an archive's tables into ours may take at the most.
constexpr int kCopySeconds = 600;
// The largest database a returned data set may bring: eight times the export of ten
// million values (1.1 GB), far beyond what one organisation's figures come to, yet a bound
// on what a broken or hostile medium may have copied into the database folder.
constexpr qint64 kMediumDatabaseLimit = qint64(8) << 30;

// The templates and documents that travel with the database.
bool isDocument(const QString& name) {
    for (const char* suffix : {".doc", ".docx", ".frf"})
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) return true;
    return false;
}

QString shown(const QString& path) {
    return shownFilePath(path);
}

// Copies a file over its target, whole or not at all; a failure is added to `failures`.
bool copyOver(const QString& source, const QString& target, QStringList& failures,
              const AtomicWrite& how = {}) {
    try {
        copyFileAtomically(source, target, how);
        return true;
    } catch (const ZelvanError& error) {
        failures << QStringLiteral("%1: %2").arg(QFileInfo(target).fileName(), error.message());
        return false;
    }
}

void copyDocuments(const QString& from, const QString& to, QStringList& failures,
                   const std::function<void()>& tick, const AtomicWrite& how = {}) {
    const QDir source(from);
    // The target folder is listed once, not once for every document.
    FolderNames targets(to);
    // A link on a medium could point at any file of this machine: only real files go.
    for (const QString& name : source.entryList(
             QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name)) {
        if (!isDocument(name)) continue;
        const QString target = targets.pathOf(name);
        if (copyOver(source.filePath(name), target, failures, how)) targets.add(target);
        if (tick) tick();
    }
}

// Checks a database file from outside, only reading it: intact, of this program's
// schema (every table when `allTables`, else at least one), and holding nothing but
// plain tables. The text says what is wrong and that nothing was changed.
void checkDatabaseFile(const QString& path, const QString& what, bool allTables) {
    try {
        const SqliteDatabase db(path, SqliteDatabase::Mode::ReadOnly);
        db.withTimeLimit(kCopySeconds, [&] {
            if (!db.passesQuickCheck())
                throw ExchangeError(QStringLiteral("%1 пошкоджена; нічого не змінено.").arg(what));
        });
        // Our tables are copied into a UTF-8 database: another text encoding could not
        // even be attached to it.
        if (const QString encoding = db.textEncoding(); encoding != QStringLiteral("UTF-8"))
            throw ExchangeError(
                QStringLiteral(
                    "%1 записана в кодуванні %2, а програма читає лише UTF-8; нічого не змінено.")
                    .arg(what, encoding));
        const QStringList foreign = foreignSchemaProblems(db);
        if (!foreign.isEmpty())
            throw ExchangeError(QStringLiteral("%1 містить те, чого в базі даних програми бути не "
                                               "може (%2); нічого не змінено.")
                                    .arg(what, foreign.join(QStringLiteral(", "))));
        QStringList problems;
        int present = 0;
        for (const TableDef& table : reportingTables()) {
            const QStringList columns = db.tableColumns(table.name);
            if (columns.isEmpty()) {
                if (allTables) problems << QStringLiteral("немає таблиці %1").arg(table.name);
                continue;
            }
            ++present;
            for (const QString& column : table.columnNames())
                if (!columns.contains(column, Qt::CaseInsensitive))
                    problems << table.name + u'.' + column;
        }
        if (present == 0) problems << QStringLiteral("немає жодної таблиці звітності");
        if (!problems.isEmpty())
            throw ExchangeError(QStringLiteral("%1 не відповідає програмі (%2); нічого не змінено.")
                                    .arg(what, problems.join(QStringLiteral(", "))));
    } catch (const ExchangeError&) {
        throw;
    } catch (const ZelvanError& error) {
        throw ExchangeError(
            QStringLiteral("%1 не читається (%2); нічого не змінено.").arg(what, error.message()));
    }
}

// The device and node of a file, to tell whether two paths are one file.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
    return std::pair{status.st_dev, status.st_ino};
}

bool sameFile(const QString& a, const QString& b) {
    const auto first = fileIdentity(a);
    if (first) return first == fileIdentity(b);
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// The folder of the configuration copy that travels with a data set, or the reason why
// there is none: a relative or empty setting would name the folder the program happens
// to run in.
std::optional<QString> configCopyFolder(const ExchangePlaces& places, QString& why) {
    const QString folder = places.ftpDirectory.trimmed();
    if (folder.isEmpty()) {
        why = QStringLiteral(
                  "%1: у налаштуваннях не вказано папку з FTP-файлами, тож файл налаштувань не "
                  "скопійовано")
                  .arg(kConfigName);
        return std::nullopt;
    }
    if (QDir::isRelativePath(folder)) {
        why = QStringLiteral(
                  "%1: папку з FTP-файлами \"%2\" вказано не повним шляхом, тож файл налаштувань "
                  "не скопійовано")
                  .arg(kConfigName, folder);
        return std::nullopt;
    }
    return folder;
}

// Folders of updates and returns that a stopped program left behind.
void removeStaleStaging(const QString& dbDir) {
    // Only names of the program's own making: the prefix and the six letters or digits a
    // temporary folder gets. Whatever stands there is removed within the database folder,
    // a link as a link, never what it points to.
    static const QRegularExpression ours(QStringLiteral("^(%1|%2)[A-Za-z0-9]{6}$")
                                             .arg(QRegularExpression::escape(kUpdateStaging),
                                                  QRegularExpression::escape(kReturnStaging)));
    for (const QString& name :
         QDir(dbDir).entryList({kUpdateStaging + u'*', kReturnStaging + u'*'},
                               QDir::AllEntries | QDir::Hidden | QDir::System))
        if (ours.match(name).hasMatch()) removeInsideFolder(dbDir, name);
}

// The database folder, locked for one run's update, return, export or applied answer: a
// second run at the same time waits a moment, then says so and changes nothing.
std::unique_ptr<FolderLock> lockDatabaseFolder(const QString& dbDir) {
    try {
        return std::make_unique<FolderLock>(
            dbDir, 3000,
            QStringLiteral("Інша копія програми зараз оновлює цю базу даних. "
                           "Спробуйте пізніше; нічого не змінено."));
    } catch (const ZelvanError& error) {
        throw ExchangeError(error.message());
    }
}

// With the department's key configured, a returned data set replaces the forms, the
// formulas and the values only when it is signed: by the department, or by this
// organisation's own key, with which its export signed it. `copy` is the private copy of
// the medium's database that will be taken, `onMedium` the file whose ".sig" is checked.
void verifyReturnedDatabase(const ExchangePlaces& places, const QString& copy,
                            const QString& onMedium) {
    if (places.updatePubKey.isEmpty()) return;
    const QString unchanged = QStringLiteral(" Нічого не змінено.");
    std::optional<PublicKey> department;
    std::optional<PublicKey> organisation;
    try {
        department = PublicKey::load(places.updatePubKey);
        if (!places.signKey.isEmpty()) organisation = PrivateKey::load(places.signKey).publicKey();
    } catch (const SignatureError& error) {
        throw ExchangeError(error.message() + unchanged);
    }
    const QString name = QFileInfo(onMedium).fileName();
    try {
        verifyFileSignature(copy, onMedium + kSignatureSuffix, *department, name);
        return;
    } catch (const SignatureError& byDepartment) {
        if (!organisation) throw ExchangeError(byDepartment.message() + unchanged);
        try {
            verifyFileSignature(copy, onMedium + kSignatureSuffix, *organisation, name);
            return;
        } catch (const SignatureError&) {
            throw ExchangeError(
                byDepartment.message() +
                QStringLiteral(" Підпис ключем організації (відбиток %1) теж не підходить.")
                    .arg(organisation->fingerprint()) +
                unchanged);
        }
    }
}

// The medium's root: the folder that holds LZelvan_Data, two levels above a medium folder.
QString mediumRoot(const QString& medium) {
    return QDir::cleanPath(medium + QStringLiteral("/../.."));
}

// A folder of the medium (the medium folder itself, or `below` it), opened from the
// medium's root without following a link at any level below it: whatever the medium
// holds, nothing is read or written outside it. `unchanged` ends the message of a refusal.
std::unique_ptr<ConfinedFolder> openOnMedium(const QString& medium, const QString& below,
                                             bool create, const QString& unchanged) {
    const QString root = mediumRoot(medium);
    QString relative = QDir(root).relativeFilePath(medium);
    if (!below.isEmpty()) relative += u'/' + below;
    try {
        return std::make_unique<ConfinedFolder>(root, relative, create);
    } catch (const ZelvanError& error) {
        throw ExchangeError(error.message() + u' ' + unchanged);
    }
}

// The organisation whose values a data set replaces: the one of its card, else ours;
// none when neither card names one (then the table is replaced whole).
std::optional<qint64> valuesOwner(const CardCodes& brought, const CardCodes& ours) {
    for (const QString& code : {brought.obj, ours.obj}) {
        bool ok = false;
        const qint64 value = code.trimmed().toLongLong(&ok);
        if (ok) return value;
    }
    return std::nullopt;
}

// Replaces our rows of `tables` by those of the database file `source` (of the values,
// those of the organisation `valuesOf` when named), the backup written first inside the
// copy's transaction, under its write lock: a save of another window or program is in the
// backup or comes after, never lost between the two. Returns the backup's path. A failure
// of the backup is thrown as it is; any other is `failed`'s text of the engine's words,
// with the old rows in place.
QString replaceAfterBackup(TDM& dm, const QString& source,
                           const std::vector<const TableDef*>& tables,
                           std::optional<qint64> valuesOf, const ExchangePlaces& places,
                           const QDateTime& now, const std::function<void()>& tick,
                           const std::function<QString(const QString&)>& failed) {
    const Database& db = dm.db();
    QString backupPath;
    try {
        copyRowsInto(db, source, tables,
                     {.seconds = kCopySeconds,
                      .tick = tick,
                      .first =
                          [&] {
                              backupPath = writeBackup(db, places.database, now, places.backupKeep,
                                                       valuesOf);
                          },
                      .valuesOf = valuesOf});
    } catch (const BackupError&) {
        throw;
    } catch (const ZelvanError& error) {
        throw ExchangeError(failed(error.message()));
    }
    dm.probe();
    return backupPath;
}

}  // namespace

void writeValuesDatabase(TDM& dm, const QString& path) {
    writeAtomically(path, [&](const QString& partial) {
        writeSingleTable(dm.db(), QStringLiteral("ZNACHENIE"), partial);
    });
}

QString mediumFolder(const QString& root, MediumUse use) {
    return QDir(root).filePath(use == MediumUse::Update
                                   ? QStringLiteral("LZelvan_Data/Out_Zelvan_Files")
                                   : QStringLiteral("LZelvan_Data/In_Zelvan_Files"));
}

QString failedFilesMessage(const QString& firstLine, const QStringList& failedFiles) {
    return firstLine + QStringLiteral("\nНе вдалося скопіювати:\n") + failedFiles.join(u'\n');
}

namespace {

// The organisation's key, read before anything is written, on the medium or elsewhere;
// nothing without one set.
std::optional<PrivateKey> signingKeyOf(const ExchangePlaces& places) {
    if (places.signKey.isEmpty()) return std::nullopt;
    try {
        return PrivateKey::load(places.signKey);
    } catch (const SignatureError& error) {
        throw ExchangeError(
            QStringLiteral("Ключ підпису не прочитано: %1 Дані не записано.").arg(error.message()));
    }
}

// Signs the files of a data set as they are written: "<file>.sig" beside each. Without a
// key, a signature left by an earlier export is removed, for it belongs to another file.
// What fails is listed.
class DataSetSigner {
  public:
    DataSetSigner(const std::optional<PrivateKey>& key, const AtomicWrite& how, QStringList& failed)
        : key_(key), how_(how), failed_(failed) {}
    void operator()(const QString& file) const {
        const QString signature = file + kSignatureSuffix;
        try {
            if (key_)
                signFile(file, *key_, how_);
            else if (QFileInfo::exists(signature) && !QFile::remove(signature))
                failed_ << QStringLiteral("%1: старий підпис не вдалося видалити")
                               .arg(QFileInfo(signature).fileName());
        } catch (const ZelvanError& error) {
            QFile::remove(signature);
            failed_ << QStringLiteral("%1: %2").arg(QFileInfo(signature).fileName(),
                                                    error.message());
        }
    }

  private:
    const std::optional<PrivateKey>& key_;
    const AtomicWrite& how_;
    QStringList& failed_;
};

// A stand-alone table of the data set, written from the snapshot beside it.
struct SingleTable {
    QString table;
    QString name;
    PendingFile file;
    QString failure = {};
    // The disk takes the table while the rest of the data set is written.
    std::future<void> onDisk = {};
};

// The database as one consistent snapshot made by the engine, never a copy of the live
// file, into `all`; the stand-alone tables of `here` read from the snapshot, so that they
// hold its state. They take their names only once the snapshot is whole: a data set the
// export could not write leaves the medium as it was. A table that could not be written
// is listed; every file written is signed.
void writeDataSetDatabase(TDM& dm, const QString& here, const QString& all,
                          const AtomicWrite& onMedium, const DataSetSigner& sign,
                          QStringList& failed, const std::function<void()>& tick) {
    SingleTable singleTables[] = {
        {.table = QStringLiteral("ZNACHENIE"),
         .name = QStringLiteral("Znachenie.DB"),
         .file = PendingFile(QDir(here).filePath(QStringLiteral("Znachenie.DB")), onMedium)},
        {.table = QStringLiteral("SORG"),
         .name = QStringLiteral("SORG.DB"),
         .file = PendingFile(QDir(here).filePath(QStringLiteral("SORG.DB")), onMedium)},
    };
    const auto writeSingleTables = [&](const QString& snapshot) {
        for (SingleTable& single : singleTables) {
            try {
                writeSingleTable(SqliteDatabase(snapshot, SqliteDatabase::Mode::ReadOnly),
                                 single.table, single.file.partial());
                single.onDisk = syncInBackground(single.file.partial());
            } catch (const ZelvanError& error) {
                single.failure = error.message();
            }
        }
    };
    try {
        writeAtomically(
            QDir(all).filePath(kDatabaseFileName),
            [&](const QString& snapshot) {
                dm.db().snapshotInto(snapshot, tick);
                // The disk takes the snapshot, and the engine checks it, while the
                // stand-alone tables are read from it: a damaged database is never handed
                // over as a data set.
                std::future<void> onDisk = syncInBackground(snapshot);
                std::future<bool> intact = std::async(
                    std::launch::async, [snapshot] { return passesQuickCheck(snapshot); });
                const auto wait = qScopeGuard([&] {
                    if (onDisk.valid()) onDisk.wait();
                    if (intact.valid()) intact.wait();
                });
                writeSingleTables(snapshot);
                onDisk.get();
                if (!intact.get())
                    throw ZelvanError(QStringLiteral(
                        "база даних програми пошкоджена (перевірка цілісності не пройшла). Дані "
                        "не записано; відновіть базу з резервної копії."));
            },
            onMedium);
    } catch (const ZelvanError& error) {
        throw ExchangeError(QStringLiteral("Не вдалося записати копію бази даних на носій: %1")
                                .arg(error.message()));
    }
    sign(QDir(all).filePath(kDatabaseFileName));
    for (SingleTable& single : singleTables) {
        try {
            if (single.onDisk.valid()) single.onDisk.get();
            if (single.failure.isEmpty()) single.file.commit();
        } catch (const ZelvanError& error) {
            single.failure = error.message();
        }
        if (!single.failure.isEmpty())
            failed << QStringLiteral("%1: %2").arg(single.name, single.failure);
        else
            sign(QDir(here).filePath(single.name));
    }
}

// The configuration copy that travels with the data set leaves the machine: never with
// the FTP account. What could not be copied is listed.
void copyConfigToMedium(const ExchangePlaces& places, const QString& all,
                        const AtomicWrite& onMedium, QStringList& failed) {
    QString why;
    const auto folder = configCopyFolder(places, why);
    if (!folder) {
        failed << why;
        return;
    }
    try {
        ConfigFile copy = ConfigFile::load(findFileIgnoringCase(*folder, kConfigName));
        copy.removeKey(key::FTP_Password);
        copy.removeKey(key::FTP_User);
        writeFileAtomically(QDir(all).filePath(kConfigName), copy.toBytes(), onMedium);
    } catch (const ZelvanError& error) {
        failed << QStringLiteral("%1: %2").arg(kConfigName, error.message());
    }
}

}  // namespace

ExchangeOutcome exportDataSet(TDM& dm, const ExchangePlaces& places, const QString& medium,
                              const std::function<void()>& tick) {
    // With the organisation's key set, every file handed over is signed.
    const std::optional<PrivateKey> signingKey = signingKeyOf(places);
    const auto lock = lockDatabaseFolder(places.database.folder());
    // The medium's root (the folder that holds LZelvan_Data) is never made here: a stick
    // that is not mounted would leave only its empty mount point, and the data set would
    // land on this machine's own disk.
    const QString root = mediumRoot(medium);
    if (!QFileInfo(root).isDir())
        throw ExchangeError(
            QStringLiteral(
                "Носій \"%1\" не знайдено. Перевірте, чи вставлено і підключено носій; дані не "
                "записано.")
                .arg(shown(root)));
    // Every folder below the root is made and opened without following a link: a link on
    // the medium never takes the data set (or its writes) elsewhere.
    const QString notWritten = QStringLiteral("Дані не записано.");
    const auto dataSetFolder = openOnMedium(medium, {}, true, notWritten);
    const auto allFolder = openOnMedium(medium, kAllDataFiles, true, notWritten);
    ExchangeOutcome outcome;
    // Every file reaches the medium itself before the user is told to take it out.
    const AtomicWrite onMedium{.durable = true};
    const DataSetSigner sign(signingKey, onMedium, outcome.failedFiles);
    writeDataSetDatabase(dm, dataSetFolder->path(), allFolder->path(), onMedium, sign,
                         outcome.failedFiles, tick);
    if (tick) tick();
    copyDocuments(places.database.folder(), allFolder->path(), outcome.failedFiles, tick, onMedium);
    copyConfigToMedium(places, allFolder->path(), onMedium, outcome.failedFiles);
    return outcome;
}

ExchangeOutcome returnDataSet(TDM& dm, const ExchangePlaces& places, const QString& medium,
                              const QDateTime& now, const std::function<void()>& tick) {
    // Read from the medium without following a link at any level.
    const QString shownAll = shown(QDir(medium).filePath(kAllDataFiles));
    if (!QFileInfo(QDir(medium).filePath(kAllDataFiles)).exists())
        throw ExchangeError(QStringLiteral("На електронному носії нема потрібних файлів: [") +
                            shownAll + u']');
    const auto allFolder =
        openOnMedium(medium, kAllDataFiles, false, QStringLiteral("Нічого не змінено."));
    const QString all = allFolder->path();
    const QString snapshot = findFileIgnoringCase(all, kDatabaseFileName);
    if (!QFileInfo(snapshot).isFile() || QFileInfo(snapshot).isSymLink())
        throw ExchangeError(QStringLiteral("На електронному носії нема потрібних файлів: [") +
                            shownAll + u']');
    // The medium's database is taken into the database folder first and checked there:
    // a medium pulled out half-way or a damaged copy changes nothing. Under the folder's
    // lock, no other run is under way: its staging folders are left from a stopped one.
    const auto lock = lockDatabaseFolder(places.database.folder());
    removeStaleStaging(places.database.folder());
    QTemporaryDir staging(
        QDir(places.database.folder()).filePath(kReturnStaging + QStringLiteral("XXXXXX")));
    if (!staging.isValid())
        throw ExchangeError(
            QStringLiteral("Не вдалося створити тимчасову папку в \"%1\"; нічого не змінено.")
                .arg(shown(places.database.folder())));
    const QString copy = staging.filePath(kDatabaseFileName);
    try {
        copyIntoNewFile(snapshot, copy, tick, kMediumDatabaseLimit);
    } catch (const ZelvanError& error) {
        throw ExchangeError(
            QStringLiteral("Базу даних не вдалося взяти з носія (%1); нічого не змінено.")
                .arg(error.message()));
    }
    verifyReturnedDatabase(places, copy, snapshot);
    checkDatabaseFile(copy, QStringLiteral("База даних на носії"), true);

    ExchangeOutcome outcome;
    const Database& db = dm.db();
    // The rows of the returned data set go into our own tables, as an update's do: no
    // schema, index, constraint or table of the medium's database comes in. The backup is
    // written inside the same transaction, under its write lock: a save of another window or
    // program is in the backup or comes after the return, never lost between the two.
    std::vector<const TableDef*> tables;
    for (const TableDef& table : reportingTables()) tables.push_back(&table);
    // The values replaced are those of the organisation the data set is of; a database
    // that holds others keeps theirs.
    CardCodes returnedCard;
    try {
        returnedCard = cardCodes(SqliteDatabase(copy, SqliteDatabase::Mode::ReadOnly));
    } catch (const ZelvanError&) {
        // A data set without a readable card: the values are taken as ours.
    }
    outcome.backupPath = replaceAfterBackup(
        dm, copy, tables, valuesOwner(returnedCard, cardCodes(db)), places, now, tick,
        [](const QString& why) {
            return QStringLiteral("Базу даних не вдалося замінити (%1); дані не змінено.").arg(why);
        });
    copyDocuments(all, places.database.folder(), outcome.failedFiles, tick);
    // The medium's configuration copy goes back to its folder, but never over the
    // configuration the program runs with: that would hand the medium the program's
    // folders, server and account.
    QString why;
    const QString source = findFileIgnoringCase(all, kConfigName);
    if (QFileInfo(source).isSymLink()) {
        outcome.failedFiles << QStringLiteral(
                                   "%1: на носії це посилання, а не файл, тож його не скопійовано")
                                   .arg(kConfigName);
    } else if (const auto folder = configCopyFolder(places, why)) {
        const QString target = findFileIgnoringCase(*folder, kConfigName);
        if (!places.configPath.isEmpty() && sameFile(target, places.configPath))
            outcome.failedFiles << QStringLiteral(
                                       "%1: це файл налаштувань самої програми, тож копію з носія "
                                       "на нього не записано")
                                       .arg(kConfigName);
        else
            copyOver(source, target, outcome.failedFiles, {.permissions = kPrivateFile});
    } else if (QFileInfo::exists(source)) {
        outcome.failedFiles << why;
    }
    return outcome;
}

ExchangePlaces placesFor(const DatabaseLocation& database, const AppSettings& settings,
                         const QString& configPath) {
    return {.database = database,
            .ftpDirectory = settings.ftpDirectory,
            .programDir = settings.dir,
            .configPath = configPath,
            .updatePubKey = settings.updatePubKey,
            .signKey = settings.signKey,
            .backupKeep = BackupKeep::of(settings.backupKeep)};
}

std::optional<QString> findUpdateArchive(const QString& folder) {
    const QDir dir(folder);
    // Special files named like an archive are found too, to be refused by name.
    for (const QString& name :
         dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        for (const char* suffix : {".rar", ".zip", ".7z"})
            if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
                return dir.filePath(name);
    }
    return std::nullopt;
}

ExchangeOutcome applyStructureUpdate(TDM& dm, const ExchangePlaces& places, const QString& medium,
                                     const QDateTime& now, const UserLocale& locale,
                                     const std::function<void()>& tick,
                                     const OlderArchiveConsent& consent) {
    if (!QFileInfo(medium).exists())
        throw ExchangeError(QStringLiteral("На електронному носії немає потрібного файла!"));
    // Read from the medium without following a link at any level.
    const auto folder = openOnMedium(medium, {}, false, QStringLiteral("Нічого не змінено."));
    const auto archive = findUpdateArchive(folder->path());
    if (!archive)
        throw ExchangeError(QStringLiteral("На електронному носії немає потрібного файла!"));
    return applyUpdateArchive(dm, places, *archive, now, locale, tick, consent);
}

namespace {

bool sameNumber(const QString& a, const QString& b) {
    bool okA = false, okB = false;
    const double x = a.trimmed().toDouble(&okA);
    const double y = b.trimmed().toDouble(&okB);
    return okA && okB && x == y;
}

// Why an entry of an update archive must not be written into the database folder, or
// empty when it may: the database and its journals (which would replace the live
// data), the backups and the staging folders, and the configuration file the program
// runs with.
QString reservedEntry(const QString& relative, const ExchangePlaces& places) {
    const QString name = QFileInfo(relative).fileName();
    for (const QString& suffix :
         {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        if (name.compare(kDatabaseFileName + suffix, Qt::CaseInsensitive) == 0)
            return QStringLiteral("файл \"%1\" - це журнал бази даних").arg(relative);
    const QStringList parts = relative.split(u'/');
    if (parts.size() == 1 && name.compare(FolderLock::kFileName, Qt::CaseInsensitive) == 0)
        return QStringLiteral("файл \"%1\" - це замок папки бази даних").arg(relative);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        if (parts.at(i).compare(QStringLiteral("backup"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("файл \"%1\" лежить у папці резервних копій").arg(relative);
    if (parts.first().startsWith(kUpdateStaging, Qt::CaseInsensitive) ||
        parts.first().startsWith(kReturnStaging, Qt::CaseInsensitive))
        return QStringLiteral("файл \"%1\" лежить у тимчасовій папці програми").arg(relative);
    if (!places.configPath.isEmpty() && name.compare(kConfigName, Qt::CaseInsensitive) == 0 &&
        QFileInfo(QDir(places.database.folder()).filePath(relative))
                .absolutePath()
                .compare(QFileInfo(places.configPath).absolutePath(), Qt::CaseInsensitive) == 0)
        return QStringLiteral("файл \"%1\" замінив би файл налаштувань програми").arg(relative);
    return {};
}

// The refusal of an update archive: what is wrong with it, and that nothing changed.
class UpdateRefusal {
  public:
    explicit UpdateRefusal(QString archiveName) : archiveName_(std::move(archiveName)) {}
    ExchangeError operator()(const QString& why) const {
        return ExchangeError(QStringLiteral("Архів \"%1\" відхилено: %2; нічого не змінено.")
                                 .arg(archiveName_, why));
    }
    const QString& archiveName() const { return archiveName_; }

  private:
    QString archiveName_;
};

// The department's key, read before anything else is done; nothing without one set.
std::optional<PublicKey> departmentKeyOf(const ExchangePlaces& places, const QString& archiveName) {
    if (places.updatePubKey.isEmpty()) return std::nullopt;
    try {
        return PublicKey::load(places.updatePubKey);
    } catch (const SignatureError& error) {
        throw ExchangeError(QStringLiteral("Ключ Департаменту не прочитано: %1 Архів \"%2\" не "
                                           "застосовано; нічого не змінено.")
                                .arg(error.message(), archiveName));
    }
}

// An update archive unpacked into a staging folder of the database folder: nothing of it
// reaches the database folder until it is all checked.
struct StagedUpdate {
    std::unique_ptr<QTemporaryDir> staging;
    QString source;     // the archive's bytes as unpacked (a private copy when signed)
    QDir unpacked;      // where its files lie
    QStringList files;  // its files but the manifest, by inner path, sorted
    QString database;   // the inner path of its one database
    std::optional<UpdateManifest> manifest;
    QString stagedDatabase() const { return unpacked.filePath(database); }
};

// Unpacks the archive (the signature checked over a private copy of its bytes first, when
// the department's key is set: the file on the medium could change after the check).
// Under the folder's lock no other run is under way: its staging folders are left from a
// stopped one and go.
StagedUpdate stageUpdate(const QString& archivePath, const ExchangePlaces& places,
                         const std::optional<PublicKey>& departmentKey,
                         const std::function<void()>& tick) {
    const QString archiveName = QFileInfo(archivePath).fileName();
    const QString folder = places.database.folder();
    removeStaleStaging(folder);
    StagedUpdate update;
    update.staging = std::make_unique<QTemporaryDir>(
        QDir(folder).filePath(kUpdateStaging + QStringLiteral("XXXXXX")));
    if (!update.staging->isValid())
        throw ExchangeError(
            QStringLiteral("Не вдалося створити тимчасову папку в \"%1\"; нічого не змінено.")
                .arg(shown(folder)));
    update.source = archivePath;
    if (departmentKey) {
        update.source = update.staging->filePath(QStringLiteral("archive"));
        try {
            copyIntoNewFile(archivePath, update.source, tick);
            verifyFileSignature(update.source, archivePath + kSignatureSuffix, *departmentKey,
                                archiveName);
        } catch (const ZelvanError& error) {
            throw ExchangeError(error.message() + QStringLiteral(" Нічого не змінено."));
        }
    }
    update.unpacked = QDir(update.staging->filePath(QStringLiteral("files")));
    QDir().mkpath(update.unpacked.path());
    try {
        update.files = extractArchive(update.source, update.unpacked.path(), {}, tick, archivePath);
    } catch (const ArchiveError& error) {
        throw ExchangeError(error.message() + QStringLiteral(" Нічого не змінено."));
    }
    update.files.sort();
    return update;
}

// Exactly one database, wherever it lies and however its name is written; the manifest at
// the archive's root (the unpacking refuses two names that differ in letter case only)
// read and taken out of the files; no file that would land on one of the program's own.
void checkStagedFiles(StagedUpdate& update, const ExchangePlaces& places, bool signedByDepartment,
                      const UpdateRefusal& refused) {
    QStringList databases;
    for (const QString& file : update.files)
        if (QFileInfo(file).fileName().compare(kDatabaseFileName, Qt::CaseInsensitive) == 0)
            databases << file;
    if (databases.isEmpty())
        throw ExchangeError(
            QStringLiteral("В архіві \"%1\" немає бази даних %2; нічого не змінено.")
                .arg(refused.archiveName(), kDatabaseFileName));
    if (databases.size() > 1)
        throw refused(QStringLiteral("у ньому кілька баз даних (\"%1\"), а має бути одна")
                          .arg(databases.join(QStringLiteral("\", \""))));
    update.database = databases.first();
    const auto manifestFile = std::find_if(
        update.files.cbegin(), update.files.cend(),
        [](const QString& file) { return file.compare(kManifestName, Qt::CaseInsensitive) == 0; });
    if (manifestFile != update.files.cend()) {
        QString why;
        try {
            update.manifest =
                parseManifest(readRegularFile(update.unpacked.filePath(*manifestFile), 4096), why);
        } catch (const ZelvanError&) {
            why = QStringLiteral("він завеликий");
        }
        if (!update.manifest)
            throw refused(
                QStringLiteral("опис призначення %1 не прочитано: %2").arg(kManifestName, why));
        update.files.erase(manifestFile);
    } else if (signedByDepartment) {
        // A signed archive made before manifests existed could be one for any organisation
        // or period: it is not taken.
        throw refused(QStringLiteral("у ньому немає опису призначення %1, а його має кожен архів, "
                                     "підписаний Департаментом")
                          .arg(kManifestName));
    }
    for (const QString& file : update.files)
        if (file != update.database)
            if (const QString why = reservedEntry(file, places); !why.isEmpty()) throw refused(why);
}

// What an update's database brings, read from it alone.
struct UpdateContent {
    std::vector<const TableDef*> tables;
    bool hasCard = false;
    CardCodes card;
    std::optional<std::pair<QString, QString>> period;  // KOD_DANPER and NACHALO of its first row
};

UpdateContent readUpdateContent(const QString& staged, const QString& what) {
    UpdateContent content;
    try {
        const SqliteDatabase update(staged, SqliteDatabase::Mode::ReadOnly);
        for (const TableDef& table : reportingTables())
            if (update.hasTable(table.name)) content.tables.push_back(&table);
        content.hasCard = update.hasTable(QStringLiteral("SORG"));
        if (content.hasCard) content.card = cardCodes(update);
        if (update.hasTable(QStringLiteral("DANPER"))) content.period = firstPeriodRow(update);
    } catch (const ZelvanError& error) {
        throw ExchangeError(
            QStringLiteral("%1 не читається (%2); нічого не змінено.").arg(what, error.message()));
    }
    return content;
}

// What the update is checked against and leaves in the configuration.
struct UpdateTarget {
    const UpdateContent& content;
    CardCodes userCard;
    std::optional<std::pair<QString, QString>> ourPeriod;  // KOD_DANPER and NACHALO of ours
    bool cardKept = false;
};

// The configuration file as the update will leave it: the codes of the card that stays,
// the period of the new structure, the manifest's date. The manifest is checked against
// the organisation and the period of ours on the way: made (and refused) before anything
// changes.
QByteArray configAfterUpdate(const StagedUpdate& update, const UpdateTarget& target,
                             const ExchangePlaces& places, const UserLocale& locale,
                             const OlderArchiveConsent& consent, const UpdateRefusal& refused) {
    try {
        ConfigFile config = QFileInfo::exists(places.configPath)
                                ? ConfigFile::load(places.configPath)
                                : ConfigFile();
        if (update.manifest) {
            ManifestTarget manifestTarget;
            manifestTarget.organisation = target.userCard.obj.trimmed().isEmpty()
                                              ? config.value(key::FTP_KOD_OBJ)
                                              : target.userCard.obj;
            if (target.ourPeriod && fromIsoDate(target.ourPeriod->second).isValid())
                manifestTarget.currentPeriod = fromIsoDate(target.ourPeriod->second);
            if (target.content.period && fromIsoDate(target.content.period->second).isValid())
                manifestTarget.archivePeriod = fromIsoDate(target.content.period->second);
            const QDateTime last =
                QDateTime::fromString(config.value(key::Update_Created), Qt::ISODate);
            if (last.isValid()) manifestTarget.lastCreated = last.toUTC();
            checkManifest(*update.manifest, manifestTarget, refused.archiveName(), consent,
                          refused);
            config.setValue(key::Update_Created, update.manifest->created.toString(Qt::ISODate));
        }
        const CardCodes& card = target.cardKept ? target.userCard : target.content.card;
        config.setValue(key::FTP_KOD_OBJ, card.obj);
        config.setValue(key::FTP_KOD_STAN, card.stan);
        const std::optional<std::pair<QString, QString>> period =
            target.content.period ? target.content.period : target.ourPeriod;
        if (period) {
            const QDate start = fromIsoDate(period->second);
            if (!start.isValid())
                throw refused(
                    QStringLiteral("дата початку періоду \"%1\" у таблиці DANPER не є датою")
                        .arg(period->second));
            config.setValue(key::FTP_KOD_DANPER, period->first);
            config.setValue(key::LocPeriod, locale.formatDate(start));
        }
        return config.toBytes();
    } catch (const ExchangeError&) {
        throw;
    } catch (const ZelvanError& error) {
        throw refused(error.message());
    }
}

// The other files of the archive into the database folder, with their inner paths, each
// replacing the file of that name whatever its letter case (each folder listed once); the
// archive itself beside the database, as the department expects (the bytes whose
// signature was checked, when one was); the instruction document also into the program's
// folder, read-only there. What could not be copied is listed in `failed`.
void placeUpdateFiles(const StagedUpdate& update, const QString& archivePath,
                      const ExchangePlaces& places, QStringList& failed) {
    const QString root = places.database.folder();
    std::map<QString, FolderNames> folders;
    for (const QString& file : update.files) {
        if (file == update.database) continue;
        const QString folder = QDir(root).filePath(QFileInfo(file).path());
        if (!makePrivateFolder(folder)) {
            failed
                << QStringLiteral("%1: не вдалося створити папку \"%2\"").arg(file, shown(folder));
            continue;
        }
        FolderNames& names = folders.try_emplace(folder, folder).first->second;
        const QString target = names.pathOf(QFileInfo(file).fileName());
        if (copyOver(update.unpacked.filePath(file), target, failed)) names.add(target);
    }
    const QString archiveName = QFileInfo(archivePath).fileName();
    if (!sameFile(archivePath, QDir(root).filePath(archiveName)))
        copyOver(update.source, findFileIgnoringCase(root, archiveName), failed);
    for (const QString& file : update.files) {
        if (QFileInfo(file).fileName().compare(kInstruction, Qt::CaseInsensitive) != 0) continue;
        if (!places.programDir.isEmpty() && QFileInfo(places.programDir).isWritable())
            copyOver(update.unpacked.filePath(file),
                     findFileIgnoringCase(places.programDir, kInstruction), failed,
                     {.permissions = QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                     QFileDevice::ReadOther});
        break;
    }
}

}  // namespace

ExchangeOutcome applyUpdateArchive(TDM& dm, const ExchangePlaces& places,
                                   const QString& archivePath, const QDateTime& now,
                                   const UserLocale& locale, const std::function<void()>& tick,
                                   const OlderArchiveConsent& consent) {
    const UpdateRefusal refused(QFileInfo(archivePath).fileName());
    const std::optional<PublicKey> departmentKey = departmentKeyOf(places, refused.archiveName());
    const auto lock = lockDatabaseFolder(places.database.folder());
    StagedUpdate update = stageUpdate(archivePath, places, departmentKey, tick);
    checkStagedFiles(update, places, departmentKey.has_value(), refused);
    const QString what = QStringLiteral("База даних в архіві \"%1\"").arg(refused.archiveName());
    checkDatabaseFile(update.stagedDatabase(), what, false);
    const UpdateContent content = readUpdateContent(update.stagedDatabase(), what);

    const Database& db = dm.db();
    // The user's card stays when the archive's is for the same organisation and state.
    UpdateTarget target{
        .content = content, .userCard = cardCodes(db), .ourPeriod = firstPeriodRow(db)};
    target.cardKept = !content.hasCard || (sameNumber(content.card.obj, target.userCard.obj) &&
                                           sameNumber(content.card.stan, target.userCard.stan));
    const QByteArray configBytes =
        configAfterUpdate(update, target, places, locale, consent, refused);

    ExchangeOutcome outcome;
    outcome.cardKept = target.cardKept;
    std::vector<const TableDef*> tables = content.tables;
    if (outcome.cardKept)
        std::erase_if(tables,
                      [](const TableDef* table) { return table->name == QStringLiteral("SORG"); });
    outcome.backupPath = replaceAfterBackup(
        dm, update.stagedDatabase(), tables,
        valuesOwner(content.hasCard ? content.card : CardCodes{}, target.userCard), places, now,
        tick, [&](const QString& why) {
            return QStringLiteral(
                       "Таблиці з архіву \"%1\" не вдалося записати (%2); дані не змінено.")
                .arg(refused.archiveName(), why);
        });

    placeUpdateFiles(update, archivePath, places, outcome.failedFiles);
    try {
        writeFileAtomically(places.configPath, configBytes, {.permissions = kPrivateFile});
    } catch (const ZelvanError& error) {
        outcome.failedFiles << QStringLiteral("%1: %2").arg(QFileInfo(places.configPath).fileName(),
                                                            error.message());
    }
    return outcome;
}

}  // namespace zelvan
