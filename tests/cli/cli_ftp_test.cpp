// The FTP exchange of zelvan-cli against a real server on 127.0.0.1, as a scheduled job
// runs it.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "core/config/config_file.h"
#include "core/exchange/ftp_exchange.h"
#include "core/formats/text_codec.h"
#include "core/formats/zip_archive.h"
#include "core/model/database_folder.h"
#include "core/model/schema.h"
#include "core/storage/sqlite_database.h"
#include "support/ftp_server.h"
#include "support/printers.h"
#include "support/test_files.h"

using namespace zelvan;
using namespace zelvan::test;

namespace {

struct CliRun {
    int code;
    QString out;
    QString err;
};

// A workstation with the demo database and a configuration for the server.
class CliFtp : public ::testing::Test {
  protected:
    void SetUp() override { configure(server); }

    void configure(const FtpServer& to, const QString& user = QStringLiteral("zelvan")) {
        if (!QFileInfo::exists(QDir(db()).filePath(kDatabaseFileName)))
            createDatabaseFolder(db(), true);
        ConfigFile config;
        config.setValue(QStringLiteral("Dir"), dir.filePath(QStringLiteral("program")));
        config.setValue(QStringLiteral("DB_Dir"), db());
        config.setValue(QStringLiteral("FTP_KOD_OBJ"), QStringLiteral("31245"));
        config.setValue(QStringLiteral("FTP_KOD_STAN"), QStringLiteral("1"));
        config.setValue(QStringLiteral("FTP_KOD_DANPER"), QStringLiteral("41"));
        config.setValue(QStringLiteral("FTP_Directory"), ftp());
        config.setValue(QStringLiteral("FTP_IP_Server"), QStringLiteral("127.0.0.1"));
        config.setValue(QStringLiteral("FTP_Port"), QString::number(to.port));
        config.setValue(QStringLiteral("FTP_User"), user);
        config.setValue(QStringLiteral("FTP_Password"), QStringLiteral("secret"));
        QDir().mkpath(dir.filePath(QStringLiteral("program")));
        config.save(configPath());
    }

    QString db() const { return dir.filePath(QStringLiteral("db")); }
    QString ftp() const { return dir.filePath(QStringLiteral("ftp files")); }
    QString configPath() const { return dir.filePath(QStringLiteral("program/Local_Zelvan.ini")); }

    CliRun ftpCommand(const QString& action, const QStringList& more = {}) {
        QProcess cli;
        cli.start(QStringLiteral(ZELVAN_CLI_PATH),
                  QStringList{QStringLiteral("ftp"), action, QStringLiteral("--db"), db(),
                              QStringLiteral("--config"), configPath(),
                              QStringLiteral("--workstation"), QStringLiteral("4242")} +
                      more);
        EXPECT_TRUE(cli.waitForFinished(60000));
        return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()),
                QString::fromUtf8(cli.readAllStandardError())};
    }

    // An answer archive on the server: the demo database with form 101 renamed.
    void putAnswer(const QString& name, const QString& formName) {
        QTemporaryDir source;
        createDatabaseFolder(source.path(), true);
        {
            SqliteDatabase answer(QDir(source.path()).filePath(kDatabaseFileName),
                                  SqliteDatabase::Mode::OpenExisting);
            answer.exec(QStringLiteral("update S_FORM set NAME_FORM = :n where KOD_FORM = 101"),
                        {{QStringLiteral(":n"), formName}});
            answer.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        write(server.path(QStringLiteral("Otpravka/rar/4242/") + name),
              writeZip({{QStringLiteral("zelvan.sqlite"),
                         read(QDir(source.path()).filePath(kDatabaseFileName))}}));
    }

    QString formName() {
        SqliteDatabase database(QDir(db()).filePath(kDatabaseFileName),
                                SqliteDatabase::Mode::ReadOnly);
        QSqlQuery q =
            database.exec(QStringLiteral("select NAME_FORM from S_FORM where KOD_FORM = 101"));
        return q.next() ? q.value(0).toString() : QString();
    }

    QStringList serverFiles() const {
        QStringList files;
        QDirIterator it(server.home.path(), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) files << QDir(server.home.path()).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    FtpServer server;
    QTemporaryDir dir;
};

}  // namespace

