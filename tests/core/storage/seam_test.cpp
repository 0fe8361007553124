// The engine-neutral connection as the program above it sees it: transactions that commit
// or roll back whatever leaves them, the catalogue, the replacement of rows from a
// database file, the dialect, and a database reached by its location.
#include <gtest/gtest.h>

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "core/base/error.h"
#include "core/storage/database.h"
#include "core/storage/location.h"
#include "core/storage/postgres_database.h"
#include "core/storage/sqlite_database.h"
#include "support/pg_server.h"
#include "support/printers.h"

using namespace zelvan;

namespace {

// Each case runs on both engines: a database file, and a database of its own on a real
// PostgreSQL server started for the test program.
class Seam : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        if (GetParam() == Engine::PostgreSQL) {
            test::PgServer& server = test::PgServer::shared();
            ASSERT_TRUE(server.running()) << server.problem().toStdString();
            location = DatabaseLocation::onServer(server.freshDatabase(), dir.path());
        } else {
            location = DatabaseLocation(dir.path());
        }
        made = createDatabase(location);
        db().exec(QStringLiteral("create table T (ORG %1, A %2)")
                      .arg(db().dialect().columnType(QStringLiteral("INTEGER")),
                           db().dialect().columnType(QStringLiteral("REAL"))));
    }
    bool onServer() const { return GetParam() == Engine::PostgreSQL; }
    const Database& db() const { return *made; }
    int count(const QString& where = QStringLiteral("1 = 1")) const {
        QSqlQuery q = db().exec(QStringLiteral("select count(*) from T where ") + where);
        return q.next() ? q.value(0).toInt() : -1;
    }

    QTemporaryDir dir;
    DatabaseLocation location;
    std::unique_ptr<Database> made;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(BothEngines, Seam, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
                         });

TEST_P(Seam, ATransactionLeftWithoutCommitIsRolledBackAndACommittedOneStays) {
    {
        Transaction left(db());
        db().exec(QStringLiteral("insert into T values (1, 1.5)"));
    }  // an early return, say
    EXPECT_EQ(count(), 0);
    try {
        Transaction failing(db(), Database::Begin::Immediate);
        db().exec(QStringLiteral("insert into T values (1, 2.5)"));
        throw ZelvanError(QStringLiteral("stop"));
    } catch (const ZelvanError&) {
    }
    EXPECT_EQ(count(), 0);
    {
        Transaction kept(db());
        db().exec(QStringLiteral("insert into T values (1, 3.5)"));
        kept.commit();
    }
    EXPECT_EQ(count(), 1);
}

TEST_P(Seam, AnImmediateTransactionHoldsTheWriteLockFromItsStart) {
    if (onServer()) {
        // On a server the lock is that of the thing named: a transaction naming the same
        // waits, one naming another goes on beside it, and a step that changes everyone's
        // data waits for the writes under way.
        const std::unique_ptr<Database> other = openDatabase(location);
        const auto waits = [&](Database::Begin begin, const QString& name) {
            try {
                other->withTimeLimit(1, [&] { Transaction(*other, begin, name); });
                return false;
            } catch (const DatabaseError&) {
                return true;
            }
        };
        Transaction writing(db(), Database::Begin::Immediate, QStringLiteral("form 1"));
        EXPECT_TRUE(waits(Database::Begin::Immediate, QStringLiteral("form 1")));
        EXPECT_FALSE(waits(Database::Begin::Immediate, QStringLiteral("form 2")));
        EXPECT_FALSE(waits(Database::Begin::Immediate, QString()));
        EXPECT_TRUE(waits(Database::Begin::Exclusive, QString()));
        writing.commit();
        EXPECT_FALSE(waits(Database::Begin::Immediate, QStringLiteral("form 1")));
        EXPECT_FALSE(waits(Database::Begin::Exclusive, QString()));
        return;
    }
    const SqliteDatabase other(QDir(dir.path()).filePath(kDatabaseFileName),
                               SqliteDatabase::Mode::OpenExisting);
    Transaction writing(db(), Database::Begin::Immediate);
    // Nothing written yet, and still no other connection may write in between.
    other.exec(QStringLiteral("PRAGMA busy_timeout=0"));
    EXPECT_THROW(other.exec(QStringLiteral("insert into T values (2, 1)")), DatabaseError);
    writing.commit();
    EXPECT_NO_THROW(other.exec(QStringLiteral("insert into T values (2, 1)")));
}

