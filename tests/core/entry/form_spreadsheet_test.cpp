#include <gtest/gtest.h>

#include <QJsonArray>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/base/clock_and_locale.h"
#include "core/entry/form_entry.h"
#include "core/entry/form_spreadsheet.h"
#include "core/formats/spreadsheet_files.h"
#include "core/formats/text_codec.h"
#include "core/formats/xlsx_book.h"
#include "core/model/database_folder.h"
#include "core/model/tdm.h"
#include "core/storage/database.h"
#include "support/printers.h"
#include "support/scripted_prompter.h"
#include "support/spreadsheet_fixture.h"
#include "support/test_files.h"

using namespace zelvan;
using zelvan::test::ScriptedPrompter;

namespace {

class FormSpreadsheetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        createDatabaseFolder(dir.path(), false);
        dm.pointAt(DatabaseLocation(dir.path()));
        dm.probe();
        loadTableText(dm.db(), QStringLiteral("S_FORM"), test::kSheetForms);
        loadTableText(dm.db(), QStringLiteral("S_COLUMN"), test::kSheetColumns);
        loadTableText(dm.db(), QStringLiteral("S_ROW"), test::kSheetRows);
        loadTableText(dm.db(), QStringLiteral("DISABLE_CELL"), test::kSheetCells);
        loadTableText(dm.db(), QStringLiteral("ZNACHENIE"), test::kSheetValues);
        locale.decimalSeparator = u',';
    }

    FormEntry& open(int form, const QString& number) {
        entry = std::make_unique<FormEntry>(
            dm, locale, [](const QString& text) { return int(text.size()) * 7; });
        entry->build({form, number, QStringLiteral("Форма")}, keys(form));
        return *entry;
    }

    static ValueKeys keys(int form) { return {form, 41, 7, 1, 10, 20, 30, 40}; }

    QMap<QPair<int, int>, double> stored(int form) {
        QSqlQuery q = dm.db().exec(
            QStringLiteral("select NOMER_COL, NOMER_ROW, ZNACHENIE from ZNACHENIE where KOD_FORM = "
                           ":f and KOD_OBJ = 7 and KOD_DANPER = 41"),
            {{QStringLiteral(":f"), form}});
        QMap<QPair<int, int>, double> values;
        while (q.next()) values[{q.value(0).toInt(), q.value(1).toInt()}] = q.value(2).toDouble();
        return values;
    }

    // The plan's changes as "place=after" lines.
    static QStringList changesOf(const ImportPlan& plan) {
        QStringList lines;
        for (const ImportChange& change : plan.changes)
            lines << change.place + QStringLiteral("=") + change.after;
        return lines;
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    TDM dm;
    UserLocale locale;
    std::unique_ptr<FormEntry> entry;
};

QJsonObject sheetNamed(const QJsonObject& book, const QString& name) {
    for (const QJsonValue sheet : book.value(QStringLiteral("sheets")).toArray())
        if (sheet.toObject().value(QStringLiteral("name")).toString() == name)
            return sheet.toObject();
    return {};
}

}  // namespace

