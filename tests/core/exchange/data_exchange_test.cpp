#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include "core/app/period_command.h"
#include "core/config/app_settings.h"
#include "core/config/config_file.h"
#include "core/exchange/data_exchange.h"
#include "core/formats/archive_extract.h"
#include "core/formats/zip_archive.h"
#include "core/model/backup.h"
#include "core/model/database_folder.h"
#include "core/model/periods.h"
#include "core/model/schema.h"
#include "core/model/tdm.h"
#include "core/os/volumes.h"
#include "core/storage/sqlite_database.h"
#include "support/printers.h"
#include "support/rar_writer.h"
#include "support/small_disk.h"
#include "support/test_files.h"

using namespace zelvan;
using namespace zelvan::test;

namespace {

QVariant scalar(const Database& db, const QString& sql,
                std::initializer_list<Binding> bindings = {}) {
    QSqlQuery q = db.exec(sql, bindings);
    return q.next() ? q.value(0) : QVariant();
}

class Exchange : public ::testing::Test {
  protected:
    void SetUp() override {
        places.database = DatabaseLocation(dir.filePath(QStringLiteral("db")));
        places.ftpDirectory = dir.filePath(QStringLiteral("ftp"));
        places.programDir = dir.filePath(QStringLiteral("program"));
        places.configPath = dir.filePath(QStringLiteral("program/Local_Zelvan.ini"));
        createDatabaseFolder(places.database.folder(), true);
        QDir().mkpath(places.programDir);
        QDir().mkpath(dir.filePath(QStringLiteral("usb")));  // the medium is there
        write(QDir(places.ftpDirectory).filePath(QStringLiteral("Local_Zelvan.ini")),
              "DB_Dir=exported\r\n");
        write(places.configPath,
              "Dir=/opt/zelvan\r\nFTP_KOD_OBJ=31245\r\nLocPeriod=01.07.2026\r\n");
        dm.pointAt(DatabaseLocation(places.database.folder()));
        dm.probe();
    }

    const Database& db() { return dm.db(); }
    int values() { return scalar(db(), QStringLiteral("select count(*) from ZNACHENIE")).toInt(); }
    QString email() {
        return scalar(db(), QStringLiteral("select SOFT_NAME from SORG where KOD_NAME = 'EMail'"))
            .toString();
    }

    // A database file of the program holding the demo set, changed by `change`, packed
    // with other files into an archive of the given kind in the update folder.
    QString makeUpdate(const QString& archiveName,
                       const std::function<void(const Database&)>& change,
                       std::vector<RarEntry> extra = {}, bool rar5 = false) {
        QTemporaryDir source;
        createDatabaseFolder(source.path(), true);
        {
            SqliteDatabase update(QDir(source.path()).filePath(kDatabaseFileName),
                                  SqliteDatabase::Mode::OpenExisting);
            change(update);
            update.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        extra.insert(extra.begin(), {QStringLiteral("zelvan.sqlite"),
                                     read(QDir(source.path()).filePath(kDatabaseFileName))});
        QByteArray bytes;
        if (archiveName.endsWith(QStringLiteral(".rar"))) {
            bytes = rar5 ? makeRar5(extra) : makeRar4(extra);
        } else {
            std::vector<ZipEntry> files;
            for (const RarEntry& e : extra) files.emplace_back(e.name, e.data);
            bytes = writeArchive(files, archiveName.endsWith(QStringLiteral(".7z"))
                                            ? ArchiveFormat::SevenZip
                                            : ArchiveFormat::Zip);
        }
        const QString path = QDir(updateFolder()).filePath(archiveName);
        write(path, bytes);
        return path;
    }
    QString updateFolder() const {
        return mediumFolder(dir.filePath(QStringLiteral("usb")), MediumUse::Update);
    }
    QString dataFolder() const {
        return mediumFolder(dir.filePath(QStringLiteral("usb")), MediumUse::ExportOrReturn);
    }

    const QDateTime now{QDate(2026, 12, 11), QTime(10, 30)};
    const UserLocale locale{u',', QStringLiteral("dd.MM.yyyy")};
    QTemporaryDir dir;
    ExchangePlaces places;
    TDM dm;
};

}  // namespace

TEST(MediumFolder, BelowTheMediumRoot) {
    EXPECT_EQ(mediumFolder(QStringLiteral("/media/user/USB"), MediumUse::Update),
              QStringLiteral("/media/user/USB/LZelvan_Data/Out_Zelvan_Files"));
    EXPECT_EQ(mediumFolder(QStringLiteral("/media/user/USB"), MediumUse::ExportOrReturn),
              QStringLiteral("/media/user/USB/LZelvan_Data/In_Zelvan_Files"));
}

TEST(DriveKinds, ByFileSystemAndTheKernelsRemovableFlag) {
    QTemporaryDir sys;
    write(sys.filePath(QStringLiteral("block/sdb/removable")), "1\n");
    write(sys.filePath(QStringLiteral("block/sda/removable")), "0\n");
    write(sys.filePath(QStringLiteral("block/mmcblk0/removable")), "1\n");
    struct Case {
        Volume volume;
        DriveKind kind;
    };
    const Case cases[] = {
        {{QStringLiteral("/media/u/STICK"),
          {},
          QStringLiteral("/dev/sdb1"),
          QStringLiteral("vfat")},
         DriveKind::Removable},
        {{QStringLiteral("/media/u/SD"),
          {},
          QStringLiteral("/dev/mmcblk0p1"),
          QStringLiteral("exfat")},
         DriveKind::Removable},
        {{QStringLiteral("/"), {}, QStringLiteral("/dev/sda2"), QStringLiteral("ext4")},
         DriveKind::Fixed},
        {{QStringLiteral("/data"), {}, QStringLiteral("/dev/nvme0n1p3"), QStringLiteral("xfs")},
         DriveKind::Fixed},
        {{QStringLiteral("/mnt/share"),
          {},
          QStringLiteral("//server/share"),
          QStringLiteral("cifs")},
         DriveKind::Network},
        {{QStringLiteral("/mnt/nfs"), {}, QStringLiteral("server:/x"), QStringLiteral("nfs4")},
         DriveKind::Network},
        {{QStringLiteral("/mnt/ssh"), {}, QStringLiteral("u@h:"), QStringLiteral("fuse.sshfs")},
         DriveKind::Network},
        {{QStringLiteral("/media/u/CD"), {}, QStringLiteral("/dev/sr0"), QStringLiteral("iso9660")},
         DriveKind::Optical},
        {{QStringLiteral("/media/u/DVD"), {}, QStringLiteral("/dev/sr0"), QStringLiteral("udf")},
         DriveKind::Optical},
        {{QStringLiteral("/run"), {}, QStringLiteral("tmpfs"), QStringLiteral("tmpfs")},
         DriveKind::Ram},
        {{QStringLiteral("/x"), {}, QStringLiteral("something"), QStringLiteral("fuse.weird")},
         DriveKind::Unknown},
        {{QStringLiteral("/y"), {}, QStringLiteral("/dev/sdc1"), QString()}, DriveKind::Unknown},
        {{QStringLiteral("/z"), {}, QStringLiteral("/dev/sdb1"), QStringLiteral("vfat"), false},
         DriveKind::NotFormatted},
    };
    for (const Case& c : cases)
        EXPECT_EQ(driveKind(c.volume, sys.path()), c.kind) << c.volume.root.toStdString();
    // The home folder's volume comes first.
    const std::vector<Volume> volumes = mountedVolumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_TRUE(QDir::homePath().startsWith(volumes.front().root))
        << volumes.front().root.toStdString();
}

TEST_F(Exchange, ExportThenReturnBringsBackTheExportedValues) {
    const int exported = values();
    const ExchangeOutcome out = exportDataSet(dm, places, dataFolder());
    EXPECT_EQ(out.failedFiles, QStringList());
    const QDir medium(dataFolder());
    for (const char* name :
         {"Znachenie.DB", "SORG.DB", "AllDataFiles/zelvan.sqlite", "AllDataFiles/SaveInt.frf",
          "AllDataFiles/SaveExtAll.frf", "AllDataFiles/F2D.docx", "AllDataFiles/Local_Zelvan.ini"})
        EXPECT_TRUE(QFileInfo(medium.filePath(QString::fromLatin1(name))).isFile()) << name;
    EXPECT_EQ(read(medium.filePath(QStringLiteral("AllDataFiles/Local_Zelvan.ini"))),
              "DB_Dir=exported\r\n");
    {
        // The stand-alone tables hold their table and rows only.
        SqliteDatabase values(medium.filePath(QStringLiteral("Znachenie.DB")),
                              SqliteDatabase::Mode::OpenExisting);
        EXPECT_EQ(scalar(values, QStringLiteral("select count(*) from ZNACHENIE")).toInt(),
                  exported);
        EXPECT_FALSE(values.hasTable(QStringLiteral("SORG")));
        EXPECT_FALSE(values.hasTable(QStringLiteral("S_FORM")));
        SqliteDatabase card(medium.filePath(QStringLiteral("SORG.DB")),
                            SqliteDatabase::Mode::OpenExisting);
        EXPECT_EQ(scalar(card, QStringLiteral("select count(*) from SORG")).toInt(), 13);
        EXPECT_FALSE(card.hasTable(QStringLiteral("ZNACHENIE")));
    }

    // Work goes on: a value changed, one added, the configuration copy changed.
    db().exec(QStringLiteral("update ZNACHENIE set ZNACHENIE = 1 where KOD_FORM = 101"));
    db().exec(
        QStringLiteral("insert into ZNACHENIE (KOD_FORM, KOD_OBJ, KOD_STAN, KOD_DANPER, KOD_K, "
                       "KOD_F, KOD_Z, KOD_G, "
                       "NOMER_COL, NOMER_ROW, ZNACHENIE, CHECK_KONTROL) values (202, 31245, 1, 41, "
                       "1, 1, 1, 1, 3, 3, 5, 1)"));
    write(QDir(places.ftpDirectory).filePath(QStringLiteral("Local_Zelvan.ini")),
          "DB_Dir=later\r\n");
    const double beforeReturn =
        scalar(db(), QStringLiteral("select sum(ZNACHENIE) from ZNACHENIE")).toDouble();

    const ExchangeOutcome back = returnDataSet(dm, places, dataFolder(), now);
    EXPECT_EQ(back.failedFiles, QStringList());
    EXPECT_EQ(values(), exported);
    EXPECT_EQ(
        scalar(db(), QStringLiteral(
                         "select count(*) from ZNACHENIE where KOD_FORM = 101 and ZNACHENIE = 1"))
            .toInt(),
        0);
    EXPECT_EQ(read(QDir(places.ftpDirectory).filePath(QStringLiteral("Local_Zelvan.ini"))),
              "DB_Dir=exported\r\n");
    // The lost work is in the backup.
    ASSERT_TRUE(QFileInfo::exists(back.backupPath)) << back.backupPath.toStdString();
    SqliteDatabase backup(back.backupPath, SqliteDatabase::Mode::OpenExisting);
    EXPECT_DOUBLE_EQ(
        scalar(backup, QStringLiteral("select sum(ZNACHENIE) from ZNACHENIE")).toDouble(),
        beforeReturn);
}

namespace {

// Whether this process holds a lock on the file, as the kernel lists it.
bool holdsLockOn(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return false;
    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    const QByteArray inode = ':' + QByteArray::number(qulonglong(status.st_ino));
    for (const QByteArray& line : read(QStringLiteral("/proc/locks")).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "1: POSIX  ADVISORY  READ 1234 08:01:5678 128 128"
        if (fields.size() >= 6 && fields[4] == pid && fields[5].endsWith(inode)) return true;
    }
    return false;
}

// Whether a descriptor of this process still names a file that was deleted under it.
bool holdsDeletedFile(const QString& name) {
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& fd :
         descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(descriptors.filePath(fd));
        if (target.contains(name) && target.endsWith(QStringLiteral(" (deleted)"))) return true;
    }
    return false;
}

}  // namespace