TEST_P(Seam, TheCatalogueNamesEveryKindOfObjectAndColumnsInAnyLetterCase) {
    db().exec(QStringLiteral("create index T_ORG on T (ORG)"));
    db().exec(QStringLiteral("create view V as select * from T"));
    if (onServer()) {
        db().exec(
            QStringLiteral("create function F() returns trigger language plpgsql as "
                           "$$ begin return new; end $$"));
        db().exec(
            QStringLiteral("create trigger TR after insert on T for each row execute "
                           "function F()"));
        db().exec(
            QStringLiteral("create table C (A bigint, B bigint generated always as (A * 2) "
                           "stored)"));
    } else {
        db().exec(QStringLiteral("create trigger TR after insert on T begin select 1; end"));
        db().exec(QStringLiteral("create table C (A integer, B integer as (A * 2))"));
    }
    // Names as each engine keeps them (a server folds them to small letters), compared in
    // any letter case.
    const auto upper = [](QStringList names) {
        for (QString& name : names) name = name.toUpper();
        return names;
    };
    const auto kindOf = [&](const QString& name) {
        for (const SchemaObject& object : db().schemaObjects())
            if (object.name.compare(name, Qt::CaseInsensitive) == 0) return object.kind;
        return SchemaObject::Kind::Other;
    };
    EXPECT_EQ(kindOf(QStringLiteral("T")), SchemaObject::Kind::Table);
    EXPECT_EQ(kindOf(QStringLiteral("T_ORG")), SchemaObject::Kind::Index);
    EXPECT_EQ(kindOf(QStringLiteral("V")), SchemaObject::Kind::View);
    EXPECT_EQ(kindOf(QStringLiteral("TR")), SchemaObject::Kind::Trigger);
    EXPECT_TRUE(db().hasTable(QStringLiteral("t")));
    EXPECT_FALSE(db().hasTable(QStringLiteral("v")));  // a view is not a table
    EXPECT_EQ(upper(db().indexNames()), QStringList{QStringLiteral("T_ORG")});
    EXPECT_EQ(upper(db().tableColumns(QStringLiteral("t"))),
              (QStringList{QStringLiteral("ORG"), QStringLiteral("A")}));
    EXPECT_EQ(db().tableColumns(QStringLiteral("none")), QStringList());
    EXPECT_EQ(upper(db().computedColumns(QStringLiteral("C"))), QStringList{QStringLiteral("B")});
    const auto all = db().allTableColumns();
    EXPECT_EQ(all.value(QStringLiteral("T")), db().tableColumns(QStringLiteral("T")));
    EXPECT_EQ(all.value(QStringLiteral("C")).size(), 1);  // the plain column alone
}

// The replacement takes the named rows of the file's table and leaves every other row of
// ours; a failure leaves ours as they were.
TEST_P(Seam, AReplacementFromAFileTakesOnlyTheNamedRows) {
    db().exec(QStringLiteral("insert into T values (1, 1), (1, 2), (2, 7)"));
    const QString source = dir.filePath(QStringLiteral("source.sqlite"));
    {
        SqliteDatabase file(source, SqliteDatabase::Mode::Create);
        file.exec(QStringLiteral("create table T (A real, ORG integer, EXTRA text)"));
        file.exec(QStringLiteral("insert into T values (5, 1, 'x'), (6, 1, 'y'), (9, 2, 'z')"));
    }
    int ticks = 0;
    bool firstRan = false;
    db().replaceRowsFrom(
        source,
        {ReplacedRows{.table = QStringLiteral("T"),
                      .columns = {QStringLiteral("ORG"), QStringLiteral("A")},
                      .scope = RowScope{.column = QStringLiteral("ORG"), .value = 1},
                      .order = QStringLiteral("A")}},
        RowReplacement{
            .seconds = 60, .tick = [&] { ++ticks; }, .first = [&] { firstRan = count() == 3; }});
    EXPECT_TRUE(firstRan);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(count(QStringLiteral("ORG = 1 and A in (5, 6)")), 2);
    EXPECT_EQ(count(QStringLiteral("ORG = 2 and A = 7")), 1);  // the other organisation's row
    EXPECT_EQ(count(), 3);
    EXPECT_THROW(db().replaceRowsFrom(source,
                                      {ReplacedRows{.table = QStringLiteral("T"),
                                                    .columns = {QStringLiteral("MISSING")}}},
                                      RowReplacement{.seconds = 60}),
                 DatabaseError);
    EXPECT_EQ(count(), 3);
    EXPECT_FALSE(db().tableColumns(QStringLiteral("T")).contains(QStringLiteral("EXTRA")));
    // With nothing of another organisation here the table is emptied whole; a row with no
    // organisation at all is another's all the same, and stays.
    for (const bool withUnowned : {false, true}) {
        db().exec(QStringLiteral("delete from T"));
        db().exec(QStringLiteral("insert into T values (1, 1), (1, 2)"));
        if (withUnowned) db().exec(QStringLiteral("insert into T values (null, 3)"));
        db().replaceRowsFrom(
            source,
            {ReplacedRows{.table = QStringLiteral("T"),
                          .columns = {QStringLiteral("ORG"), QStringLiteral("A")},
                          .scope = RowScope{.column = QStringLiteral("ORG"), .value = 1}}},
            RowReplacement{.seconds = 60});
        EXPECT_EQ(count(QStringLiteral("ORG = 1 and A in (5, 6)")), 2) << withUnowned;
        EXPECT_EQ(count(QStringLiteral("ORG is null")), withUnowned ? 1 : 0);
        EXPECT_EQ(count(), withUnowned ? 3 : 2);
    }
}

