#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <iostream>

#include "cli/cli.h"
#include "cli/cli_commands.h"
#include "core/base/clock_and_locale.h"
#include "core/config/config_file.h"
#include "core/formats/text_codec.h"
#include "core/formats/word_document.h"
#include "core/formats/zip_archive.h"
#include "core/model/tdm.h"
#include "core/storage/sqlite_database.h"
#include "support/numeric_locale.h"
#include "support/printers.h"
#include "support/spreadsheet_fixture.h"
#include "support/test_files.h"

using namespace zelvan;

namespace {

struct CliRun {
    int code;
    QString out;
    QString err;
};

// Runs the real zelvan-cli program, under the given locale when one is named.
CliRun runProgram(const QStringList& args, const char* locale = nullptr) {
    QProcess p;
    if (locale) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
        environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        p.setProcessEnvironment(environment);
    }
    p.start(QStringLiteral(ZELVAN_CLI_PATH), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

CliRun runHere(const QStringList& args, const QString& configPath) {
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code = runCli(args, o, e, {configPath});
    return {code, out, err};
}

}  // namespace

TEST(Cli, VersionAndUsage) {
    const CliRun version = runProgram({QStringLiteral("--version")});
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("zelvan-cli 6.5")))
        << version.out.toStdString();

    // The help goes to the standard output, names every command (the FTP ones too) and
    // ends well; the man page lists the same commands.
    for (const QString& help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const CliRun r = runProgram({help});
        EXPECT_EQ(r.code, 0) << help.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        for (const QString& command :
             {QStringLiteral("zelvan-cli demo"), QStringLiteral("zelvan-cli export"),
              QStringLiteral("zelvan-cli ftp fetch-selection-answers")})
            EXPECT_TRUE(r.out.contains(command)) << command.toStdString();
    }

    for (const QStringList& wrong :
         {QStringList{}, QStringList{QStringLiteral("demo")},
          QStringList{QStringLiteral("frobnicate"), QStringLiteral("x")},
          QStringList{QStringLiteral("init"), QStringLiteral("a"), QStringLiteral("b")}}) {
        const CliRun r = runProgram(wrong);
        EXPECT_EQ(r.code, 2) << wrong.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Використання:"))) << r.err.toStdString();
    }
}

TEST(Cli, DemoCreatesADatabaseAndRefusesToOverwriteIt) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("x"));
    const CliRun first = runProgram({QStringLiteral("demo"), folder});
    EXPECT_EQ(first.code, 0) << first.err.toStdString();
    TDM dm;
    dm.pointAt(DatabaseLocation(folder));
    EXPECT_NO_THROW(dm.probe());

    const CliRun again = runProgram({QStringLiteral("init"), folder});
    EXPECT_EQ(again.code, 2);
    EXPECT_TRUE(again.err.contains(QStringLiteral("уже є база даних"))) << again.err.toStdString();
    EXPECT_EQ(runProgram({QStringLiteral("demo"), folder}).code, 2);
    EXPECT_FALSE(dm.quViewKontr(41, 1).empty());  // still the demo set
}

TEST(Cli, InitCreatesAnEmptyDatabase) {
    QTemporaryDir dir;
    const CliRun r = runHere({QStringLiteral("init"), dir.filePath(QStringLiteral("new"))},
                             dir.filePath(QStringLiteral("cfg.ini")));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    TDM dm;
    dm.pointAt(DatabaseLocation(dir.filePath(QStringLiteral("new"))));
    dm.probe();
    EXPECT_TRUE(dm.quViewKontr(41, 1).empty());
}

TEST(Cli, AFolderThatCannotBeMadeIsAFailure) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const CliRun r =
        runHere({QStringLiteral("init"), dir.filePath(QStringLiteral("plain-file/db"))},
                dir.filePath(QStringLiteral("c.ini")));
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Не вдалося створити папку"))) << r.err.toStdString();
}

TEST(Cli, ConfigureWritesTheCodesOnceAndLeavesAnExistingFile) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("demo"));
    ASSERT_EQ(runHere({QStringLiteral("demo"), folder}, {}).code, 0);
    const QString config = dir.filePath(QStringLiteral("cfg/Local_Zelvan.ini"));
    const CliRun r = runHere({QStringLiteral("configure"), folder}, config);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const ConfigFile written = ConfigFile::load(config);
    EXPECT_EQ(written.value(QStringLiteral("DB_Dir")), folder);
    EXPECT_EQ(written.value(QStringLiteral("FTP_KOD_OBJ")), QStringLiteral("31245"));
    EXPECT_EQ(written.value(QStringLiteral("FTP_KOD_STAN")), QStringLiteral("1"));
    EXPECT_EQ(written.value(QStringLiteral("FTP_KOD_DANPER")), QStringLiteral("41"));
    EXPECT_TRUE(QDir(written.value(QStringLiteral("WinRar_Dir"))).exists());

    ConfigFile changed = written;
    changed.setValue(QStringLiteral("DB_Dir"), QStringLiteral("/mine"));
    changed.save(config);
    EXPECT_EQ(runHere({QStringLiteral("configure"), folder}, config).code, 0);
    EXPECT_EQ(ConfigFile::load(config).value(QStringLiteral("DB_Dir")), QStringLiteral("/mine"));

    EXPECT_EQ(runHere({QStringLiteral("configure"), dir.filePath(QStringLiteral("nothing"))},
                      dir.filePath(QStringLiteral("other.ini")))
                  .code,
              2);

    // A card whose code carries a line of its own writes no file at all.
    {
        SqliteDatabase db(QDir(folder).filePath(QStringLiteral("zelvan.sqlite")),
                          SqliteDatabase::Mode::OpenExisting);
        db.exec(QStringLiteral("update SORG set SOFT_NAME = :v where SYS_NAME = 'Kod_Obj'"),
                {{QStringLiteral(":v"), QStringLiteral("31245\r\nFTP_IP_Server=203.0.113.66")}});
    }
    const QString fresh = dir.filePath(QStringLiteral("fresh/Local_Zelvan.ini"));
    const CliRun hostile = runHere({QStringLiteral("configure"), folder}, fresh);
    EXPECT_EQ(hostile.code, 1);
    EXPECT_TRUE(hostile.err.contains(QStringLiteral("знак кінця рядка")))
        << hostile.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

TEST(CliEval, OneTextPrintsValuePositionAndMessage) {
    const CliRun ok = runProgram({QStringLiteral("eval"), QStringLiteral("2+3*4")});
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.out, QStringLiteral("14\t0\t\n"));
    const CliRun failed = runProgram({QStringLiteral("eval"), QStringLiteral("7/0")});
    EXPECT_EQ(failed.code, 0);
    EXPECT_EQ(failed.out, QStringLiteral("0\t4\tError:  division by zero attempted.\n"));
    EXPECT_EQ(runProgram({QStringLiteral("eval"), QStringLiteral("-0")}).out,
              QStringLiteral("-0\t0\t\n"));
    EXPECT_EQ(runProgram({QStringLiteral("eval"), QStringLiteral("0.1")}).out,
              QStringLiteral("0.10000000000000001\t0\t\n"));
    // A machine's output: the same digits whatever the user's locale.
    for (const char* locale : test::kTestedLocales) {
        EXPECT_EQ(runProgram({QStringLiteral("eval"), QStringLiteral("1.5+1")}, locale).out,
                  QStringLiteral("2.5\t0\t\n"))
            << locale;
        EXPECT_EQ(runProgram({QStringLiteral("eval"), QStringLiteral("-1/8")}, locale).out,
                  QStringLiteral("-0.125\t0\t\n"))
            << locale;
    }
}

