// A form and the spreadsheets, each against an anchor measured in the same run:
//   export: the 40 × 300 form with 11,324 values written to an .xlsx workbook as the grid
//           shows it (headings, merged cells, formats, widths, frozen panes), against
//           libxlsxwriter writing the same numbers into a plain sheet without formats;
//   import: `zelvan-cli import-xlsx --yes` of a 40 × 300 workbook (read, matched to the
//           form, every value changed and saved), as a whole process, against python3
//           reading the same file with openpyxl, as a whole process.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "core/base/clock_and_locale.h"
#include "core/entry/form_entry.h"
#include "core/entry/form_spreadsheet.h"
#include "core/model/database_folder.h"
#include "core/model/tdm.h"
#include "core/storage/sqlite_database.h"
#include "large_form.h"
#include "process_run.h"

using namespace zelvan;

namespace {

constexpr int kForm = 500;
const ValueKeys kKeys{kForm, 41, 1, 1, 0, 0, 0, 0};

struct Fixture {
    QTemporaryDir dir;
    TDM dm;
    UserLocale locale;
    std::unique_ptr<FormEntry> entry;
    QString fileA;
    QString fileB;
    Fixture() {
        const QString dbPath = createDatabaseFolder(dir.path(), false);
        {
            SqliteDatabase db(dbPath, SqliteDatabase::Mode::OpenExisting);
            db.transaction([&] { bench::describeLargeForm(db, kForm); });
        }
        dm.pointAt(DatabaseLocation(dir.path()));
        entry = std::make_unique<FormEntry>(dm, locale,
                                            [](const QString& t) { return int(t.size()) * 7; });
        entry->build({kForm, QStringLiteral("50"), QStringLiteral("Велика форма")}, kKeys);
        // Two workbooks whose every value differs: an import of either into the other's
        // values changes all of them.
        fileA = dir.filePath(QStringLiteral("a.xlsx"));
        fileB = dir.filePath(QStringLiteral("b.xlsx"));
        for (const auto& [file, step] : {std::pair{fileA, 1000.25}, std::pair{fileB, 17.5}}) {
            fill(step);
            writeFormWorkbook(file, entry->sheetViews(kKeys), {});
        }
    }
    void fill(double step) {
        FormGrid& grid = entry->grid();
        int n = 0;
        for (int r = 1; r < grid.rowCount(); ++r)
            for (int c = 1; c < grid.colCount(); ++c)
                if (grid.isOpen(c, r)) grid.setText(c, r, QString::number(step * ++n, 'f', 2));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ExportZelvan(benchmark::State& state) {
    Fixture& f = fixture();
    f.fill(1000.25);
    const QString out = f.dir.filePath(QStringLiteral("export.xlsx"));
    const WorkbookHeading heading{QStringLiteral("Організація"), QStringLiteral("01.10.2026"),
                                  f.entry->formCaption(), QStringLiteral("0 1 0 2")};
    for (auto _ : state) writeFormWorkbook(out, f.entry->sheetViews(kKeys), heading);
}

void BM_ExportPlain(benchmark::State& state) {
    Fixture& f = fixture();
    f.fill(1000.25);
    struct Number {
        lxw_row_t row;
        lxw_col_t col;
        double value;
    };
    std::vector<Number> numbers;
    const FormGrid& grid = f.entry->grid();
    for (int r = 1; r < grid.rowCount(); ++r)
        for (int c = 1; c < grid.colCount(); ++c)
            if (grid.isOpen(c, r))
                numbers.push_back({lxw_row_t(r - 1), lxw_col_t(c - 1), grid.text(c, r).toDouble()});
    const QByteArray out = QFile::encodeName(f.dir.filePath(QStringLiteral("plain.xlsx")));
    for (auto _ : state) {
        lxw_workbook* book = workbook_new(out.constData());
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        for (const Number& n : numbers)
            worksheet_write_number(sheet, n.row, n.col, n.value, nullptr);
        if (workbook_close(book) != LXW_NO_ERROR) state.SkipWithError("not written");
    }
}

void BM_ImportZelvan(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string db = QFile::encodeName(f.dir.path()).toStdString();
    bool a = true;
    for (auto _ : state) {
        // Each run brings the other file's values: all of them change and are saved.
        const std::string file = QFile::encodeName(a ? f.fileA : f.fileB).toStdString();
        a = !a;
        if (!bench::runProcess(state, {ZELVAN_CLI_PATH, "import-xlsx", "--db", db, "--form",
                                       std::to_string(kForm), "--in", file, "--yes"}))
            return;
    }
}

void BM_ImportOpenpyxl(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string file = QFile::encodeName(f.fileA).toStdString();
    for (auto _ : state)
        if (!bench::runProcess(state,
                               {"/usr/bin/python3", "-c",
                                "import sys, openpyxl; openpyxl.load_workbook(sys.argv[1])", file}))
            return;
}

}  // namespace

BENCHMARK(BM_ExportZelvan)->Name("export/zelvan")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportPlain)->Name("export/plain_libxlsxwriter")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportZelvan)
    ->Name("import/zelvan_cli")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportOpenpyxl)
    ->Name("import/openpyxl")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