// The workbook read by openpyxl: numbers are numbers equal to the stored values, with the
// form's decimals; codes stay texts; headings merge and freeze as the grid shows them;
// protected cells are grey; the properties name the organisation, period and form.
TEST_F(FormSpreadsheetTest, TheExportedWorkbookIsTheGridAsASpreadsheetReadsIt) {
    FormEntry& form = open(1, QStringLiteral("1"));
    const QString out = path(QStringLiteral("форма.xlsx"));
    writeFormWorkbook(out, form.sheetViews(keys(1)),
                      {QStringLiteral("ТОВ Проба"), QStringLiteral("01.10.2026"),
                       form.formCaption(), QStringLiteral("2111 1 1 1")});
    const QJsonObject book = test::readWithOpenpyxl(out);
    ASSERT_EQ(book.value(QStringLiteral("sheets")).toArray().size(), 1);
    const QJsonObject sheet = sheetNamed(book, QStringLiteral("1"));
    const QJsonObject cells = sheet.value(QStringLiteral("cells")).toObject();
    const auto cell = [&](const char* where) {
        return cells.value(QString::fromLatin1(where)).toArray();
    };
    EXPECT_EQ(cell("C3").at(0).toString(), QStringLiteral("n"));
    EXPECT_DOUBLE_EQ(cell("C3").at(1).toDouble(), 1234.5);
    EXPECT_EQ(cell("C3").last().toString(), QStringLiteral("#,##0.00"));
    EXPECT_DOUBLE_EQ(cell("C6").at(1).toDouble(), 12);
    EXPECT_EQ(cell("C6").last().toString(), QStringLiteral("#,##0"));  // a whole-number cell
    EXPECT_DOUBLE_EQ(cell("E5").at(1).toDouble(), 7);
    EXPECT_EQ(cell("B3").at(0).toString(), QStringLiteral("s"));
    EXPECT_EQ(cell("B3").at(1).toString(), QStringLiteral("010"));
    EXPECT_EQ(cell("C2").at(1).toString(), QStringLiteral("3"));
    EXPECT_EQ(cell("A1").at(2).toString(), QStringLiteral("007070"));  // the teal heading
    EXPECT_EQ(
        sheet.value(QStringLiteral("merged")).toArray(),
        QJsonArray({QStringLiteral("A1:A2"), QStringLiteral("B1:B2"), QStringLiteral("C1:E1")}));
    EXPECT_EQ(sheet.value(QStringLiteral("freeze")).toString(), QStringLiteral("C3"));
    EXPECT_EQ(sheet.value(QStringLiteral("grey")).toArray(), QJsonArray({QStringLiteral("D3")}));
    EXPECT_EQ(book.value(QStringLiteral("title")).toString(),
              QStringLiteral("№1  Форма Бюджетна(грн.)"));
    EXPECT_EQ(book.value(QStringLiteral("subject")).toString(), QStringLiteral("01.10.2026"));
    EXPECT_EQ(book.value(QStringLiteral("creator")).toString(), QStringLiteral("ТОВ Проба"));
    // Nothing is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
}

// A form of a group gives one worksheet per sheet: the one shown as typed, the others as
// stored, each with its own decimals.
TEST_F(FormSpreadsheetTest, AGroupGivesAWorksheetPerSheet) {
    FormEntry& form = open(6, QStringLiteral("5-2"));
    form.grid().setText(2, 3, QStringLiteral("55,5"));  // typed, not saved
    const QString out = path(QStringLiteral("група.xlsx"));
    writeFormWorkbook(out, form.sheetViews(keys(6)), {});
    const QJsonObject book = test::readWithOpenpyxl(out);
    const QJsonArray sheets = book.value(QStringLiteral("sheets")).toArray();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets.at(0).toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("5-1"));
    const QJsonObject first = sheets.at(0).toObject().value(QStringLiteral("cells")).toObject();
    const QJsonObject second = sheets.at(1).toObject().value(QStringLiteral("cells")).toObject();
    EXPECT_DOUBLE_EQ(first.value(QStringLiteral("B3")).toArray().at(1).toDouble(), 100);
    EXPECT_EQ(first.value(QStringLiteral("B3")).toArray().last().toString(),
              QStringLiteral("#,##0"));
    EXPECT_DOUBLE_EQ(second.value(QStringLiteral("C4")).toArray().at(1).toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(second.value(QStringLiteral("B3")).toArray().at(1).toDouble(), 55.5);
    // The shown sheet is still the shown one, with its typed value.
    EXPECT_EQ(form.kodForm(), 6);
    EXPECT_EQ(form.grid().text(2, 3), QStringLiteral("55,5"));
}

