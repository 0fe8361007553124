#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "core/app/ftp_commands.h"
#include "core/exchange/data_exchange.h"
#include "core/exchange/ftp_exchange.h"
#include "core/formats/zip_archive.h"
#include "core/model/database_folder.h"
#include "core/model/schema.h"
#include "core/model/tdm.h"
#include "core/net/ftp_client.h"
#include "core/storage/sqlite_database.h"
#include "support/ftp_exchange_fixture.h"
#include "support/printers.h"
#include "support/test_files.h"

using namespace zelvan;
using namespace zelvan::test;

// The exchange tests share the workstation of the fixture.
using FtpExchange = FtpExchangeFixture;

namespace {

// The permission bits of a file: the request, the values and the answers are the
// organisation's, readable by their owner alone.
unsigned fileMode(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return 0;
    return status.st_mode & 0777;
}

}  // namespace

TEST(FtpNames, NumbersFoldersAndTheCodesCheck) {
    EXPECT_EQ(requestNumberText(1), QStringLiteral("001"));
    EXPECT_EQ(requestNumberText(27), QStringLiteral("027"));
    EXPECT_EQ(requestNumberText(1234), QStringLiteral("1234"));
    EXPECT_EQ(requestFolder(QStringLiteral("17")), QStringLiteral("Otpravka/IN/17"));
    EXPECT_EQ(answerFolder(QStringLiteral("17")), QStringLiteral("Otpravka/rar/17"));
    EXPECT_EQ(valuesFolder(QString()), QStringLiteral("Priyom"));
    AppSettings s;
    s.ftpKodObj = QStringLiteral("1");
    s.ftpKodStan = QStringLiteral("1");
    EXPECT_TRUE(
        missingCodesMessage(s).startsWith(QStringLiteral("Не заповнено поле \"Код організації\"")));
    s.ftpKodDanper = QStringLiteral("41");
    EXPECT_EQ(missingCodesMessage(s), QString());
}

TEST_F(FtpExchange, DataRequestsAreNumberedWrittenAndUploaded) {
    write(settings.ftpDirectory + QStringLiteral("/Otpravka/001.ftp"), "old");
    write(settings.ftpDirectory + QStringLiteral("/Otpravka/002.ftp"), "old");
    std::vector<qint64> progress;
    EXPECT_EQ(sendDataRequest(client, settings, ws,
                              [&](qint64 sent, qint64) { progress.push_back(sent); }),
              QStringLiteral("003"));
    const QByteArray expected = "Kod_Obj=31245\r\nKod_Stan=1\r\nKod_Danper=41\r\n";
    EXPECT_EQ(read(settings.ftpDirectory + QStringLiteral("/Otpravka/003.ftp")), expected);
    EXPECT_EQ(fileMode(settings.ftpDirectory + QStringLiteral("/Otpravka/003.ftp")), 0600u);
    EXPECT_EQ(read(server.path(QStringLiteral("Otpravka/IN/") + ws + QStringLiteral("/003.ftp"))),
              expected);
    // Every byte handed over, the server's word awaited; the whole size once the server
    // has the file under its name, never before.
    EXPECT_EQ(progress, (std::vector<qint64>{kUploadAwaitingServer, expected.size()}));

    // A refused upload frees its number.
    FtpClient reader(account(QStringLiteral("reader")));
    try {
        sendDataRequest(reader, settings, ws);
        FAIL();
    } catch (const FtpError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Помилка при передачі заявки на сервер"));
    }
    EXPECT_FALSE(QFileInfo::exists(settings.ftpDirectory + QStringLiteral("/Otpravka/004.ftp")));
    EXPECT_EQ(sendDataRequest(client, settings, ws), QStringLiteral("004"));
}