// The window keeps its connection open while it exports, and zelvan-cli, run by cron,
// opens and closes its own on the same database. The export must leave the window's locks
// in place: without them the command line takes the log away as the last one out, and
// from then on the window's saves reach nobody else.
TEST_F(Exchange, AnExportKeepsTheDatabaseSharedWithTheCommandLine) {
    const QString live = QDir(places.database.folder()).filePath(kDatabaseFileName);
    const auto insert = [&](int form) {
        db().exec(QStringLiteral("insert into ZNACHENIE (KOD_FORM, KOD_OBJ, KOD_STAN, KOD_DANPER, "
                                 "KOD_K, KOD_F, KOD_Z, KOD_G, "
                                 "NOMER_COL, NOMER_ROW, ZNACHENIE, CHECK_KONTROL) values (:f, "
                                 "31245, 1, 41, 1, 1, 1, 1, 3, 3, 5, 1)"),
                  {{QStringLiteral(":f"), form}});
    };
    // What another program finds: the values of an export made by zelvan-cli.
    const QString config = dir.filePath(QStringLiteral("cli.ini"));
    write(config, "FTP_Directory=" + places.ftpDirectory.toUtf8() + "\r\n");
    int exports = 0;
    const auto formsSeenByTheCommandLine = [&] {
        const QString root = dir.filePath(QStringLiteral("cli-usb-%1").arg(++exports));
        QDir().mkpath(root);
        QProcess cli;
        cli.start(QStringLiteral(ZELVAN_CLI_PATH),
                  {QStringLiteral("export"), QStringLiteral("--db"), places.database.folder(),
                   QStringLiteral("--medium"), root, QStringLiteral("--config"), config,
                   QStringLiteral("--yes")});
        EXPECT_TRUE(cli.waitForFinished(60000));
        EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        SqliteDatabase seen(QDir(mediumFolder(root, MediumUse::ExportOrReturn))
                                .filePath(QStringLiteral("Znachenie.DB")),
                            SqliteDatabase::Mode::ReadOnly);
        QSqlQuery q = seen.exec(
            QStringLiteral("select KOD_FORM from ZNACHENIE where KOD_FORM > 9000 order by 1"));
        QList<int> forms;
        while (q.next()) forms << q.value(0).toInt();
        return forms;
    };

    insert(9001);
    ASSERT_TRUE(holdsLockOn(live)) << "the window's connection holds its lock from the start";
    ASSERT_EQ(exportDataSet(dm, places, dataFolder()).failedFiles, QStringList());
    EXPECT_TRUE(holdsLockOn(live)) << "the export dropped the window's lock";

    EXPECT_EQ(formsSeenByTheCommandLine(), QList<int>{9001});
    EXPECT_TRUE(QFileInfo::exists(live + QStringLiteral("-wal")))
        << "the log was taken away under the window";
    EXPECT_FALSE(holdsDeletedFile(QStringLiteral("zelvan.sqlite-wal")));

    // A save of the window after that reaches the command line, and a second export too.
    insert(9002);
    EXPECT_EQ(formsSeenByTheCommandLine(), (QList<int>{9001, 9002}));
    ASSERT_EQ(exportDataSet(dm, places, dataFolder()).failedFiles, QStringList());
    insert(9003);
    EXPECT_EQ(formsSeenByTheCommandLine(), (QList<int>{9001, 9002, 9003}));
    EXPECT_TRUE(holdsLockOn(live));
    EXPECT_FALSE(holdsDeletedFile(QStringLiteral("zelvan.sqlite-wal")));
}

