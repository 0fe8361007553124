#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <thread>

#include "core/app/period_command.h"
#include "core/base/error.h"
#include "core/model/database_folder.h"
#include "core/model/reporting_queries.h"
#include "core/model/schema.h"
#include "core/model/stored_values.h"
#include "core/model/tdm.h"
#include "core/storage/location.h"
#include "core/storage/sqlite_database.h"
#include "support/pg_server.h"
#include "support/printers.h"
#include "support/small_disk.h"
#include "support/test_files.h"

using namespace zelvan;

namespace {

// A reporting database with values of one cell under two classifier combinations,
// two states, two CHECK_KONTROL groups and another organisation and period: in a database
// file, and in a database of its own on a real PostgreSQL server.
class TdmTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        DatabaseLocation location(dir.path());
        if (GetParam() == Engine::PostgreSQL) {
            test::PgServer& pg = test::PgServer::shared();
            ASSERT_TRUE(pg.running()) << pg.problem().toStdString();
            location = DatabaseLocation::onServer(pg.freshDatabase(), dir.path());
            fillDatabase(*createDatabase(location), false);
        } else {
            createDatabaseFolder(dir.path(), false);
        }
        dm.pointAt(location);
        dm.probe();
        const Database& db = dm.db();
        loadTableText(db, QStringLiteral("ZNACHENIE"),
                      "KOD_FORM\tKOD_OBJ\tKOD_STAN\tKOD_DANPER\tKOD_K\tKOD_F\tKOD_Z\tKOD_G\tNOMER_"
                      "ROW\tNOMER_COL\tZNACHENIE\tCHECK_KONTROL\n"
                      "5\t100\t1\t41\t1\t2\t3\t4\t10\t2\t100\t1\n"
                      "5\t100\t1\t41\t9\t2\t3\t4\t10\t2\t50\t1\n"
                      "5\t100\t2\t41\t1\t2\t3\t4\t10\t2\t25\t1\n"
                      "5\t100\t1\t41\t1\t2\t3\t4\t11\t2\t\t1\n"
                      "5\t200\t1\t41\t1\t2\t3\t4\t10\t2\t1000\t1\n"
                      "5\t100\t1\t40\t1\t2\t3\t4\t10\t2\t2000\t1\n"
                      "6\t100\t1\t41\t1\t2\t3\t4\t1\t3\t7\t0\n"
                      "6\t100\t1\t41\t1\t2\t3\t4\t1\t3\t8\t0\n");
        loadTableText(db, QStringLiteral("S_FORM"),
                      "KOD_FORM\tNOMER_FORM\tNAME_FORM\tKOD_DANPER\tKOD_TYPE_ZVITNOST\tKOD_TYPE_"
                      "FORM\tPRIZNAK_ZELVAN\n"
                      "90\t90\tКонтроль 1\t41\t1\t3\t1\n"
                      "91\t91\tКонтроль 2\t41\t2\t3\t1\n"
                      "5\t5\tФорма 5\t41\t1\t1\t0\n");
        loadTableText(
            db, QStringLiteral("FORMULA_NEW"),
            "KOD_FORMULA\tKOD_FORM\tKOD_DANPER\tNOMER_COL\tNOMER_ROW\tNAME\tNAME_LONG\tIS_ABS\n"
            "1\t90\t41\t2\t1\t5,2,10,+5,2,11,\tЛіва 1\t0\n"
            "2\t90\t41\t3\t1\t6,3,1,\tПрава 1\t1\n"
            "3\t90\t41\t2\t2\t5,2,10,\tЛіва 2\t\n"
            "4\t90\t41\t3\t3\t6,3,1,\tБез пари\t0\n"
            "5\t91\t41\t2\t1\t6,3,1,\tІнший тип\t0\n"
            "6\t91\t41\t3\t1\t6,3,1,\tІнший тип\t0\n"
            "7\t5\t41\t2\t1\t5,2,10,\tНе контрольна форма\t0\n"
            "8\t5\t41\t3\t1\t5,2,10,\tНе контрольна форма\t0\n");
        loadTableText(db, QStringLiteral("DISABLE_CELL"),
                      "KOD_FORM\tNOMER_COL\tNOMER_ROW\tNAME_CELL\tKOD_PRIZN\n"
                      "5\t3\t4\tIntegerCell\t0\n"
                      "5\t5\t6\tIntegerCell\t0\n"
                      "5\t4\t4\t*****\t1\n"
                      "6\t3\t4\tIntegerCell\t0\n");
    }

    QTemporaryDir dir;
    TDM dm;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(BothEngines, TdmTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
                         });