TEST(CliEval, StandardInputLineByLine) {
    QProcess p;
    p.start(QStringLiteral(ZELVAN_CLI_PATH), {QStringLiteral("eval"), QStringLiteral("-")});
    ASSERT_TRUE(p.waitForStarted());
    // Tabs and blanks belong to the text; only LF ends it, so a CR stays in the text;
    // an empty line is a text too; the last text needs no line feed.
    p.write("1 + 2\n4+\t1\n\n(1)\r\n abs(-2.5) ");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("3\t0\t"));
    EXPECT_EQ(lines[1],
              QStringLiteral("4\t3\tError:  function, unsigned number, or \"(\" expected."));
    EXPECT_EQ(lines[2],
              QStringLiteral(
                  "0\t1\tError:  end of expression encountered where simple expression expected."));
    EXPECT_EQ(lines[3], QStringLiteral("1\t4\tError:  expression followed by garbage."));
    EXPECT_EQ(lines[4], QStringLiteral("2.5\t0\t"));
    EXPECT_EQ(lines[5], QString());
}

TEST(CliEval, LongInputsAcrossReadBuffers) {
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(in && out);
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        const std::string text =
            "(" + std::to_string(i) + ")*2+" + std::string(size_t(i % 7), ' ') + "1";
        std::fputs((text + "\n").c_str(), in);
        expected += std::to_string(i * 2 + 1) + "\t0\t\n";
    }
    std::rewind(in);
    evaluateLines(in, out);
    std::rewind(out);
    std::string got;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) got.append(buffer, n);
    std::fclose(in);
    std::fclose(out);
    EXPECT_EQ(got, expected);
}

namespace {

// The demo database in a temporary folder, made once for the control commands.
class CliControl : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        QString out, err;
        QTextStream o(&out), e(&err);
        ASSERT_EQ(runCli({QStringLiteral("demo"), dir_->filePath(QStringLiteral("db"))}, o, e, {}),
                  0);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QString db() { return dir_->filePath(QStringLiteral("db")); }
    static QString file(const QString& name) { return dir_->filePath(name); }

    // The general fund's form 2d, whose cash total is typed 100 too high.
    static QStringList formWithDeviation(const QStringList& more = {}) {
        return QStringList{QStringLiteral("control"),
                           QStringLiteral("--db"),
                           db(),
                           QStringLiteral("--form"),
                           QStringLiteral("101"),
                           QStringLiteral("--fund"),
                           QStringLiteral("1"),
                           QStringLiteral("--funds-kind"),
                           QStringLiteral("2")} +
               more;
    }

    static QList<QJsonObject> jsonLines(const QString& out) {
        QList<QJsonObject> lines;
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
            lines << document.object();
        }
        return lines;
    }

  private:
    static inline QTemporaryDir* dir_ = nullptr;
};

}  // namespace

TEST_F(CliControl, OneFormDeviationAsJsonAndAsTable) {
    const CliRun json = runProgram(formWithDeviation({QStringLiteral("--json")}));
    ASSERT_EQ(json.code, 0) << json.err.toStdString();
    const QList<QJsonObject> lines = jsonLines(json.out);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].keys(),
              (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                           QStringLiteral("3"), QStringLiteral("4")}));
    EXPECT_EQ(lines[0].value(QStringLiteral("0")).toString(),
              QStringLiteral("рядок Видатки - усього, графа Касові видатки за звітний період"));
    EXPECT_EQ(lines[0].value(QStringLiteral("1")).toString(), QStringLiteral("1777620.54"));
    EXPECT_TRUE(
        lines[0].value(QStringLiteral("3")).toString().endsWith(QStringLiteral("+(1870)+(0)=")));
    EXPECT_EQ(lines[0].value(QStringLiteral("4")).toString(), QStringLiteral("1777520.54"));

    const CliRun comma =
        runProgram(formWithDeviation({QStringLiteral("--decimal-sep"), QStringLiteral(",")}));
    EXPECT_EQ(comma.code, 0);
    EXPECT_TRUE(comma.out.contains(QStringLiteral(" | 1777620,54 | "))) << comma.out.toStdString();
    EXPECT_TRUE(comma.out.trimmed().endsWith(QStringLiteral(" | 1777520,54")))
        << comma.out.toStdString();

    // The same form with the default codes holds no values that disagree.
    const CliRun clean = runProgram({QStringLiteral("control"), QStringLiteral("--db"), db(),
                                     QStringLiteral("--form"), QStringLiteral("101")});
    EXPECT_EQ(clean.code, 0);
    EXPECT_EQ(clean.out, QStringLiteral("Обробка даних закінчена. Помилок не виявлено.\n"));
    const CliRun cleanJson =
        runProgram({QStringLiteral("control"), QStringLiteral("--db"), db(),
                    QStringLiteral("--form"), QStringLiteral("101"), QStringLiteral("--json")});
    EXPECT_EQ(cleanJson.code, 0);
    EXPECT_EQ(cleanJson.out, QString());
    // The message on the standard error tells a script which of the two it was.
    EXPECT_EQ(cleanJson.err, QStringLiteral("Обробка даних закінчена. Помилок не виявлено.\n"));
    const CliRun noFormulas =
        runProgram({QStringLiteral("control"), QStringLiteral("--db"), db(),
                    QStringLiteral("--form"), QStringLiteral("999"), QStringLiteral("--json")});
    EXPECT_EQ(noFormulas.code, 0);
    EXPECT_EQ(noFormulas.out, QString());
    EXPECT_EQ(noFormulas.err, QStringLiteral("Для даної форми немає контрольних формул\n"));
}

TEST_F(CliControl, CrossFormDeviationOfTypeOneOnly) {
    const CliRun one =
        runProgram({QStringLiteral("cross-control"), QStringLiteral("--db"), db(),
                    QStringLiteral("--type"), QStringLiteral("1"), QStringLiteral("--json")});
    ASSERT_EQ(one.code, 0) << one.err.toStdString();
    const QList<QJsonObject> lines = jsonLines(one.out);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].size(), 7);
    EXPECT_EQ(lines[0].value(QStringLiteral("0")).toString(), QStringLiteral("90"));
    EXPECT_EQ(lines[0].value(QStringLiteral("3")).toString(), QStringLiteral("1777620.54"));
    EXPECT_EQ(lines[0].value(QStringLiteral("4")).toString(), QStringLiteral("1777520.54"));
    EXPECT_EQ(lines[0].value(QStringLiteral("5")).toString(), QStringLiteral("(1777620.54)="));

    const CliRun two = runProgram({QStringLiteral("cross-control"), QStringLiteral("--db"), db(),
                                   QStringLiteral("--type"), QStringLiteral("2")});
    EXPECT_EQ(two.code, 0);
    EXPECT_EQ(two.out, QStringLiteral("Немає відхилень!\n"));
    const CliRun twoJson =
        runProgram({QStringLiteral("cross-control"), QStringLiteral("--db"), db(),
                    QStringLiteral("--type"), QStringLiteral("2"), QStringLiteral("--json")});
    EXPECT_EQ(twoJson.out, QString());
    EXPECT_EQ(twoJson.err, QStringLiteral("Немає відхилень!\n"));
}