// LibreOffice Calc reads the same numbers. Calc writes its CSV in the locale it runs in
// (under uk_UA "1234,5"), and so the numbers are read back in that locale.
TEST_F(FormSpreadsheetTest, LibreOfficeReadsTheNumbers) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    ASSERT_FALSE(soffice.isEmpty())
        << "LibreOffice is part of the tests' set-up (scripts/setup.sh)";
    FormEntry& form = open(1, QStringLiteral("1"));
    const QString out = path(QStringLiteral("lo.xlsx"));
    writeFormWorkbook(out, form.sheetViews(keys(1)), {});
    QProcess p;
    p.start(soffice,
            {QStringLiteral("-env:UserInstallation=file://") + path(QStringLiteral("lo-profile")),
             QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv"),
             QStringLiteral("--outdir"), dir.path(), out});
    ASSERT_TRUE(p.waitForFinished(180000));
    const QString csv = QString::fromUtf8(test::read(path(QStringLiteral("lo.csv"))));
    QMap<QString, double> byCode;
    for (const std::vector<QString>& row : splitDelimited(csv, u',')) {
        if (row.size() < 3 || row[2].isEmpty()) continue;
        bool ok = false;
        const double value = QLocale::system().toDouble(row[2], &ok);
        if (ok) byCode.insert(row[1], value);
    }
    EXPECT_EQ(byCode.value(QStringLiteral("010")), 1234.5) << csv.toStdString();
    EXPECT_EQ(byCode.value(QStringLiteral("040")), 12) << csv.toStdString();
}

// The export writes the file whole or not at all.
TEST_F(FormSpreadsheetTest, AnExportThatCannotBeWrittenSaysSoAndLeavesNothing) {
    FormEntry& form = open(1, QStringLiteral("1"));
    const QString out = path(QStringLiteral("немає/форма.xlsx"));
    try {
        writeFormWorkbook(out, form.sheetViews(keys(1)), {});
        ADD_FAILURE() << "written";
    } catch (const ZelvanError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не вдалося записати файл")))
            << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(out));

    // A workbook given up half-way (a failure after it was begun) leaves nothing either.
    const QString dropped = path(QStringLiteral("кинута.xlsx"));
    {
        XlsxBook book(dropped);
        book.number(book.addSheet(QStringLiteral("1")), 0, 0, 1.5);
    }
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("кинута*")}, QDir::Files), QStringList());
}

namespace {

struct ImportCase {
    const char* name;
    std::function<QString(const QString& folder)> make;  // writes the file, gives its path
    QStringList changes;                                 // "place=after"
    QStringList skippedHas;                              // pieces of the skipped lines
    int unchanged = -1;                                  // -1: not looked at
};

QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes) {
    const QString file = QDir(folder).filePath(name);
    test::write(file, bytes);
    return file;
}

const QString kSemicolonCsv = QStringLiteral(
    "Назва;Код;3;4;5\n"
    "Доходи;010;\"1 234,56\";;7\n"
    "Видатки;020;1234.56;5;\n"
    "Збиток;999;1;2;3\n");