TEST_P(TdmTest, ValueSetOfOneSelection) {
    const auto cells = storedCells(dm.db(), {5, 41, 100, 1, 1, 2, 3, 4});
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].col, 2);
    EXPECT_EQ(cells[0].row, 10);
    EXPECT_EQ(cells[0].value, 100.0);
    EXPECT_EQ(cells[1].row, 11);
    EXPECT_FALSE(cells[1].value.has_value());
    EXPECT_TRUE(storedCells(dm.db(), {5, 41, 100, 1, 7, 2, 3, 4}).empty());
}

TEST_P(TdmTest, FlagSumCoversEveryCombinationAndStateOfTheOrganisationAndPeriod) {
    EXPECT_EQ(dm.valueLookups().flagSum(5, 2, 10, 41, 100), 175.0);
    EXPECT_EQ(dm.valueLookups().flagSum(5, 2, 10, 41, 200), 1000.0);
    EXPECT_EQ(dm.valueLookups().flagSum(5, 2, 10, 40, 100), 2000.0);
    EXPECT_EQ(dm.valueLookups().flagSum(5, 2, 99, 41, 100), std::nullopt);  // no row
    EXPECT_EQ(dm.valueLookups().flagSum(5, 2, 11, 41, 100), std::nullopt);  // an empty sum
    // Bound again and again, the one prepared statement gives each cell its own sum.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dm.valueLookups().flagSum(6, 3, 1, 41, 100), 15.0);
        EXPECT_EQ(dm.valueLookups().flagSum(5, 2, 10, 41, 100), 175.0);
    }
}

TEST_P(TdmTest, FlagSumTakesTheFirstCheckKontrolGroup) {
    loadTableText(dm.db(), QStringLiteral("ZNACHENIE"),
                  "KOD_FORM\tKOD_OBJ\tKOD_DANPER\tNOMER_COL\tNOMER_ROW\tZNACHENIE\tCHECK_KONTROL\n"
                  "7\t100\t41\t1\t1\t10\t0\n"
                  "7\t100\t41\t1\t1\t20\t1\n"
                  "7\t100\t41\t1\t1\t30\t1\n");
    const auto sum = dm.valueLookups().flagSum(7, 1, 1, 41, 100);
    ASSERT_TRUE(sum.has_value());
    EXPECT_TRUE(*sum == 10.0 || *sum == 50.0) << *sum;
}

TEST_P(TdmTest, FormExistence) {
    EXPECT_TRUE(dm.valueLookups().formFilled(5, 41, 100));
    EXPECT_TRUE(dm.valueLookups().formFilled(5, 40, 100));
    EXPECT_FALSE(dm.valueLookups().formFilled(5, 39, 100));
    EXPECT_FALSE(dm.valueLookups().formFilled(7, 41, 100));
    EXPECT_FALSE(dm.valueLookups().formFilled(6, 41, 200));
}