TEST_F(CliControl, PdfIsWrittenOnlyForDeviations) {
    const QString pdf = file(QStringLiteral("protocol.pdf"));
    const CliRun r = runProgram(formWithDeviation({QStringLiteral("--pdf"), pdf}));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(5) == "%PDF-");
    EXPECT_GT(written.size(), 1000);

    const QString crossPdf = file(QStringLiteral("cross.pdf"));
    EXPECT_EQ(runProgram({QStringLiteral("cross-control"), QStringLiteral("--db"), db(),
                          QStringLiteral("--type"), QStringLiteral("1"), QStringLiteral("--pdf"),
                          crossPdf})
                  .code,
              0);
    EXPECT_TRUE(QFileInfo(crossPdf).size() > 1000);
    // The pages as the preview lays them out: headings and the page's number on each.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        for (const QString& written : {pdf, crossPdf}) {
            QProcess text;
            text.start(
                QStringLiteral("pdftotext"),
                {QStringLiteral("-enc"), QStringLiteral("UTF-8"), written, QStringLiteral("-")});
            ASSERT_TRUE(text.waitForFinished(60000));
            const QString page = QString::fromUtf8(text.readAllStandardOutput());
            EXPECT_TRUE(page.contains(QStringLiteral("Аркуш 1 з 1"))) << page.toStdString();
            EXPECT_TRUE(page.contains(QStringLiteral("Розрахунок"))) << page.toStdString();
        }
    }

    const QString none = file(QStringLiteral("none.pdf"));
    const CliRun clean = runProgram({QStringLiteral("control"), QStringLiteral("--db"), db(),
                                     QStringLiteral("--form"), QStringLiteral("101"),
                                     QStringLiteral("--pdf"), none});
    EXPECT_EQ(clean.code, 0);
    EXPECT_FALSE(QFileInfo::exists(none));
    EXPECT_TRUE(clean.err.contains(QStringLiteral("Відхилень немає"))) << clean.err.toStdString();

    const CliRun unwritable = runProgram(
        formWithDeviation({QStringLiteral("--pdf"), file(QStringLiteral("no/such/x.pdf"))}));
    EXPECT_EQ(unwritable.code, 1);
    EXPECT_TRUE(unwritable.err.contains(QStringLiteral("Не вдалося записати файл")))
        << unwritable.err.toStdString();
}

TEST_F(CliControl, BadArgumentsAndMissingDatabases) {
    struct Case {
        QStringList args;
        int code;
        QString message;
    };
    const QString missing = file(QStringLiteral("absent"));
    const Case cases[] = {
        {{QStringLiteral("control"), QStringLiteral("--db"), db()},
         2,
         QStringLiteral("Потрібні параметри --db і --form.")},
        {{QStringLiteral("control"), QStringLiteral("--db"), db(), QStringLiteral("--form"),
          QStringLiteral("x")},
         2,
         QStringLiteral("має бути цілим числом")},
        {{QStringLiteral("control"), QStringLiteral("--db"), db(), QStringLiteral("--form"),
          QStringLiteral("101"), QStringLiteral("--decimal-sep"), QStringLiteral(",,")},
         2,
         QStringLiteral("--decimal-sep")},
        {{QStringLiteral("control"), QStringLiteral("--db"), db(), QStringLiteral("--form"),
          QStringLiteral("101"), QStringLiteral("--colour")},
         2,
         QStringLiteral("Невідомий або неповний параметр: --colour")},
        {{QStringLiteral("cross-control"), QStringLiteral("--db"), db()},
         2,
         QStringLiteral("Потрібні параметри --db і --type.")},
        // A mistyped classifier code would control the values of no code at all.
        {formWithDeviation({QStringLiteral("--fund"), QStringLiteral("1X")}), 2,
         QStringLiteral("Параметр --fund: код \"1X\" має складатися лише з цифр.")},
        {{QStringLiteral("control"), QStringLiteral("--db"), db(), QStringLiteral("--form"),
          QStringLiteral("101"), QStringLiteral("--funds-kind"), QStringLiteral("77")},
         2,
         QStringLiteral(
             "Параметр --funds-kind: коду \"77\" немає в словнику \"Словник видів коштів\".")},
        {{QStringLiteral("control"), QStringLiteral("--db"), db(), QStringLiteral("--form"),
          QStringLiteral("101"), QStringLiteral("--expense"), QStringLiteral("-5")},
         2,
         QStringLiteral("має складатися лише з цифр")},
        {{QStringLiteral("fill-template"), QStringLiteral("--db"), db(), QStringLiteral("--form"),
          QStringLiteral("101"), QStringLiteral("--order"), QStringLiteral(" 1"),
          QStringLiteral("--out"), file(QStringLiteral("never.docx"))},
         2,
         QStringLiteral("Параметр --order: код \" 1\" має складатися лише з цифр.")},
        {{QStringLiteral("control"), QStringLiteral("--db"), missing, QStringLiteral("--form"),
          QStringLiteral("101")},
         1,
         missing},
        {{QStringLiteral("cross-control"), QStringLiteral("--db"), missing,
          QStringLiteral("--type"), QStringLiteral("1")},
         1,
         missing},
    };
    for (const Case& c : cases) {
        const CliRun r = runProgram(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_EQ(r.out, QString()) << c.args.join(u' ').toStdString();
    }
}

TEST_F(CliControl, FillTemplateWritesTheFilledDocument) {
    const QString out = file(QStringLiteral("out/Звіт 2д.docx"));
    QDir().mkpath(file(QStringLiteral("out")));
    const CliRun r = runProgram(
        formWithDeviation({QStringLiteral("--out"), out})
            .replaceInStrings(QStringLiteral("control"), QStringLiteral("fill-template")));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Заповнений шаблон записано: %1\n").arg(out));
    const WordDocument filled = WordDocument::load(out);
    EXPECT_EQ(
        filled.cellText(1, 4, 5),
        QString(QStringLiteral("1032456.78")).replace(u'.', UserLocale::system().decimalSeparator));
    // An amount is written as the entry window writes it: with the user's separator.
    for (const auto& [locale, amount] :
         {std::pair{"C.UTF-8", "1032456.78"}, std::pair{"uk_UA.UTF-8", "1032456,78"}}) {
        const CliRun local = runProgram(
            formWithDeviation({QStringLiteral("--out"), file(QStringLiteral("local.docx"))})
                .replaceInStrings(QStringLiteral("control"), QStringLiteral("fill-template")),
            locale);
        ASSERT_EQ(local.code, 0) << locale << ": " << local.err.toStdString();
        EXPECT_EQ(WordDocument::load(file(QStringLiteral("local.docx"))).cellText(1, 4, 5),
                  QString::fromLatin1(amount))
            << locale;
    }
    EXPECT_TRUE(filled.plainText().contains(QStringLiteral("Вид фонду: Загальний фонд")));
    EXPECT_TRUE(filled.plainText().contains(QStringLiteral("станом на 01.07.2026")));

    const CliRun dated = runProgram({QStringLiteral("fill-template"), QStringLiteral("--db"), db(),
                                     QStringLiteral("--form"), QStringLiteral("202"),
                                     QStringLiteral("--date"), QStringLiteral("01.10.2026"),
                                     QStringLiteral("--out"), file(QStringLiteral("f2.docx"))});
    ASSERT_EQ(dated.code, 0) << dated.err.toStdString();
    EXPECT_TRUE(WordDocument::load(file(QStringLiteral("f2.docx")))
                    .plainText()
                    .contains(QStringLiteral("IV квартал 2026 року")));

    const CliRun badDate = runProgram({QStringLiteral("fill-template"), QStringLiteral("--db"),
                                       db(), QStringLiteral("--form"), QStringLiteral("202"),
                                       QStringLiteral("--date"), QStringLiteral("вчора"),
                                       QStringLiteral("--out"), file(QStringLiteral("f3.docx"))});
    EXPECT_EQ(badDate.code, 1);
    EXPECT_TRUE(badDate.err.contains(QStringLiteral("Звітну дату \"вчора\"")))
        << badDate.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("f3.docx"))));

    const CliRun noOut = runProgram({QStringLiteral("fill-template"), QStringLiteral("--db"), db(),
                                     QStringLiteral("--form"), QStringLiteral("202")});
    EXPECT_EQ(noOut.code, 2);
    EXPECT_TRUE(noOut.err.contains(QStringLiteral("Потрібні параметри --db, --form і --out.")));
    const CliRun noForm = runProgram({QStringLiteral("fill-template"), QStringLiteral("--db"), db(),
                                      QStringLiteral("--form"), QStringLiteral("4040"),
                                      QStringLiteral("--out"), file(QStringLiteral("f4.docx"))});
    EXPECT_EQ(noForm.code, 1);
    EXPECT_EQ(noForm.err, QStringLiteral("Форми з кодом 4040 немає в базі даних.\n"));
}

