// The exchange through a medium, each against an anchor measured in the same run:
//   export: a data set from a database holding 1,000,000 values, against the sqlite3
//           program's VACUUM INTO of the same database into the same folder and a sync of
//           the file;
//   return: the same data set brought back (its check, the backup, the rows copied in),
//           against the sqlite3 program's .backup of the live database, .restore from
//           the medium's copy and PRAGMA quick_check;
//   copy:   an export of a small database with 4,000 documents against one with 1,000:
//           linear is 4.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <string>

#include "core/exchange/data_exchange.h"
#include "core/model/database_folder.h"
#include "core/model/schema.h"
#include "core/model/tdm.h"
#include "process_run.h"
#include "value_fill.h"

using namespace zelvan;

namespace {

// The organisation of the demo's card.
constexpr int kOrganisation = 31245;

struct Fixture {
    QTemporaryDir dir;
    QString dbPath;
    ExchangePlaces places;
    Fixture() {
        places.database = DatabaseLocation(dir.filePath(QStringLiteral("db")));
        places.ftpDirectory = dir.filePath(QStringLiteral("ftp"));
        dbPath = createDatabaseFolder(places.database.folder(), true);
        QDir().mkpath(places.ftpDirectory);
        QFile ini(QDir(places.ftpDirectory).filePath(QStringLiteral("Local_Zelvan.ini")));
        if (ini.open(QIODevice::WriteOnly)) ini.write("DB_Dir=x\r\n");
        // The organisation's own values, the card's: what its export hands over and its
        // return brings back.
        bench::fillOtherValues(dbPath, 1000000, kOrganisation);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_Export(benchmark::State& state) {
    Fixture& f = fixture();
    TDM dm;
    dm.pointAt(DatabaseLocation(f.places.database.folder()));
    dm.probe();
    const QString medium = f.dir.filePath(QStringLiteral("usb"));
    for (auto _ : state) {
        const ExchangeOutcome outcome = exportDataSet(dm, f.places, medium);
        if (!outcome.failedFiles.isEmpty()) state.SkipWithError("files failed");
    }
    state.counters["MB"] = double(QFileInfo(f.dbPath).size()) / (1 << 20);
}

std::string local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The anchor does what the export does, minimally: one consistent copy of the database
// made by SQLite, on the disk when it ends.
void BM_VacuumInto(benchmark::State& state) {
    Fixture& f = fixture();
    const QString target = f.dir.filePath(QStringLiteral("usb/vacuum.sqlite"));
    QDir().mkpath(QFileInfo(target).path());
    for (auto _ : state) {
        QFile::remove(target);
        double seconds = 0;
        if (!bench::runProcess(
                state, {"/usr/bin/sqlite3", local(f.dbPath), "VACUUM INTO '" + local(target) + "'"},
                &seconds) ||
            !bench::runProcess(state, {"/usr/bin/sync", local(target)}, &seconds))
            return;
        state.SetIterationTime(seconds);
    }
}

// A return of the data set an export wrote, with a backup rule that keeps the disk small.
void BM_Return(benchmark::State& state) {
    Fixture& f = fixture();
    TDM dm;
    dm.pointAt(DatabaseLocation(f.places.database.folder()));
    dm.probe();
    const QString medium = f.dir.filePath(QStringLiteral("return-usb"));
    exportDataSet(dm, f.places, medium);
    ExchangePlaces places = f.places;
    places.backupKeep = {2, 0};
    QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ExchangeOutcome outcome = returnDataSet(dm, places, medium, now, {});
        const auto end = std::chrono::steady_clock::now();
        if (!outcome.failedFiles.isEmpty()) state.SkipWithError("files failed");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        now = now.addSecs(1);
    }
}

// The same work by the sqlite3 program: the backup, the restore, the check.
void BM_ReturnBySqliteTools(benchmark::State& state) {
    Fixture& f = fixture();
    const QString medium = f.dir.filePath(QStringLiteral("return-usb"));
    if (!QFileInfo::exists(medium)) {
        TDM dm;
        dm.pointAt(DatabaseLocation(f.places.database.folder()));
        dm.probe();
        exportDataSet(dm, f.places, medium);
    }
    const std::string copy =
        local(QDir(medium).filePath(QStringLiteral("AllDataFiles/zelvan.sqlite")));
    const std::string backup = local(f.dir.filePath(QStringLiteral("tools-backup.sqlite")));
    const std::string live = local(f.dbPath);
    for (auto _ : state) {
        QFile::remove(QString::fromStdString(backup));
        double seconds = 0;
        if (!bench::runProcess(state, {"/usr/bin/sqlite3", live, ".backup '" + backup + "'"},
                               &seconds) ||
            !bench::runProcess(state, {"/usr/bin/sqlite3", live, ".restore '" + copy + "'"},
                               &seconds) ||
            !bench::runProcess(state, {"/usr/bin/sqlite3", live, "PRAGMA quick_check"}, &seconds))
            return;
        state.SetIterationTime(seconds);
    }
}

// A small database with `documents` documents of 4 KB beside it, exported.
void BM_ExportDocuments(benchmark::State& state) {
    const int documents = int(state.range(0));
    QTemporaryDir dir;
    ExchangePlaces places;
    places.database = DatabaseLocation(dir.filePath(QStringLiteral("db")));
    places.ftpDirectory = dir.filePath(QStringLiteral("ftp"));
    createDatabaseFolder(places.database.folder(), false);
    QDir().mkpath(places.ftpDirectory);
    QFile ini(QDir(places.ftpDirectory).filePath(QStringLiteral("Local_Zelvan.ini")));
    if (ini.open(QIODevice::WriteOnly)) ini.write("DB_Dir=x\r\n");
    const QByteArray bytes(4096, 'x');
    for (int i = 0; i < documents; ++i) {
        QFile file(
            QDir(places.database.folder()).filePath(QStringLiteral("Документ %1.docx").arg(i)));
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    }
    TDM dm;
    dm.pointAt(DatabaseLocation(places.database.folder()));
    dm.probe();
    const QString medium = dir.filePath(QStringLiteral("usb"));
    for (auto _ : state) {
        const ExchangeOutcome outcome = exportDataSet(dm, places, medium);
        if (!outcome.failedFiles.isEmpty())
            state.SkipWithError(outcome.failedFiles.first().toUtf8().constData());
    }
}

}  // namespace

BENCHMARK(BM_Export)->Name("export/zelvan")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_VacuumInto)
    ->Name("export/sqlite3_vacuum_into")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_Return)
    ->Name("return/zelvan")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_ReturnBySqliteTools)
    ->Name("return/sqlite3_tools")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_ExportDocuments)
    ->Name("copy/documents")
    ->Arg(1000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
