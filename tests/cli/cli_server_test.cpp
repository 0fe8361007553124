// zelvan-cli on a database shared on a PostgreSQL server: made by "db init", then worked
// on by --server in place of --db, with the same results as on a database folder; the
// roles' rights are the server's own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "core/base/error.h"
#include "core/model/schema.h"
#include "core/storage/database.h"
#include "core/storage/location.h"
#include "support/cli_run.h"
#include "support/pg_server.h"
#include "support/printers.h"
#include "support/test_files.h"

using namespace zelvan;

namespace {

using test::CliOutcome;

CliOutcome cli(const QStringList& args) {
    return test::runCli(args);
}

QStringList controlOf(const QStringList& where) {
    return QStringList{QStringLiteral("control")} + where +
           QStringList{QStringLiteral("--form"),       QStringLiteral("101"),
                       QStringLiteral("--fund"),       QStringLiteral("1"),
                       QStringLiteral("--funds-kind"), QStringLiteral("2"),
                       QStringLiteral("--json")};
}

}  // namespace

TEST(CliServer, ADatabaseMadeByDbInitAnswersAsAFolderDoes) {
    test::PgServer& pg = test::PgServer::shared();
    ASSERT_TRUE(pg.running()) << pg.problem().toStdString();
    const QString uri = pg.freshDatabase();
    const CliOutcome made = cli({QStringLiteral("db"), QStringLiteral("init"),
                                 QStringLiteral("--server"), uri, QStringLiteral("--demo")});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    EXPECT_TRUE(made.out.contains(QStringLiteral("zelvan_entry"))) << made.out.toStdString();
    // Never twice over the same tables.
    const CliOutcome again =
        cli({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--server"), uri});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("уже є таблиці"))) << again.err.toStdString();

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("db"));
    ASSERT_EQ(cli({QStringLiteral("demo"), folder}).code, 0);
    const CliOutcome onFolder = cli(controlOf({QStringLiteral("--db"), folder}));
    const CliOutcome onServer =
        cli(controlOf({QStringLiteral("--server"), uri, QStringLiteral("--db"),
                       dir.filePath(QStringLiteral("files"))}));
    ASSERT_EQ(onFolder.code, 0) << onFolder.err.toStdString();
    ASSERT_EQ(onServer.code, 0) << onServer.err.toStdString();
    EXPECT_FALSE(onFolder.out.isEmpty());
    EXPECT_EQ(onServer.out, onFolder.out);

    // A password in the URI is refused, and never printed.
    QString withPassword = uri;
    withPassword.replace(QStringLiteral("zelvan@"), QStringLiteral("zelvan:secret@"));
    const CliOutcome refused = cli(controlOf({QStringLiteral("--server"), withPassword}));
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("~/.pgpass"))) << refused.err.toStdString();
    EXPECT_FALSE(refused.err.contains(QStringLiteral("secret")));
}

// A login role given zelvan_entry enters values and the card; the structures it may only
// read: the server refuses the rest whatever program asks.
TEST(CliServer, TheRolesRightsAreTheServers) {
    test::PgServer& pg = test::PgServer::shared();
    ASSERT_TRUE(pg.running()) << pg.problem().toStdString();
    const QString uri = pg.freshDatabase();
    ASSERT_EQ(cli({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--server"), uri,
                   QStringLiteral("--demo")})
                  .code,
              0);
    {
        const std::unique_ptr<Database> admin = openDatabase(DatabaseLocation::onServer(uri, {}));
        admin->exec(
            QStringLiteral("do $$ begin if not exists (select 1 from pg_roles where "
                           "rolname = 'clerk') then create role clerk login; end if; end $$"));
        admin->exec(QStringLiteral("grant zelvan_entry to clerk"));
    }
    QString asClerk = uri;
    asClerk.replace(QStringLiteral("//zelvan@"), QStringLiteral("//clerk@"));
    const std::unique_ptr<Database> clerk = openDatabase(DatabaseLocation::onServer(asClerk, {}));
    EXPECT_NO_THROW(clerk->exec(QStringLiteral(
        "insert into ZNACHENIE (KOD_FORM, KOD_OBJ, KOD_STAN, KOD_DANPER, KOD_K, KOD_F, KOD_Z, "
        "KOD_G, NOMER_ROW, NOMER_COL, ZNACHENIE, CHECK_KONTROL) values (101, 31245, 1, 41, 1, "
        "1, 1, 1, 3, 3, 5, 1)")));
    EXPECT_NO_THROW(clerk->exec(QStringLiteral("update SORG set SOFT_NAME = SOFT_NAME")));
    EXPECT_THROW(clerk->exec(QStringLiteral("delete from S_FORM")), DatabaseError);
    EXPECT_THROW(clerk->exec(QStringLiteral("delete from FORMULA_NEW")), DatabaseError);
}