TEST(CliExchange, AConfigurationMadeByConfigureExportsAndReturnsCleanly) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("db"));
    ASSERT_EQ(runProgram({QStringLiteral("demo"), db}).code, 0);
    const QString config = dir.filePath(QStringLiteral("program/Local_Zelvan.ini"));
    ASSERT_EQ(runHere({QStringLiteral("configure"), db}, config).code, 0);
    const QString usb = dir.filePath(QStringLiteral("usb"));
    QDir().mkpath(usb);
    for (const QString& command : {QStringLiteral("export"), QStringLiteral("return")}) {
        const CliRun r =
            runProgram({command, QStringLiteral("--db"), db, QStringLiteral("--medium"), usb,
                        QStringLiteral("--config"), config, QStringLiteral("--yes")});
        EXPECT_EQ(r.code, 0) << command.toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.err, QString()) << command.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(
        usb + QStringLiteral("/LZelvan_Data/In_Zelvan_Files/AllDataFiles/Local_Zelvan.ini")));
}

namespace {

// A demo database folder "db" made by zelvan-cli in `dir`, and a configuration "cfg.ini"
// whose FTP folder holds the configuration copy a data set carries.
QString demoWithConfiguration(const QTemporaryDir& dir, QString& config) {
    const QString db = dir.filePath(QStringLiteral("db"));
    EXPECT_EQ(runProgram({QStringLiteral("demo"), db}).code, 0);
    config = dir.filePath(QStringLiteral("cfg.ini"));
    ConfigFile c;
    c.setValue(QStringLiteral("FTP_Directory"), dir.filePath(QStringLiteral("ftp")));
    c.save(config);
    test::write(dir.filePath(QStringLiteral("ftp/Local_Zelvan.ini")), "DB_Dir=x\r\n");
    return db;
}

}  // namespace

namespace {

// The department's keys made by zelvan-cli in `dir`/keys, its public key named in the
// configuration; the keys' folder, empty when they could not be made.
QString configureDepartmentKey(const QTemporaryDir& dir, const QString& config) {
    const QString keys = dir.filePath(QStringLiteral("keys"));
    if (runProgram(
            {QStringLiteral("keys"), QStringLiteral("generate"), QStringLiteral("--out"), keys})
            .code != 0)
        return {};
    ConfigFile c = ConfigFile::load(config);
    c.setValue(QStringLiteral("Update_PubKey"), keys + QStringLiteral("/zelvan-sign.pub"));
    c.save(config);
    return keys;
}

}  // namespace

// Paths given relative to the folder the command runs in are taken there, once: the
// medium's tree lands where the user named it, and the next command finds it there.
TEST(CliExchange, RelativePathsAreTakenFromTheCurrentFolder) {
    QTemporaryDir dir;
    QString config;
    demoWithConfiguration(dir, config);
    QDir().mkpath(dir.filePath(QStringLiteral("m")));
    const auto run = [&](const QString& command) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(ZELVAN_CLI_PATH),
                {command, QStringLiteral("--db"), QStringLiteral("db"), QStringLiteral("--medium"),
                 QStringLiteral("m"), QStringLiteral("--config"),
                 QDir(dir.path()).relativeFilePath(config), QStringLiteral("--yes")});
        EXPECT_TRUE(p.waitForFinished(60000));
        return CliRun{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                      QString::fromUtf8(p.readAllStandardError())};
    };
    const CliRun exported = run(QStringLiteral("export"));
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(
        dir.filePath(QStringLiteral("m/LZelvan_Data/In_Zelvan_Files/Znachenie.DB"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("m/m"))));
    const CliRun returned = run(QStringLiteral("return"));
    EXPECT_EQ(returned.code, 0) << returned.err.toStdString();
}

