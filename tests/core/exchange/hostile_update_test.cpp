// Update archives written by an attacker, through the core and through zelvan-cli: each
// one is refused with a clear message, and not one byte of the database folder, its
// backups, the configuration or anything else around changes.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>

#include "core/config/config_file.h"
#include "core/exchange/data_exchange.h"
#include "core/formats/zip_archive.h"
#include "core/model/database_folder.h"
#include "core/model/schema.h"
#include "core/model/tdm.h"
#include "core/storage/sqlite_database.h"
#include "support/printers.h"
#include "support/rar_writer.h"
#include "support/test_files.h"

using namespace zelvan;
using namespace zelvan::test;

namespace {

// A database of the program holding the demo set, changed by `change`.
QByteArray databaseBytes(const std::function<void(const Database&)>& change = {}) {
    QTemporaryDir source;
    createDatabaseFolder(source.path(), true);
    const QString path = QDir(source.path()).filePath(kDatabaseFileName);
    {
        SqliteDatabase db(path, SqliteDatabase::Mode::OpenExisting);
        if (change) change(db);
        db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    return read(path);
}

QByteArray zipOf(std::vector<ZipEntry> entries) {
    return writeZip(entries);
}

// A name as a Windows zip tool writes it: in the DOS code page, not marked as UTF-8.
QByteArray cp866(const QString& name) {
    QStringEncoder encoder("IBM866");
    QByteArray bytes = encoder.encode(name);
    EXPECT_FALSE(encoder.hasError());
    return bytes;
}

// A database folder with the demo set and an earlier backup, a program folder with its
// configuration (account and server included), and a medium.
struct Workplace {
    explicit Workplace(bool configInDatabaseFolder = false) {
        places.database = DatabaseLocation(root.filePath(QStringLiteral("db")));
        places.programDir = root.filePath(QStringLiteral("program"));
        places.ftpDirectory = root.filePath(QStringLiteral("ftp"));
        places.configPath =
            configInDatabaseFolder
                ? QDir(places.database.folder()).filePath(QStringLiteral("Local_Zelvan.ini"))
                : QDir(places.programDir).filePath(QStringLiteral("Local_Zelvan.ini"));
        createDatabaseFolder(places.database.folder(), true);
        QDir().mkpath(places.programDir);
        QDir().mkpath(places.ftpDirectory);
        write(QDir(places.database.folder())
                  .filePath(QStringLiteral("backup/zelvan-2026-01-01_09-00-00.sqlite")),
              "an earlier backup");
        write(places.configPath, "Dir=" + places.programDir.toUtf8() +
                                     "\r\nDB_Dir=" + places.database.folder().toUtf8() +
                                     "\r\nFTP_KOD_OBJ=31245\r\nFTP_IP_Server=10.0.5.120\r\nFTP_"
                                     "User=school\r\nFTP_Password=secret\r\n");
    }
    QString medium() const { return root.filePath(QStringLiteral("usb")); }
    QString updateFolder() const { return mediumFolder(medium(), MediumUse::Update); }

    QTemporaryDir root;
    ExchangePlaces places;
};

struct Hostile {
    const char* what;
    QString archiveName;
    std::function<QByteArray()> make;
    QString message;
    bool configInDatabaseFolder = false;
};

std::vector<Hostile> hostileArchives() {
    const auto good = [] {
        static const QByteArray bytes = databaseBytes();
        return bytes;
    };
    const auto withDatabase = [](const std::function<void(const Database&)>& change) {
        return [change] {
            return zipOf({{QStringLiteral("zelvan.sqlite"), databaseBytes(change)}});
        };
    };
    std::vector<Hostile> cases = {
        {"a second database deeper, in capitals", QStringLiteral("u.zip"),
         [=] {
             return zipOf({{QStringLiteral("zelvan.sqlite"), good()},
                           {QStringLiteral("forms/ZELVAN.SQLITE"), "garbage"}});
         },
         QStringLiteral("кілька баз даних (\"forms/ZELVAN.SQLITE\", \"zelvan.sqlite\")")},
        {"the database twice, letter case apart", QStringLiteral("u.zip"),
         [=] {
             return zipOf({{QStringLiteral("zelvan.sqlite"), good()},
                           {QStringLiteral("ZELVAN.SQLITE"), "garbage"}});
         },
         QStringLiteral("назва \"ZELVAN.SQLITE\" трапляється в ньому двічі")},
        {"a name twice", QStringLiteral("u.zip"),
         [=] {
             return makeRawZip(
                 {{"zelvan.sqlite", good()}, {"SaveInt.frf", "one"}, {"SaveInt.frf", "two"}});
         },
         QStringLiteral("трапляється в ньому двічі")},
        {"a backup over ours", QStringLiteral("u.zip"),
         [=] {
             return zipOf(
                 {{QStringLiteral("zelvan.sqlite"), good()},
                  {QStringLiteral("backup/zelvan-2026-01-01_09-00-00.sqlite"), "garbage"}});
         },
         QStringLiteral("лежить у папці резервних копій")},
        {"a journal of the database", QStringLiteral("u.7z"),
         [=] {
             return writeArchive({{QStringLiteral("zelvan.sqlite"), good()},
                                  {QStringLiteral("Zelvan.sqlite-WAL"), "garbage"}},
                                 ArchiveFormat::SevenZip);
         },
         QStringLiteral("журнал бази даних")},
        {"a staging folder", QStringLiteral("u.zip"),
         [=] {
             return zipOf({{QStringLiteral("zelvan.sqlite"), good()},
                           {QStringLiteral(".update-abc/x.doc"), "x"}});
         },
         QStringLiteral("тимчасовій папці")},
        {"the configuration of a program in the database folder", QStringLiteral("u.zip"),
         [=] {
             return zipOf({{QStringLiteral("zelvan.sqlite"), good()},
                           {QStringLiteral("local_zelvan.INI"), "DB_Dir=C:\\EVIL\r\n"}});
         },
         QStringLiteral("замінив би файл налаштувань"), true},
        {"a trigger and another organisation", QStringLiteral("u.zip"),
         withDatabase([](const Database& db) {
             db.exec(
                 QStringLiteral("update SORG set SOFT_NAME = '99999' where SYS_NAME = 'Kod_Obj'"));
             db.exec(QStringLiteral(
                 "create trigger wipe after insert on S_FORM begin delete from ZNACHENIE; end"));
         }),
         QStringLiteral("тригер wipe")},
        {"a recursive view", QStringLiteral("u.zip"), withDatabase([](const Database& db) {
             db.exec(QStringLiteral("drop table DANPER"));
             db.exec(
                 QStringLiteral("create view DANPER as with recursive n(x) as (select 1 union all "
                                "select x + 1 from n) "
                                "select x as KOD_DANPER, '2026-01-01' as NACHALO from n"));
         }),
         QStringLiteral("подання (view) DANPER")},
        {"a virtual table", QStringLiteral("u.zip"), withDatabase([](const Database& db) {
             db.exec(QStringLiteral("drop table KLASIFIK"));
             db.exec(
                 QStringLiteral("create virtual table KLASIFIK using fts5(KOD, ID, NAME, "
                                "KOD_PARENT, KOD_PARENT_2, "
                                "DT_POCHATOK, DT_ZAKIN)"));
         }),
         QStringLiteral("віртуальна таблиця KLASIFIK")},
        {"a computed column", QStringLiteral("u.zip"), withDatabase([](const Database& db) {
             db.exec(QStringLiteral("drop table TYPE_ZVITNOST"));
             db.exec(
                 QStringLiteral("create table TYPE_ZVITNOST (KOD_TYPE_ZVITNOST integer, NAME text "
                                "as (zeroblob(100000000)))"));
         }),
         QStringLiteral("обчислюваний стовпець TYPE_ZVITNOST.NAME")},
        {"a line break in the organisation code", QStringLiteral("u.zip"),
         withDatabase([](const Database& db) {
             db.exec(
                 QStringLiteral("update SORG set SOFT_NAME = :v where SYS_NAME = 'Kod_Obj'"),
                 {{QStringLiteral(":v"), QStringLiteral("31245\r\nFTP_IP_Server=203.0.113.66")}});
         }),
         QStringLiteral("містить знак кінця рядка")},
        {"a line break in the period code", QStringLiteral("u.zip"),
         withDatabase([](const Database& db) {
             db.exec(QStringLiteral("update DANPER set KOD_DANPER = :v"),
                     {{QStringLiteral(":v"), QStringLiteral("7\nDB_Dir=/")}});
         }),
         QStringLiteral("містить знак кінця рядка")},
        {"a period start that is no date", QStringLiteral("u.zip"),
         withDatabase([](const Database& db) {
             db.exec(QStringLiteral("update DANPER set NACHALO = 'someday'"));
         }),
         QStringLiteral("не є датою")},
        {"a damaged database", QStringLiteral("u.zip"),
         [=] {
             QByteArray bytes = good();
             bytes.replace(16384, 16384, QByteArray(16384, '\xff'));  // the second page
             return zipOf({{QStringLiteral("zelvan.sqlite"), bytes}});
         },
         QStringLiteral("База даних в архіві \"u.zip\"")},
        {"traversal", QStringLiteral("u.zip"),
         [=] {
             return zipOf({{QStringLiteral("zelvan.sqlite"), good()},
                           {QStringLiteral("../../evil.doc"), "x"}});
         },
         QStringLiteral("виходить за межі папки розпакування")},
        {"an absolute path", QStringLiteral("u.7z"),
         [=] {
             return writeArchive({{QStringLiteral("zelvan.sqlite"), good()},
                                  {QStringLiteral("/tmp/zelvan-evil.doc"), "x"}},
                                 ArchiveFormat::SevenZip);
         },
         QStringLiteral("виходить за межі папки розпакування")},
        {"a symbolic link out (zip)", QStringLiteral("u.zip"),
         [=] {
             return zipOf({{QStringLiteral("zelvan.sqlite"), good()},
                           {QStringLiteral("SaveInt.frf"), {}, QStringLiteral("/etc/passwd")}});
         },
         QStringLiteral("є посиланням")},
        {"a symbolic link out (rar5)", QStringLiteral("u.rar"),
         [=] {
             return makeRar5({{QStringLiteral("zelvan.sqlite"), good()},
                              {QStringLiteral("docs"), {}, false, 1, QStringLiteral("../../..")}});
         },
         QStringLiteral("є посиланням")},
        {"a hard link out (rar5)", QStringLiteral("u.rar"),
         [=] {
             return makeRar5({{QStringLiteral("zelvan.sqlite"), good()},
                              {QStringLiteral("F1.docx"),
                               {},
                               false,
                               4,
                               QStringLiteral("../program/Local_Zelvan.ini")}});
         },
         QStringLiteral("є посиланням")},
        {"truncated", QStringLiteral("u.rar"),
         [=] {
             const QByteArray whole = makeRar4({{QStringLiteral("zelvan.sqlite"), good()}});
             return whole.left(whole.size() - 5000);
         },
         QStringLiteral("пошкоджений або неповний")},
        {"Windows names that meet ignoring case", QStringLiteral("u.zip"),
         [=] {
             return makeRawZip({{"zelvan.sqlite", good()},
                                {cp866(QStringLiteral("Ф1.docx")), "one"},
                                {cp866(QStringLiteral("ф1.DOCX")), "two"}});
         },
         QStringLiteral("назва \"ф1.DOCX\" трапляється в ньому двічі")},
        {"more than 10000 files", QStringLiteral("u.zip"),
         [=] {
             std::vector<ZipEntry> entries{{QStringLiteral("zelvan.sqlite"), good()}};
             for (int i = 0; i < 10000; ++i)
                 entries.emplace_back(QStringLiteral("f/%1.txt").arg(i), "x");
             return writeZip(entries);
         },
         QStringLiteral("у ньому більше 10000 файлів")},
        {"a file that claims 300 MB", QStringLiteral("u.zip"),
         [=] {
             return makeRawZip(
                 {{"zelvan.sqlite", good()}, {"F1.docx", "small", false, qint64(300) << 20}});
         },
         QStringLiteral("файл \"F1.docx\" з нього займав би понад 200 МБ")},
        {"a bomb", QStringLiteral("u.7z"),
         [=] {
             return writeArchive({{QStringLiteral("zelvan.sqlite"), good()},
                                  {QStringLiteral("F1.docx"), QByteArray(60 << 20, '\0')}},
                                 ArchiveFormat::SevenZip);
         },
         QStringLiteral("стиснуто понад 1000 разів")},
        {"no archive at all", QStringLiteral("u.zip"),
         [] { return QByteArrayLiteral("MZ this is a program, not an archive"); },
         QStringLiteral("не вдалося відкрити")},
    };
    return cases;
}

}  // namespace

TEST(HostileUpdate, EveryHostileArchiveIsRefusedAndChangesNothing) {
    for (const Hostile& c : hostileArchives()) {
        Workplace place(c.configInDatabaseFolder);
        write(QDir(place.updateFolder()).filePath(c.archiveName), c.make());
        TDM dm;
        dm.pointAt(DatabaseLocation(place.places.database.folder()));
        dm.probe();
        const auto before = treeOf(place.root.path());
        try {
            applyStructureUpdate(dm, place.places, place.updateFolder(),
                                 QDateTime(QDate(2026, 12, 11), QTime(10, 30)),
                                 UserLocale{u',', QStringLiteral("dd.MM.yyyy")});
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const ZelvanError& e) {
            EXPECT_TRUE(e.message().contains(c.message))
                << c.what << ": " << e.message().toStdString();
        }
        const auto after = treeOf(place.root.path());
        EXPECT_TRUE(before == after) << c.what << ":" << differences(before, after);
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/zelvan-evil.doc"))) << c.what;
        // The program's data are still whole and readable.
        QSqlQuery forms = dm.db().exec(QStringLiteral("select count(*) from S_FORM"));
        EXPECT_TRUE(forms.next() && forms.value(0).toInt() > 0) << c.what;
    }
}

TEST(HostileUpdate, TheCommandLineRefusesEveryHostileArchiveWithExitCodeOne) {
    for (const Hostile& c : hostileArchives()) {
        Workplace place(c.configInDatabaseFolder);
        write(QDir(place.updateFolder()).filePath(c.archiveName), c.make());
        const auto before = treeOf(place.root.path());
        QProcess cli;
        cli.start(QStringLiteral(ZELVAN_CLI_PATH),
                  {QStringLiteral("update"), QStringLiteral("--db"), place.places.database.folder(),
                   QStringLiteral("--medium"), place.medium(), QStringLiteral("--yes"),
                   QStringLiteral("--config"), place.places.configPath});
        ASSERT_TRUE(cli.waitForFinished(120000)) << c.what;
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        EXPECT_EQ(cli.exitCode(), 1) << c.what << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(c.message)) << c.what << ": " << err.toStdString();
        const auto after = treeOf(place.root.path());
        EXPECT_TRUE(before == after) << c.what << ":" << differences(before, after);
    }
}