std::vector<ImportCase> importCases() {
    const QStringList common = {
        QStringLiteral("код 010, графа 3=1234,56"), QStringLiteral("код 010, графа 5=7"),
        QStringLiteral("код 020, графа 3=1234,56"), QStringLiteral("код 020, графа 4=5")};
    return {
        {"csv utf-8 with semicolons",
         [](const QString& f) {
             return writeFile(f, QStringLiteral("a.csv"), kSemicolonCsv.toUtf8());
         },
         common,
         {QStringLiteral("Рядок 4 файлу: коду рядка 999 у формі немає.")}},
        {"csv utf-8 with its mark",
         [](const QString& f) {
             return writeFile(f, QStringLiteral("b.csv"), "\xEF\xBB\xBF" + kSemicolonCsv.toUtf8());
         },
         common,
         {QStringLiteral("Рядок 4 файлу: коду рядка 999 у формі немає.")}},
        {"csv windows-1251 with tabs, a value on a protected cell",
         [](const QString& f) {
             QString text = kSemicolonCsv;
             text.replace(u';', u'\t');
             text.replace(QStringLiteral("010\t\"1 234,56\"\t\t7"),
                          QStringLiteral("010\t\"1 234,56\"\t9\t7"));
             return writeFile(f, QStringLiteral("c.csv"), *encodeCp1251(text));
         },
         common,
         {QStringLiteral("Клітинка D2 файлу (код 010, графа 4): закрита клітинка форми.")}},
        {"csv with commas and quoted decimals",
         [](const QString& f) {
             return writeFile(f, QStringLiteral("d.csv"),
                              QStringLiteral("Назва,Код,3,4,5\n"
                                             "Доходи,010,\"1234,56\",,7\n"
                                             "Видатки,020,\"1,234.56\",5,\n")
                                  .toUtf8());
         },
         common,
         {}},
        {"xlsx by openpyxl: shared strings, a date, an extra row and column",
         [](const QString& f) {
             const QString file = QDir(f).filePath(QStringLiteral("e.xlsx"));
             QJsonObject cells{{QStringLiteral("A1"), QStringLiteral("Назва")},
                               {QStringLiteral("B1"), QStringLiteral("Код")},
                               {QStringLiteral("C1"), 3},
                               {QStringLiteral("D1"), 4},
                               {QStringLiteral("E1"), 5},
                               {QStringLiteral("F1"), 6},
                               {QStringLiteral("B2"), QStringLiteral("010")},
                               {QStringLiteral("C2"), 1234.56},
                               {QStringLiteral("E2"), 7},
                               {QStringLiteral("F2"), 99},
                               {QStringLiteral("B3"), QStringLiteral("020")},
                               {QStringLiteral("C3"), QJsonObject{{QStringLiteral("date"),
                                                                   QStringLiteral("2026-01-31")}}},
                               {QStringLiteral("D3"), 5},
                               {QStringLiteral("B4"), QStringLiteral("999")},
                               {QStringLiteral("C4"), 1}};
             test::writeWithOpenpyxl(
                 file,
                 QJsonObject{{QStringLiteral("sheets"),
                              QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("1")},
                                                     {QStringLiteral("cells"), cells}}}}});
             return file;
         },
         {QStringLiteral("код 010, графа 3=1234,56"), QStringLiteral("код 010, графа 5=7"),
          QStringLiteral("код 020, графа 4=5")},
         {QStringLiteral("Клітинка C3 файлу (код 020, графа 3): дата, а не сума."),
          QStringLiteral("Стовпець F файлу: графи 6 у формі немає."),
          QStringLiteral("Рядок 4 файлу: коду рядка 999 у формі немає.")}},
        {"xlsx by hand: rich shared strings, inline strings, formulas",
         [](const QString& f) {
             return writeFile(
                 f, QStringLiteral("f.xlsx"),
                 test::handMadeXlsx(
                     QStringLiteral(
                         "<row r=\"1\"><c r=\"B1\" t=\"s\"><v>0</v></c><c "
                         "r=\"C1\"><f>1+1</f><v>2.5</v></c>"
                         "<c r=\"E1\" t=\"inlineStr\"><is><t>1 000,5</t></is></c></row>"
                         "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>020</t></is></c>"
                         "<c r=\"C2\"><f>A1*2</f></c><c r=\"D2\" t=\"e\"><v>#DIV/0!</v></c></row>"),
                     QStringLiteral("<si><r><t>0</t></r><r><t>10</t></r></si>")));
         },
         {QStringLiteral("код 010, графа 3=2,5"), QStringLiteral("код 010, графа 5=1000,5")},
         {QStringLiteral("Клітинка C2 файлу (код 020, графа 3): формула без обчисленого значення."),
          QStringLiteral("Клітинка D2 файлу (код 020, графа 4): помилка #DIV/0!.")}},
        {"the form's own export read back changes nothing",
         [](const QString& f) {
             // Written by the test itself from the form shown.
             return QDir(f).filePath(QStringLiteral("own.xlsx"));
         },
         {},
         {},
         11},
    };
}

}  // namespace