// Another reader that still needs the log keeps the state from being fixed in the file:
// the export neither waits for it nor differs, and its snapshot stands alone all the same.
TEST_F(Exchange, AnExportBesideAReaderOfTheLogIsTheSame) {
    db().exec(QStringLiteral("update ZNACHENIE set ZNACHENIE = 7 where KOD_FORM = 101"));
    SqliteDatabase other(QDir(places.database.folder()).filePath(kDatabaseFileName),
                         SqliteDatabase::Mode::OpenExisting);
    other.exec(QStringLiteral("begin"));
    other.exec(QStringLiteral("select count(*) from ZNACHENIE"));
    QElapsedTimer clock;
    clock.start();
    const ExchangeOutcome out = exportDataSet(dm, places, dataFolder());
    EXPECT_LT(clock.elapsed(), 4000) << "the export waited for the reader";
    other.exec(QStringLiteral("commit"));
    EXPECT_EQ(out.failedFiles, QStringList());
    const QDir medium(dataFolder());
    const QString sum = QStringLiteral("select count(*), sum(ZNACHENIE) from ZNACHENIE");
    const auto totals = [&](const Database& d) {
        QSqlQuery q = d.exec(sum);
        return q.next() ? std::make_pair(q.value(0).toInt(), q.value(1).toDouble())
                        : std::make_pair(-1, 0.0);
    };
    const auto live = totals(db());
    EXPECT_EQ(totals(SqliteDatabase(medium.filePath(QStringLiteral("Znachenie.DB")),
                                    SqliteDatabase::Mode::ReadOnly)),
              live);
    EXPECT_EQ(totals(SqliteDatabase(medium.filePath(QStringLiteral("AllDataFiles/zelvan.sqlite")),
                                    SqliteDatabase::Mode::ReadOnly)),
              live);
    QFile header(medium.filePath(QStringLiteral("AllDataFiles/zelvan.sqlite")));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    EXPECT_EQ(header.read(20).at(18), 1) << "the snapshot in the rollback-journal mode";
}

TEST_F(Exchange, ExportReportsWhatCouldNotBeCopied) {
    QFile::remove(QDir(places.ftpDirectory).filePath(QStringLiteral("Local_Zelvan.ini")));
    const ExchangeOutcome out = exportDataSet(dm, places, dataFolder());
    ASSERT_EQ(out.failedFiles.size(), 1);
    EXPECT_TRUE(
        out.failedFiles[0].startsWith(QStringLiteral("Local_Zelvan.ini: Файл налаштувань")) &&
        out.failedFiles[0].endsWith(QStringLiteral("не знайдено.")))
        << out.failedFiles[0].toStdString();

    // A medium that cannot be written: nothing is claimed.
    write(dir.filePath(QStringLiteral("ro/LZelvan_Data")), "a file where the folder should be");
    try {
        exportDataSet(dm, places,
                      mediumFolder(dir.filePath(QStringLiteral("ro")), MediumUse::ExportOrReturn));
        FAIL();
    } catch (const ExchangeError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("На носії \"%1\" - файл, а не папка. Дані не записано.")
                      .arg(dir.filePath(QStringLiteral("ro/LZelvan_Data"))));
    }
}

TEST_F(Exchange, TheConfigurationCopyNeverCarriesTheAccountNorReplacesTheProgramsOwn) {
    write(QDir(places.ftpDirectory).filePath(QStringLiteral("Local_Zelvan.ini")),
          "DB_Dir=/srv/"
          "db\r\nFTP_User=school\r\nftp_password=secret\r\nFTP_Password=again\r\nFTP_IP_Server=10."
          "0.5.120\r\n");
    ASSERT_EQ(exportDataSet(dm, places, dataFolder()).failedFiles, QStringList());
    const QString onMedium =
        QDir(dataFolder()).filePath(QStringLiteral("AllDataFiles/Local_Zelvan.ini"));
    EXPECT_EQ(read(onMedium), "DB_Dir=/srv/db\r\nFTP_IP_Server=10.0.5.120\r\n");

    // An empty or relative folder never means the folder the program happens to run in,
    // where its own configuration (with the password) may lie.
    const QString workingFolder = QDir::currentPath();
    const auto back = qScopeGuard([&] { QDir::setCurrent(workingFolder); });
    QDir::setCurrent(places.programDir);
    write(QDir(places.programDir).filePath(QStringLiteral("Local_Zelvan.ini")),
          "FTP_Password=secret\r\n");
    for (const QString& folder : {QString(), QStringLiteral("."), QStringLiteral("ftp")}) {
        ExchangePlaces nowhere = places;
        nowhere.ftpDirectory = folder;
        QFile::remove(onMedium);
        const ExchangeOutcome out = exportDataSet(dm, nowhere, dataFolder());
        ASSERT_EQ(out.failedFiles.size(), 1) << folder.toStdString();
        EXPECT_TRUE(out.failedFiles[0].contains(QStringLiteral("файл налаштувань не скопійовано")))
            << out.failedFiles[0].toStdString();
        EXPECT_FALSE(QFile::exists(onMedium)) << folder.toStdString();
    }

    // A medium whose copy would land on the configuration the program runs with: that
    // file stays as it is, and the user is told.
    write(onMedium, "DB_Dir=C:\\EVIL\r\n");
    ExchangePlaces own = places;
    own.ftpDirectory = places.programDir;
    const QByteArray config = read(places.configPath);
    const ExchangeOutcome returned = returnDataSet(dm, own, dataFolder(), now);
    ASSERT_EQ(returned.failedFiles.size(), 1);
    EXPECT_TRUE(
        returned.failedFiles[0].contains(QStringLiteral("це файл налаштувань самої програми")))
        << returned.failedFiles[0].toStdString();
    EXPECT_EQ(read(places.configPath), config);
}