TEST_F(CliFtp, RequestAnswerFetchAndApplyEndToEnd) {
    const CliRun request = ftpCommand(QStringLiteral("request-data"));
    ASSERT_EQ(request.code, 0) << request.err.toStdString();
    EXPECT_EQ(request.out, QStringLiteral("001\n"));
    const QByteArray expected = "Kod_Obj=31245\r\nKod_Stan=1\r\nKod_Danper=41\r\n";
    EXPECT_EQ(read(server.path(QStringLiteral("Otpravka/IN/4242/001.ftp"))), expected);
    EXPECT_EQ(read(ftp() + QStringLiteral("/Otpravka/001.ftp")), expected);

    // The department answers; fetched without --apply, the answer is only looked at: it
    // stays pending, however often it is fetched.
    const QString before = formName();
    putAnswer(QStringLiteral("001.zip"), QStringLiteral("Перша відповідь"));
    const QString pendingNote = QStringLiteral(
        "Відповіді не внесено до бази даних: вони чекатимуть на сервері, доки їх не буде внесено "
        "командою з --apply --yes.\n");
    for (int time = 0; time < 2; ++time) {
        const CliRun fetched = ftpCommand(QStringLiteral("fetch-answers"));
        ASSERT_EQ(fetched.code, 0) << fetched.err.toStdString();
        EXPECT_EQ(fetched.out,
                  QStringLiteral("Отримані дані по заявці №001 на прийом даних.\n") + pendingNote);
        EXPECT_FALSE(QFileInfo::exists(ftp() + QStringLiteral("/Otpravka/001.zip")));
        EXPECT_EQ(formName(), before);
    }

    // Applied later, after a backup of the database as it was; then never again.
    const CliRun applied = ftpCommand(QStringLiteral("fetch-answers"),
                                      {QStringLiteral("--apply"), QStringLiteral("--yes")});
    ASSERT_EQ(applied.code, 0) << applied.err.toStdString();
    const QStringList lines = applied.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << applied.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Отримані дані по заявці №001 на прийом даних."));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Резервна копія бази даних: ") + db() +
                                    QStringLiteral("/backup/")));
    EXPECT_EQ(lines[2], QStringLiteral("Копіювання даних завершилося."));
    EXPECT_EQ(formName(), QStringLiteral("Перша відповідь"));
    SqliteDatabase backup(lines[1].mid(lines[1].indexOf(u':') + 2), SqliteDatabase::Mode::ReadOnly);
    QSqlQuery old =
        backup.exec(QStringLiteral("select NAME_FORM from S_FORM where KOD_FORM = 101"));
    ASSERT_TRUE(old.next());
    EXPECT_EQ(old.value(0).toString(), before);
    EXPECT_EQ(ftpCommand(QStringLiteral("fetch-answers"),
                         {QStringLiteral("--apply"), QStringLiteral("--yes")})
                  .out,
              QString());

    // An answer that cannot be applied is told, and offered again at the next run.
    write(server.path(QStringLiteral("Otpravka/rar/4242/003.zip")), "PK\x03\x04 broken");
    for (int time = 0; time < 2; ++time) {
        const CliRun broken = ftpCommand(QStringLiteral("fetch-answers"),
                                         {QStringLiteral("--apply"), QStringLiteral("--yes")});
        EXPECT_EQ(broken.code, 1);
        EXPECT_EQ(broken.out, QStringLiteral("Отримані дані по заявці №003 на прийом даних.\n"));
        EXPECT_TRUE(broken.err.endsWith(QStringLiteral(
            "Відповідь №003 не внесено до бази даних; її буде запропоновано знову.\n")))
            << broken.err.toStdString();
    }
    EXPECT_EQ(formName(), QStringLiteral("Перша відповідь"));
}

// A name with control characters is refused by itself, told with them escaped, and the
// other answers still come; nothing of it is written locally.
TEST_F(CliFtp, AnAnswerNamedWithControlCharactersIsToldAndTheOthersStillCome) {
    putAnswer(QStringLiteral("001\x1B[2J.zip"), QStringLiteral("Через ESC"));
    putAnswer(QStringLiteral("002\r.zip"), QStringLiteral("Через CR"));
    putAnswer(QStringLiteral("003.zip"), QStringLiteral("Добра відповідь"));
    for (int run = 0; run < 2; ++run) {
        const CliRun r = ftpCommand(QStringLiteral("fetch-answers"),
                                    {QStringLiteral("--apply"), QStringLiteral("--yes")});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral(
            "Файл \"001\\x1B[2J.zip\" на сервері не прийнято: у його назві є керівні "
            "символи або розділювачі папок.")))
            << r.err.toStdString();
        // A CR reaches the client as a line break of the listing: the pieces are no files of
        // the server, and are told so one by one.
        EXPECT_FALSE(r.err.contains(QChar(0x1B)));
        if (run == 0) {
            EXPECT_TRUE(
                r.out.startsWith(QStringLiteral("Отримані дані по заявці №003 на прийом даних.\n")))
                << r.out.toStdString();
        } else {
            EXPECT_EQ(r.out, QString());
        }
    }
    EXPECT_EQ(formName(), QStringLiteral("Добра відповідь"));
    EXPECT_EQ(QDir(ftp() + QStringLiteral("/Otpravka"))
                  .entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("003.zip")});
}

