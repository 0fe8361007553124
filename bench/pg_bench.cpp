// The shared database on a PostgreSQL server, each figure against an anchor measured in
// the same run, on a throwaway cluster on 127.0.0.1 started by the benchmark itself.
//   save:    a save of 10,000 cells into a database of 1,000,000 values, against libpq
//            doing the same statements (the delete, 10,000 prepared inserts) in one
//            transaction;
//   open:    building the 40 × 300 form with 10,000 stored values, against libpq reading
//            the same rows (the form's columns, rows, fixed cells and the values);
//   control: the control of a form of 1,000 formulas on the server, against the same
//            control on the same database in a file;
//   writers: two and five processes saving different forms at once, the median of their
//            saves, against one process saving alone;
//   copy:    `db copy` of the database (1,000,000 values) into an empty database on the
//            server, against psql's \copy of the same values into the same tables.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/base/clock_and_locale.h"
#include "core/entry/form_entry.h"
#include "core/formula/controls.h"
#include "core/model/database_copy.h"
#include "core/model/database_folder.h"
#include "core/model/schema.h"
#include "core/model/tdm.h"
#include "core/storage/location.h"
#include "core/storage/postgres_database.h"
#include "core/storage/sqlite_database.h"
#include "large_form.h"
#include "silent_prompter.h"
#include "support/pg_server.h"

using namespace zelvan;

namespace {

constexpr int kForm = 500;
constexpr int kControlForm = 8000;
constexpr int kFormulas = 1000;
constexpr int kWriters = 5;
constexpr int kWriterCells = 3000;
const ValueKeys kOpenKeys{kForm, 41, 1, 1, 1, 2, 3, 4};
const ValueKeys kSaveKeys{kForm, 41, 1, 1, 9, 2, 3, 4};
const ValueKeys kControlKeys{kControlForm, 41, 1, 1, 1, 2, 3, 4};

// The writers' forms: described as the large one, each with its own selection.
ValueKeys writerKeys(int writer) {
    return {kForm + 1 + writer, 41, 1, 1, 1, 2, 3, 4};
}

const QString kInsertValue = QStringLiteral(
    "insert into ZNACHENIE (KOD_FORM, KOD_OBJ, KOD_STAN, KOD_DANPER, KOD_K, KOD_F, KOD_Z, "
    "KOD_G, NOMER_COL, NOMER_ROW, ZNACHENIE, CHECK_KONTROL) values (?,?,?,?,?,?,?,?,?,?,?,1)");

// The cells of a selection of `count` values of the large form, row by row.
template <typename Each>
void largeFormCells(int count, Each&& each) {
    int n = 0;
    for (int r = 3; r <= bench::kLargeRows && n < count; ++r)
        for (int c = 3; c <= bench::kLargeCols && n < count; ++c, ++n) each(c, r, n);
}

// The database, made once in a folder (the file the control runs on) and copied into the
// server's database (the one every other figure works on).
struct Fixture {
    QTemporaryDir dir;
    QString folder;
    QString uri;
    QString valuesCsv;  // ZNACHENIE's rows, as psql's \copy reads them

    Fixture() {
        test::PgServer& pg = test::PgServer::shared();
        if (!pg.running()) {
            std::fprintf(stderr, "%s\n", pg.problem().toLocal8Bit().constData());
            std::abort();
        }
        folder = dir.filePath(QStringLiteral("db"));
        QDir().mkpath(folder);
        const QString path = createDatabaseFolder(folder, false);
        {
            SqliteDatabase db(path, SqliteDatabase::Mode::OpenExisting);
            db.transaction([&] { fill(db); });
        }
        uri = pg.freshDatabase();
        copyDatabase(DatabaseLocation(folder), DatabaseLocation::onServer(uri, {}));
        // As a server's database in use is: its autovacuum has visited the tables.
        openDatabase(DatabaseLocation::onServer(uri, {}))->exec(QStringLiteral("vacuum analyze"));
        writeValuesCsv();
    }