TEST(Dialect, EachEngineSpellsTheSchemasTypesExactly) {
    struct Case {
        const char* declared;
        const char* sqlite;
        const char* server;
    };
    const Case cases[] = {
        {"INTEGER", "INTEGER", "bigint"},      // 64 bits on both
        {"REAL", "REAL", "double precision"},  // the same doubles, bit for bit
        {"TEXT", "TEXT", "text"},
        {"NUMERIC", "NUMERIC", "numeric"},
        {"VARCHAR(15)", "VARCHAR(15)", "text"},  // SQLite never enforced the length
    };
    const Dialect sqlite(Engine::SQLite);
    const Dialect server(Engine::PostgreSQL);
    for (const Case& c : cases) {
        EXPECT_EQ(sqlite.columnType(QString::fromLatin1(c.declared)),
                  QString::fromLatin1(c.sqlite));
        EXPECT_EQ(server.columnType(QString::fromLatin1(c.declared)),
                  QString::fromLatin1(c.server));
    }
    // SQLite gives every row its own key; a server table gets one declared.
    EXPECT_EQ(sqlite.rowKey(), QStringLiteral("rowid"));
    EXPECT_TRUE(sqlite.rowKeyDefinition().isEmpty());
    EXPECT_TRUE(server.rowKeyDefinition().startsWith(server.rowKey() + u' '));
}

TEST(Location, EachReasonADatabaseCannotBeReachedIsNamed) {
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    struct Case {
        QString folder;
        QString says;
    };
    const std::vector<Case> cases{
        {QString(), QStringLiteral("Папку з БД не вказано.")},
        {dir.filePath(QStringLiteral("none")), QStringLiteral("не існує")},
        {empty, QStringLiteral("немає файлу бази даних zelvan.sqlite")},
    };
    for (const Case& c : cases) {
        try {
            openDatabase(DatabaseLocation(c.folder));
            ADD_FAILURE() << "opened " << c.folder.toStdString();
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.message().contains(c.says)) << e.message().toStdString();
        }
    }
    // Created once, then opened by its location as any other.
    const DatabaseLocation made(dir.filePath(QStringLiteral("made")));
    QDir().mkpath(made.folder());
    createDatabase(made)->exec(QStringLiteral("create table T (A integer)"));
    EXPECT_THROW(createDatabase(made), DatabaseError);
    EXPECT_TRUE(openDatabase(made)->hasTable(QStringLiteral("T")));
    EXPECT_TRUE(openDatabase(made)->shownLocation().endsWith(kDatabaseFileName));
}