// One run takes at most so many answers; the rest waits on the server for the next run,
// and the run says how many.
TEST_F(CliFtp, ARunTakesAtMostItsShareOfTheAnswers) {
    for (int n = 1; n <= kPollAnswerLimit + 2; ++n)
        write(server.path(QStringLiteral("Otpravka/rar/4242/%1.zip").arg(n, 3, 10, QChar(u'0'))),
              "PK\x05\x06");
    const CliRun r = ftpCommand(QStringLiteral("fetch-answers"));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), kPollAnswerLimit + 2) << r.out.toStdString();
    EXPECT_EQ(lines[kPollAnswerLimit - 1],
              QStringLiteral("Отримані дані по заявці №100 на прийом даних."));
    EXPECT_EQ(lines[kPollAnswerLimit], answersLeftMessage(2));
    EXPECT_TRUE(
        lines[kPollAnswerLimit].startsWith(QStringLiteral("Ще 2 відповідей чекають на сервері")));
}

TEST_F(CliFtp, TheValuesLandUnderTheHomeFolderOnlyAfterAnAnswerFolderWasListed) {
    QDir().mkpath(server.path(QStringLiteral("Otpravka/rar/4242")));
    ASSERT_EQ(ftpCommand(QStringLiteral("fetch-answers")).code, 0);
    const CliRun sent = ftpCommand(QStringLiteral("send-values"));
    ASSERT_EQ(sent.code, 0) << sent.err.toStdString();
    EXPECT_EQ(sent.out, QStringLiteral("Відправлення даних завершилося.\n"));
    EXPECT_EQ(serverFiles(), QStringList{QStringLiteral("Priyom/4242/31245_1_41.zip")});
    const std::vector<ZipEntry> entries = readZip(
        read(server.path(QStringLiteral("Priyom/4242/31245_1_41.zip"))), QStringLiteral("x"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, QStringLiteral("Znachenie.DB"));
}

TEST_F(CliFtp, SelectionRequestsAndTheirAnswersWithTheirFields) {
    const CliRun request =
        ftpCommand(QStringLiteral("request-selection"),
                   {QStringLiteral("--name"), QStringLiteral("Ліцей № 7"),
                    QStringLiteral("--number"), QString(), QStringLiteral("--code"),
                    QStringLiteral("02145678"), QStringLiteral("--street"), QString(),
                    QStringLiteral("--house"), QString(), QStringLiteral("--block"), QString()});
    ASSERT_EQ(request.code, 0) << request.err.toStdString();
    EXPECT_EQ(request.out, QStringLiteral("001\n"));
    EXPECT_EQ(read(server.path(QStringLiteral("Zamov/IN/4242/001.ftp"))),
              *encodeCp1251(QStringLiteral("Short_Name_Obj=Ліцей № 7\r\nKod_ZKPO=02145678\r\n")));

    write(
        server.path(QStringLiteral("Zamov/Out/4242/001.ftp")),
        *encodeCp1251(QStringLiteral("Count_Predpr=1\r\n1@Назва=Ліцей № 7\r\n1@Номер=7\r\n1@Орган "
                                     "госп управлыння (ЗКГНГ)=Міськвно\r\n")));
    const CliRun answers = ftpCommand(QStringLiteral("fetch-selection-answers"));
    ASSERT_EQ(answers.code, 0) << answers.err.toStdString();
    const QStringList lines = answers.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2 + 23) << answers.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Отримана відповідь на заявку 001.ftp."));
    EXPECT_EQ(lines[1], QStringLiteral("  Ліцей № 7 №7"));
    EXPECT_EQ(lines[2], QStringLiteral("    Назва\tЛіцей № 7"));
    EXPECT_EQ(lines[8], QStringLiteral("    Орган госп управління (ЗКГНГ)\tМіськвно"));
    EXPECT_EQ(ftpCommand(QStringLiteral("fetch-selection-answers")).out, QString());  // never twice

    // A field with a line break would add a key of its own: refused, nothing written or sent.
    const QStringList filesBefore = serverFiles();
    for (const QString& hostile :
         {QStringLiteral("Школа\r\nKod_ZKPO=99999999"), QStringLiteral("Школа\nKod_ZKPO=9"),
          QStringLiteral("Школа\rX=1")}) {
        const CliRun injected = ftpCommand(
            QStringLiteral("request-selection"),
            {QStringLiteral("--name"), QStringLiteral("Ліцей"), QStringLiteral("--street"), hostile,
             QStringLiteral("--code"), QStringLiteral("12345678")});
        EXPECT_EQ(injected.code, 2);
        EXPECT_TRUE(injected.err.startsWith(
            QStringLiteral("Поле \"Вулиця\" заявки містить розрив рядка або нульовий символ. "
                           "Виправте його; заявку не записано.\n")))
            << injected.err.toStdString();
    }
    EXPECT_EQ(serverFiles(), filesBefore);
    EXPECT_FALSE(QFileInfo::exists(ftp() + QStringLiteral("/ZAMOV/OUT/002.ftp")));
}