    static void fill(SqliteDatabase& db) {
        bench::describeLargeForm(db, kForm);
        for (int w = 0; w < kWriters; ++w) bench::describeLargeForm(db, writerKeys(w).kodForm);
        QSqlQuery value = db.prepare(kInsertValue);
        const auto put = [&](const ValueKeys& k, int obj, int c, int r, double v) {
            for (const QVariant& x :
                 {QVariant(k.kodForm), QVariant(obj), QVariant(k.kodStan), QVariant(k.kodDanper),
                  QVariant(k.kodK), QVariant(k.kodF), QVariant(k.kodZ), QVariant(k.kodG),
                  QVariant(c), QVariant(r), QVariant(v)})
                value.addBindValue(x);
            db.run(value);
        };
        largeFormCells(10000, [&](int c, int r, int n) { put(kOpenKeys, 1, c, r, 1000.25 * n); });
        largeFormCells(10000, [&](int c, int r, int n) { put(kSaveKeys, 1, c, r, 17.5 * n); });
        for (int w = 0; w < kWriters; ++w)
            largeFormCells(kWriterCells,
                           [&](int c, int r, int n) { put(writerKeys(w), 1, c, r, 3.25 * n + w); });
        // The form of 1,000 formulas: cell (3, i) is the sum of five cells of row i.
        db.exec(QStringLiteral(
            "insert into S_FORM (KOD_FORM, NOMER_FORM, NAME_FORM, KOD_DANPER, KOD_TYPE_ZVITNOST, "
            "KOD_TYPE_FORM, ROUNDTOWHOLE, CHECK_NEGATIVE, PRIZNAK_ZELVAN) values (8000, 8000, "
            "'Форма', 41, 1, 1, 2, 0, 0)"));
        QSqlQuery formula = db.prepare(QStringLiteral(
            "insert into FORMULA_NEW (KOD_FORMULA, KOD_FORM, KOD_DANPER, NOMER_COL, NOMER_ROW, "
            "NAME, NAME_LONG, IS_ABS, ZNAK) values (?, 8000, 41, 3, ?, ?, ?, 0, '=')"));
        for (int i = 1; i <= kFormulas; ++i) {
            QStringList name;
            double sum = 0;
            for (int c = 4; c <= 8; ++c) {
                name << QStringLiteral("%1,%2,%3,").arg(kControlForm).arg(c).arg(i);
                const double v = double(i * 10 + c) + 0.25;
                put(kControlKeys, 1, c, i, v);
                sum += v;
            }
            put(kControlKeys, 1, 3, i, i % 10 == 0 ? sum + 1 : sum);
            for (const QVariant& x : {QVariant(i), QVariant(i), QVariant(name.join(u'+')),
                                      QVariant(QStringLiteral("Співвідношення %1").arg(i))})
                formula.addBindValue(x);
            db.run(formula);
        }
        // A million values of other organisations.
        for (int i = 0; i < 1000000; ++i)
            put(kOpenKeys, 1000 + i / 10000, 3 + i % 38, 3 + (i / 38) % 298, i * 1.25);
    }

    void writeValuesCsv() {
        valuesCsv = dir.filePath(QStringLiteral("values.csv"));
        QFile out(valuesCsv);
        out.open(QIODevice::WriteOnly);
        const SqliteDatabase db(QDir(folder).filePath(kDatabaseFileName),
                                SqliteDatabase::Mode::ReadOnly);
        const QStringList columns = findTable(QStringLiteral("ZNACHENIE"))->columnNames();
        QSqlQuery rows = db.exec(
            QStringLiteral("select %1 from ZNACHENIE").arg(columns.join(QStringLiteral(", "))));
        QByteArray chunk;
        while (rows.next()) {
            for (int c = 0; c < columns.size(); ++c) {
                if (c) chunk += ',';
                const QVariant v = rows.value(c);
                if (!v.isNull())
                    chunk += v.typeId() == QMetaType::Double
                                 ? QByteArray::number(v.toDouble(), 'g', 17)
                                 : v.toString().toUtf8();
            }
            chunk += '\n';
            if (chunk.size() > (1 << 20)) {
                out.write(chunk);
                chunk.clear();
            }
        }
        out.write(chunk);
    }