TEST(CliExchange, ExportReturnAndUpdateWithoutQuestions) {
    QTemporaryDir dir;
    QString config;
    const QString db = demoWithConfiguration(dir, config);
    const QString usb = dir.filePath(QStringLiteral("usb"));
    const auto run = [&](const QString& command, bool yes = true) {
        QStringList args{command, QStringLiteral("--db"),     db,    QStringLiteral("--medium"),
                         usb,     QStringLiteral("--config"), config};
        if (yes) args << QStringLiteral("--yes");
        return runProgram(args);
    };

    const CliRun noYes = run(QStringLiteral("export"), false);
    EXPECT_EQ(noYes.code, 2);
    EXPECT_FALSE(QDir(usb).exists());

    // A medium that is not there (a stick not mounted) is never made on this disk.
    const CliRun noMedium = run(QStringLiteral("export"));
    EXPECT_EQ(noMedium.code, 1);
    EXPECT_EQ(noMedium.err,
              QStringLiteral(
                  "Носій \"%1\" не знайдено. Перевірте, чи вставлено і підключено носій; дані не "
                  "записано.\n")
                  .arg(usb));
    EXPECT_FALSE(QDir(usb).exists());
    QDir().mkpath(usb);

    const CliRun exported = run(QStringLiteral("export"));
    EXPECT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_EQ(exported.out, QStringLiteral("Формування вихідних даних закінчилося.\n"));
    EXPECT_TRUE(
        QFileInfo::exists(usb + QStringLiteral("/LZelvan_Data/In_Zelvan_Files/Znachenie.DB")));

    const CliRun returned = run(QStringLiteral("return"));
    EXPECT_EQ(returned.code, 0) << returned.err.toStdString();
    EXPECT_TRUE(returned.out.startsWith(QStringLiteral("Резервна копія бази даних: ") + db +
                                        QStringLiteral("/backup/")))
        << returned.out.toStdString();
    EXPECT_TRUE(returned.out.endsWith(QStringLiteral("Копіювання даних завершилося.\n")));

    const CliRun noArchive = run(QStringLiteral("update"));
    EXPECT_EQ(noArchive.code, 1);
    EXPECT_EQ(noArchive.err, QStringLiteral("На електронному носії немає потрібного файла!\n"));

    // An update archive made from the exported snapshot.
    QFile snapshot(usb +
                   QStringLiteral("/LZelvan_Data/In_Zelvan_Files/AllDataFiles/zelvan.sqlite"));
    ASSERT_TRUE(snapshot.open(QIODevice::ReadOnly));
    QDir().mkpath(usb + QStringLiteral("/LZelvan_Data/Out_Zelvan_Files"));
    QFile archive(usb + QStringLiteral("/LZelvan_Data/Out_Zelvan_Files/update.zip"));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.write(writeZip({{QStringLiteral("zelvan.sqlite"), snapshot.readAll()}}));
    archive.close();
    const CliRun updated = run(QStringLiteral("update"));
    EXPECT_EQ(updated.code, 0) << updated.err.toStdString();
    EXPECT_EQ(ConfigFile::load(config).value(QStringLiteral("FTP_KOD_DANPER")),
              QStringLiteral("41"));

    // With the department's key configured, the same archive goes only once it is signed.
    const QString keys = configureDepartmentKey(dir, config);
    ASSERT_FALSE(keys.isEmpty());
    const CliRun unsignedUpdate = run(QStringLiteral("update"));
    EXPECT_EQ(unsignedUpdate.code, 1);
    EXPECT_TRUE(unsignedUpdate.err.contains(QStringLiteral("немає підпису \"update.zip.sig\"")))
        << unsignedUpdate.err.toStdString();
    ASSERT_EQ(runProgram({QStringLiteral("sign"), archive.fileName(), QStringLiteral("--key"),
                          keys + QStringLiteral("/zelvan-sign.key")})
                  .code,
              0);
    // Signed, but not saying what it is for: it could be any archive the department ever signed.
    const CliRun noManifest = run(QStringLiteral("update"));
    EXPECT_EQ(noManifest.code, 1);
    EXPECT_TRUE(
        noManifest.err.contains(QStringLiteral("немає опису призначення zelvan-manifest.txt")))
        << noManifest.err.toStdString();
    const CliRun signedWithManifest = runProgram(
        {QStringLiteral("sign"), archive.fileName(), QStringLiteral("--key"),
         keys + QStringLiteral("/zelvan-sign.key"), QStringLiteral("--org"),
         QStringLiteral("31245"), QStringLiteral("--period"), QStringLiteral("01.07.2026")});
    ASSERT_EQ(signedWithManifest.code, 0) << signedWithManifest.err.toStdString();
    EXPECT_EQ(signedWithManifest.out,
              QStringLiteral("Опис призначення дописано в архів: організація 31245, період з "
                             "01.07.2026.\nПідпис записано: %1.sig\n")
                  .arg(archive.fileName()));
    const CliRun signedUpdate = run(QStringLiteral("update"));
    EXPECT_EQ(signedUpdate.code, 0) << signedUpdate.err.toStdString();
    EXPECT_TRUE(ConfigFile::load(config).value(QStringLiteral("Update_Created")).endsWith(u'Z'));
}