TEST_F(FormSpreadsheetTest, ImportsMatchRowsByCodeAndColumnsByNumberAndTellWhatIsSkipped) {
    for (const ImportCase& c : importCases()) {
        SCOPED_TRACE(c.name);
        FormEntry& form = open(1, QStringLiteral("1"));
        form.grid().setText(3, 3, QString());  // the stored 1234,5 out of the way
        const QString file = c.make(dir.path());
        if (!QFileInfo::exists(file)) {
            form.grid().setText(3, 3, QStringLiteral("1234,5"));
            writeFormWorkbook(file, form.sheetViews(keys(1)), {});
        }
        const SheetTable table = readSpreadsheetFile(file, form.formNumber());
        const ImportPlan plan = planImport(form.grid(), table, u',');
        EXPECT_EQ(changesOf(plan), c.changes);
        for (const QString& piece : c.skippedHas)
            EXPECT_TRUE(plan.skipped.contains(piece)) << plan.skipped.join(u'\n').toStdString();
        if (c.skippedHas.isEmpty() && c.unchanged < 0) {
            EXPECT_EQ(plan.skipped, QStringList{});
        }
        if (c.unchanged >= 0) {
            EXPECT_EQ(plan.unchanged, c.unchanged);
            EXPECT_EQ(plan.skipped, QStringList{});
        }
    }
}

// Without row codes or column numbers the file's rows and columns are taken in order.
TEST_F(FormSpreadsheetTest, AFormWithoutCodesIsMatchedByOrder) {
    FormEntry& form = open(7, QStringLiteral("7"));
    const SheetTable table = readCsvTable(
        QStringLiteral("Без кодів;;\n;;\n;1;2\n;3;4\n;5;6\n").toUtf8(), QStringLiteral("g.csv"));
    const ImportPlan plan = planImport(form.grid(), table, u',');
    EXPECT_EQ(
        changesOf(plan),
        (QStringList{QStringLiteral("рядок 3, графа 2=1"), QStringLiteral("рядок 3, графа 3=2"),
                     QStringLiteral("рядок 4, графа 2=3"), QStringLiteral("рядок 4, графа 3=4")}));
    EXPECT_EQ(plan.skipped,
              QStringList{QStringLiteral("Рядок 5 файлу: у формі немає такого рядка.")});
}

// A file beyond the limits, or not a workbook at all, is refused with a message.
TEST_F(FormSpreadsheetTest, FilesBeyondTheLimitsOrNotWorkbooksAreRefused) {
    QString wide;
    for (int i = 0; i <= kMaxSheetColumns; ++i) wide += QStringLiteral("1;");
    // One cell a row in the last column, in rows enough for the gaps to pass the limit.
    QString sparse;
    for (int r = 1; r <= int(kMaxSheetCells / kMaxSheetColumns) + 1; ++r)
        sparse += QStringLiteral("<row r=\"%1\"><c r=\"ALL%1\"><v>1</v></c></row>").arg(r);
    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
        QString says;
    } cases[] = {
        {"a row beyond the limit", QStringLiteral("far.xlsx"),
         test::handMadeXlsx(
             QStringLiteral("<row r=\"100001\"><c r=\"A100001\"><v>1</v></c></row>")),
         QStringLiteral("завеликий")},
        {"a column beyond the limit", QStringLiteral("wide.xlsx"),
         test::handMadeXlsx(QStringLiteral("<row r=\"1\"><c r=\"ALM1\"><v>1</v></c></row>")),
         QStringLiteral("завеликий")},
        {"cells far apart", QStringLiteral("sparse.xlsx"), test::handMadeXlsx(sparse),
         QStringLiteral("завеликий")},
        {"a csv too wide", QStringLiteral("wide.csv"), wide.toUtf8(), QStringLiteral("завеликий")},
        {"not a workbook", QStringLiteral("bad.xlsx"), QByteArray("not a zip at all"),
         QStringLiteral("не вдалося прочитати як книгу Excel")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeFile(dir.path(), c.file, c.bytes);
        try {
            readSpreadsheetFile(file);
            ADD_FAILURE() << "read";
        } catch (const ZelvanError& e) {
            EXPECT_TRUE(e.message().contains(c.says)) << e.message().toStdString();
        }
    }
}