TEST_F(FtpExchange, TheValuesGoAsAZipOfTheValuesTable) {
    const QString archive = sendValues(client, dm, settings, ws);
    EXPECT_EQ(archive, QDir(settings.dbDir).filePath(QStringLiteral("31245_1_41.zip")));
    const QByteArray sent =
        read(server.path(QStringLiteral("Priyom/") + ws + QStringLiteral("/31245_1_41.zip")));
    EXPECT_EQ(sent, read(archive));
    EXPECT_EQ(fileMode(archive), 0600u);
    const std::vector<ZipEntry> entries = readZip(sent, QStringLiteral("sent"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, QStringLiteral("Znachenie.DB"));
    write(local.filePath(QStringLiteral("check.db")), entries[0].data);
    SqliteDatabase values(local.filePath(QStringLiteral("check.db")),
                          SqliteDatabase::Mode::OpenExisting);
    QSqlQuery count = values.exec(QStringLiteral("select count(*) from ZNACHENIE"));
    QSqlQuery live = dm.db().exec(QStringLiteral("select count(*) from ZNACHENIE"));
    ASSERT_TRUE(count.next() && live.next());
    EXPECT_EQ(count.value(0).toInt(), live.value(0).toInt());
    EXPECT_FALSE(values.hasTable(QStringLiteral("SORG")));

    FtpClient reader(account(QStringLiteral("reader")));
    QFile::remove(server.path(QStringLiteral("Priyom/") + ws + QStringLiteral("/31245_1_41.zip")));
    try {
        sendValues(reader, dm, settings, ws);
        FAIL();
    } catch (const FtpError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Помилка при передачі даних на сервер"));
    }
    EXPECT_TRUE(QFileInfo::exists(archive));  // the archive stays
}

TEST_F(FtpExchange, AnswersAreDownloadedOnceAndApplyLikeAnUpdate) {
    EXPECT_TRUE(fetchNewAnswers(client, settings, ws).empty());  // no folder on the server yet

    QTemporaryDir source;
    createDatabaseFolder(source.path(), true);
    {
        SqliteDatabase answer(QDir(source.path()).filePath(kDatabaseFileName),
                              SqliteDatabase::Mode::OpenExisting);
        answer.exec(
            QStringLiteral("update S_FORM set NAME_FORM = 'З відповіді' where KOD_FORM = 101"));
        answer.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    write(server.path(QStringLiteral("Otpravka/rar/") + ws + QStringLiteral("/007.RAR.zip")),
          writeZip({{QStringLiteral("zelvan.sqlite"),
                     read(QDir(source.path()).filePath(kDatabaseFileName))}}));
    write(server.path(QStringLiteral("Otpravka/rar/") + ws + QStringLiteral("/readme.txt")),
          "not an answer");

    const std::vector<ReceivedAnswer> first = fetchNewAnswers(client, settings, ws);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].name, QStringLiteral("007.RAR.zip"));
    EXPECT_EQ(first[0].number,
              QStringLiteral("007.zip"));  // only the first ".rar" goes, in any letter case
    EXPECT_EQ(first[0].localPath, settings.ftpDirectory + QStringLiteral("/Otpravka/007.RAR.zip"));
    EXPECT_EQ(fileMode(first[0].localPath), 0600u);
    EXPECT_TRUE(fetchNewAnswers(client, settings, ws).empty());  // never twice

    const ExchangePlaces places = placesFor(DatabaseLocation(settings.dbDir), settings,
                                            local.filePath(QStringLiteral("cfg.ini")));
    const ExchangeOutcome outcome = applyUpdateArchive(
        dm, places, first[0].localPath, QDateTime(QDate(2026, 12, 11), QTime(9, 0)), UserLocale());
    EXPECT_TRUE(QFileInfo::exists(outcome.backupPath));
    QSqlQuery name =
        dm.db().exec(QStringLiteral("select NAME_FORM from S_FORM where KOD_FORM = 101"));
    ASSERT_TRUE(name.next());
    EXPECT_EQ(name.value(0).toString(), QStringLiteral("З відповіді"));
}