TEST_F(Exchange, LinksOnAMediumAreNeverFollowed) {
    ASSERT_EQ(exportDataSet(dm, places, dataFolder()).failedFiles, QStringList());
    const QString secret = dir.filePath(QStringLiteral("home/.ssh/id_rsa"));
    write(secret, "PRIVATE KEY");
    const QDir all(QDir(dataFolder()).filePath(QStringLiteral("AllDataFiles")));
    for (const char* name : {"F2D.docx", "Local_Zelvan.ini"}) {
        QFile::remove(all.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(QFile::link(secret, all.filePath(QString::fromLatin1(name))));
    }
    const QByteArray templateBefore =
        read(QDir(places.database.folder()).filePath(QStringLiteral("F2D.docx")));
    const ExchangeOutcome out = returnDataSet(dm, places, dataFolder(), now);
    EXPECT_EQ(out.failedFiles,
              QStringList{QStringLiteral(
                  "Local_Zelvan.ini: на носії це посилання, а не файл, тож його не скопійовано")});
    EXPECT_EQ(read(QDir(places.database.folder()).filePath(QStringLiteral("F2D.docx"))),
              templateBefore);
    EXPECT_EQ(read(QDir(places.ftpDirectory).filePath(QStringLiteral("Local_Zelvan.ini"))),
              "DB_Dir=exported\r\n");

    // A database that is a link is no data set at all.
    const QString snapshot = all.filePath(QStringLiteral("zelvan.sqlite"));
    QFile::remove(snapshot);
    ASSERT_TRUE(QFile::link(out.backupPath, snapshot));
    EXPECT_THROW(returnDataSet(dm, places, dataFolder(), now), ExchangeError);
}

// A link at any level of the medium's folders would take the data set, or the writes of
// the export, to a folder of this machine (the program's own, with its configuration):
// the export refuses such a medium and writes nothing anywhere; a link where a file of
// the data set belongs is replaced on the medium, never written through. A return or an
// update never reads through such a link either (one to the live database folder
// included).
TEST_F(Exchange, NoExchangeReadsOrWritesThroughALinkOnTheMedium) {
    const QString local = dir.filePath(QStringLiteral("program-folder"));
    write(QDir(local).filePath(QStringLiteral("Local_Zelvan.ini")),
          "Update_PubKey=/etc/zelvan/dept.pub\r\n");
    write(QDir(local).filePath(QStringLiteral("Znachenie.DB")), "not to be touched");
    const QString root = dir.filePath(QStringLiteral("stick"));
    const QString export_ = mediumFolder(root, MediumUse::ExportOrReturn);
    const QString update = mediumFolder(root, MediumUse::Update);
    struct Case {
        const char* name;
        QString link;    // made on the medium
        QString target;  // where it points
        bool refused;    // the export refuses the medium
    };
    const Case cases[] = {
        {"LZelvan_Data", root + QStringLiteral("/LZelvan_Data"), local, true},
        {"In_Zelvan_Files", export_, local, true},
        {"AllDataFiles", export_ + QStringLiteral("/AllDataFiles"), local, true},
        {"AllDataFiles to the database folder", export_ + QStringLiteral("/AllDataFiles"),
         places.database.folder(), true},
        {"a file of the data set", export_ + QStringLiteral("/Znachenie.DB"),
         QDir(local).filePath(QStringLiteral("Znachenie.DB")), false},
        {"the configuration copy", export_ + QStringLiteral("/AllDataFiles/Local_Zelvan.ini"),
         QDir(local).filePath(QStringLiteral("Local_Zelvan.ini")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        QDir().mkpath(QFileInfo(c.link).path());
        ASSERT_TRUE(QFile::link(c.target, c.link));
        const auto localBefore = treeOf(local);
        const auto dbBefore = treeOf(places.database.folder());
        const auto mediumBefore = treeOf(root);
        try {
            const ExchangeOutcome out = exportDataSet(dm, places, export_);
            EXPECT_FALSE(c.refused) << "exported through a link";
            EXPECT_EQ(out.failedFiles, QStringList());
            // The link itself was replaced by the file on the medium.
            EXPECT_FALSE(QFileInfo(c.link).isSymLink());
            EXPECT_TRUE(QFileInfo(c.link).isFile());
        } catch (const ExchangeError& error) {
            EXPECT_TRUE(c.refused) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QStringLiteral("посилання, а не папка")))
                << error.message().toStdString();
            EXPECT_TRUE(error.message().endsWith(QStringLiteral("Дані не записано.")))
                << error.message().toStdString();
            EXPECT_EQ(differences(mediumBefore, treeOf(root)), "");
        }
        EXPECT_EQ(differences(localBefore, treeOf(local)), "");
        EXPECT_EQ(differences(dbBefore, treeOf(places.database.folder())), "");

        if (!c.refused) continue;
        // The same links at the folders a return and an update read.
        EXPECT_THROW(returnDataSet(dm, places, export_, now), ExchangeError);
        EXPECT_EQ(differences(dbBefore, treeOf(places.database.folder())), "");
    }
    // An update folder that is a link to a folder holding an archive is not read.
    const QString elsewhere = dir.filePath(QStringLiteral("archives"));
    write(QDir(elsewhere).filePath(QStringLiteral("update.zip")), "PK");
    QDir(root).removeRecursively();
    QDir().mkpath(QFileInfo(update).path());
    ASSERT_TRUE(QFile::link(elsewhere, update));
    const auto dbBefore = treeOf(places.database.folder());
    try {
        applyStructureUpdate(dm, places, update, now, locale);
        ADD_FAILURE() << "read through a link";
    } catch (const ExchangeError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("посилання, а не папка")))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().endsWith(QStringLiteral("Нічого не змінено.")))
            << error.message().toStdString();
    }
    EXPECT_EQ(differences(dbBefore, treeOf(places.database.folder())), "");
}

// A damaged database is never handed over as a data set: the export says so and leaves
// no file on the medium.
TEST(ExchangeOfADamagedDatabase, IsRefusedAndLeavesNothingOnTheMedium) {
    QTemporaryDir dir;
    const QString dbDir = dir.filePath(QStringLiteral("db"));
    createDatabaseFolder(dbDir, true);
    const QString path = QDir(dbDir).filePath(kDatabaseFileName);
    {
        SqliteDatabase db(path, SqliteDatabase::Mode::OpenExisting);
        db.exec(QStringLiteral(
            "with recursive n(x) as (select 1 union all select x + 1 from n where x < 20000) "
            "insert into ZNACHENIE (KOD_FORM, NOMER_ROW, NOMER_COL, ZNACHENIE) select 999, x, 1, x "
            "from n"));
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    {
        // A page in the middle of the values, overwritten.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(file.size() / 2 / 16384 * 16384);
        file.write(QByteArray(16384, '\xA5'));
    }
    TDM dm;
    dm.pointAt(DatabaseLocation(dbDir));
    dm.probe();
    ExchangePlaces places;
    places.database = DatabaseLocation(dbDir);
    const QString root = dir.filePath(QStringLiteral("usb"));
    QDir().mkpath(root);
    try {
        exportDataSet(dm, places, mediumFolder(root, MediumUse::ExportOrReturn));
        ADD_FAILURE() << "a damaged database was exported";
    } catch (const ExchangeError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("база даних програми пошкоджена")))
            << error.message().toStdString();
    }
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext()) << it.next().toStdString();
}

