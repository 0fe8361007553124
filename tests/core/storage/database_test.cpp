#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "core/base/error.h"
#include "core/storage/sqlite_database.h"
#include "support/printers.h"

using namespace zelvan;

TEST(Database, OpeningNeverCreatesAMissingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("none.sqlite"));
    EXPECT_THROW(SqliteDatabase(path, SqliteDatabase::Mode::OpenExisting), DatabaseError);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(Database, CreatingRefusesAnExistingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sqlite"));
    { SqliteDatabase created(path, SqliteDatabase::Mode::Create); }
    EXPECT_THROW(SqliteDatabase(path, SqliteDatabase::Mode::Create), DatabaseError);
    EXPECT_NO_THROW(SqliteDatabase(path, SqliteDatabase::Mode::OpenExisting));
}

TEST(Database, AFileThatIsNotADatabaseIsAnErrorWithTheEnginesText) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("garbage.sqlite"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'z'));
    f.close();
    try {
        SqliteDatabase db(path, SqliteDatabase::Mode::OpenExisting);
        FAIL() << "opened a garbage file";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("not a database")))
            << e.message().toStdString();
    }
}

TEST(Database, ATransactionThatFailsLeavesNothingWritten) {
    QTemporaryDir dir;
    SqliteDatabase db(dir.filePath(QStringLiteral("db.sqlite")), SqliteDatabase::Mode::Create);
    db.exec(QStringLiteral("create table T (A integer)"));
    db.exec(QStringLiteral("insert into T values (1)"));
    EXPECT_THROW(db.transaction([&] {
        db.exec(QStringLiteral("delete from T"));
        db.exec(QStringLiteral("insert into T values (:a)"), {{QStringLiteral(":a"), 2}});
        db.exec(QStringLiteral("insert into Missing values (3)"));
    }),
                 DatabaseError);
    QSqlQuery q = db.exec(QStringLiteral("select A from T"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_FALSE(q.next());
}

TEST(Database, BoundTextIsNeverReadAsSql) {
    QTemporaryDir dir;
    SqliteDatabase db(dir.filePath(QStringLiteral("db.sqlite")), SqliteDatabase::Mode::Create);
    db.exec(QStringLiteral("create table T (A text)"));
    const QString hostile = QStringLiteral("x\"); drop table T; --");
    db.exec(QStringLiteral("insert into T values (:a)"), {{QStringLiteral(":a"), hostile}});
    EXPECT_TRUE(db.hasTable(QStringLiteral("t")));
    QSqlQuery q = db.exec(QStringLiteral("select A from T"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), hostile);
}

TEST(Database, AStatementPastItsTimeIsStopped) {
    QTemporaryDir dir;
    SqliteDatabase db(dir.filePath(QStringLiteral("t.sqlite")), SqliteDatabase::Mode::Create);
    try {
        db.withTimeLimit(1, [&] {
            db.exec(
                QStringLiteral("with recursive n(x) as (select 1 union all select x + 1 from n) "
                               "select count(*) from n"));
        });
        FAIL() << "never stopped";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("роботу перервано")))
            << e.message().toStdString();
    }
    // Afterwards statements run without a limit again.
    EXPECT_NO_THROW(db.exec(QStringLiteral("select 1")));
}

namespace {

int rows(const QString& path) {
    SqliteDatabase db(path, SqliteDatabase::Mode::ReadOnly);
    QSqlQuery q = db.exec(QStringLiteral("select count(*) from T"));
    return q.next() ? q.value(0).toInt() : -1;
}

}  // namespace