// Importing and saving stores what typing the same values and saving stores.
TEST_F(FormSpreadsheetTest, AnImportThenASaveEqualsTyping) {
    ScriptedPrompter prompter;
    FormEntry& typed = open(1, QStringLiteral("1"));
    typed.grid().setText(3, 3, QStringLiteral("1234,56"));
    typed.grid().setText(5, 3, QStringLiteral("7"));
    typed.grid().setText(3, 4, QStringLiteral("1234,56"));
    typed.grid().setText(4, 4, QStringLiteral("5"));
    ASSERT_TRUE(typed.save(keys(1), prompter));
    const auto byTyping = stored(1);

    loadTableText(dm.db(), QStringLiteral("ZNACHENIE"), test::kSheetValues);
    dm.db().exec(QStringLiteral("delete from ZNACHENIE where KOD_FORM = 1"));
    loadTableText(dm.db(), QStringLiteral("ZNACHENIE"), test::kSheetValues);
    FormEntry& imported = open(1, QStringLiteral("1"));
    const ImportPlan plan = planImport(
        imported.grid(), readCsvTable(kSemicolonCsv.toUtf8(), QStringLiteral("a.csv")), u',');
    for (const CellText& cell : plan.after())
        imported.grid().setText(cell.col, cell.row, cell.text);
    ASSERT_TRUE(imported.save(keys(1), prompter));
    EXPECT_EQ(stored(1), byTyping);
    EXPECT_EQ(stored(5).size(), 1);  // other forms untouched
}

namespace {

// Row 4 of the test form (code 020) as a hand-made sheet's row, its code in column B and
// the given cells after it.
QString sheetRow4(const QString& cells) {
    return QStringLiteral(
               "<row r=\"4\"><c r=\"B4\" t=\"inlineStr\"><is><t>020</t></is></c>%1</row>")
        .arg(cells);
}

QByteArray utf16(const QString& text, bool withMark) {
    QByteArray bytes = withMark ? QByteArray("\xFF\xFE") : QByteArray();
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

}  // namespace

// A value lands in its own row and графа or nowhere: a file whose codes the form lacks is
// refused whole, a column number the form lacks or that stands twice is skipped without
// moving the columns after it, a code a spreadsheet turned into a number still finds its row.
TEST_F(FormSpreadsheetTest, NoValueLandsInAnotherRowOrColumn) {
    const QString refusedWhole = QStringLiteral("У файлі немає стовпця з кодами рядків цієї форми");
    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
        QStringList changes;  // "place=after"; empty with `refused`
        QStringList skipped;
        bool refused = false;
    } cases[] = {
        {"codes the form lacks",
         QStringLiteral("codes.csv"),
         QByteArray("1;2;3;4;5\n;9999;5;6;7\n"),
         {},
         {},
         true},
        {"utf-16 without its mark",
         QStringLiteral("u16.csv"),
         utf16(kSemicolonCsv, false),
         {},
         {},
         true},
        {"utf-16 with its mark",
         QStringLiteral("u16mark.csv"),
         utf16(kSemicolonCsv, true),
         {QStringLiteral("код 010, графа 3=1234,56"), QStringLiteral("код 010, графа 5=7"),
          QStringLiteral("код 020, графа 3=1234,56"), QStringLiteral("код 020, графа 4=5")},
         {QStringLiteral("Рядок 4 файлу: коду рядка 999 у формі немає.")}},
        {"a column number the form lacks",
         QStringLiteral("extra.csv"),
         QStringLiteral("Назва;Код;3;6;4;5\nВидатки;020;1;66;4;5\n").toUtf8(),
         {QStringLiteral("код 020, графа 3=1"), QStringLiteral("код 020, графа 4=4"),
          QStringLiteral("код 020, графа 5=5")},
         {QStringLiteral("Стовпець D файлу: графи 6 у формі немає.")}},
        {"columns in another order, one number twice",
         QStringLiteral("twice.csv"),
         QStringLiteral("Назва;Код;5;4;4;3\nВидатки;020;1;2;3;4\n").toUtf8(),
         {QStringLiteral("код 020, графа 5=1"), QStringLiteral("код 020, графа 4=2"),
          QStringLiteral("код 020, графа 3=4")},
         {QStringLiteral("Стовпець E файлу: графа 4 уже була у стовпці D.")}},
        {"amounts of which two equal codes",
         QStringLiteral("amounts.csv"),
         QStringLiteral("1;10\n2;20\n3;21\n4;22\n5;23\n6;24\n7;25\n8;26\n9;27\n").toUtf8(),
         {},
         {},
         true},
        {"codes a spreadsheet saved without their zero",
         QStringLiteral("zeros.csv"),
         QStringLiteral("Назва;Код;3\nВидатки;20;8\n").toUtf8(),
         {QStringLiteral("код 020, графа 3=8")},
         {}},
        {"codes that lost their leading zero",
         QStringLiteral("zeros.xlsx"),
         test::handMadeXlsx(QStringLiteral("<row r=\"4\"><c r=\"B4\"><v>20</v></c>"
                                           "<c r=\"C4\"><v>8</v></c></row>")),
         {QStringLiteral("код 020, графа 3=8")},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormEntry& form = open(1, QStringLiteral("1"));
        const QString file = QDir(dir.path()).filePath(c.file);
        test::write(file, c.bytes);
        const SheetTable table = readSpreadsheetFile(file, form.formNumber());
        if (c.refused) {
            try {
                planImport(form.grid(), table, u',');
                ADD_FAILURE() << "planned";
            } catch (const SpreadsheetError& e) {
                EXPECT_TRUE(e.message().startsWith(refusedWhole)) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(QStringLiteral("«010»")));
                EXPECT_TRUE(e.message().endsWith(QStringLiteral("Нічого не змінено.")));
            }
            continue;
        }
        const ImportPlan plan = planImport(form.grid(), table, u',');
        EXPECT_EQ(changesOf(plan), c.changes);
        EXPECT_EQ(plan.skipped, c.skipped);
    }
}