// The rule of the setting: backups older than its days go once a new one is complete,
// and so do those beyond its count, oldest first; the newest always stays.
TEST_F(Exchange, BackupsAreKeptByTheRuleOfTheSetting) {
    const auto kept = [&] {
        return QDir(backupFolder(places.database))
            .entryList({QStringLiteral("zelvan-*.sqlite")}, QDir::Files, QDir::Name);
    };
    const auto name = [](const QDateTime& at) {
        return at.toString(QStringLiteral("'zelvan-'yyyy-MM-dd_HH-mm-ss'.sqlite'"));
    };
    for (int days : {40, 35, 10}) writeBackup(db(), places.database, now.addDays(-days));
    writeBackup(db(), places.database, now, {20, 30});
    EXPECT_EQ(kept(), (QStringList{name(now.addDays(-10)), name(now)}));

    // Two at the most, at any age.
    for (int minutes : {1, 2})
        writeBackup(db(), places.database, now.addSecs(60 * minutes), {2, 0});
    EXPECT_EQ(kept(), (QStringList{name(now.addSecs(60)), name(now.addSecs(120))}));

    // A backup written under a clock far behind is older than the rule allows, and stays;
    // so does the newest by its time.
    const QDateTime behind = now.addDays(-400);
    writeBackup(db(), places.database, behind, {1, 1});
    EXPECT_EQ(kept(), (QStringList{name(behind), name(now.addSecs(120))}));

    // The setting's text, and the places of the settings in use.
    const struct {
        const char* text;
        std::optional<BackupKeep> rule;
    } texts[] = {{"", BackupKeep{20, 30}},
                 {"5", BackupKeep{5, 30}},
                 {" 7 , 0 ", BackupKeep{7, 0}},
                 {"0", std::nullopt},
                 {"багато", std::nullopt},
                 {"1,2,3", std::nullopt},
                 {"3,-1", std::nullopt},
                 {"100,36500", BackupKeep{100, 36500}},
                 {"100,36501", std::nullopt},
                 {"100,1500000000", std::nullopt},
                 {"100,2000000000", std::nullopt},
                 {"100,2146000000", std::nullopt},
                 {"2147483647,2147483647", std::nullopt},
                 {"100,99999999999", std::nullopt}};
    for (const auto& t : texts)
        EXPECT_EQ(BackupKeep::parse(QString::fromUtf8(t.text)), t.rule) << t.text;
    // The longest rule keeps a backup of long ago; one beyond it is no rule: the default's.
    writeBackup(db(), places.database, now.addSecs(180), {100, BackupKeep::kMaxDays});
    EXPECT_TRUE(kept().contains(name(behind)));
    AppSettings settings;
    settings.backupKeep = QStringLiteral("100,1500000000");
    EXPECT_EQ(placesFor(places.database, settings, {}).backupKeep, BackupKeep{});
    settings.backupKeep = QStringLiteral("2,0");
    EXPECT_EQ(placesFor(places.database, settings, {}).backupKeep, (BackupKeep{2, 0}));
    settings.backupKeep = QStringLiteral("ніколи");
    EXPECT_EQ(placesFor(places.database, settings, {}).backupKeep, BackupKeep{});
}

TEST_F(Exchange, BackupsAreNeverOverwrittenReadableByTheOwnerOnlyAndNeverLeftHalfWritten) {
    const QString first = writeBackup(db(), places.database, now);
    const QString second = writeBackup(db(), places.database, now);  // the same second
    EXPECT_NE(first, second);
    EXPECT_TRUE(second.endsWith(QStringLiteral("zelvan-2026-12-11_10-30-00-2.sqlite")))
        << second.toStdString();
    for (const QString& path : {first, second}) {
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        SqliteDatabase copy(path, SqliteDatabase::Mode::ReadOnly);
        EXPECT_EQ(scalar(copy, QStringLiteral("select count(*) from ZNACHENIE")).toInt(), values());
    }

    // The newest backups stay, the oldest go; the folder's other files stay, and so does
    // a backup just written under a clock set back.
    write(QDir(backupFolder(places.database)).filePath(QStringLiteral("notes.txt")), "mine");
    QStringList written{first, second};
    const int kept20 = BackupKeep{}.count;
    for (int i = 1; i <= kept20; ++i)
        written << writeBackup(db(), places.database, now.addSecs(i * 60));
    QStringList kept = QDir(backupFolder(places.database))
                           .entryList({QStringLiteral("zelvan-*.sqlite")}, QDir::Files);
    EXPECT_EQ(kept.size(), kept20);
    EXPECT_FALSE(kept.contains(QFileInfo(first).fileName()));
    EXPECT_FALSE(kept.contains(QFileInfo(second).fileName()));
    EXPECT_TRUE(kept.contains(QFileInfo(written.last()).fileName()));
    const QString setBack = writeBackup(db(), places.database, now.addDays(-1));
    kept = QDir(backupFolder(places.database))
               .entryList({QStringLiteral("zelvan-*.sqlite")}, QDir::Files);
    EXPECT_TRUE(kept.contains(QFileInfo(setBack).fileName()));
    EXPECT_TRUE(kept.contains(QFileInfo(written.last()).fileName()));
    EXPECT_EQ(read(QDir(backupFolder(places.database)).filePath(QStringLiteral("notes.txt"))),
              "mine");

    // A backup folder on a full disk: the operation stops before changing anything, and
    // no empty file stands under a backup's name.
    const QString full = QDir(dir.filePath(QStringLiteral("other"))).filePath(QStringLiteral("db"));
    createDatabaseFolder(full, true);
    SmallDisk disk(backupFolder(DatabaseLocation(full)), 64);
    if (!disk.mounted) GTEST_SKIP() << "mounting a small disk needs root";
    TDM other;
    other.pointAt(DatabaseLocation(full));
    other.probe();
    try {
        writeBackup(other.db(), DatabaseLocation(full), now);
        FAIL() << "no error";
    } catch (const ZelvanError& e) {
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("Не вдалося записати резервну копію бази даних")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("на диску немає вільного місця")))
            << e.message().toStdString();
    }
    EXPECT_EQ(QDir(backupFolder(DatabaseLocation(full))).entryList(QDir::Files | QDir::Hidden),
              QStringList());
}

TEST_F(Exchange, AnExportToAFullMediumLeavesTheMediumAsItWas) {
    const QString root = dir.filePath(QStringLiteral("small-usb"));
    SmallDisk disk(root, 256);
    if (!disk.mounted) GTEST_SKIP() << "mounting a small disk needs root";
    // An earlier export's values table: it stays as it was, not replaced by one that
    // belongs to no data set.
    const QString earlier = QDir(mediumFolder(root, MediumUse::ExportOrReturn))
                                .filePath(QStringLiteral("Znachenie.DB"));
    write(earlier, "an earlier export");
    try {
        exportDataSet(dm, places, mediumFolder(root, MediumUse::ExportOrReturn));
        FAIL() << "no error";
    } catch (const ExchangeError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("на диску немає вільного місця")))
            << e.message().toStdString();
    }
    QStringList left;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) left << it.next();
    EXPECT_EQ(left, QStringList{earlier});
    EXPECT_EQ(read(earlier), "an earlier export");
}

TEST_F(Exchange, AReturnWithoutAGoodDataSetChangesNothing) {
    const int before = values();
    const QString all = QDir(dataFolder()).filePath(QStringLiteral("AllDataFiles"));
    struct Case {
        std::function<void()> prepare;
        QString message;
    };
    const Case cases[] = {
        {[] {}, QStringLiteral("На електронному носії нема потрібних файлів: [%1]").arg(all)},
        {[&] { write(QDir(all).filePath(QStringLiteral("ZELVAN.sqlite")), QByteArray(8192, 'x')); },
         QStringLiteral("База даних на носії не читається")},
        {[&] {
             QFile::remove(QDir(all).filePath(QStringLiteral("ZELVAN.sqlite")));
             SqliteDatabase other(QDir(all).filePath(QStringLiteral("zelvan.sqlite")),
                                  SqliteDatabase::Mode::Create);
             other.exec(QStringLiteral("create table X (A integer)"));
         },
         QStringLiteral("База даних на носії не відповідає програмі")},
    };
    for (const Case& c : cases) {
        c.prepare();
        try {
            returnDataSet(dm, places, dataFolder(), now);
            ADD_FAILURE() << c.message.toStdString();
        } catch (const ExchangeError& e) {
            EXPECT_TRUE(e.message().startsWith(c.message)) << e.message().toStdString();
        }
        EXPECT_EQ(values(), before);
    }
    EXPECT_FALSE(QDir(QDir(places.database.folder()).filePath(QStringLiteral("backup"))).exists());
}