// The copy is one state of the database, copied in several steps while another connection
// writes between them, whether a reader holds the log or not; it stands alone.
TEST(Database, ASnapshotIsOneStateWhateverIsWrittenMeanwhile) {
    struct Case {
        const char* name;
        bool holdTheLog;  // another connection reads while the log holds a write
    };
    for (const Case& c : {Case{"alone", false}, Case{"a reader on the log", true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db.sqlite"));
        SqliteDatabase db(path, SqliteDatabase::Mode::Create);
        db.exec(QStringLiteral("create table T (A integer, B blob)"));
        // Enough pages for several steps of the copy.
        db.exec(QStringLiteral(
            "with recursive n(x) as (select 1 union all select x + 1 from n where x < 400) "
            "insert into T select x, randomblob(65536) from n"));
        SqliteDatabase other(path, SqliteDatabase::Mode::OpenExisting);
        // The last write stays in the log, where the other connection reads it.
        db.exec(QStringLiteral("insert into T values (-1, null)"));
        if (c.holdTheLog) {
            other.exec(QStringLiteral("begin"));
            other.exec(QStringLiteral("select count(*) from T"));
        }
        const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
        int ticks = 0;  // one between each two steps of the copy
        db.snapshotInto(copy, [&] {
            ++ticks;
            if (!c.holdTheLog) other.exec(QStringLiteral("insert into T values (-2, null)"));
        });
        if (c.holdTheLog) other.exec(QStringLiteral("commit"));
        EXPECT_GT(ticks, 0);
        EXPECT_EQ(rows(copy), 401);
        // The copy stands alone: no log files are left beside it once it is opened.
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(QFileInfo::exists(copy + QLatin1String(suffix))) << suffix;
        QFile header(copy);
        ASSERT_TRUE(header.open(QIODevice::ReadOnly));
        EXPECT_EQ(header.read(20).at(18), 1) << "a copy in the rollback-journal mode";
    }
}

// Bulk reads keep their statements prepared: a kept statement must follow a changed
// table, serve a read of the same text inside another, survive a read that stopped with
// an error, and never keep the connection from closing.
TEST(Database, KeptStatementsStayCorrectAndLetTheConnectionClose) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sqlite"));
    const QString read = QStringLiteral("select * from T where K >= :k order by K");
    const auto rows = [&](const Database& db, int from) {
        QStringList seen;
        forEachRow(db, read, {{QStringLiteral(":k"), from}}, [&](const RowReader& row) {
            seen << QString::number(row.integer(0)) + u'=' + row.text(1);
        });
        return seen.join(u' ');
    };
    {
        SqliteDatabase db(path, SqliteDatabase::Mode::Create);
        db.exec(QStringLiteral("create table T (K integer, V text)"));
        db.exec(QStringLiteral("insert into T values (1, 'a'), (2, 'b'), (3, 'c')"));
        EXPECT_EQ(rows(db, 2), QStringLiteral("2=b 3=c"));
        EXPECT_EQ(rows(db, 1), QStringLiteral("1=a 2=b 3=c"));  // the same text, bound anew

        // The same text inside a read of it.
        QStringList nested;
        forEachRow(db, read, {{QStringLiteral(":k"), 3}}, [&](const RowReader& row) {
            nested << QString::number(row.integer(0)) + u':' + rows(db, 2);
        });
        EXPECT_EQ(nested.join(u' '), QStringLiteral("3:2=b 3=c"));

        // A read stopped by its caller leaves the statement ready for the next.
        EXPECT_THROW(
            forEachRow(db, read, {{QStringLiteral(":k"), 1}},
                       [](const RowReader&) { throw ZelvanError(QStringLiteral("зупинено")); }),
            ZelvanError);
        EXPECT_EQ(rows(db, 3), QStringLiteral("3=c"));

        // The table changes shape under the kept statement.
        db.exec(QStringLiteral("drop table T"));
        db.exec(QStringLiteral("create table T (K integer, V text, W text)"));
        db.exec(QStringLiteral("insert into T values (5, 'e', 'x')"));
        EXPECT_EQ(rows(db, 0), QStringLiteral("5=e"));
        db.exec(QStringLiteral("drop table T"));
        EXPECT_THROW(rows(db, 0), DatabaseError);
        db.exec(QStringLiteral("create table T (K integer, V text)"));
        db.exec(QStringLiteral("insert into T values (7, 'g')"));
        EXPECT_EQ(rows(db, 0), QStringLiteral("7=g"));
    }
    // A connection closed cleanly takes its log with it.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
}

// Rows handed over by the engine as it scans: the same rows in the same order as the
// plain select, a NULL as nothing, an exception from the reader stopping the read; and
// the function behind it serves this program's own reads only.
TEST(Database, ScannedReadsGiveThePlainSelectsRowsAndNothingElseCanCallThem) {
    QTemporaryDir dir;
    SqliteDatabase db(dir.filePath(QStringLiteral("db.sqlite")), SqliteDatabase::Mode::Create);
    db.exec(QStringLiteral("create table T (F integer, C integer, R integer, V real)"));
    db.exec(QStringLiteral("create index T_FORM on T (F, C, R, V)"));
    db.exec(QStringLiteral(
        "insert into T values (1, 3, 2, 1.5), (1, 1, 9, null), (2, 1, 1, 7), (1, 2, 5, -0.25)"));
    const QString rest = QStringLiteral("from T where F = :f");
    const auto scanned = [&](int form) {
        QStringList rows;
        forEachScannedRow(db, QStringLiteral("C, R, V"), rest, {{QStringLiteral(":f"), form}},
                          [&](const ScannedRow& row) {
                              const std::optional<double> v = row.optionalReal(2);
                              rows << QStringLiteral("%1,%2=%3")
                                          .arg(row.integer(0))
                                          .arg(row.integer(1))
                                          .arg(v ? QString::number(*v) : QStringLiteral("-"));
                          });
        return rows.join(u' ');
    };
    const auto plain = [&](int form) {
        QStringList rows;
        forEachRow(db, QStringLiteral("select C, R, V ") + rest, {{QStringLiteral(":f"), form}},
                   [&](const RowReader& row) {
                       rows << QStringLiteral("%1,%2=%3")
                                   .arg(row.integer(0))
                                   .arg(row.integer(1))
                                   .arg(row.isNull(2) ? QStringLiteral("-")
                                                      : QString::number(row.real(2)));
                   });
        return rows.join(u' ');
    };
    EXPECT_EQ(scanned(1), QStringLiteral("1,9=- 2,5=-0.25 3,2=1.5"));
    EXPECT_EQ(scanned(1), plain(1));
    EXPECT_EQ(scanned(2), QStringLiteral("1,1=7"));
    EXPECT_EQ(scanned(3), QString());

    // The reader's exception ends the read and comes out as it was; the next read works.
    int seen = 0;
    EXPECT_THROW(forEachScannedRow(db, QStringLiteral("C, R, V"), rest, {{QStringLiteral(":f"), 1}},
                                   [&](const ScannedRow&) {
                                       if (++seen == 2)
                                           throw ZelvanError(QStringLiteral("зупинено"));
                                   }),
                 ZelvanError);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(scanned(1), QStringLiteral("1,9=- 2,5=-0.25 3,2=1.5"));

    // A statement of its own cannot give the function a receiver, and a schema cannot use it.
    EXPECT_THROW(forEachRow(db, QStringLiteral("select zelvan_scanned_row(1, C) from T"), {},
                            [](const RowReader&) {}),
                 DatabaseError);
    db.exec(QStringLiteral("create view W as select zelvan_scanned_row(null, C) from T"));
    EXPECT_THROW(forEachRow(db, QStringLiteral("select * from W"), {}, [](const RowReader&) {}),
                 DatabaseError);
    db.exec(QStringLiteral("create table L (X integer)"));
    db.exec(QStringLiteral(
        "create trigger G after insert on L begin select zelvan_scanned_row(null, new.X); end"));
    EXPECT_ANY_THROW(db.exec(QStringLiteral("insert into L values (1)")));
    QSqlQuery rows = db.exec(QStringLiteral("select count(*) from L"));
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).toInt(), 0);  // the refused insert took nothing
}

// The fast paths take the engine's connection out of Qt's driver: sound only while the
// driver and the program share one libsqlite3. Debian's driver does; a driver whose
// library resolves no SQLite at all (Qt's placeholder for an unknown driver) is named.
TEST(Database, QtsDriverAndTheProgramShareOneEngineAndAnotherIsNamed) {
    {
        QSqlDatabase sqlite =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("engine-check"));
        EXPECT_EQ(sharedEngineProblem(sqlite.driver()), QString());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("engine-check"));
    EXPECT_FALSE(sharedEngineProblem(nullptr).isEmpty());
    QSqlDriver* placeholder = QSqlDatabase().driver();
    ASSERT_NE(placeholder, nullptr);
    const QString problem = sharedEngineProblem(placeholder);
    EXPECT_TRUE(problem.contains(QStringLiteral("використовує не ту бібліотеку SQLite")))
        << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("libQt6Sql"))) << problem.toStdString();
}