// A database folder moves into a server's empty database and back, each way in one
// transaction checked table by table; the way back gives the same tables, and a target
// that holds a database already is refused with nothing changed.
TEST(CliServer, DbCopyMovesADatabaseIntoTheServerAndBack) {
    test::PgServer& pg = test::PgServer::shared();
    ASSERT_TRUE(pg.running()) << pg.problem().toStdString();
    const QString uri = pg.freshDatabase();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("db"));
    ASSERT_EQ(cli({QStringLiteral("demo"), folder}).code, 0);
    const CliOutcome in = cli({QStringLiteral("db"), QStringLiteral("copy"),
                               QStringLiteral("--from"), folder, QStringLiteral("--to"), uri});
    ASSERT_EQ(in.code, 0) << in.err.toStdString();
    EXPECT_TRUE(in.out.contains(QStringLiteral("ZNACHENIE\t"))) << in.out.toStdString();
    const QString back = dir.filePath(QStringLiteral("back"));
    const CliOutcome out = cli({QStringLiteral("db"), QStringLiteral("copy"),
                                QStringLiteral("--from"), uri, QStringLiteral("--to"), back});
    ASSERT_EQ(out.code, 0) << out.err.toStdString();
    // Every table's rows and digest the same both ways.
    const auto tableLines = [](const QString& text) {
        QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
        lines.removeLast();  // the closing sentence names the places
        return lines;
    };
    EXPECT_EQ(tableLines(in.out), tableLines(out.out));
    // The indexes, made after the rows, are all there both ways.
    EXPECT_TRUE(indexesComplete(*openDatabase(DatabaseLocation::onServer(uri, {}))));
    EXPECT_TRUE(indexesComplete(*openDatabase(DatabaseLocation(back))));
    // The card in its order, and the control's answer, as in the original folder.
    const CliOutcome original = cli(controlOf({QStringLiteral("--db"), folder}));
    const CliOutcome returned = cli(controlOf({QStringLiteral("--db"), back}));
    EXPECT_EQ(returned.out, original.out);
    // Never over a database.
    const CliOutcome again = cli({QStringLiteral("db"), QStringLiteral("copy"),
                                  QStringLiteral("--from"), folder, QStringLiteral("--to"), uri});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("уже є таблиці"))) << again.err.toStdString();
    const CliOutcome overFolder =
        cli({QStringLiteral("db"), QStringLiteral("copy"), QStringLiteral("--from"), uri,
             QStringLiteral("--to"), folder});
    EXPECT_EQ(overFolder.code, 1);

    // A backup the server's database was written into (a file of its own, as before a
    // return) is restored into a new database, the file itself untouched.
    const QString backup = dir.filePath(QStringLiteral("zelvan-2026-12-14_09-00-00.sqlite"));
    openDatabase(DatabaseLocation::onServer(uri, {}))->copyTo(backup);
    const QByteArray backupBytes = test::read(backup);
    const QString restoredUri = pg.freshDatabase();
    const CliOutcome restored =
        cli({QStringLiteral("db"), QStringLiteral("copy"), QStringLiteral("--from"), backup,
             QStringLiteral("--to"), restoredUri});
    ASSERT_EQ(restored.code, 0) << restored.err.toStdString();
    EXPECT_EQ(tableLines(restored.out), tableLines(in.out));
    EXPECT_TRUE(restored.out.contains(backup)) << restored.out.toStdString();
    EXPECT_EQ(test::read(backup), backupBytes);
}

// A database file holds what a column was given, whatever its declared type. A value that
// is not of its column's kind is never taken for a number it is not on the way into a
// server: the copy is refused, naming it, and nothing is made there.
TEST(CliServer, DbCopyRefusesAValueNotOfItsColumnsKind) {
    test::PgServer& pg = test::PgServer::shared();
    ASSERT_TRUE(pg.running()) << pg.problem().toStdString();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("db"));
    ASSERT_EQ(cli({QStringLiteral("demo"), folder}).code, 0);
    const struct Case {
        const char* name;
        QString change;
    } cases[] = {
        {"a text in an integer column", QStringLiteral("update S_FORM set KOD_MAIN_FORM = 'x' "
                                                       "where KOD_FORM = 101")},
        {"a fraction in an integer column",
         QStringLiteral("update S_FORM set ROUNDTOWHOLE = 1.5 where KOD_FORM = 101")},
        {"a text in a real column",
         QStringLiteral("update ZNACHENIE set ZNACHENIE = 'нуль' where rowid = (select min(rowid) "
                        "from ZNACHENIE)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = dir.filePath(QString::fromLatin1(c.name).replace(u' ', u'_'));
        ASSERT_TRUE(QDir().mkpath(copy));
        ASSERT_TRUE(QFile::copy(QDir(folder).filePath(kDatabaseFileName),
                                QDir(copy).filePath(kDatabaseFileName)));
        openDatabase(DatabaseLocation(copy))->exec(c.change);
        const QString uri = pg.freshDatabase();
        const CliOutcome out = cli({QStringLiteral("db"), QStringLiteral("copy"),
                                    QStringLiteral("--from"), copy, QStringLiteral("--to"), uri});
        EXPECT_EQ(out.code, 1) << out.out.toStdString();
        EXPECT_TRUE(out.err.contains(QStringLiteral("Помилка бази даних")))
            << out.err.toStdString();
        EXPECT_FALSE(openDatabase(DatabaseLocation::onServer(uri, {}))
                         ->hasTable(QStringLiteral("ZNACHENIE")));
    }
}
