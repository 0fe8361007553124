// Prepares a database folder (made by `zelvan-cli demo`) for the scale table: the large form
// (code 500, 40 × 300) for the demo organisation, two workbooks of it whose every value
// differs (a.xlsx, b.xlsx in OUT_FOLDER: an import of one after the other changes and
// saves every value), and COUNT values of other organisations around them.
//   scale_fill DB_FOLDER COUNT OUT_FOLDER
#include <QCoreApplication>
#include <QDir>

#include "core/base/clock_and_locale.h"
#include "core/entry/form_entry.h"
#include "core/entry/form_spreadsheet.h"
#include "core/model/tdm.h"
#include "core/storage/sqlite_database.h"
#include "large_form.h"
#include "value_fill.h"

using namespace zelvan;

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 4) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int count = QByteArray(argv[2]).toInt();
    const QDir out(QString::fromLocal8Bit(argv[3]));
    const QString path = QDir(folder).filePath(QStringLiteral("zelvan.sqlite"));
    constexpr int kForm = 500;
    // The demo organisation's selection with the classifiers' "0" codes, as the command
    // line takes it without codes.
    const ValueKeys keys{kForm, 41, 31245, 1, 1000, 2000, 3000, 4000};
    {
        SqliteDatabase db(path, SqliteDatabase::Mode::OpenExisting);
        db.transaction([&] { bench::describeLargeForm(db, kForm); });
    }
    TDM dm;
    dm.pointAt(DatabaseLocation(folder));
    const UserLocale locale = UserLocale::system();
    FormEntry entry(dm, locale, [](const QString& t) { return int(t.size()) * 7; });
    entry.build({kForm, QStringLiteral("50"), QStringLiteral("Велика форма")}, keys);
    for (const auto& [name, step] : {std::pair{"a.xlsx", 1000.25}, std::pair{"b.xlsx", 17.5}}) {
        FormGrid& grid = entry.grid();
        int n = 0;
        for (int r = 1; r < grid.rowCount(); ++r)
            for (int c = 1; c < grid.colCount(); ++c)
                if (grid.isOpen(c, r)) grid.setText(c, r, QString::number(step * ++n, 'f', 2));
        writeFormWorkbook(out.filePath(QLatin1String(name)), entry.sheetViews(keys), {});
    }
    dm.pointAt(DatabaseLocation());
    bench::fillOtherValues(path, count);
    return 0;
}