    DatabaseLocation server() const { return DatabaseLocation::onServer(uri, dir.path()); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// A libpq connection to the fixture's database, as the anchors use it.
PGconn* rawConnection() {
    const QByteArray uri = fixture().uri.toUtf8();
    PGconn* connection = PQconnectdb(uri.constData());
    if (PQstatus(connection) != CONNECTION_OK) {
        std::fprintf(stderr, "%s\n", PQerrorMessage(connection));
        std::abort();
    }
    return connection;
}

void rawExec(PGconn* connection, const char* sql) {
    PGresult* result = PQexec(connection, sql);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, PQerrorMessage(connection));
        std::abort();
    }
    PQclear(result);
}

// ---- save ----------------------------------------------------------------------------

void BM_Save(benchmark::State& state) {
    TDM dm;
    dm.pointAt(fixture().server());
    dm.probe();
    UserLocale locale;
    bench::SilentPrompter prompter;
    FormEntry entry(dm, locale, {});
    entry.build({kForm, QStringLiteral("50"), QStringLiteral("Велика форма")}, kSaveKeys);
    for (auto _ : state)
        if (!entry.save(kSaveKeys, prompter)) state.SkipWithError("the save stopped");
}

void BM_RawSave(benchmark::State& state) {
    PGconn* connection = rawConnection();
    const ValueKeys& k = kSaveKeys;
    PQclear(PQprepare(connection, "del",
                      "delete from ZNACHENIE where KOD_FORM=$1 and KOD_OBJ=$2 and KOD_STAN=$3 "
                      "and KOD_DANPER=$4 and KOD_K=$5 and KOD_F=$6 and KOD_Z=$7 and KOD_G=$8",
                      8, nullptr));
    PQclear(PQprepare(connection, "ins",
                      "insert into ZNACHENIE (KOD_FORM, KOD_OBJ, KOD_STAN, KOD_DANPER, KOD_K, "
                      "KOD_F, KOD_Z, KOD_G, NOMER_COL, NOMER_ROW, ZNACHENIE, CHECK_KONTROL) "
                      "values ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,1)",
                      11, nullptr));
    std::vector<std::array<std::string, 11>> rows;
    const std::array<std::string, 8> keys = {std::to_string(k.kodForm), std::to_string(k.kodObj),
                                             std::to_string(k.kodStan), std::to_string(k.kodDanper),
                                             std::to_string(k.kodK),    std::to_string(k.kodF),
                                             std::to_string(k.kodZ),    std::to_string(k.kodG)};
    largeFormCells(10000, [&](int c, int r, int n) {
        std::array<std::string, 11> row;
        std::copy(keys.begin(), keys.end(), row.begin());
        row[8] = std::to_string(c);
        row[9] = std::to_string(r);
        row[10] = QByteArray::number(17.5 * n, 'g', 17).toStdString();
        rows.push_back(std::move(row));
    });
    for (auto _ : state) {
        rawExec(connection, "begin");
        const char* keyValues[8];
        for (int i = 0; i < 8; ++i) keyValues[i] = keys[size_t(i)].c_str();
        PQclear(PQexecPrepared(connection, "del", 8, keyValues, nullptr, nullptr, 0));
        for (const auto& row : rows) {
            const char* values[11];
            for (int i = 0; i < 11; ++i) values[i] = row[size_t(i)].c_str();
            PGresult* result = PQexecPrepared(connection, "ins", 11, values, nullptr, nullptr, 0);
            if (PQresultStatus(result) != PGRES_COMMAND_OK)
                state.SkipWithError(PQerrorMessage(connection));
            PQclear(result);
        }
        rawExec(connection, "commit");
    }
    PQfinish(connection);
}

// ---- open ----------------------------------------------------------------------------

void BM_Open(benchmark::State& state) {
    TDM dm;
    dm.pointAt(fixture().server());
    dm.probe();
    UserLocale locale;
    FormEntry entry(dm, locale, [](const QString& text) { return int(text.size()) * 7; });
    for (auto _ : state) {
        entry.build({kForm, QStringLiteral("50"), QStringLiteral("Велика форма")}, kOpenKeys);
        benchmark::DoNotOptimize(entry.grid().text(3, 3));
    }
}

void BM_RawOpen(benchmark::State& state) {
    PGconn* connection = rawConnection();
    const ValueKeys& k = kOpenKeys;
    const std::string form = std::to_string(k.kodForm);
    const std::array<std::string, 8> keys = {form,
                                             std::to_string(k.kodObj),
                                             std::to_string(k.kodStan),
                                             std::to_string(k.kodDanper),
                                             std::to_string(k.kodK),
                                             std::to_string(k.kodF),
                                             std::to_string(k.kodZ),
                                             std::to_string(k.kodG)};
    const char* queries[] = {
        "select NOMER_COL, NOMER_GRID, KOD_PRIZN from S_COLUMN where KOD_FORM = $1",
        "select NOMER_ROW, NOMER_GRID, KOD_PRIZN, IS_POS from S_ROW where KOD_FORM = $1",
        "select NOMER_COL, NOMER_ROW, NAME_CELL, KOD_PRIZN from DISABLE_CELL where KOD_FORM = $1"};
    for (auto _ : state) {
        size_t read = 0;
        for (const char* sql : queries) {
            const char* values[1] = {form.c_str()};
            PGresult* result =
                PQexecParams(connection, sql, 1, nullptr, values, nullptr, nullptr, 0);
            for (int row = 0; row < PQntuples(result); ++row)
                for (int c = 0; c < PQnfields(result); ++c)
                    read += std::string_view(PQgetvalue(result, row, c)).size();
            PQclear(result);
        }
        const char* values[8];
        for (int i = 0; i < 8; ++i) values[i] = keys[size_t(i)].c_str();
        PGresult* result = PQexecParams(
            connection,
            "select NOMER_COL, NOMER_ROW, ZNACHENIE from ZNACHENIE where KOD_FORM=$1 and "
            "KOD_OBJ=$2 and KOD_STAN=$3 and KOD_DANPER=$4 and KOD_K=$5 and KOD_F=$6 and KOD_Z=$7 "
            "and KOD_G=$8",
            8, nullptr, values, nullptr, nullptr, 0);
        double sum = 0;
        for (int row = 0; row < PQntuples(result); ++row)
            sum += std::strtod(PQgetvalue(result, row, 2), nullptr) +
                   std::atoi(PQgetvalue(result, row, 0)) + std::atoi(PQgetvalue(result, row, 1));
        PQclear(result);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(read);
    }
    PQfinish(connection);
}

// ---- control -------------------------------------------------------------------------

void controlOn(benchmark::State& state, const DatabaseLocation& location) {
    TDM dm;
    dm.pointAt(location);
    dm.probe();
    size_t lines = 0;
    for (auto _ : state) {
        const FormControlResult result = runFormControl(dm, kControlKeys, u'.');
        if (result.formulas != kFormulas) state.SkipWithError("not every formula was evaluated");
        lines = result.lines.size();
    }
    if (lines != size_t(kFormulas / 10)) state.SkipWithError("the deviations are not all found");
    state.counters["deviations"] = double(lines);
}

void BM_ControlServer(benchmark::State& state) {
    controlOn(state, fixture().server());
}

void BM_ControlFile(benchmark::State& state) {
    controlOn(state, DatabaseLocation(fixture().folder));
}

// ---- writers -------------------------------------------------------------------------

// Starts `count` writer processes (each saving its own form `saves` times once all are
// ready), and returns the median of all their saves' times in seconds.
double writersMedian(benchmark::State& state, int count, int saves) {
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int w = 0; w < count; ++w) {
        auto writer = std::make_unique<QProcess>();
        writer->start(
            QStringLiteral(PG_WRITER_PATH),
            {fixture().uri, QString::number(writerKeys(w).kodForm), QString::number(saves)});
        writers.push_back(std::move(writer));
    }
    for (auto& writer : writers)
        if (!writer->waitForReadyRead(120000) || !writer->readLine().startsWith("ready")) {
            state.SkipWithError("a writer did not start");
            return 0;
        }
    // All ready: they save at once.
    for (auto& writer : writers) {
        writer->write("go\n");
        writer->waitForBytesWritten();
    }
    std::vector<double> times;
    for (auto& writer : writers) {
        if (!writer->waitForFinished(600000) || writer->exitCode() != 0) {
            state.SkipWithError("a writer failed");
            return 0;
        }
        for (const QByteArray& line : writer->readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty()) times.push_back(line.toDouble());
    }
    if (times.size() != size_t(count * saves)) {
        state.SkipWithError("a writer's save is missing");
        return 0;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void BM_Writers(benchmark::State& state) {
    // Two writers show whether saves of different forms wait for one another; five, how
    // the machine's cores are shared.
    const int count = int(state.range(0));
    for (auto _ : state) state.SetIterationTime(writersMedian(state, count, 5));
}

// ---- copy ----------------------------------------------------------------------------

// A new, empty database on the server; dropped by the caller's next call.
QString freshTarget(const QString& previous) {
    test::PgServer& pg = test::PgServer::shared();
    if (!previous.isEmpty()) {
        const std::unique_ptr<Database> admin =
            openDatabase(DatabaseLocation::onServer(pg.uri(QStringLiteral("postgres")), {}));
        // The name is the fixture's own, made by freshDatabase.
        admin->exec(QStringLiteral("drop database if exists %1").arg(previous.section(u'/', -1)));
    }
    return pg.freshDatabase();
}

void BM_DbCopy(benchmark::State& state) {
    QString target;
    for (auto _ : state) {
        state.PauseTiming();
        target = freshTarget(target);
        state.ResumeTiming();
        copyDatabase(DatabaseLocation(fixture().folder), DatabaseLocation::onServer(target, {}));
    }
    freshTarget(target);
}

void BM_PsqlCopy(benchmark::State& state) {
    test::PgServer& pg = test::PgServer::shared();
    const QString columns =
        findTable(QStringLiteral("ZNACHENIE"))->columnNames().join(QStringLiteral(", "));
    QString target;
    for (auto _ : state) {
        state.PauseTiming();
        target = freshTarget(target);
        createSchema(*openDatabase(DatabaseLocation::onServer(target, {})));
        state.ResumeTiming();
        QProcess psql;
        psql.start(pg.bin() + QStringLiteral("/psql"),
                   {QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                    QStringLiteral("-c"),
                    QStringLiteral("\\copy ZNACHENIE (%1) from '%2' csv")
                        .arg(columns, fixture().valuesCsv),
                    target});
        if (!psql.waitForFinished(600000) || psql.exitCode() != 0)
            state.SkipWithError(psql.readAllStandardError().constData());
    }
    freshTarget(target);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fixture();
    benchmark::RegisterBenchmark("pg_save/zelvan", BM_Save)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pg_save/raw_libpq", BM_RawSave)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pg_open/zelvan", BM_Open)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pg_open/raw_libpq", BM_RawOpen)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pg_control/server", BM_ControlServer)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pg_control/sqlite", BM_ControlFile)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pg_writers", BM_Writers)
        ->Arg(1)
        ->Arg(2)
        ->Arg(kWriters)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pg_copy/db_copy", BM_DbCopy)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pg_copy/psql_copy", BM_PsqlCopy)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