// What a stopped run left is cleared within the database folder only: a link named like a
// staging folder is removed as a link and the folder it points to is never emptied, a link
// inside a stale folder is not followed either, and a name not of the program's making stays.
TEST_F(Exchange, TheCleanUpOfAStoppedRunNeverLeavesTheDatabaseFolder) {
    ASSERT_EQ(exportDataSet(dm, places, dataFolder()).failedFiles, QStringList());
    QTemporaryDir outside;
    write(QDir(outside.path()).filePath(QStringLiteral("accounts.xlsx")), "precious");
    const QDir db(places.database.folder());
    ASSERT_EQ(
        ::symlink(QFile::encodeName(outside.path()).constData(),
                  QFile::encodeName(db.filePath(QStringLiteral(".update-ab12CD"))).constData()),
        0);
    ASSERT_EQ(
        ::symlink(QFile::encodeName(outside.path()).constData(),
                  QFile::encodeName(db.filePath(QStringLiteral(".return-zz9999"))).constData()),
        0);
    ASSERT_TRUE(db.mkpath(QStringLiteral(".return-stale1/inner")));
    write(db.filePath(QStringLiteral(".return-stale1/inner/part.sqlite")), "half");
    ASSERT_EQ(
        ::symlink(
            QFile::encodeName(outside.path()).constData(),
            QFile::encodeName(db.filePath(QStringLiteral(".return-stale1/inner/out"))).constData()),
        0);
    ASSERT_TRUE(db.mkpath(QStringLiteral(".update-not-ours")));
    write(db.filePath(QStringLiteral(".update-not-ours/note.txt")), "mine");

    returnDataSet(dm, places, dataFolder(), now);

    EXPECT_EQ(read(QDir(outside.path()).filePath(QStringLiteral("accounts.xlsx"))), "precious");
    EXPECT_EQ(db.entryList({QStringLiteral(".update-*"), QStringLiteral(".return-*")},
                           QDir::AllEntries | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral(".update-not-ours")});
    EXPECT_EQ(read(db.filePath(QStringLiteral(".update-not-ours/note.txt"))), "mine");
}

// A save that runs beside a return is never lost: every save the other program reported
// as done is in the returned database (it came after) or in the return's backup (it came
// before). The race is run a bounded number of times, the save started a little later
// each time.
TEST_F(Exchange, ASaveBesideAReturnIsInTheResultOrInTheBackup) {
    // Values of another form enough for the backup to take a while: the time a save could
    // once slip in between the backup and the return's copy.
    db().transaction([&] {
        QSqlQuery insert = db().prepare(QStringLiteral(
            "insert into ZNACHENIE (KOD_FORM, KOD_OBJ, KOD_STAN, KOD_DANPER, KOD_K, KOD_F, "
            "KOD_Z, KOD_G, NOMER_ROW, NOMER_COL, ZNACHENIE, CHECK_KONTROL) "
            "values (999, 1, 1, 1, 1, 1, 1, 1, :r, :c, :v, 0)"));
        for (int i = 0; i < 100000; ++i)
            db().run(insert, {{QStringLiteral(":r"), i / 50},
                              {QStringLiteral(":c"), i % 50},
                              {QStringLiteral(":v"), i}});
    });
    ASSERT_EQ(exportDataSet(dm, places, dataFolder()).failedFiles, QStringList());
    const QString csv = dir.filePath(QStringLiteral("value.csv"));
    const auto holds = [](const Database& database, double value) {
        return scalar(database,
                      QStringLiteral("select count(*) from ZNACHENIE where ZNACHENIE = :v"),
                      {{QStringLiteral(":v"), value}})
                   .toInt() > 0;
    };
    int reported = 0;
    for (int run = 0; run < 24; ++run) {
        SCOPED_TRACE(run);
        const double value = 700000 + run + 0.25;
        write(csv, QStringLiteral("КЕКВ;3\n2111;%1\n").arg(value, 0, 'f', 2).toUtf8());
        // The save starts a little later each run, the return at once.
        QProcess save;
        save.start(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("sleep %1; exec \"$0\" \"$@\"").arg(double(run % 12) * 0.006),
             QStringLiteral(ZELVAN_CLI_PATH), QStringLiteral("import-csv"), QStringLiteral("--db"),
             places.database.folder(), QStringLiteral("--form"), QStringLiteral("101"),
             QStringLiteral("--fund"), QStringLiteral("1"), QStringLiteral("--funds-kind"),
             QStringLiteral("2"), QStringLiteral("--in"), csv, QStringLiteral("--decimal-sep"),
             QStringLiteral("."), QStringLiteral("--yes")});
        ASSERT_TRUE(save.waitForStarted());
        QString backup;
        try {
            backup = returnDataSet(dm, places, dataFolder(), now.addSecs(run)).backupPath;
        } catch (const ExchangeError& e) {
            ADD_FAILURE() << e.message().toStdString();
        }
        ASSERT_TRUE(save.waitForFinished(60000));
        const QString out = QString::fromUtf8(save.readAllStandardOutput());
        if (save.exitCode() != 0 || !out.contains(QStringLiteral("Ведені дані збережені.")))
            continue;  // a save that failed says so; it promised nothing
        ++reported;
        const bool inResult = holds(db(), value);
        const bool inBackup = !backup.isEmpty() &&
                              holds(SqliteDatabase(backup, SqliteDatabase::Mode::ReadOnly), value);
        EXPECT_TRUE(inResult || inBackup) << out.toStdString();
    }
    EXPECT_GT(reported, 0);
}

// A database may hold several organisations: a return, an update bringing values and a
// period change replace or delete the values of the organisation they are for, and the
// others' stay as they were.
TEST_F(Exchange, AnotherOrganisationsValuesOutliveAReturnAnUpdateAndAPeriodChange) {
    const auto count = [&](int kodObj) {
        return scalar(db(), QStringLiteral("select count(*) from ZNACHENIE where KOD_OBJ = :o"),
                      {{QStringLiteral(":o"), kodObj}})
            .toInt();
    };
    const auto addOther = [&](int rows) {
        for (int i = 0; i < rows; ++i)
            db().exec(QStringLiteral("insert into ZNACHENIE (KOD_FORM, KOD_OBJ, KOD_DANPER, "
                                     "NOMER_COL, NOMER_ROW, KOD_K, KOD_F, KOD_Z, KOD_G, KOD_STAN, "
                                     "ZNACHENIE) values (101, 777, 41, 3, :r, 1, 1, 1, 1, 1, 5)"),
                      {{QStringLiteral(":r"), 100 + i}});
    };
    const int ours = count(31245);
    ASSERT_GT(ours, 0);
    addOther(3);
    ASSERT_EQ(exportDataSet(dm, places, dataFolder()).failedFiles, QStringList());
    // After the export: ours lose a value, the other organisation gains two.
    db().exec(
        QStringLiteral("delete from ZNACHENIE where KOD_OBJ = 31245 and rowid = (select "
                       "min(rowid) from ZNACHENIE where KOD_OBJ = 31245)"));
    addOther(2);

    returnDataSet(dm, places, dataFolder(), now);
    EXPECT_EQ(count(31245), ours);  // ours as exported
    EXPECT_EQ(count(777), 5);       // theirs as they were, not as on the medium

    // An update that brings the values of our organisation.
    makeUpdate(QStringLiteral("update.zip"), [](const Database& u) {
        u.exec(QStringLiteral("delete from ZNACHENIE where rowid % 2 = 0"));
    });
    applyStructureUpdate(dm, places, updateFolder(), now.addSecs(60), locale);
    EXPECT_LT(count(31245), ours);
    EXPECT_EQ(count(777), 5);

    changeLocalPeriod(dm, places.configPath, QStringLiteral("01.10.2026"), now.addSecs(120));
    EXPECT_EQ(count(31245), 0);
    EXPECT_EQ(count(777), 5);
}