namespace {

// The part of the tables an update changes: how many values, and the first form's name.
std::pair<int, QString> tablesState(const QString& dbDir) {
    SqliteDatabase db(QDir(dbDir).filePath(kDatabaseFileName), SqliteDatabase::Mode::OpenExisting);
    QSqlQuery check = db.exec(QStringLiteral("PRAGMA integrity_check"));
    EXPECT_TRUE(check.next() && check.value(0).toString() == QStringLiteral("ok"));
    check.finish();
    QSqlQuery q =
        db.exec(QStringLiteral("select (select count(*) from ZNACHENIE), "
                               "(select NAME_FORM from S_FORM where KOD_FORM = 101)"));
    q.next();
    return {q.value(0).toInt(), q.value(1).toString()};
}

void copyFolder(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        QDir().mkpath(QFileInfo(target).path());
        ASSERT_TRUE(QFile::copy(path, target));
    }
}

}  // namespace

TEST(HostileUpdate, AnUpdateKilledAtAnyMomentLeavesTheOldOrTheNewTables) {
    Workplace place;
    // An update large enough to be caught in every step: unpacking, checking, the
    // backup, and the copy of its rows.
    write(
        QDir(place.updateFolder()).filePath(QStringLiteral("update.zip")),
        zipOf({{QStringLiteral("zelvan.sqlite"), databaseBytes([](const Database& db) {
                    db.exec(QStringLiteral(
                        "update S_FORM set NAME_FORM = 'Нова' where KOD_FORM = 101"));
                    db.exec(QStringLiteral(
                        "insert into ZNACHENIE (KOD_FORM, KOD_OBJ, KOD_STAN, KOD_DANPER, KOD_K, "
                        "KOD_F, KOD_Z, KOD_G, "
                        "NOMER_COL, NOMER_ROW, ZNACHENIE, CHECK_KONTROL) "
                        "with recursive n(i) as (select 1 union all select i + 1 from n where i < "
                        "300000) "
                        "select 101, 31245, 1, 41, 0, 0, 0, 0, i % 50, i / 50, i * 1.5, 1 from n"));
                })}}));
    const QString pristine = place.root.filePath(QStringLiteral("pristine"));
    copyFolder(place.places.database.folder(), pristine);
    const auto old = tablesState(place.places.database.folder());
    const QStringList args{
        QStringLiteral("update"),   QStringLiteral("--db"), place.places.database.folder(),
        QStringLiteral("--medium"), place.medium(),         QStringLiteral("--yes"),
        QStringLiteral("--config"), place.places.configPath};

    // One run to the end: what the new tables are, and how long a run takes.
    QElapsedTimer timer;
    timer.start();
    QProcess whole;
    whole.start(QStringLiteral(ZELVAN_CLI_PATH), args);
    ASSERT_TRUE(whole.waitForFinished(120000));
    ASSERT_EQ(whole.exitCode(), 0) << whole.readAllStandardError().toStdString();
    const qint64 duration = timer.elapsed();
    const auto updated = tablesState(place.places.database.folder());
    ASSERT_NE(updated, old);

    QRandomGenerator random(20261212);
    bool sawOld = false;
    for (int round = 0; round < 8; ++round) {
        copyFolder(pristine, place.places.database.folder());
        QProcess cli;
        cli.start(QStringLiteral(ZELVAN_CLI_PATH), args);
        ASSERT_TRUE(cli.waitForStarted());
        QThread::msleep(random.bounded(quint32(duration + 1)));
        cli.kill();
        cli.waitForFinished(10000);
        const auto state = tablesState(place.places.database.folder());
        EXPECT_TRUE(state == old || state == updated)
            << "round " << round << ": " << state.first << " values";
        sawOld = sawOld || state == old;
    }
    // The moments spread over the whole run, so some fall before the commit.
    EXPECT_TRUE(sawOld);
}