// Values reach the server and come back bit for bit: the controls then give the same
// results on both engines.
TEST_P(Seam, RealsComeBackBitForBit) {
    const double values[] = {
        0.1 + 0.2, 1e-300, 123456789.123456789, -0.0, 5e-324, 1.7976931348623157e308, 2.0 / 3.0};
    for (const double v : values)
        db().exec(QStringLiteral("insert into T values (1, :v)"), {{QStringLiteral(":v"), v}});
    std::vector<double> back;
    forEachRow(db(), QStringLiteral("select A from T order by A"), {},
               [&](const RowReader& row) { back.push_back(row.real(0)); });
    std::vector<double> sorted(std::begin(values), std::end(values));
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(back.size(), sorted.size());
    for (size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(std::memcmp(&back[i], &sorted[i], sizeof(double)) == 0 || back[i] == sorted[i],
                  true)
            << back[i] << " " << sorted[i];
    // A prepared statement reads them the same way.
    const std::unique_ptr<FastStatement> lookup =
        db().prepareFast(QStringLiteral("select A from T where ORG = ? order by A"));
    ASSERT_TRUE(lookup->first({1}));
    EXPECT_EQ(lookup->row().real(0), sorted.front());
    lookup->finish();
}

TEST(ServerLocation, EachReasonAServerCannotBeReachedIsNamed) {
    struct Case {
        QString uri;
        QString says;
    };
    const std::vector<Case> cases{
        {QStringLiteral("postgresql://zelvan:secret@127.0.0.1:5432/zelvan"),
         QStringLiteral("~/.pgpass")},
        {QStringLiteral("postgresql://127.0.0.1"), QStringLiteral("не прочитана")},
        {QStringLiteral("postgresql://zelvan@127.0.0.1:1/zelvan"), QStringLiteral("недоступний")},
    };
    for (const Case& c : cases) {
        try {
            openDatabase(DatabaseLocation::onServer(c.uri, QDir::tempPath()));
            ADD_FAILURE() << "opened " << c.uri.toStdString();
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.message().contains(c.says)) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QStringLiteral("secret")))
                << e.message().toStdString();
        }
    }
    EXPECT_EQ(shownServerUri(QStringLiteral("postgresql://u:pw@h:1/d")),
              QStringLiteral("postgresql://u@h:1/d"));
}

// Rows brought in from a database file (a return, a copy into a server) arrive exactly:
// every real bit for bit, the widest integers, texts with the characters a bulk copy's
// format escapes, empty texts apart from none.
TEST_P(Seam, RowsFromAFileArriveExactly) {
    // Into a server they go by its bulk copy, whose text form is what is tested here.
    if (onServer()) {
        EXPECT_TRUE(dynamic_cast<const PostgresDatabase&>(db()).bulkCopyAvailable());
    }
    const Dialect& d = db().dialect();
    db().exec(QStringLiteral("create table R (N %1, A %2, S %3)")
                  .arg(d.columnType(QStringLiteral("INTEGER")),
                       d.columnType(QStringLiteral("REAL")), d.columnType(QStringLiteral("TEXT"))));
    struct Row {
        qint64 n;
        std::optional<double> a;
        std::optional<QString> s;
    };
    const std::vector<Row> rows = {
        {1, 0.1 + 0.2, QStringLiteral("табуляція\tі рядок\nі повернення\r")},
        {2, 5e-324, QStringLiteral("зворотна \\ риска і \\N")},
        {(qint64(1) << 53) + 1, -0.0, QString()},
        {-(qint64(1) << 62), std::numeric_limits<double>::infinity(), std::nullopt},
        {5, -std::numeric_limits<double>::infinity(), QStringLiteral("'; drop table R; --")},
        {6, std::nullopt, QStringLiteral("1.7976931348623157e308")},
        {7, 1.7976931348623157e308, QStringLiteral("  пробіли  ")},
    };
    const QString source = dir.filePath(QStringLiteral("rows.sqlite"));
    {
        SqliteDatabase file(source, SqliteDatabase::Mode::Create);
        file.exec(QStringLiteral("create table R (N integer, A real, S text)"));
        for (const Row& row : rows)
            file.exec(
                QStringLiteral("insert into R values (:n, :a, :s)"),
                {{QStringLiteral(":n"), row.n},
                 {QStringLiteral(":a"), row.a ? QVariant(*row.a) : QVariant()},
                 {QStringLiteral(":s"),
                  row.s ? QVariant(row.s->isNull() ? QStringLiteral("") : *row.s) : QVariant()}});
    }
    db().replaceRowsFrom(
        source,
        {ReplacedRows{.table = QStringLiteral("R"),
                      .columns = {QStringLiteral("N"), QStringLiteral("A"), QStringLiteral("S")}}},
        RowReplacement{.seconds = 60});
    std::vector<Row> back;
    forEachRow(db(), QStringLiteral("select N, A, S from R order by N"), {},
               [&](const RowReader& row) {
                   back.push_back({row.integer(0),
                                   row.isNull(1) ? std::nullopt : std::optional(row.real(1)),
                                   row.isNull(2) ? std::nullopt : std::optional(row.text(2))});
               });
    std::vector<Row> expected = rows;
    std::sort(expected.begin(), expected.end(),
              [](const Row& x, const Row& y) { return x.n < y.n; });
    ASSERT_EQ(back.size(), expected.size());
    for (size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(expected[i].n);
        EXPECT_EQ(back[i].n, expected[i].n);
        ASSERT_EQ(back[i].a.has_value(), expected[i].a.has_value());
        // Bit for bit; a database file keeps no sign of a zero.
        if (back[i].a) {
            EXPECT_TRUE(std::memcmp(&*back[i].a, &*expected[i].a, sizeof(double)) == 0 ||
                        *back[i].a == *expected[i].a)
                << *back[i].a;
        }
        ASSERT_EQ(back[i].s.has_value(), expected[i].s.has_value());
        if (back[i].s) {
            EXPECT_EQ(*back[i].s, expected[i].s->isNull() ? QString() : *expected[i].s);
        }
    }
}