// An archive signed for another organisation, or for an older period, is a replay: the
// first is refused, the second goes only with --allow-older. The signing command writes
// the manifest that says which.
TEST(CliExchange, AReplayedArchiveIsRefusedAndAnOlderOneGoesOnlyWhenAllowed) {
    QTemporaryDir dir;
    QString config;
    const QString db = demoWithConfiguration(dir, config);
    const QString keys = configureDepartmentKey(dir, config);
    ASSERT_FALSE(keys.isEmpty());
    const QString usb = dir.filePath(QStringLiteral("usb"));
    const QString archive = usb + QStringLiteral("/LZelvan_Data/Out_Zelvan_Files/update.zip");
    // The archive of an older quarter: the demo database with its period moved back.
    QTemporaryDir source;
    ASSERT_EQ(runProgram({QStringLiteral("demo"), source.filePath(QStringLiteral("old"))}).code, 0);
    {
        SqliteDatabase old(source.filePath(QStringLiteral("old/zelvan.sqlite")),
                           SqliteDatabase::Mode::OpenExisting);
        old.exec(QStringLiteral("update DANPER set NACHALO = '2026-04-01'"));
        old.exec(
            QStringLiteral("update S_FORM set NAME_FORM = 'Старий квартал' where KOD_FORM = 101"));
        old.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    const auto sign = [&](const QStringList& manifest) {
        test::write(archive,
                    writeZip({{QStringLiteral("zelvan.sqlite"),
                               test::read(source.filePath(QStringLiteral("old/zelvan.sqlite")))}}));
        return runProgram(QStringList{QStringLiteral("sign"), archive, QStringLiteral("--key"),
                                      keys + QStringLiteral("/zelvan-sign.key")} +
                          manifest);
    };
    const auto update = [&](bool allowOlder) {
        QStringList args{QStringLiteral("update"),
                         QStringLiteral("--db"),
                         db,
                         QStringLiteral("--medium"),
                         usb,
                         QStringLiteral("--config"),
                         config,
                         QStringLiteral("--yes")};
        if (allowOlder) args << QStringLiteral("--allow-older");
        return runProgram(args);
    };
    const auto before = test::treeOf(db);

    // The signing command's own refusals leave the archive unsigned.
    for (const QStringList& wrong :
         {QStringList{QStringLiteral("--org"), QStringLiteral("31245")},
          QStringList{QStringLiteral("--org"), QStringLiteral("ЄДРПОУ"), QStringLiteral("--period"),
                      QStringLiteral("01.04.2026")},
          QStringList{QStringLiteral("--org"), QStringLiteral("any"), QStringLiteral("--period"),
                      QStringLiteral("квітень")}}) {
        SCOPED_TRACE(wrong.join(u' ').toStdString());
        EXPECT_EQ(sign(wrong).code, 2);
        EXPECT_FALSE(QFileInfo::exists(archive + QStringLiteral(".sig")));
    }

    ASSERT_EQ(sign({QStringLiteral("--org"), QStringLiteral("99999"), QStringLiteral("--period"),
                    QStringLiteral("01.04.2026")})
                  .code,
              0);
    for (bool allowOlder : {false, true}) {
        const CliRun other = update(allowOlder);
        EXPECT_EQ(other.code, 1);
        EXPECT_TRUE(other.err.contains(QStringLiteral(
            "його підготовлено для організації з кодом 99999, а код Вашої організації 31245")))
            << other.err.toStdString();
    }
    EXPECT_EQ(test::differences(before, test::treeOf(db)), "");

    ASSERT_EQ(sign({QStringLiteral("--org"), QStringLiteral("31245"), QStringLiteral("--period"),
                    QStringLiteral("2026-04-01")})
                  .code,
              0);
    const CliRun older = update(false);
    EXPECT_EQ(older.code, 1);
    EXPECT_EQ(
        older.err,
        QStringLiteral(
            "Архів \"update.zip\" підготовлено для періоду з 01.04.2026, а поточний період бази "
            "даних "
            "починається з 01.07.2026. Щоб застосувати його, повторіть команду з --allow-older; "
            "нічого не змінено.\n"));
    EXPECT_EQ(test::differences(before, test::treeOf(db)), "");

    const CliRun allowed = update(true);
    EXPECT_EQ(allowed.code, 0) << allowed.err.toStdString();
    EXPECT_EQ(ConfigFile::load(config).value(QStringLiteral("LocPeriod")),
              QStringLiteral("01.04.2026"));
}

// Special files on a medium (or named by the user) never hold the program: a FIFO, a
// device or a link where a file belongs is refused at once by name, and a refused update
// changes nothing in the database folder.
TEST(CliExchange, SpecialFilesAreRefusedWithoutWaiting) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("db"));
    ASSERT_EQ(runProgram({QStringLiteral("demo"), db}).code, 0);
    const QString keys = dir.filePath(QStringLiteral("keys"));
    ASSERT_EQ(runProgram({QStringLiteral("keys"), QStringLiteral("generate"),
                          QStringLiteral("--out"), keys})
                  .code,
              0);
    const QString usb = dir.filePath(QStringLiteral("usb"));
    const QString out = usb + QStringLiteral("/LZelvan_Data/Out_Zelvan_Files");
    QDir().mkpath(out);
    const QString archive = out + QStringLiteral("/update.zip");
    {
        // A good archive (the demo database), signed.
        QFile database(QDir(db).filePath(QStringLiteral("zelvan.sqlite")));
        ASSERT_TRUE(database.open(QIODevice::ReadOnly));
        test::write(dir.filePath(QStringLiteral("good.zip")),
                    writeZip({{QStringLiteral("zelvan.sqlite"), database.readAll()}}));
    }
    const QString config = dir.filePath(QStringLiteral("cfg.ini"));
    const auto configure = [&](const QString& publicKey) {
        ConfigFile c;
        c.setValue(QStringLiteral("FTP_Directory"), dir.filePath(QStringLiteral("ftp")));
        if (!publicKey.isEmpty()) c.setValue(QStringLiteral("Update_PubKey"), publicKey);
        c.save(config);
    };
    const auto fifo = [](const QString& path) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    };
    const auto placeGoodArchive = [&] {
        QFile::copy(dir.filePath(QStringLiteral("good.zip")), archive);
        ASSERT_EQ(runProgram({QStringLiteral("sign"), archive, QStringLiteral("--key"),
                              keys + QStringLiteral("/zelvan-sign.key")})
                      .code,
                  0);
    };
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString expected;  // in the error output
    };
    const Case cases[] = {
        {"a FIFO for the signature",
         [&] {
             configure(keys + QStringLiteral("/zelvan-sign.pub"));
             QFile::copy(dir.filePath(QStringLiteral("good.zip")), archive);
             fifo(archive + QStringLiteral(".sig"));
         },
         QStringLiteral("це канал, а не звичайний файл")},
        {"a FIFO for the archive",
         [&] {
             configure({});
             fifo(archive);
         },
         QStringLiteral("це канал, а не звичайний файл")},
        {"a link for the archive",
         [&] {
             configure({});
             QFile::link(dir.filePath(QStringLiteral("good.zip")), archive);
         },
         QStringLiteral("це посилання на інший файл")},
        {"a device for the key",
         [&] {
             configure(QStringLiteral("/dev/zero"));
             placeGoodArchive();
         },
         QStringLiteral("це пристрій, а не звичайний файл")},
        {"a FIFO for the key",
         [&] {
             fifo(dir.filePath(QStringLiteral("key.pub")));
             configure(dir.filePath(QStringLiteral("key.pub")));
             placeGoodArchive();
         },
         QStringLiteral("це канал, а не звичайний файл")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        QFile::remove(dir.filePath(QStringLiteral("key.pub")));
        c.prepare();
        const auto before = test::treeOf(db);
        QProcess p;
        p.start(QStringLiteral(ZELVAN_CLI_PATH),
                {QStringLiteral("update"), QStringLiteral("--db"), db, QStringLiteral("--medium"),
                 usb, QStringLiteral("--config"), config, QStringLiteral("--yes")});
        const bool finished = p.waitForFinished(20000);
        if (!finished) p.kill();
        ASSERT_TRUE(finished) << "the command waited on a special file";
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(c.expected)) << err.toStdString();
        EXPECT_EQ(test::differences(before, test::treeOf(db)), "");
    }

    // A configuration that is a FIFO or a device is told, not waited on or read forever.
    for (const QString& special :
         {dir.filePath(QStringLiteral("fifo.ini")), QStringLiteral("/dev/zero")}) {
        if (special.endsWith(QStringLiteral(".ini"))) fifo(special);
        QProcess p;
        p.start(QStringLiteral(ZELVAN_CLI_PATH),
                {QStringLiteral("export"), QStringLiteral("--db"), db, QStringLiteral("--medium"),
                 usb, QStringLiteral("--config"), special, QStringLiteral("--yes")});
        const bool finished = p.waitForFinished(20000);
        if (!finished) p.kill();
        ASSERT_TRUE(finished) << special.toStdString();
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError())
                        .contains(QStringLiteral("не звичайний файл")));
    }
}

// Several runs at once on one database folder (a window's export, a cron job's update and
// return): each completes, or says that another run holds the folder; never another
// failure, and the database and the configuration are whole afterwards.
TEST(CliExchange, RunsAtOnceOnOneFolderEachCompleteOrSayTheFolderIsBusy) {
    QTemporaryDir dir;
    QString config;
    const QString db = demoWithConfiguration(dir, config);
    const QString source = dir.filePath(QStringLiteral("in"));
    const QString target = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(source);
    QDir().mkpath(target);
    const auto command = [&](const QString& name, const QString& medium) {
        return QStringList{name,   QStringLiteral("--db"),     db,     QStringLiteral("--medium"),
                           medium, QStringLiteral("--config"), config, QStringLiteral("--yes")};
    };
    // A data set to return and an update archive made from it.
    ASSERT_EQ(runProgram(command(QStringLiteral("export"), source)).code, 0);
    const QByteArray snapshot = test::read(
        source + QStringLiteral("/LZelvan_Data/In_Zelvan_Files/AllDataFiles/zelvan.sqlite"));
    test::write(source + QStringLiteral("/LZelvan_Data/Out_Zelvan_Files/update.zip"),
                writeZip({{QStringLiteral("zelvan.sqlite"), snapshot}}));
    const QString busy = QStringLiteral("Інша копія програми зараз оновлює цю базу даних");
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<QProcess>> runs;
        for (const auto& [name, medium] : {std::pair{QStringLiteral("update"), source},
                                           std::pair{QStringLiteral("return"), source},
                                           std::pair{QStringLiteral("export"), target},
                                           std::pair{QStringLiteral("update"), source}}) {
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->start(QStringLiteral(ZELVAN_CLI_PATH), command(name, medium));
        }
        for (const auto& run : runs) {
            ASSERT_TRUE(run->waitForFinished(60000));
            const QString err = QString::fromUtf8(run->readAllStandardError());
            if (run->exitCode() != 0) {
                EXPECT_EQ(run->exitCode(), 1);
                EXPECT_TRUE(err.startsWith(busy))
                    << run->arguments().first().toStdString() << ": " << err.toStdString();
            }
        }
        // Whole afterwards: the engine finds the database intact, the program opens it, and
        // the configuration reads.
        {
            SqliteDatabase database(QDir(db).filePath(QStringLiteral("zelvan.sqlite")),
                                    SqliteDatabase::Mode::ReadOnly);
            QSqlQuery check = database.exec(QStringLiteral("PRAGMA quick_check"));
            ASSERT_TRUE(check.next());
            EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
        }
        EXPECT_EQ(runProgram({QStringLiteral("control"), QStringLiteral("--db"), db,
                              QStringLiteral("--form"), QStringLiteral("101")})
                      .code,
                  0);
        EXPECT_NO_THROW(ConfigFile::load(config));
        EXPECT_TRUE(QDir(db)
                        .entryList({QStringLiteral(".update-*"), QStringLiteral(".return-*")},
                                   QDir::Dirs | QDir::Hidden)
                        .isEmpty());
    }
}