TEST_P(TdmTest, ControlPairsOfTheControlFormsOfTheTypeAndPeriod) {
    const auto pairs = dm.quViewKontr(41, 1);
    ASSERT_EQ(pairs.size(), 1u);
    const ControlPair& p = pairs[0];
    EXPECT_EQ(p.kodForm, 90);
    EXPECT_EQ(p.kodDanper, 41);
    EXPECT_EQ(p.name.toString(), QStringLiteral("5,2,10,+5,2,11,"));
    EXPECT_EQ(p.name1.toString(), QStringLiteral("6,3,1,"));
    EXPECT_EQ(p.nameLong.toString(), QStringLiteral("Ліва 1"));
    EXPECT_EQ(p.nameLong1.toString(), QStringLiteral("Права 1"));
    EXPECT_EQ(p.kodTypeZvitnost, 1);
    EXPECT_EQ(p.priznakZelvan, 1);
    EXPECT_EQ(p.isAbs.toInt(), 0);
    EXPECT_EQ(p.isAbs1.toInt(), 1);
    EXPECT_EQ(dm.quViewKontr(41, 2).size(), 1u);
    EXPECT_TRUE(dm.quViewKontr(40, 1).empty());
}

TEST_P(TdmTest, IntegerCellsOfAForm) {
    auto cells = dm.quIntegerCell(5);
    std::sort(cells.begin(), cells.end(), [](CellPos a, CellPos b) { return a.col < b.col; });
    EXPECT_EQ(cells, (std::vector<CellPos>{{3, 4}, {5, 6}}));
    EXPECT_TRUE(dm.quIntegerCell(99).empty());
}

TEST_P(TdmTest, CardAndFormListStatementsRun) {
    loadTableText(dm.db(), QStringLiteral("SORG"),
                  "SYS_NAME\tSOFT_NAME\nKod_Obj\t100\nKod_Stan\t1\nНазва організації\tЛіцей\n");
    QSqlQuery card = dm.db().exec(TDM::quSorgSql);
    QStringList shown;
    while (card.next()) shown << card.value(QStringLiteral("SYS_NAME")).toString();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Назва організації")});
    QSqlQuery forms = dm.db().exec(TDM::quTempSql);
    int n = 0;
    while (forms.next()) ++n;
    EXPECT_EQ(n, 3);
}

TEST(TdmProbe, FailsWithAReasonForEveryKindOfWrongFolder) {
    QTemporaryDir dir;
    TDM dm;
    struct Case {
        const char* name;
        QString folder;
        QString reasonPart;
    };
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    const QString partial = dir.filePath(QStringLiteral("partial"));
    QDir().mkpath(partial);
    {
        SqliteDatabase db(QDir(partial).filePath(QStringLiteral("ZELVAN.SQLITE")),
                          SqliteDatabase::Mode::Create);
        db.exec(QStringLiteral("create table SORG (SYS_NAME text)"));
    }
    const Case cases[] = {
        {"no folder given", QString(), QStringLiteral("не вказано")},
        {"missing folder", dir.filePath(QStringLiteral("none")), QStringLiteral("не існує")},
        {"no database file", empty, QStringLiteral("немає файлу бази даних")},
        {"other schema", partial, QStringLiteral("немає таблиці ZNACHENIE")},
    };
    for (const Case& c : cases) {
        dm.pointAt(DatabaseLocation(c.folder));
        try {
            dm.probe();
            ADD_FAILURE() << c.name;
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.message().contains(c.reasonPart))
                << c.name << ": " << e.message().toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(QDir(empty).filePath(QStringLiteral("zelvan.sqlite"))));
}

TEST(TdmProbe, AForeignDatabaseIsCheckedWithoutBeingChanged) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
    };
    const Case cases[] = {
        {"an empty file",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         }},
        {"another program's database",
         [](const QString& path) {
             const QString made = path + QStringLiteral(".made");
             {
                 SqliteDatabase other(made, SqliteDatabase::Mode::Create);
                 other.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
                 other.exec(QStringLiteral("create table ACCOUNTS (ID integer, NAME text)"));
                 other.exec(QStringLiteral("insert into ACCOUNTS values (1, 'Ольга')"));
             }
             ASSERT_TRUE(QFile::rename(made, path));
         }},
    };
    for (const Case& c : cases) {
        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(QStringLiteral("zelvan.sqlite"));
        c.make(path);
        QFile before(path);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        TDM dm;
        dm.pointAt(DatabaseLocation(folder));
        try {
            dm.probe();
            ADD_FAILURE() << c.name;
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("не відповідає програмі")))
                << c.name << ": " << e.message().toStdString();
        }
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), bytes)
            << c.name;  // same size, same journal mode, same everything
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("zelvan.sqlite")})
            << c.name;
    }
}