// A read inside another's loop (a lookup for each row read) cuts neither short, and a
// bulk copy in between leaves a query's unread rows in place.
TEST_P(Seam, AReadInsideAnothersLoopLosesNoRow) {
    for (int i = 1; i <= 50; ++i)
        db().exec(QStringLiteral("insert into T values (:i, :a)"),
                  {{QStringLiteral(":i"), i}, {QStringLiteral(":a"), i * 0.5}});
    int outer = 0;
    int inner = 0;
    forEachRow(
        db(), QStringLiteral("select ORG from T order by ORG"), {}, [&](const RowReader& row) {
            ++outer;
            QSqlQuery lookup = db().exec(QStringLiteral("select count(*) from T where ORG <= :o"),
                                         {{QStringLiteral(":o"), row.integer(0)}});
            if (lookup.next()) inner += lookup.value(0).toInt();
        });
    EXPECT_EQ(outer, 50);
    EXPECT_EQ(inner, 50 * 51 / 2);

    QSqlQuery pending = db().exec(QStringLiteral("select ORG from T order by ORG"));
    ASSERT_TRUE(pending.next());
    const QString source = dir.filePath(QStringLiteral("more.sqlite"));
    {
        SqliteDatabase file(source, SqliteDatabase::Mode::Create);
        file.exec(QStringLiteral("create table T (ORG integer, A real)"));
        file.exec(QStringLiteral("insert into T values (100, 1)"));
    }
    {
        const SqliteDatabase file(source, SqliteDatabase::Mode::ReadOnly);
        QSqlQuery rows = file.exec(QStringLiteral("select ORG, A from T"));
        db().insertRows(QStringLiteral("T"), {QStringLiteral("ORG"), QStringLiteral("A")}, rows);
    }
    int rest = 1;
    while (pending.next()) ++rest;
    EXPECT_EQ(rest, 50);
    EXPECT_EQ(count(), 51);
}

// A bulk read binds its named values wherever they stand: a name used twice, a text in
// quotes that holds a colon, a cast, a value of none, a text of any letters.
TEST_P(Seam, ABulkReadBindsEveryNamedValue) {
    db().exec(QStringLiteral("insert into T values (1, 0.5), (2, 2.5), (3, null)"));
    QStringList seen;
    forEachRow(
        db(),
        QStringLiteral("select ORG, A, ':org не параметр', cast(:name as text) from T "
                       "where ORG >= :org and (A is null or A > :min) and ORG <> :org + 1 "
                       "order by ORG"),
        {{QStringLiteral(":org"), 1},
         {QStringLiteral(":min"), 0.25},
         {QStringLiteral(":name"), QStringLiteral("Ґанок: 'лапки'")}},
        [&](const RowReader& row) {
            seen << QStringLiteral("%1|%2|%3|%4")
                        .arg(row.integer(0))
                        .arg(row.isNull(1) ? QStringLiteral("-") : QString::number(row.real(1)))
                        .arg(row.text(2), row.text(3));
        });
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1|0.5|:org не параметр|Ґанок: 'лапки'"),
                                 QStringLiteral("3|-|:org не параметр|Ґанок: 'лапки'")}));
    int nulls = 0;
    forEachRow(db(), QStringLiteral("select count(*) from T where A is not distinct from :none"),
               {{QStringLiteral(":none"), QVariant()}},
               [&](const RowReader& row) { nulls = int(row.integer(0)); });
    EXPECT_EQ(nulls, 1);
    EXPECT_THROW(
        forEachRow(db(), QStringLiteral("select NOPE from T"), {}, [](const RowReader&) {}),
        DatabaseError);
}