// The help, the parser and the manual page are made from one table: every command is in
// the help and the manual, each option of a command parses as the table says, and what
// is wrong is named as the windows' users' language names it.
TEST(CliTable, HelpManualAndParserFollowTheTable) {
    const QString help = usageText();
    const QString manual = manualCommands();
    for (const CliCommand& command : cliCommands()) {
        EXPECT_TRUE(help.contains(QStringLiteral("zelvan-cli ") + command.words))
            << command.words.toStdString();
        QString shown = command.words;
        shown.replace(u'-', QStringLiteral("\\-"));
        EXPECT_TRUE(manual.contains(QStringLiteral("\\fB") + shown + QStringLiteral("\\fP")))
            << command.words.toStdString();
    }
    struct Case {
        QStringList args;
        QString problem;
    };
    const CliCommand& control = cliCommand(QStringLiteral("control"));
    const std::vector<Case> cases = {
        {{opt::db, QStringLiteral("d"), opt::form, QStringLiteral("-7"), opt::json}, {}},
        {{QStringLiteral("--db=d"), opt::form, QStringLiteral("7")}, {}},
        {{opt::db, QStringLiteral("d")}, QStringLiteral("Потрібні параметри --db і --form.")},
        {{opt::db, QStringLiteral("d"), opt::form},
         QStringLiteral("Невідомий або неповний параметр: --form")},
        {{opt::db, QStringLiteral("d"), opt::form, QStringLiteral("1"), QStringLiteral("--yes")},
         QStringLiteral("Невідомий або неповний параметр: --yes")},
        {{opt::db, QStringLiteral("d"), opt::form, QStringLiteral("1"), QStringLiteral("stray")},
         QStringLiteral("Невідомий або неповний параметр: stray")},
    };
    for (const Case& c : cases) {
        const CliOptions parsed = parseCommand(control, c.args);
        EXPECT_EQ(parsed.problem, c.problem) << c.args.join(u' ').toStdString();
        if (c.problem.isEmpty()) {
            EXPECT_EQ(parsed.value(opt::db), QDir::current().absoluteFilePath(QStringLiteral("d")));
            EXPECT_TRUE(parsed.has(opt::form));
        }
    }
    EXPECT_EQ(parseCommand(control, cases[0].args).value(opt::form), QStringLiteral("-7"));
    EXPECT_TRUE(parseCommand(control, cases[0].args).has(opt::json));
    EXPECT_EQ(parseCommand(cliCommand(QStringLiteral("export")),
                           {opt::db, QStringLiteral("d"), opt::medium, QStringLiteral("m")})
                  .problem,
              QStringLiteral("Команда змінює дані без запитань: підтвердіть її параметром --yes."));
}

// The form to a workbook and a file into the form, from the command line: the import shows
// what it changes, changes nothing without --yes, and with it saves through the entry
// window's checks.
TEST(CliSpreadsheet, ExportImportPreviewAndSave) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("db"));
    ASSERT_EQ(runHere({QStringLiteral("demo"), db}, {}).code, 0);
    const QStringList selection{QStringLiteral("--db"),         db,
                                QStringLiteral("--form"),       QStringLiteral("101"),
                                QStringLiteral("--fund"),       QStringLiteral("1"),
                                QStringLiteral("--funds-kind"), QStringLiteral("2")};
    // The numbers of a sheet as openpyxl reads them, by cell.
    const auto numbers = [](const QString& file) {
        QMap<QString, double> found;
        const QJsonObject book = test::readWithOpenpyxl(file);
        const QJsonObject cells = book.value(QStringLiteral("sheets"))
                                      .toArray()
                                      .at(0)
                                      .toObject()
                                      .value(QStringLiteral("cells"))
                                      .toObject();
        for (auto it = cells.begin(); it != cells.end(); ++it)
            if (it.value().toArray().at(0).toString() == QStringLiteral("n"))
                found.insert(it.key(), it.value().toArray().at(1).toDouble());
        return found;
    };
    // Under either locale the numbers are numbers.
    for (const char* locale : {"C.UTF-8", "uk_UA.UTF-8"}) {
        const QString out =
            dir.filePath(QStringLiteral("%1.xlsx").arg(QString::fromLatin1(locale)));
        const CliRun r = runProgram(QStringList{QStringLiteral("export-xlsx")} + selection +
                                        QStringList{QStringLiteral("--out"), out},
                                    locale);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, QStringLiteral("Форму записано у файл %1.\n").arg(out));
        EXPECT_TRUE(numbers(out).values().contains(1032456.78)) << locale;
    }

    const QString csv = dir.filePath(QStringLiteral("з бухгалтерії.csv"));
    test::write(csv, *encodeCp1251(QStringLiteral("КЕКВ;3\n2111;\"1 500,25\"\n9999;1\n")));
    const QStringList import = QStringList{QStringLiteral("import-csv")} + selection +
                               QStringList{QStringLiteral("--in"), csv};
    const CliRun preview = runProgram(import, "uk_UA.UTF-8");
    ASSERT_EQ(preview.code, 0) << preview.err.toStdString();
    EXPECT_TRUE(preview.out.contains(QStringLiteral("→ 1500,25\n"))) << preview.out.toStdString();
    EXPECT_TRUE(
        preview.out.contains(QStringLiteral("Рядок 3 файлу: коду рядка 9999 у формі немає.")));
    EXPECT_TRUE(preview.out.contains(QStringLiteral("нічого не змінено")));
    const QString check = dir.filePath(QStringLiteral("check.xlsx"));
    const QStringList exportCheck = QStringList{QStringLiteral("export-xlsx")} + selection +
                                    QStringList{QStringLiteral("--out"), check};
    ASSERT_EQ(runProgram(exportCheck).code, 0);
    EXPECT_FALSE(numbers(check).values().contains(1500.25));

    const CliRun applied = runProgram(import + QStringList{QStringLiteral("--yes")}, "uk_UA.UTF-8");
    ASSERT_EQ(applied.code, 0) << applied.err.toStdString();
    EXPECT_TRUE(applied.out.endsWith(QStringLiteral("Ведені дані збережені.\n")));
    ASSERT_EQ(runProgram(exportCheck).code, 0);
    EXPECT_TRUE(numbers(check).values().contains(1500.25));

    // A value the save refuses stops the save: nothing is stored, the exit code says so.
    test::write(csv, QStringLiteral("КЕКВ;3\n2111;сто\n").toUtf8());
    const CliRun refused = runProgram(import + QStringList{QStringLiteral("--yes")}, "uk_UA.UTF-8");
    EXPECT_EQ(refused.code, 1);
    EXPECT_FALSE(refused.err.isEmpty());
    ASSERT_EQ(runProgram(exportCheck).code, 0);
    EXPECT_TRUE(numbers(check).values().contains(1500.25));

    // A file that is no workbook is refused with its name.
    test::write(csv, "PK\x03\x04 broken");
    const CliRun broken =
        runProgram(QStringList{QStringLiteral("import-xlsx")} + selection +
                   QStringList{QStringLiteral("--in"), csv, QStringLiteral("--yes")});
    EXPECT_EQ(broken.code, 1);
    EXPECT_TRUE(broken.err.contains(QStringLiteral("не вдалося прочитати як книгу Excel")))
        << broken.err.toStdString();
}

