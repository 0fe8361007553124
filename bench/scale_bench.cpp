// A save as the database grows: 10,000 cells of a 40 × 300 form saved into a database of
// 5,000,000 values and into one of 100,000, by the program itself. A flat save keeps the
// ratio near 1.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "core/base/clock_and_locale.h"
#include "core/base/prompter.h"
#include "core/entry/form_entry.h"
#include "core/model/database_folder.h"
#include "core/model/schema.h"
#include "core/model/tdm.h"
#include "core/storage/sqlite_database.h"
#include "large_form.h"
#include "silent_prompter.h"
#include "value_fill.h"

using namespace zelvan;

namespace {

constexpr int kForm = 500;
const ValueKeys kKeys{kForm, 41, 7, 1, 1, 2, 3, 4};

using Silent = bench::SilentPrompter;

// A database folder whose database holds the large form and `values` values of other
// organisations, spread as a department's database spreads them.
struct Scale {
    QTemporaryDir dir;
    TDM dm;
    UserLocale locale;
    std::unique_ptr<FormEntry> entry;

    explicit Scale(int values) {
        const QString path = createDatabaseFolder(dir.path(), false);
        {
            SqliteDatabase db(path, SqliteDatabase::Mode::OpenExisting);
            db.transaction([&] { bench::describeLargeForm(db, kForm); });
        }
        bench::fillOtherValues(path, values);
        dm.pointAt(DatabaseLocation(dir.path()));
        dm.probe();
        entry = std::make_unique<FormEntry>(dm, locale,
                                            [](const QString& t) { return int(t.size()) * 7; });
        entry->build({kForm, QStringLiteral("50"), QStringLiteral("Велика форма")}, kKeys);
        FormGrid& grid = entry->grid();
        int n = 0;
        for (int r = 1; r < grid.rowCount() && n < 10000; ++r)
            for (int c = 1; c < grid.colCount() && n < 10000; ++c)
                if (grid.isOpen(c, r)) grid.setText(c, r, QString::number(17.5 * ++n));
    }
};

void save(benchmark::State& state, Scale& scale) {
    Silent prompter;
    for (auto _ : state)
        if (!scale.entry->save(kKeys, prompter)) state.SkipWithError("not saved");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Scale small(100000);
    Scale large(5000000);
    benchmark::RegisterBenchmark("save/100k", [&](benchmark::State& s) {
        save(s, small);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save/5m", [&](benchmark::State& s) {
        save(s, large);
    })->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