// A statement past its time is stopped in the program's words and the next one runs
// without a limit; a bound text is never read as a statement; a failed transaction leaves
// nothing of itself.
TEST_P(Seam, LimitsBoundTextsAndFailedTransactionsHoldOnBoth) {
    try {
        db().withTimeLimit(1, [&] {
            db().exec(onServer() ? QStringLiteral("select pg_sleep(5)")
                                 : QStringLiteral("with recursive n(x) as (select 1 union all "
                                                  "select x + 1 from n) select count(*) from n"));
        });
        ADD_FAILURE() << "never stopped";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("роботу перервано")))
            << e.message().toStdString();
    }
    EXPECT_NO_THROW(db().exec(QStringLiteral("select 1")));

    const QString hostile = QStringLiteral("x\"); drop table T; --'");
    db().exec(QStringLiteral("create table H (A %1)")
                  .arg(db().dialect().columnType(QStringLiteral("TEXT"))));
    db().exec(QStringLiteral("insert into H values (:a)"), {{QStringLiteral(":a"), hostile}});
    EXPECT_TRUE(db().hasTable(QStringLiteral("t")));
    QSqlQuery q = db().exec(QStringLiteral("select A from H"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), hostile);

    db().exec(QStringLiteral("insert into T values (1, 1)"));
    EXPECT_THROW(db().transaction([&] {
        db().exec(QStringLiteral("delete from T"));
        db().exec(QStringLiteral("insert into T values (:a, 2)"), {{QStringLiteral(":a"), 2}});
        db().exec(QStringLiteral("insert into Missing values (3)"));
    }),
                 DatabaseError);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(count(QStringLiteral("ORG = 1")), 1);
}

// A server's rows come in its binary form: every type the program reads gives the number
// the server holds and the text the server itself would write.
TEST(ServerRows, EveryTypeReadsAsTheServerWritesIt) {
    test::PgServer& server = test::PgServer::shared();
    ASSERT_TRUE(server.running()) << server.problem().toStdString();
    QTemporaryDir dir;
    const std::unique_ptr<Database> made =
        createDatabase(DatabaseLocation::onServer(server.freshDatabase(), dir.path()));
    const auto db = [&]() -> const Database& { return *made; };
    db().exec(QStringLiteral("create table T (ORG bigint, A double precision)"));
    const QStringList values = {QStringLiteral("12::int2"),
                                QStringLiteral("-123456::int4"),
                                QStringLiteral("9007199254740993::int8"),
                                QStringLiteral("1.5::float4"),
                                QStringLiteral("0.1::float8"),
                                QStringLiteral("'1e300'::float8"),
                                QStringLiteral("'-Infinity'::float8"),
                                QStringLiteral("12345.678900::numeric"),
                                QStringLiteral("-0.00001234::numeric"),
                                QStringLiteral("100000000::numeric"),
                                QStringLiteral("0::numeric"),
                                QStringLiteral("'NaN'::numeric"),
                                QStringLiteral("true"),
                                QStringLiteral("'Ґ'::text"),
                                QStringLiteral("'рядок'::varchar"),
                                QStringLiteral("'abc'::char(3)"),
                                QStringLiteral("count(*)"),
                                QStringLiteral("sum(ORG)")};
    db().exec(QStringLiteral("insert into T values (7, 1), (8, 2)"));
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        int rows = 0;
        forEachRow(db(), QStringLiteral("select %1, (%1)::text from T").arg(value), {},
                   [&](const RowReader& row) {
                       ++rows;
                       if (value.startsWith(u"true"))
                           EXPECT_EQ(row.integer(0), 1);
                       else
                           EXPECT_EQ(row.text(0), row.text(1));
                       bool number = false;
                       const double expected = row.text(1).toDouble(&number);
                       if (number && std::isnan(expected)) {
                           EXPECT_TRUE(std::isnan(row.real(0)));
                       } else if (number) {
                           EXPECT_EQ(row.real(0), expected);
                       }
                   });
        EXPECT_EQ(rows, value.startsWith(u"count") || value.startsWith(u"sum") ? 1 : 2);
    }
}