// What a cell of a file holds is read whole or refused by its address: a number that is no
// finite number, a text with a control character (even one written as "&#0;"), a formula
// saved without its computed value.
TEST_F(FormSpreadsheetTest, CellsThatAreNoAmountsAreToldByTheirAddress) {
    const QString inC4 = QStringLiteral("Клітинка C4 файлу (код 020, графа 3): %1.");
    const struct {
        const char* name;
        QByteArray bytes;  // a workbook, or a CSV file when it starts with "Назва"
        QString why;
    } cases[] = {
        {"inf", test::handMadeXlsx(sheetRow4(QStringLiteral("<c r=\"C4\"><v>inf</v></c>"))),
         QStringLiteral("нечитне число «inf»")},
        {"-inf", test::handMadeXlsx(sheetRow4(QStringLiteral("<c r=\"C4\"><v>-inf</v></c>"))),
         QStringLiteral("нечитне число «-inf»")},
        {"nan", test::handMadeXlsx(sheetRow4(QStringLiteral("<c r=\"C4\"><v>nan</v></c>"))),
         QStringLiteral("нечитне число «nan»")},
        {"NaN", test::handMadeXlsx(sheetRow4(QStringLiteral("<c r=\"C4\"><v>NaN</v></c>"))),
         QStringLiteral("нечитне число «NaN»")},
        {"infinity",
         test::handMadeXlsx(sheetRow4(QStringLiteral("<c r=\"C4\"><v>infinity</v></c>"))),
         QStringLiteral("нечитне число «infinity»")},
        {"beyond a double",
         test::handMadeXlsx(sheetRow4(QStringLiteral("<c r=\"C4\"><v>1e999</v></c>"))),
         QStringLiteral("нечитне число «1e999»")},
        {"a NUL in an inline text",
         test::handMadeXlsx(
             sheetRow4(QStringLiteral("<c r=\"C4\" t=\"inlineStr\"><is><t>12&#0;34</t></is></c>"))),
         QStringLiteral("у тексті є керуючий символ")},
        {"a control character in a shared string",
         test::handMadeXlsx(sheetRow4(QStringLiteral("<c r=\"C4\" t=\"s\"><v>0</v></c>")),
                            QStringLiteral("<si><t>12&#x1B;34</t></si>")),
         QStringLiteral("у тексті є керуючий символ")},
        {"a raw control byte",
         test::handMadeXlsx(sheetRow4(QStringLiteral("<c r=\"C4\" t=\"inlineStr\"><is><t>12\x01"
                                                     "34</t></is></c>"))),
         QStringLiteral("у тексті є керуючий символ")},
        {"a formula with an empty value",
         test::handMadeXlsx(sheetRow4(QStringLiteral("<c r=\"C4\"><f>C3*2</f><v></v></c>"))),
         QStringLiteral("формула без обчисленого значення")},
        {"a formula with an empty value element",
         test::handMadeXlsx(sheetRow4(QStringLiteral("<c r=\"C4\"><f>C3*2</f><v/></c>"))),
         QStringLiteral("формула без обчисленого значення")},
        {"a NUL in a CSV cell",
         QByteArray("Назва;Код;3\n;;\n;;\nВидатки;020;12") + '\0' + QByteArray("34\n"),
         QStringLiteral("у тексті є керуючий символ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormEntry& form = open(1, QStringLiteral("1"));
        const bool csv = c.bytes.startsWith("Назва");
        const SheetTable table = csv ? readCsvTable(c.bytes, QStringLiteral("f.csv"))
                                     : readXlsxSheet(c.bytes, QStringLiteral("f.xlsx"));
        const ImportPlan plan = planImport(form.grid(), table, u',');
        EXPECT_EQ(changesOf(plan), QStringList{});
        EXPECT_EQ(plan.skipped, QStringList{inC4.arg(c.why)});
    }

    // Character references that are no control characters are read as they stand, and a
    // text keeps every character after them.
    const SheetTable table = readXlsxSheet(
        test::handMadeXlsx(sheetRow4(QStringLiteral(
            "<c r=\"C4\" t=\"inlineStr\"><is><t>1&#x32;3&#52;&amp;5\n6</t></is></c>"))),
        QStringLiteral("f.xlsx"));
    EXPECT_EQ(table.cell(3, 2).text, QStringLiteral("1234&5\n6"));
}

// A number as a person writes it is one number whether it is typed into a cell, pasted or
// read from a file: the same table of texts through all three, each then saved.
TEST_F(FormSpreadsheetTest, APersonsNumberIsReadAlikeTypedPastedOrImported) {
    const struct {
        const char* text;
        std::optional<double> stored;  // none: the save refuses it
    } cases[] = {
        {"1 234,56", 1234.56},     {"2 500,75", 2500.75},    {"1\u00A0234,5", 1234.5},
        {"1\u202F234", 1234},      {"-1 000", -1000},        {"1 234 567", 1234567},
        {"12 34,5", std::nullopt}, {"1 2345", std::nullopt},
    };
    const std::function<void(FormEntry&, const QString&)> paths[] = {
        [](FormEntry& form, const QString& text) { form.grid().setText(3, 4, text); },
        [](FormEntry& form, const QString& text) {
            for (const CellText& cell : planPaste(form.grid(), text, 3, 4, u',').cells)
                form.grid().setText(cell.col, cell.row, cell.text);
        },
        [](FormEntry& form, const QString& text) {
            const QString csv = QStringLiteral("Назва;Код;3\nВидатки;020;\"%1\"\n").arg(text);
            const ImportPlan plan =
                planImport(form.grid(), readCsvTable(csv.toUtf8(), QStringLiteral("f.csv")), u',');
            for (const CellText& cell : plan.after())
                form.grid().setText(cell.col, cell.row, cell.text);
        },
    };
    const char* pathNames[] = {"typed", "pasted", "imported"};
    for (const auto& c : cases) {
        for (size_t p = 0; p < std::size(paths); ++p) {
            SCOPED_TRACE(std::string(c.text) + ", " + pathNames[p]);
            FormEntry& form = open(1, QStringLiteral("1"));
            paths[p](form, QString::fromUtf8(c.text));
            ScriptedPrompter prompter;
            const bool saved = form.save(keys(1), prompter);
            EXPECT_EQ(saved, c.stored.has_value());
            if (c.stored) {
                EXPECT_EQ(stored(1).value({3, 4}), *c.stored);
            }
        }
    }
}