TEST_F(CliFtp, FailuresSayTheWindowsWordsWithTheExitCodes) {
    struct Case {
        const char* what;
        QString action;
        QStringList more;
        int code;
        QString message;
    };
    const std::vector<Case> usage = {
        {"unknown action",
         QStringLiteral("upload-everything"),
         {},
         2,
         QStringLiteral("Невідома дія команди ftp")},
        {"apply without yes",
         QStringLiteral("fetch-answers"),
         {QStringLiteral("--apply")},
         2,
         QStringLiteral("--yes")},
        {"stray option",
         QStringLiteral("send-values"),
         {QStringLiteral("--colour")},
         2,
         QStringLiteral("--colour")},
    };
    for (const Case& c : usage) {
        const CliRun r = ftpCommand(c.action, c.more);
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_TRUE(r.err.contains(c.message)) << c.what << ": " << r.err.toStdString();
    }

    // An account that may only read: the request is refused, its number freed.
    configure(server, QStringLiteral("reader"));
    const CliRun refused = ftpCommand(QStringLiteral("request-data"));
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.startsWith(QStringLiteral("Помилка при передачі заявки на сервер\n")))
        << refused.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(ftp() + QStringLiteral("/Otpravka/001.ftp")));
    const CliRun values = ftpCommand(QStringLiteral("send-values"));
    EXPECT_EQ(values.code, 1);
    EXPECT_TRUE(values.err.startsWith(QStringLiteral("Помилка при передачі даних на сервер\n")))
        << values.err.toStdString();

    // No server at all.
    configure(server);
    server.process.kill();
    server.process.waitForFinished();
    const CliRun nobody = ftpCommand(QStringLiteral("request-data"));
    EXPECT_EQ(nobody.code, 1);
    EXPECT_TRUE(nobody.err.startsWith(QStringLiteral("Зв'язку з сервером нема.\n")))
        << nobody.err.toStdString();
}

TEST(CliFtpTls, ARequestOverExplicitTls) {
    QTemporaryDir keys;
    ASSERT_TRUE(makeCertificate(keys));
    FtpServer server(keys.filePath(QStringLiteral("both.pem")));
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("db"));
    createDatabaseFolder(db, true);
    ConfigFile config;
    config.setValue(QStringLiteral("FTP_KOD_OBJ"), QStringLiteral("31245"));
    config.setValue(QStringLiteral("FTP_KOD_STAN"), QStringLiteral("1"));
    config.setValue(QStringLiteral("FTP_KOD_DANPER"), QStringLiteral("41"));
    config.setValue(QStringLiteral("FTP_Directory"), dir.filePath(QStringLiteral("ftp")));
    config.setValue(QStringLiteral("FTP_IP_Server"), QStringLiteral("127.0.0.1"));
    config.setValue(QStringLiteral("FTP_Port"), QString::number(server.port));
    config.setValue(QStringLiteral("FTP_User"), QStringLiteral("zelvan"));
    config.setValue(QStringLiteral("FTP_Password"), QStringLiteral("secret"));
    config.setValue(QStringLiteral("FTP_TLS"), QStringLiteral("1"));
    const QString configPath = dir.filePath(QStringLiteral("Local_Zelvan.ini"));
    config.save(configPath);
    const QStringList common{QStringLiteral("--db"),          db,
                             QStringLiteral("--config"),      configPath,
                             QStringLiteral("--workstation"), QStringLiteral("9")};
    QProcess cli;
    cli.start(
        QStringLiteral(ZELVAN_CLI_PATH),
        QStringList{QStringLiteral("ftp"), QStringLiteral("request-data")} + common +
            QStringList{QStringLiteral("--ca-file"), keys.filePath(QStringLiteral("cert.pem"))});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(cli.readAllStandardOutput(), QByteArray("001\n"));
    EXPECT_TRUE(QFileInfo::exists(server.path(QStringLiteral("Otpravka/IN/9/001.ftp"))));

    // Without trusting the certificate there is no connection.
    QProcess untrusted;
    untrusted.start(QStringLiteral(ZELVAN_CLI_PATH),
                    QStringList{QStringLiteral("ftp"), QStringLiteral("request-data")} + common);
    ASSERT_TRUE(untrusted.waitForFinished(60000));
    EXPECT_EQ(untrusted.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(untrusted.readAllStandardError())
                    .startsWith(QStringLiteral("Зв'язку з сервером нема.")));
}