TEST_F(FtpExchange, EveryPathStartsAtTheHomeFolderWhateverTheLastCommandDid) {
    // The answer folder exists and was polled: the connection last stood in it.
    QDir().mkpath(server.path(QStringLiteral("Otpravka/rar/") + ws));
    EXPECT_EQ(pendingAnswers(client, settings, ws), QStringList());
    const QString archive = sendValues(client, dm, settings, ws);
    const QString sent = QStringLiteral("Priyom/") + ws + QStringLiteral("/31245_1_41.zip");
    EXPECT_EQ(read(server.path(sent)), read(archive));
    // Nothing anywhere else on the server.
    QStringList files;
    QDirIterator it(server.home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(server.home.path()).relativeFilePath(it.next());
    EXPECT_EQ(files, QStringList{sent});

    // A request after a listing deep down, and a selection request after that.
    EXPECT_EQ(sendDataRequest(client, settings, ws), QStringLiteral("001"));
    EXPECT_TRUE(QFileInfo::exists(
        server.path(QStringLiteral("Otpravka/IN/") + ws + QStringLiteral("/001.ftp"))));
    EXPECT_EQ(
        sendSelectionRequest(&client, settings, ws, {QStringLiteral("Ліцей"), {}, {}, {}, {}, {}}),
        QStringLiteral("001"));
    EXPECT_TRUE(QFileInfo::exists(
        server.path(QStringLiteral("Zamov/IN/") + ws + QStringLiteral("/001.ftp"))));
}

// One poll of the answers, one rule for every failure: an answer that cannot be taken
// (a name that cannot be a file's, one larger than any answer) is refused with its reason
// and left on the server; the server gone stops the poll, and what came before is kept.
TEST_F(FtpExchange, APollRefusesWhatItCannotTakeAndKeepsWhatCameBeforeTheServerWent) {
    const QString folder = QStringLiteral("Otpravka/rar/") + ws + u'/';
    write(server.path(folder + QStringLiteral("001.zip")), writeZip({{QStringLiteral("a"), "1"}}));
    write(server.path(folder + QStringLiteral("002.zip")), writeZip({{QStringLiteral("b"), "2"}}));
    write(server.path(folder + QStringLiteral("003\x1b.zip")), "escape");
    {
        // Larger than any answer may be: the server's size refuses it before a byte comes.
        QFile huge(server.path(folder + QStringLiteral("004.zip")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(kAnswerDownloadLimit + 1));
    }
    int downloads = 0;
    const AnswerPoll first = pollDataAnswers(client, settings, ws, {.beforeEach = [&] {
                                                 ++downloads;
                                                 return true;
                                             }});
    EXPECT_EQ(first.stopped, nullptr);
    ASSERT_EQ(first.received.size(), 2u);
    EXPECT_EQ(first.received[0].name, QStringLiteral("001.zip"));
    EXPECT_EQ(first.received[1].name, QStringLiteral("002.zip"));
    ASSERT_EQ(first.refused.size(), 2u);
    EXPECT_TRUE(first.refused[0].why.contains(QStringLiteral("\\x1B")))
        << first.refused[0].why.toStdString();
    EXPECT_EQ(first.refused[1].name, QStringLiteral("004.zip"));
    EXPECT_FALSE(QFileInfo::exists(
        QDir(settings.ftpDirectory).filePath(QStringLiteral("Otpravka/004.zip"))));

    // Refused ones stay pending, asked again at the next poll; taken ones are not.
    const AnswerPoll again = pollDataAnswers(client, settings, ws);
    EXPECT_TRUE(again.received.empty());
    EXPECT_EQ(again.refused.size(), 2u);

    // The server gone between two answers: the first is kept, the poll says it stopped.
    write(server.path(folder + QStringLiteral("005.zip")), writeZip({{QStringLiteral("c"), "3"}}));
    write(server.path(folder + QStringLiteral("006.zip")), writeZip({{QStringLiteral("d"), "4"}}));
    QFile::remove(server.path(folder + QStringLiteral("004.zip")));
    int asked = 0;
    const AnswerPoll cut = pollDataAnswers(client, settings, ws, {.beforeEach = [&] {
                                               if (++asked == 2) {
                                                   server.process.kill();
                                                   server.process.waitForFinished();
                                               }
                                               return true;
                                           }});
    EXPECT_NE(cut.stopped, nullptr);
    ASSERT_EQ(cut.received.size(), 1u);
    EXPECT_EQ(cut.received[0].name, QStringLiteral("005.zip"));
    EXPECT_TRUE(QFileInfo::exists(cut.received[0].localPath));
}
