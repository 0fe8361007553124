// Opening and saving a large form, each against anchors measured in the same run.
//   open:  a form of 40 columns × 300 rows with 10,000 stored values, from the database to
//          the first paint, against a reused QTableView whose model reads the same values
//          by one prepared statement and is filled, shown and painted;
//   save:  3,000 cells into a database holding 1,000,000 values, against raw SQLite (one
//          transaction, one prepared insert, the same rows) and against one autocommit
//          insert per cell built as text;
//   paste: 12,000 values (40 × 300) pasted from the clipboard into the open grid, as one
//          step of its history, against setting the same texts into a grid's model one
//          by one.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <charconv>

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QUndoStack>

#include "core/app/app_state.h"
#include "core/base/clock_and_locale.h"
#include "core/base/prompter.h"
#include "core/entry/form_entry.h"
#include "core/entry/form_grid.h"
#include "core/entry/form_grid_model.h"
#include "core/model/database_folder.h"
#include "core/model/schema.h"
#include "core/model/tdm.h"
#include "core/storage/sqlite_database.h"
#include "large_form.h"
#include "silent_prompter.h"
#include "ui/entry/entry_grid_view.h"
#include "ui/entry/input_znach_form.h"

using namespace zelvan;

namespace {

constexpr int kCols = bench::kLargeCols;
constexpr int kRows = bench::kLargeRows;
constexpr int kForm = 500;

// Keys of the selection that is opened (10,000 values) and of the one that is saved (3,000).
const ValueKeys kOpenKeys{kForm, 41, 1, 1, 1, 2, 3, 4};
const ValueKeys kSaveKeys{kForm, 41, 1, 1, 9, 2, 3, 4};

using Silent = bench::SilentPrompter;

struct Fixture {
    QTemporaryDir dir;
    QString dbPath;
    Fixture() {
        dbPath = createDatabaseFolder(dir.path(), false);
        SqliteDatabase db(dbPath, SqliteDatabase::Mode::OpenExisting);
        db.transaction([&] {
            bench::describeLargeForm(db, kForm);
            QSqlQuery value = db.prepare(QStringLiteral(
                "insert into ZNACHENIE (KOD_FORM, KOD_OBJ, KOD_STAN, KOD_DANPER, KOD_K, KOD_F, "
                "KOD_Z, KOD_G, NOMER_COL, "
                "NOMER_ROW, ZNACHENIE, CHECK_KONTROL) values (?,?,?,?,?,?,?,?,?,?,?,1)"));
            const auto put = [&](const ValueKeys& k, int obj, int c, int r, double v) {
                for (const QVariant& x :
                     {QVariant(k.kodForm), QVariant(obj), QVariant(k.kodStan),
                      QVariant(k.kodDanper), QVariant(k.kodK), QVariant(k.kodF), QVariant(k.kodZ),
                      QVariant(k.kodG), QVariant(c), QVariant(r), QVariant(v)})
                    value.addBindValue(x);
                db.run(value);
            };
            int n = 0;
            for (int r = 3; r <= kRows && n < 10000; ++r)
                for (int c = 3; c <= kCols && n < 10000; ++c, ++n)
                    put(kOpenKeys, 1, c, r, 1000.25 * n);
            n = 0;
            for (int r = 3; r <= kRows && n < 3000; ++r)
                for (int c = 3; c <= kCols && n < 3000; ++c, ++n) put(kSaveKeys, 1, c, r, 17.5 * n);
            // A million values of other organisations.
            for (int i = 0; i < 1000000; ++i)
                put(kOpenKeys, 1000 + i / 10000, 3 + i % 38, 3 + (i / 38) % 298, i);
        });
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// ---- open ---------------------------------------------------------------------------

// What the main window hands the entry window for the selection of `keys`.
EntryContext contextOf(const ValueKeys& keys) {
    EntryContext c;
    c.selection.kodForm = keys.kodForm;
    c.selection.kodDanper = keys.kodDanper;
    c.selection.kodObj = keys.kodObj;
    c.selection.kodStan = keys.kodStan;
    c.selection.kodK = keys.kodK;
    c.selection.kodF = keys.kodF;
    c.selection.kodZ = keys.kodZ;
    c.selection.kodG = keys.kodG;
    return c;
}

// The program makes the entry window once and shows it for every form opened; one
// opening is the build from the database, the showing and the first paint.
void BM_OpenForm(benchmark::State& state) {
    AppState app;
    app.dm.pointAt(DatabaseLocation(fixture().dir.path()));
    Silent prompter;
    TInput_Znach_Form window(app, prompter);
    window.resize(1000, 650);
    window.setContextProvider([] { return contextOf(kOpenKeys); });
    for (auto _ : state) {
        if (!window.FormShow()) state.SkipWithError("the form did not open");
        window.show();
        benchmark::DoNotOptimize(window.grab());
        window.hide();
    }
}

class TextModel : public QAbstractTableModel {
  public:
    // New texts, as a window fills its grid anew.
    void fill(std::vector<QString> newTexts, int newRows, int newCols) {
        beginResetModel();
        texts = std::move(newTexts);
        rows = newRows;
        cols = newCols;
        endResetModel();
    }
    std::vector<QString> texts;
    int rows = 0, cols = 0;
    int rowCount(const QModelIndex& = {}) const override { return rows; }
    int columnCount(const QModelIndex& = {}) const override { return cols; }
    QVariant data(const QModelIndex& i, int role) const override {
        return role == Qt::DisplayRole ? QVariant(texts[size_t(i.row() * cols + i.column())])
                                       : QVariant();
    }
};

// The anchor of an opening: a table view made once and reused, as the program reuses its
// window, whose model reads the selection's values by one prepared statement (the same
// 10,000 values through the same memory map), writes them as texts into the cells beside
// the form's fixed texts, and is shown and painted.
void BM_TableViewReading(benchmark::State& state) {
    AppState app;
    app.dm.pointAt(DatabaseLocation(fixture().dir.path()));
    FormEntry entry(app.dm, app.locale, {});
    entry.build({kForm, QStringLiteral("50"), QStringLiteral("Велика форма")}, kOpenKeys);
    const int rows = entry.grid().rowCount();
    const int cols = entry.grid().colCount();
    // The form's fixed texts; the values' cells empty, to be read at every opening.
    std::vector<QString> fixed;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            fixed.push_back(entry.grid().isOpen(c, r) ? QString() : entry.grid().text(c, r));
    sqlite3* db = nullptr;
    sqlite3_open_v2(fixture().dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db,
                       "select NOMER_COL, NOMER_ROW, ZNACHENIE from ZNACHENIE where KOD_FORM=?1 "
                       "and KOD_OBJ=?2 and KOD_DANPER=?3 and KOD_K=?4 and KOD_F=?5 and KOD_Z=?6 "
                       "and KOD_G=?7 and KOD_STAN=?8",
                       -1, &read, nullptr);
    const ValueKeys& k = kOpenKeys;
    TextModel model;
    QTableView view;
    view.setModel(&model);
    view.resize(1000, 650);
    for (auto _ : state) {
        std::vector<QString> texts = fixed;
        const int keys[8] = {k.kodForm, k.kodObj, k.kodDanper, k.kodK,
                             k.kodF,    k.kodZ,   k.kodG,      k.kodStan};
        for (int i = 0; i < 8; ++i) sqlite3_bind_int(read, i + 1, keys[i]);
        while (sqlite3_step(read) == SQLITE_ROW) {
            const int c = sqlite3_column_int(read, 0);
            const int r = sqlite3_column_int(read, 1);
            if (c < cols && r < rows) {
                // The shortest text of the number, the cheapest way there is.
                char number[32];
                const char* end =
                    std::to_chars(number, number + sizeof number, sqlite3_column_double(read, 2))
                        .ptr;
                texts[size_t(r * cols + c)] = QString::fromLatin1(number, end - number);
            }
        }
        sqlite3_reset(read);
        model.fill(std::move(texts), rows, cols);
        view.show();
        benchmark::DoNotOptimize(view.grab());
        view.hide();
    }
    sqlite3_finalize(read);
    sqlite3_close(db);
}

// ---- save ---------------------------------------------------------------------------

void BM_SaveForm(benchmark::State& state) {
    AppState app;
    app.dm.pointAt(DatabaseLocation(fixture().dir.path()));
    Silent prompter;
    FormEntry entry(app.dm, app.locale, {});
    entry.build({kForm, QStringLiteral("50"), QStringLiteral("Велика форма")}, kSaveKeys);
    for (auto _ : state) {
        if (!entry.save(kSaveKeys, prompter)) state.SkipWithError("the save stopped");
    }
}

// The rows the save writes, for the SQLite anchors.
std::vector<CellValue> saveRows() {
    std::vector<CellValue> rows;
    int n = 0;
    for (int r = 3; r <= kRows && n < 3000; ++r)
        for (int c = 3; c <= kCols && n < 3000; ++c, ++n) rows.push_back({c, r, 17.5 * n});
    return rows;
}

void BM_RawSqlite(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(fixture().dbPath.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    const auto rows = saveRows();
    sqlite3_stmt* del = nullptr;
    sqlite3_prepare_v2(
        db,
        "delete from ZNACHENIE where KOD_FORM=?1 and KOD_OBJ=?2 and KOD_STAN=?3 and KOD_DANPER=?4 "
        "and KOD_K=?5 and KOD_F=?6 and KOD_Z=?7 and KOD_G=?8",
        -1, &del, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into ZNACHENIE "
                       "(KOD_FORM,KOD_OBJ,KOD_DANPER,NOMER_ROW,NOMER_COL,ZNACHENIE,CHECK_KONTROL,"
                       "KOD_STAN,KOD_F,KOD_K,KOD_Z,KOD_G) values (?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &ins, nullptr);
    const ValueKeys& k = kSaveKeys;
    for (auto _ : state) {
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        const int keys[8] = {k.kodForm, k.kodObj, k.kodStan, k.kodDanper,
                             k.kodK,    k.kodF,   k.kodZ,    k.kodG};
        for (int i = 0; i < 8; ++i) sqlite3_bind_int(del, i + 1, keys[i]);
        sqlite3_step(del);
        sqlite3_reset(del);
        for (const CellValue& v : rows) {
            sqlite3_bind_int(ins, 1, k.kodForm);
            sqlite3_bind_int(ins, 2, k.kodObj);
            sqlite3_bind_int(ins, 3, k.kodDanper);
            sqlite3_bind_int(ins, 4, v.row);
            sqlite3_bind_int(ins, 5, v.col);
            sqlite3_bind_double(ins, 6, v.value);
            sqlite3_bind_int(ins, 7, 1);
            sqlite3_bind_int(ins, 8, k.kodStan);
            sqlite3_bind_int(ins, 9, k.kodF);
            sqlite3_bind_int(ins, 10, k.kodK);
            sqlite3_bind_int(ins, 11, k.kodZ);
            sqlite3_bind_int(ins, 12, k.kodG);
            if (sqlite3_step(ins) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_reset(ins);
        }
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(del);
    sqlite3_finalize(ins);
    sqlite3_close(db);
}

// The naive way: a plain connection with the engine's default settings, every statement
// built as text and committed on its own.
void BM_AutocommitText(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(fixture().dbPath.toUtf8().constData(), &db);
    const auto rows = saveRows();
    const ValueKeys& k = kSaveKeys;
    for (auto _ : state) {
        const std::string del =
            "delete from ZNACHENIE where KOD_FORM=" + std::to_string(k.kodForm) +
            " and KOD_OBJ=" + std::to_string(k.kodObj) +
            " and KOD_STAN=" + std::to_string(k.kodStan) +
            " and KOD_DANPER=" + std::to_string(k.kodDanper) +
            " and KOD_K=" + std::to_string(k.kodK) + " and KOD_F=" + std::to_string(k.kodF) +
            " and KOD_Z=" + std::to_string(k.kodZ) + " and KOD_G=" + std::to_string(k.kodG);
        sqlite3_exec(db, del.c_str(), nullptr, nullptr, nullptr);
        for (const CellValue& v : rows) {
            const std::string sql =
                "insert into ZNACHENIE "
                "(KOD_FORM,KOD_OBJ,KOD_DANPER,NOMER_ROW,NOMER_COL,ZNACHENIE,CHECK_KONTROL,KOD_STAN,"
                "KOD_F,KOD_K,KOD_Z,KOD_G) values (" +
                std::to_string(k.kodForm) + "," + std::to_string(k.kodObj) + "," +
                std::to_string(k.kodDanper) + "," + std::to_string(v.row) + "," +
                std::to_string(v.col) + ",\"" + std::to_string(v.value) + "\",1," +
                std::to_string(k.kodStan) + "," + std::to_string(k.kodF) + "," +
                std::to_string(k.kodK) + "," + std::to_string(k.kodZ) + "," +
                std::to_string(k.kodG) + ")";
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
    }
    sqlite3_close(db);
}

// ---- paste ---------------------------------------------------------------------------

// The block a spreadsheet puts on the clipboard: 300 rows of 40 numbers.
QString pastedBlock() {
    QString text;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            text += QString::number(r * 1000 + c) + QStringLiteral(",25") +
                    (c + 1 < kCols ? u'\t' : u'\n');
    return text;
}

void BM_Paste(benchmark::State& state) {
    AppState app;
    app.dm.pointAt(DatabaseLocation(fixture().dir.path()));
    app.locale.decimalSeparator = u',';
    Silent prompter;
    TInput_Znach_Form window(app, prompter);
    window.setContextProvider([] { return contextOf(kSaveKeys); });
    if (!window.FormShow()) state.SkipWithError("the form did not open");
    EntryGridView* view = window.grid();
    QGuiApplication::clipboard()->setText(pastedBlock());
    // The paste does its work: the block's last value lands in the grid's last cell.
    window.entry().grid().placeCurrent(1, 1);
    view->syncCurrent();
    view->pasteAtCurrent();
    if (window.entry().grid().text(kCols, kRows) != QStringLiteral("299039,25"))
        state.SkipWithError("the paste did not reach the last cell");
    view->history()->clear();
    for (auto _ : state) {
        window.entry().grid().placeCurrent(1, 1);
        view->syncCurrent();
        view->pasteAtCurrent();
        state.PauseTiming();
        view->history()->clear();
        state.ResumeTiming();
    }
}

void BM_SetIntoModel(benchmark::State& state) {
    AppState app;
    app.dm.pointAt(DatabaseLocation(fixture().dir.path()));
    FormEntry entry(app.dm, app.locale, {});
    entry.build({kForm, QStringLiteral("50"), QStringLiteral("Велика форма")}, kSaveKeys);
    FormGridModel model(entry);
    std::vector<QString> texts;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            texts.push_back(QString::number(r * 1000 + c) + QStringLiteral(",25"));
    for (auto _ : state) {
        size_t i = 0;
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kCols; ++c) model.setData(model.index(r, c), texts[i++]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fixture();
    benchmark::RegisterBenchmark("open/zelvan", BM_OpenForm)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("open/tableview_reading", BM_TableViewReading)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save/zelvan", BM_SaveForm)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save/raw_sqlite", BM_RawSqlite)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save/autocommit_text", BM_AutocommitText)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("paste/zelvan", BM_Paste)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("paste/model_setdata", BM_SetIntoModel)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