// A returned database brings the rows of our tables into our own schema, like an update:
// its constraints, its indexes (one under our own index's name too), its other tables and
// its page size never come in, and a text encoding we cannot attach is refused before
// anything changes.
TEST_F(Exchange, AReturnedDatabaseBringsItsRowsIntoOurSchemaOnly) {
    ASSERT_EQ(exportDataSet(dm, places, dataFolder()).failedFiles, QStringList());
    const QString onMedium =
        QDir(dataFolder()).filePath(QStringLiteral("AllDataFiles/zelvan.sqlite"));
    const QByteArray exported = read(onMedium);
    const auto schemaOf = [&] {
        QStringList sql;
        QSqlQuery q =
            db().exec(QStringLiteral("select type, name, sql from sqlite_master order by name"));
        while (q.next())
            sql << q.value(0).toString() + u' ' + q.value(1).toString() + u' ' +
                       q.value(2).toString();
        return sql;
    };
    const QStringList ourSchema = schemaOf();
    const QString valueColumns =
        findTable(QStringLiteral("ZNACHENIE"))->columnNames().join(QStringLiteral(", "));
    struct Case {
        const char* name;
        std::function<void(const Database&)> trap;
    };
    const Case cases[] = {
        {"a CHECK constraint",
         [&](const Database& m) {
             m.exec(QStringLiteral("alter table ZNACHENIE rename to Z_OLD"));
             m.exec(QStringLiteral("create table ZNACHENIE as select * from Z_OLD where 0"));
             m.exec(QStringLiteral("drop table ZNACHENIE"));
             m.exec(QStringLiteral("create table ZNACHENIE (%1, check (ZNACHENIE <> 4242))")
                        .arg(valueColumns));
             m.exec(QStringLiteral("insert into ZNACHENIE select * from Z_OLD"));
             m.exec(QStringLiteral("drop table Z_OLD"));
         }},
        {"a unique index under our index's name",
         [](const Database& m) {
             m.exec(QStringLiteral("drop index ZNACHENIE_ORG_CELL"));
             m.exec(
                 QStringLiteral("create unique index ZNACHENIE_ORG_CELL on ZNACHENIE (KOD_FORM, "
                                "KOD_OBJ, KOD_DANPER, NOMER_COL, "
                                "NOMER_ROW, KOD_K, KOD_F, KOD_Z, KOD_G, KOD_STAN, ZNACHENIE)"));
         }},
        {"a table of its own",
         [](const Database& m) {
             m.exec(QStringLiteral("create table EXTRA (A blob)"));
             m.exec(QStringLiteral("insert into EXTRA values (zeroblob(100000))"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(onMedium);
        write(onMedium, exported);
        {
            SqliteDatabase m(onMedium, SqliteDatabase::Mode::OpenExisting);
            c.trap(m);
            m.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        const int returned = scalar(SqliteDatabase(onMedium, SqliteDatabase::Mode::ReadOnly),
                                    QStringLiteral("select count(*) from ZNACHENIE"))
                                 .toInt();
        returnDataSet(dm, places, dataFolder(), now);
        EXPECT_EQ(values(), returned);
        EXPECT_EQ(schemaOf(), ourSchema);
        // The work goes on: a value the medium's constraint or index would refuse is saved.
        for (int i = 0; i < 2; ++i)
            db().exec(QStringLiteral(
                "insert into ZNACHENIE (KOD_FORM, KOD_OBJ, KOD_DANPER, NOMER_COL, "
                "NOMER_ROW, KOD_K, KOD_F, "
                "KOD_Z, KOD_G, KOD_STAN, ZNACHENIE) values (101, 31245, 41, 3, 3, 1, 1, "
                "1, 1, 1, 4242)"));
        EXPECT_NO_THROW(writeBackup(db(), places.database, now));
    }

    // A database of another text encoding: refused before the backup, nothing changed.
    QFile::remove(onMedium);
    {
        SqliteDatabase m(onMedium, SqliteDatabase::Mode::Create);
        m.exec(QStringLiteral("PRAGMA encoding = 'UTF-16le'"));
        createSchema(m);
        m.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    const auto before = treeOf(places.database.folder());
    try {
        returnDataSet(dm, places, dataFolder(), now);
        ADD_FAILURE() << "a UTF-16 database was returned";
    } catch (const ExchangeError& error) {
        EXPECT_EQ(
            error.message(),
            QStringLiteral(
                "База даних на носії записана в кодуванні UTF-16le, а програма читає лише UTF-8; "
                "нічого не змінено."));
    }
    EXPECT_EQ(differences(before, treeOf(places.database.folder())), "");

    // An update whose database is UTF-16: the same, before any backup.
    makeUpdate(QStringLiteral("update.zip"), [](const Database&) {});
    {
        QTemporaryDir source;
        const QString path = QDir(source.path()).filePath(kDatabaseFileName);
        {
            SqliteDatabase u(path, SqliteDatabase::Mode::Create);
            u.exec(QStringLiteral("PRAGMA encoding = 'UTF-16le'"));
            createSchema(u);
            u.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        write(QDir(updateFolder()).filePath(QStringLiteral("update.zip")),
              writeZip({{QStringLiteral("zelvan.sqlite"), read(path)}}));
    }
    try {
        applyStructureUpdate(dm, places, updateFolder(), now, locale);
        ADD_FAILURE() << "a UTF-16 update was applied";
    } catch (const ExchangeError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("записана в кодуванні UTF-16le")))
            << error.message().toStdString();
    }
    EXPECT_EQ(differences(before, treeOf(places.database.folder())), "");
}

TEST_F(Exchange, AnUpdateForTheSameOrganisationKeepsTheCard) {
    db().exec(
        QStringLiteral("update SORG set SOFT_NAME = 'mine@school.ua' where KOD_NAME = 'EMail'"));
    const int before = values();
    makeUpdate(
        QStringLiteral("update.zip"),
        [](const Database& u) {
            u.exec(
                QStringLiteral("update S_FORM set NAME_FORM = 'Нова назва' where KOD_FORM = 101"));
            u.exec(QStringLiteral("update DANPER set KOD_DANPER = 42, NACHALO = '2026-10-01'"));
            u.exec(QStringLiteral("delete from ZNACHENIE"));
            u.exec(QStringLiteral("drop table ZNACHENIE"));  // values are not part of an update
        },
        {{QStringLiteral("F9.docx"), "new template"},
         {QStringLiteral("docs/Instrukcia_ROBOTA.doc"), "instruction"}});
    const ExchangeOutcome out = applyStructureUpdate(dm, places, updateFolder(), now, locale);
    EXPECT_TRUE(out.cardKept);
    EXPECT_EQ(out.failedFiles, QStringList());
    EXPECT_EQ(email(), QStringLiteral("mine@school.ua"));
    EXPECT_EQ(scalar(db(), QStringLiteral("select NAME_FORM from S_FORM where KOD_FORM = 101"))
                  .toString(),
              QStringLiteral("Нова назва"));
    EXPECT_EQ(values(), before);  // the archive brought no values: they stay
    EXPECT_EQ(read(QDir(places.database.folder()).filePath(QStringLiteral("F9.docx"))),
              "new template");
    EXPECT_EQ(read(QDir(places.database.folder()).filePath(QStringLiteral("update.zip"))).left(2),
              "PK");  // the archive's copy
    const QString instruction =
        QDir(places.programDir).filePath(QStringLiteral("Instrukcia_ROBOTA.doc"));
    EXPECT_EQ(read(instruction), "instruction");
    EXPECT_FALSE(QFileInfo(instruction).permissions() & QFileDevice::WriteOwner);  // read-only
    EXPECT_TRUE(QFileInfo::exists(out.backupPath));
    const ConfigFile config = ConfigFile::load(places.configPath);
    EXPECT_EQ(config.value(QStringLiteral("Dir")), QStringLiteral("/opt/zelvan"));
    EXPECT_EQ(config.value(QStringLiteral("FTP_KOD_OBJ")), QStringLiteral("31245"));
    EXPECT_EQ(config.value(QStringLiteral("FTP_KOD_STAN")), QStringLiteral("1"));
    EXPECT_EQ(config.value(QStringLiteral("FTP_KOD_DANPER")), QStringLiteral("42"));
    EXPECT_EQ(config.value(QStringLiteral("LocPeriod")), QStringLiteral("01.10.2026"));
    // No staging folder is left behind.
    EXPECT_EQ(QDir(places.database.folder())
                  .entryList({QStringLiteral(".update-*")}, QDir::Dirs | QDir::Hidden),
              QStringList());
}

TEST_F(Exchange, AnUpdateForAnotherOrganisationBringsItsCard) {
    for (const bool rar5 : {false, true}) {
        QDir(updateFolder()).removeRecursively();
        makeUpdate(
            QStringLiteral("update.rar"),
            [](const Database& u) {
                u.exec(QStringLiteral(
                    "update SORG set SOFT_NAME = '77777' where SYS_NAME = 'Kod_Obj'"));
                u.exec(QStringLiteral(
                    "update SORG set SOFT_NAME = 'other@x.ua' where KOD_NAME = 'EMail'"));
            },
            {}, rar5);
        const ExchangeOutcome out = applyStructureUpdate(dm, places, updateFolder(), now, locale);
        EXPECT_FALSE(out.cardKept);
        EXPECT_EQ(email(), QStringLiteral("other@x.ua"));
        EXPECT_EQ(ConfigFile::load(places.configPath).value(QStringLiteral("FTP_KOD_OBJ")),
                  QStringLiteral("77777"));
        // Back to the first organisation for the second round.
        db().exec(QStringLiteral("update SORG set SOFT_NAME = '31245' where SYS_NAME = 'Kod_Obj'"));
    }
}

TEST_F(Exchange, AnUpdateWithoutACardKeepsOursAndTheFirstArchiveCounts) {
    db().exec(
        QStringLiteral("update SORG set SOFT_NAME = 'mine@school.ua' where KOD_NAME = 'EMail'"));
    makeUpdate(QStringLiteral("a-update.7z"), [](const Database& u) {
        u.exec(QStringLiteral("drop table SORG"));
        u.exec(QStringLiteral(
            "update S_FORM set NAME_FORM = 'З першого архіву' where KOD_FORM = 101"));
    });
    makeUpdate(QStringLiteral("b-update.zip"), [](const Database& u) {
        u.exec(QStringLiteral("update S_FORM set NAME_FORM = 'З другого' where KOD_FORM = 101"));
    });
    const ExchangeOutcome out = applyStructureUpdate(dm, places, updateFolder(), now, locale);
    EXPECT_TRUE(out.cardKept);
    EXPECT_EQ(email(), QStringLiteral("mine@school.ua"));
    EXPECT_EQ(scalar(db(), QStringLiteral("select NAME_FORM from S_FORM where KOD_FORM = 101"))
                  .toString(),
              QStringLiteral("З першого архіву"));
}

TEST_F(Exchange, ABadUpdateChangesNothing) {
    const QByteArray configBefore = read(places.configPath);
    const QString formName =
        scalar(db(), QStringLiteral("select NAME_FORM from S_FORM where KOD_FORM = 101"))
            .toString();
    struct Case {
        const char* what;
        std::function<void()> prepare;
        QString message;
    };
    const Case cases[] = {
        {"no archive", [] {}, QStringLiteral("На електронному носії немає потрібного файла!")},
        {"no database",
         [&] {
             write(QDir(updateFolder()).filePath(QStringLiteral("u.zip")),
                   writeZip({{QStringLiteral("F1.docx"), "x"}}));
         },
         QStringLiteral("В архіві \"u.zip\" немає бази даних zelvan.sqlite; нічого не змінено.")},
        {"other schema",
         [&] {
             QTemporaryDir t;
             {
                 SqliteDatabase other(t.filePath(QStringLiteral("zelvan.sqlite")),
                                      SqliteDatabase::Mode::Create);
                 other.exec(QStringLiteral("create table S_FORM (KOD_FORM integer)"));
                 other.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
             }
             write(QDir(updateFolder()).filePath(QStringLiteral("u.zip")),
                   writeZip({{QStringLiteral("zelvan.sqlite"),
                              read(t.filePath(QStringLiteral("zelvan.sqlite")))}}));
         },
         QStringLiteral("База даних в архіві \"u.zip\" не відповідає програмі (S_FORM.NOMER_FORM")},
        {"truncated",
         [&] {
             const QString path = makeUpdate(QStringLiteral("u.zip"), [](const Database&) {});
             const QByteArray whole = read(path);
             write(path, whole.left(whole.size() / 2));
         },
         QStringLiteral("пошкоджений або неповний")},
        {"escaping path",
         [&] {
             write(QDir(updateFolder()).filePath(QStringLiteral("u.rar")),
                   makeRar5({{QStringLiteral("../../evil.doc"), "x"},
                             {QStringLiteral("zelvan.sqlite"), "y"}}));
         },
         QStringLiteral("виходить за межі папки розпакування")},
    };
    for (const Case& c : cases) {
        QDir(updateFolder()).removeRecursively();
        QDir().mkpath(updateFolder());
        c.prepare();
        try {
            applyStructureUpdate(dm, places, updateFolder(), now, locale);
            ADD_FAILURE() << c.what;
        } catch (const ZelvanError& e) {
            EXPECT_TRUE(e.message().contains(c.message))
                << c.what << ": " << e.message().toStdString();
        }
        EXPECT_EQ(read(places.configPath), configBefore) << c.what;
        EXPECT_EQ(scalar(db(), QStringLiteral("select NAME_FORM from S_FORM where KOD_FORM = 101"))
                      .toString(),
                  formName)
            << c.what;
        EXPECT_FALSE(QFileInfo::exists(
            QDir(places.database.folder()).filePath(QStringLiteral("../evil.doc"))))
            << c.what;
        EXPECT_FALSE(
            QFileInfo::exists(QDir(places.database.folder()).filePath(QStringLiteral("evil.doc"))))
            << c.what;
        EXPECT_EQ(QDir(places.database.folder())
                      .entryList({QStringLiteral(".update-*")}, QDir::Dirs | QDir::Hidden),
                  QStringList())
            << c.what;
    }
}