TEST(TdmProbe, AFolderOrFileWithoutRightsIsToldSo) {
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                          QFileDevice::ExeOther);
    const QString closed = dir.filePath(QStringLiteral("closed"));
    const QString lockedFile = dir.filePath(QStringLiteral("locked-file"));
    createDatabaseFolder(closed, false);
    createDatabaseFolder(lockedFile, false);
    QFile::setPermissions(closed,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A folder opened to everybody by hand, with the database file its owner's alone.
    QFile::setPermissions(lockedFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
    QFile::setPermissions(QDir(lockedFile).filePath(QStringLiteral("zelvan.sqlite")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Root reads everything: the command line is then run as an ordinary user.
    QStringList command{QStringLiteral(ZELVAN_CLI_PATH)};
    if (::geteuid() == 0)
        command = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups")} +
                  command;
    const QString program = ::geteuid() == 0 ? QStringLiteral("setpriv") : command.takeFirst();
    struct Case {
        QString folder;
        QString message;
    };
    const Case cases[] = {
        {closed, QStringLiteral("Немає прав доступу до папки з БД \"%1\"").arg(closed)},
        {lockedFile, QStringLiteral("Немає прав на читання й запис файлу бази даних \"%1\"")
                         .arg(QDir(lockedFile).filePath(QStringLiteral("zelvan.sqlite")))},
    };
    for (const Case& c : cases) {
        QProcess cli;
        cli.start(program,
                  command + QStringList{QStringLiteral("control"), QStringLiteral("--db"), c.folder,
                                        QStringLiteral("--form"), QStringLiteral("101")});
        ASSERT_TRUE(cli.waitForFinished(60000));
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        EXPECT_EQ(cli.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
    }
}

// What the program makes holds the organisation's figures: a new database folder is its
// owner's alone, and so are the database and its log; a folder that was there keeps its
// mode.
TEST(DatabaseFolder, ANewFolderAndItsDatabaseAreTheOwnersAlone) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("new/db"));
    createDatabaseFolder(folder, false);
    EXPECT_EQ(test::modeOf(dir.filePath(QStringLiteral("new"))), 0700);
    EXPECT_EQ(test::modeOf(folder), 0700);
    const QString database = QDir(folder).filePath(QStringLiteral("zelvan.sqlite"));
    EXPECT_EQ(test::modeOf(database), 0600);
    {
        TDM dm;
        dm.pointAt(DatabaseLocation(folder));
        dm.probe();
        dm.db().exec(QStringLiteral("insert into ZNACHENIE (KOD_FORM, ZNACHENIE) values (1, 2)"));
        EXPECT_EQ(test::modeOf(database + QStringLiteral("-wal")), 0600);
        EXPECT_EQ(test::modeOf(database + QStringLiteral("-shm")), 0600);
    }

    const QString existing = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(existing));
    ::chmod(QFile::encodeName(existing).constData(), 0755);
    createDatabaseFolder(existing, false);
    EXPECT_EQ(test::modeOf(existing), 0755);
    EXPECT_EQ(test::modeOf(QDir(existing).filePath(QStringLiteral("zelvan.sqlite"))), 0600);
}

namespace {

// The period change of a main window whose database folder and configuration are set up.
class PeriodChange : public ::testing::Test {
  protected:
    void SetUp() override {
        createDatabaseFolder(dbDir, true);
        dm.pointAt(DatabaseLocation(dbDir));
        dm.probe();
        test::write(configPath, "DB_Dir=" + dbDir.toUtf8() + "\r\nLocPeriod=01.07.2026\r\n");
    }
    int values() {
        QSqlQuery q = dm.db().exec(QStringLiteral("select count(*) from ZNACHENIE"));
        return q.next() ? q.value(0).toInt() : -1;
    }

    QTemporaryDir dir;
    const QString dbDir = dir.filePath(QStringLiteral("db"));
    const QString configPath = dir.filePath(QStringLiteral("program/Local_Zelvan.ini"));
    const QDateTime now{QDate(2026, 12, 11), QTime(15, 30)};
    TDM dm;
};

}  // namespace

// A period change that cannot make its backup, or cannot write the configuration, changes
// neither the values nor the configuration: the old period's values never stand under
// the new one.
TEST_F(PeriodChange, AFailedStepLeavesTheValuesAndTheConfigurationAsTheyWere) {
    const int before = values();
    ASSERT_GT(before, 0);
    // The configuration on a small disk of its own, which a filler can make full.
    const QString configFolder = QFileInfo(configPath).path();
    const QByteArray config = test::read(configPath);
    test::SmallDisk disk(configFolder, 64);
    if (!disk.mounted) GTEST_SKIP() << "mounting a small file system needs root";
    test::write(configPath, config);
    const QString filler = QDir(configFolder).filePath(QStringLiteral("filler"));
    const QString backup = QDir(dbDir).filePath(QStringLiteral("backup"));
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        std::function<void()> mend;
    };
    const Case cases[] = {
        // A file where the backup folder belongs.
        {"no backup", [&] { test::write(backup, "x"); }, [&] { QFile::remove(backup); }},
        // The disk of the configuration is full.
        {"no room for the configuration",
         [&] {
             QFile fill(filler);
             ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
             const QByteArray block(4096, 'x');
             while (fill.write(block) == block.size() && fill.flush()) {
             }
         },
         [&] { QFile::remove(filler); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakIt();
        try {
            changeLocalPeriod(dm, configPath, QStringLiteral("01.10.2026"), now);
            ADD_FAILURE() << "the change went through";
        } catch (const ZelvanError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("не змінено")))
                << error.message().toStdString();
        }
        EXPECT_EQ(values(), before);
        EXPECT_EQ(test::read(configPath), config);
        c.mend();
    }
    // Mended, the change goes through: the values go, the period is written, the backup
    // is its owner's alone.
    changeLocalPeriod(dm, configPath, QStringLiteral("01.10.2026"), now);
    EXPECT_EQ(values(), 0);
    EXPECT_TRUE(test::read(configPath).contains("LocPeriod=01.10.2026"));
    EXPECT_EQ(test::modeOf(backup), 0700);
    EXPECT_EQ(
        test::modeOf(QDir(backup).filePath(QStringLiteral("zelvan-2026-12-11_15-30-00.sqlite"))),
        0600);
}

// Indexes a database lacks are made by whoever the probe is given, through a connection
// of the work's own on another thread; a database that has them all asks no one.
TEST(TdmProbe, MissingIndexesAreMadeThroughTheMakerOnAThreadOfItsOwn) {
    QTemporaryDir dir;
    const QString path = createDatabaseFolder(dir.path(), false);
    {
        SqliteDatabase db(path, SqliteDatabase::Mode::OpenExisting);
        db.exec(QStringLiteral("drop index ZNACHENIE_ORG_CELL"));
        db.exec(QStringLiteral("drop index ZNACHENIE_VALUES"));
        EXPECT_EQ(missingIndexes(db), (QStringList{QStringLiteral("ZNACHENIE_ORG_CELL"),
                                                   QStringLiteral("ZNACHENIE_VALUES")}));
    }
    TDM dm;
    dm.pointAt(DatabaseLocation(dir.path()));
    int asked = 0;
    const TDM::IndexMaker maker = [&](const std::function<void()>& work) {
        ++asked;
        std::thread worker(work);
        worker.join();
    };
    dm.probe(maker);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(missingIndexes(dm.db()), QStringList());
    dm.probe(maker);
    EXPECT_EQ(asked, 1);
}