namespace {

// A part of a workbook made of `item(i)` for i from 0 until it holds `bytes` (or, given
// `items`, that many), between its opening and closing texts.
QByteArray repeatedPart(const QByteArray& open, const std::function<QByteArray(int)>& item,
                        const QByteArray& close, qsizetype bytes, int items = -1) {
    QByteArray part = open;
    for (int i = 0; items < 0 ? part.size() < bytes : i < items; ++i) part += item(i);
    return part + close;
}

QByteArray workbookOf(const QByteArray& sheetData, const QByteArray& strings,
                      const QByteArray& styles) {
    std::vector<ZipEntry> parts;
    parts.emplace_back(QStringLiteral("xl/workbook.xml"),
                       QByteArray("<workbook xmlns:r=\"r\"><sheets><sheet name=\"1\" "
                                  "r:id=\"rId1\"/></sheets></workbook>"));
    parts.emplace_back(QStringLiteral("xl/_rels/workbook.xml.rels"),
                       QByteArray("<Relationships><Relationship Id=\"rId1\" "
                                  "Target=\"worksheets/sheet1.xml\"/></Relationships>"));
    parts.emplace_back(QStringLiteral("xl/styles.xml"), styles);
    parts.emplace_back(QStringLiteral("xl/sharedStrings.xml"), strings);
    parts.emplace_back(QStringLiteral("xl/worksheets/sheet1.xml"), sheetData);
    return writeZip(parts);
}

}  // namespace

// A small workbook that unpacks into parts of 63 MB, or one at the very limits of a sheet,
// is read within a bounded memory: refused as too large, or read and matched, never
// holding gigabytes, never told with a wrong reason.
TEST(CliSpreadsheet, AnAmplifyingWorkbookIsReadInBoundedMemory) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("db"));
    ASSERT_EQ(runHere({QStringLiteral("demo"), db}, {}).code, 0);
    constexpr qsizetype part = qsizetype(63) << 20;
    // Parts of 63 MB each that pack into a few megabytes: the sheet, the shared strings and
    // the styles, or the one named with the others small.
    const auto amplifying = [](const char* only) {
        const auto big = [&](const char* which) { return !only || qstrcmp(only, which) == 0; };
        return workbookOf(
            repeatedPart(
                "<worksheet><sheetData>",
                [](int i) {
                    return QByteArray("<row r=\"") + QByteArray::number(i + 1) + "\"><c r=\"C" +
                           QByteArray::number(i + 1) + "\"><v>" + QByteArray::number(i % 1000) +
                           "</v></c></row>";
                },
                "</sheetData></worksheet>", big("sheet") ? part : 0),
            repeatedPart(
                "<sst>",
                [](int i) { return "<si><t>" + QByteArray::number(i % 1000) + "</t></si>"; },
                "</sst>", big("strings") ? part : 0),
            repeatedPart(
                "<styleSheet><cellXfs>",
                [](int i) { return "<xf numFmtId=\"" + QByteArray::number(i % 200) + "\"/>"; },
                "</cellXfs></styleSheet>", big("styles") ? part : 0));
    };
    // A sheet of nearly as many cells as may be read, 20 numbers a row, and shared strings
    // within their bound: read whole, then matched.
    const auto atTheLimits = [] {
        return workbookOf(
            repeatedPart(
                "<worksheet><sheetData>",
                [](int i) {
                    QByteArray row = "<row r=\"" + QByteArray::number(i + 1) + "\">";
                    for (int c = 0; c < 20; ++c)
                        row += "<c><v>" + QByteArray::number(i * 20 + c) + "</v></c>";
                    return row + "</row>";
                },
                "</sheetData></worksheet>", 0, 99000),
            repeatedPart(
                "<sst>",
                [](int i) { return "<si><t>рядок тексту " + QByteArray::number(i) + "</t></si>"; },
                "</sst>", qsizetype(20) << 20),
            "<styleSheet/>");
    };
    const struct {
        const char* name;
        std::function<QByteArray()> make;
        QString says;
    } cases[] = {
        {"three parts of 63 MB", [&] { return amplifying(nullptr); }, QStringLiteral("завеликий")},
        {"shared strings of 63 MB", [&] { return amplifying("strings"); },
         QStringLiteral("завеликий")},
        {"a sheet of 63 MB", [&] { return amplifying("sheet"); }, QStringLiteral("завеликий")},
        {"a sheet at the limits", atTheLimits,
         QStringLiteral("У файлі немає стовпця з кодами рядків цієї форми")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("big.xlsx"));
        test::write(file, c.make());
        // The program's own peak, as time(1) measures it for a child of its own.
        QProcess p;
        p.start(QStringLiteral("/usr/bin/time"),
                {QStringLiteral("-f"), QStringLiteral("peak %M"), QStringLiteral(ZELVAN_CLI_PATH),
                 QStringLiteral("import-xlsx"), QStringLiteral("--db"), db,
                 QStringLiteral("--form"), QStringLiteral("101"), QStringLiteral("--fund"),
                 QStringLiteral("1"), QStringLiteral("--funds-kind"), QStringLiteral("2"),
                 QStringLiteral("--in"), file, QStringLiteral("--yes")});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
        const qsizetype at = err.lastIndexOf(QStringLiteral("peak "));
        ASSERT_GE(at, 0) << err.toStdString();
        const long peakKb = err.mid(at + 5).trimmed().toLong();
        EXPECT_GT(peakKb, 0);
        EXPECT_LE(peakKb, 256 * 1024) << "peak RSS in kB";
        std::cout << c.name << ": " << QFileInfo(file).size() / 1024 << " kB packed, peak RSS "
                  << peakKb / 1024 << " MB" << std::endl;
    }
}
