#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/app/app_state.h"
#include "core/config/config_file.h"
#include "core/formats/zip_archive.h"
#include "core/model/database_folder.h"
#include "core/model/schema.h"
#include "core/net/ftp_client.h"
#include "core/storage/sqlite_database.h"
#include "core/trust/signature.h"
#include "support/ftp_server.h"
#include "support/manifest_fixture.h"
#include "support/printers.h"
#include "support/scripted_prompter.h"
#include "support/test_files.h"
#include "ui/app/zastavka_form.h"
#include "ui/exchange/ftp_main_form.h"
#include "ui/exchange/ftp_zapros_form.h"
#include "ui/exchange/upload_bar.h"
#include "ui/main/window_registry.h"

using namespace zelvan;
using namespace zelvan::test;

namespace {

// Until the window's commands on the line are done.
void settle(const TFTP_Main_Form& window) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, 30000));
}

const QString kQuestion = QStringLiteral(
    "Ви бажаєте ці дані внести до бази даних? Увага! Якщо ви натисните \"Так\", то всі дані, які "
    "знаходяться у Вашій базі "
    "даних будуть перезаписані отриманими даними, тобто будуть знищені. Якщо ви помилково "
    "відправили цю заявку, то "
    "натисніть \"Ні\".");

class FtpWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString db = dir.filePath(QStringLiteral("db"));
        createDatabaseFolder(db, true);
        state.configPath = dir.filePath(QStringLiteral("Local_Zelvan.ini"));
        ConfigFile config;
        config.setValue(key::DB_Dir, db);
        config.setValue(key::FTP_KOD_OBJ, QStringLiteral("31245"));
        config.setValue(key::FTP_KOD_STAN, QStringLiteral("1"));
        config.setValue(key::FTP_KOD_DANPER, QStringLiteral("41"));
        config.setValue(key::FTP_Directory, dir.filePath(QStringLiteral("ftp")));
        config.setValue(key::FTP_IP_Server, QStringLiteral("127.0.0.1"));
        config.setValue(key::FTP_Port, QString::number(server.port));
        config.setValue(key::FTP_User, QStringLiteral("zelvan"));
        config.setValue(key::FTP_Password, QStringLiteral("secret"));
        config.save(state.configPath);
        state.settings = AppSettings::fromConfig(config);
        state.workstationId = QStringLiteral("123");
        state.ftpPollMs = 0;
        state.ftpAnswerDelayMs = 0;
        state.dm.pointAt(DatabaseLocation(db));
        state.dm.probe();
        windows = std::make_unique<WindowRegistry>(state, prompter);
        form = std::make_unique<TFTP_Main_Form>(state, prompter, *windows);
        form->setEndProgram([this] { ++ended; });
    }

    // An answer archive on the server: the demo database with form 101 renamed (and
    // whatever `change` does more), with other files beside it.
    void putAnswer(const QString& name, const QString& formName,
                   const std::function<void(const Database&)>& change = {},
                   std::vector<ZipEntry> files = {}) {
        QTemporaryDir source;
        createDatabaseFolder(source.path(), true);
        {
            SqliteDatabase answer(QDir(source.path()).filePath(kDatabaseFileName),
                                  SqliteDatabase::Mode::OpenExisting);
            answer.exec(QStringLiteral("update S_FORM set NAME_FORM = :n where KOD_FORM = 101"),
                        {{QStringLiteral(":n"), formName}});
            if (change) change(answer);
            answer.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        files.insert(files.begin(), {QStringLiteral("zelvan.sqlite"),
                                     read(QDir(source.path()).filePath(kDatabaseFileName))});
        if (!std::any_of(files.begin(), files.end(),
                         [](const ZipEntry& e) { return e.name == kManifestName; }))
            files.insert(files.begin(), manifestEntry());
        write(server.path(QStringLiteral("Otpravka/rar/123/") + name), writeZip(files));
    }
    QString formName() {
        QSqlQuery q =
            state.dm.db().exec(QStringLiteral("select NAME_FORM from S_FORM where KOD_FORM = 101"));
        return q.next() ? q.value(0).toString() : QString();
    }

    FtpServer server;
    QTemporaryDir dir;
    AppState state;
    ScriptedPrompter prompter;
    std::unique_ptr<WindowRegistry> windows;
    std::unique_ptr<TFTP_Main_Form> form;
    int ended = 0;
};

}  // namespace

TEST_F(FtpWindow, ConnectsOnlyWithTheRightAccount) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Робота через FTP"));
    EXPECT_FALSE(form->BitBtn5->isEnabled());
    EXPECT_FALSE(form->BitBtn2->isEnabled());
    state.settings.ftpPassword = QStringLiteral("wrong");
    form->BitBtn1Click();
    settle(*form);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("Зв'язку з сервером нема.")});
    EXPECT_EQ(prompter.shown().back().kind, MessageKind::Error);
    EXPECT_TRUE(form->BitBtn1->isEnabled());
    EXPECT_EQ(form->connection(), nullptr);

    state.settings.ftpPassword = QStringLiteral("secret");
    form->BitBtn1Click();
    settle(*form);
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("Встановлено зв'язок з сервером."));
    EXPECT_EQ(prompter.shown().back().kind, MessageKind::Information);
    EXPECT_FALSE(form->BitBtn1->isEnabled());
    EXPECT_TRUE(form->BitBtn5->isEnabled());
    EXPECT_TRUE(form->BitBtn7->isEnabled());
}

TEST_F(FtpWindow, ARequestWaitsForItsAnswerWhichIsApplied) {
    form->BitBtn1Click();
    settle(*form);
    state.settings.ftpKodDanper.clear();
    form->BitBtn5Click();
    settle(*form);
    EXPECT_TRUE(prompter.texts().last().startsWith(QStringLiteral("Не заповнено поле")));
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("ftp/Otpravka"))).exists());
    state.settings.ftpKodDanper = QStringLiteral("41");

    const qsizetype before = prompter.texts().size();
    form->BitBtn5Click();
    settle(*form);
    EXPECT_EQ(prompter.texts().mid(before),
              QStringList{QStringLiteral(
                  "Відправлення заявки завершилося. Номер заявки 001. Чекайте відповіді.")});
    EXPECT_EQ(read(server.path(QStringLiteral("Otpravka/IN/123/001.ftp"))),
              "Kod_Obj=31245\r\nKod_Stan=1\r\nKod_Danper=41\r\n");
    // The wait window stays, the window itself waits for nothing.
    EXPECT_TRUE(windows->waitForm().isVisible());

    putAnswer(QStringLiteral("001.rar.zip"), QStringLiteral("З відповіді"));
    prompter.answer({true});
    form->Timer1Timer();
    settle(*form);
    EXPECT_EQ(
        prompter.texts().mid(before + 1),
        (QStringList{
            QStringLiteral("Отримані дані по заявці №001.zip на прийом даних."), kQuestion,
            QStringLiteral(
                "Копіювання даних завершилося. Для того щоб користуватися новими даними, потрібно "
                "перезапустити програму.")}));
    EXPECT_FALSE(windows->waitForm().isVisible());
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    EXPECT_EQ(formName(), QStringLiteral("З відповіді"));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("db/backup"))).entryList(QDir::Files).size(), 1);
}

TEST_F(FtpWindow, AnAnswerDeclinedIsKeptButNotAskedAgain) {
    form->BitBtn1Click();
    settle(*form);
    const QString before = formName();
    putAnswer(QStringLiteral("002.rar"), QStringLiteral("Інша"));
    prompter.answer({false});
    form->Timer1Timer();
    settle(*form);
    EXPECT_EQ(
        prompter.texts().mid(1),
        (QStringList{QStringLiteral("Отримані дані по заявці №002 на прийом даних."), kQuestion}));
    EXPECT_EQ(formName(), before);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("ftp/Otpravka/002.rar"))));
    form->Timer1Timer();
    settle(*form);
    EXPECT_EQ(prompter.texts().size(), 3);
    EXPECT_EQ(ended, 0);
}

TEST_F(FtpWindow, TheValuesAreSentOrTheRefusalSaid) {
    form->BitBtn1Click();
    settle(*form);
    form->BitBtn7Click();
    settle(*form);
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("Відправлення даних завершилося."));
    EXPECT_TRUE(read(server.path(QStringLiteral("Priyom/123/31245_1_41.zip"))).startsWith("PK"));
    EXPECT_EQ(form->ProgressBar1->value(), 0);

    state.settings.ftpUser = QStringLiteral("reader");
    TFTP_Main_Form readerForm(state, prompter, *windows);
    readerForm.BitBtn1Click();
    settle(readerForm);
    QFile::remove(server.path(QStringLiteral("Priyom/123/31245_1_41.zip")));
    // A bar left where a transfer stopped goes back to rest with the failure's message.
    readerForm.ProgressBar1->setValue(99);
    readerForm.BitBtn7Click();
    settle(readerForm);
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("Помилка при передачі даних на сервер"));
    EXPECT_EQ(prompter.shown().back().kind, MessageKind::Error);
    EXPECT_EQ(readerForm.ProgressBar1->value(), 0);
    EXPECT_EQ(readerForm.ProgressBar1->maximum(), 100);
    readerForm.BitBtn5Click();
    settle(readerForm);
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("Помилка при передачі заявки на сервер"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("ftp/Otpravka/001.ftp"))));
}

// The upload bar shows the share of the file handed over, a busy bar while the server's
// word on the last bytes is awaited, and 100 % only once the server holds the file.
TEST(UploadBar, FullOnlyOnceTheServerHoldsTheFile) {
    QProgressBar bar;
    const struct {
        qint64 sent;
        qint64 total;
        int maximum;
        int value;
    } steps[] = {{0, 4096, 100, 0},      {1024, 4096, 100, 25},
                 {4095, 4096, 100, 99},  {kUploadAwaitingServer, 4096, 0, -1},
                 {4096, 4096, 100, 100}, {0, 0, 100, 100}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.sent);
        showUploadProgress(bar, step.sent, step.total);
        EXPECT_EQ(bar.maximum(), step.maximum);
        if (step.value >= 0) {
            EXPECT_EQ(bar.value(), step.value);
        }
    }
    showUploadProgress(bar, kUploadAwaitingServer, 10);
    resetUploadBar(bar);
    EXPECT_EQ(bar.maximum(), 100);
    EXPECT_EQ(bar.value(), 0);
}

TEST_F(FtpWindow, ADamagedAnswerChangesNothing) {
    form->BitBtn1Click();
    settle(*form);
    const QString before = formName();
    write(server.path(QStringLiteral("Otpravka/rar/123/003.rar")), "Rar!\x1a\x07\x00 broken");
    prompter.answer({true});
    form->Timer1Timer();
    settle(*form);
    EXPECT_TRUE(prompter.texts().last().contains(QStringLiteral("пошкоджений")))
        << prompter.texts().last().toStdString();
    EXPECT_EQ(prompter.shown().back().kind, MessageKind::Error);
    EXPECT_EQ(formName(), before);
    EXPECT_EQ(ended, 0);

    // Neither applied nor refused, the answer is not handled: this window does not ask
    // about it again, the next one does, and a "No" there is the user's refusal.
    const QString local = dir.filePath(QStringLiteral("ftp/Otpravka/003.rar"));
    EXPECT_FALSE(QFileInfo::exists(local));
    const qsizetype said = prompter.texts().size();
    form->Timer1Timer();
    settle(*form);
    EXPECT_EQ(prompter.texts().size(), said);
    form.reset();
    TFTP_Main_Form next(state, prompter, *windows);
    next.BitBtn1Click();
    settle(next);
    prompter.answer({false});
    next.Timer1Timer();
    settle(next);
    EXPECT_EQ(prompter.texts().last(), kQuestion);
    EXPECT_TRUE(QFileInfo::exists(local));
}

TEST_F(FtpWindow, AHostileAnswerIsRefusedAndAPartlyCopiedOneSaysWhatFailed) {
    form->BitBtn1Click();
    settle(*form);
    const QString before = formName();
    putAnswer(QStringLiteral("004.zip"), QStringLiteral("Чужа"), [](const Database& answer) {
        answer.exec(QStringLiteral(
            "create trigger wipe after insert on S_FORM begin delete from ZNACHENIE; end"));
    });
    prompter.answer({true});
    form->Timer1Timer();
    settle(*form);
    EXPECT_TRUE(prompter.texts().last().contains(QStringLiteral("тригер wipe")))
        << prompter.texts().last().toStdString();
    EXPECT_EQ(prompter.shown().back().kind, MessageKind::Error);
    EXPECT_EQ(formName(), before);
    EXPECT_EQ(ended, 0);

    // A file of the answer that cannot be written (a file stands where its folder should)
    // is named: the answer is not reported as copied whole.
    write(dir.filePath(QStringLiteral("db/forms")), "a file, not a folder");
    putAnswer(QStringLiteral("005.zip"), QStringLiteral("З відповіді"), {},
              {{QStringLiteral("forms/F9.docx"), "template"}});
    prompter.answer({true});
    form->Timer1Timer();
    settle(*form);
    EXPECT_EQ(prompter.shown().back().kind, MessageKind::Warning);
    EXPECT_TRUE(
        prompter.texts().last().startsWith(QStringLiteral("Копіювання даних завершилося.")));
    EXPECT_TRUE(prompter.texts().last().contains(
        QStringLiteral("Не вдалося скопіювати:\nforms/F9.docx: не вдалося створити папку")))
        << prompter.texts().last().toStdString();
    EXPECT_EQ(formName(), QStringLiteral("З відповіді"));
}

TEST_F(FtpWindow, BothWindowsPollingAtOnceFetchTheirAnswers) {
    // Both windows' timers run at short intervals on the one connection.
    state.ftpPollMs = 20;
    form->BitBtn1Click();
    settle(*form);
    TFTP_Zapros_Form requests(state, prompter, [this] { return form->connection(); });
    requests.FormShow();
    ASSERT_TRUE(requests.Timer1->isActive());
    ASSERT_TRUE(form->Timer1->isActive());

    putAnswer(QStringLiteral("006.zip"), QStringLiteral("Не прийнята"));
    write(server.path(QStringLiteral("Zamov/Out/123/015.ftp")), "Count_Predpr=0\r\n");
    prompter.answer({false});
    const QString dataAnswer = QStringLiteral("Отримані дані по заявці №006 на прийом даних.");
    const QString selectionAnswer = QStringLiteral("Отримана відповідь на заявку 015.ftp.");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return prompter.texts().contains(dataAnswer) &&
                   prompter.texts().contains(selectionAnswer);
        },
        10000))
        << prompter.texts().join(u'|').toStdString();
    // Each once, however many ticks went by.
    QTest::qWait(200);
    EXPECT_EQ(prompter.texts().count(dataAnswer), 1);
    EXPECT_EQ(prompter.texts().count(selectionAnswer), 1);
    requests.Timer1->stop();
    form->Timer1->stop();
    settle(*form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requests.busy(); }, 10000));
}

TEST_F(FtpWindow, ALostServerIsToldInTheWindowsOwnWords) {
    form->BitBtn1Click();
    settle(*form);
    server.process.kill();
    server.process.waitForFinished();
    form->BitBtn5Click();
    settle(*form);
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("Помилка при передачі заявки на сервер"));
    EXPECT_EQ(prompter.shown().back().kind, MessageKind::Error);
    form->BitBtn7Click();
    settle(*form);
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("Помилка при передачі даних на сервер"));
    // A poll meanwhile says nothing: the server is asked again at the next tick.
    const qsizetype said = prompter.texts().size();
    form->Timer1Timer();
    settle(*form);
    EXPECT_EQ(prompter.texts().size(), said);
}

TEST(FtpWindowTls, ConnectsAndSendsOverExplicitTls) {
    QTemporaryDir keys;
    ASSERT_TRUE(makeCertificate(keys));
    FtpServer server(keys.filePath(QStringLiteral("both.pem")));
    QTemporaryDir dir;
    AppState state;
    const QString db = dir.filePath(QStringLiteral("db"));
    createDatabaseFolder(db, true);
    state.configPath = dir.filePath(QStringLiteral("Local_Zelvan.ini"));
    ConfigFile config;
    config.setValue(key::FTP_IP_Server, QStringLiteral("127.0.0.1"));
    config.save(state.configPath);
    state.settings = AppSettings::fromConfig(config);
    state.settings.ftpPort = QString::number(server.port);
    state.settings.ftpUser = QStringLiteral("zelvan");
    state.settings.ftpPassword = QStringLiteral("secret");
    state.settings.ftpTls = QStringLiteral("1");
    state.settings.ftpKodObj = QStringLiteral("31245");
    state.settings.ftpKodStan = QStringLiteral("1");
    state.settings.ftpKodDanper = QStringLiteral("41");
    state.settings.ftpDirectory = dir.filePath(QStringLiteral("ftp"));
    state.ftpCaFile = keys.filePath(QStringLiteral("cert.pem"));
    state.ftpPollMs = 0;
    state.workstationId = QStringLiteral("9");
    state.dm.pointAt(DatabaseLocation(db));
    state.dm.probe();
    ScriptedPrompter prompter;
    WindowRegistry windows(state, prompter);
    TFTP_Main_Form form(state, prompter, windows);
    form.BitBtn1Click();
    settle(form);
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("Встановлено зв'язок з сервером."));
    form.BitBtn7Click();
    settle(form);
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("Відправлення даних завершилося."));
    EXPECT_TRUE(read(server.path(QStringLiteral("Priyom/9/31245_1_41.zip"))).startsWith("PK"));
}

TEST_F(FtpWindow, AnAnswerNotSignedByTheDepartmentIsToldOnceAndACorrectedOneIsApplied) {
    QTemporaryDir keysDir;
    const GeneratedKeys department =
        generateSigningKeys(keysDir.filePath(QStringLiteral("department")));
    const GeneratedKeys stranger =
        generateSigningKeys(keysDir.filePath(QStringLiteral("stranger")));
    state.settings.updatePubKey = department.publicPath;
    form->BitBtn1Click();
    settle(*form);
    const QString before = formName();
    const QString answer = server.path(QStringLiteral("Otpravka/rar/123/005.zip"));
    putAnswer(QStringLiteral("005.zip"), QStringLiteral("Підроблена"));
    signFile(answer, PrivateKey::load(stranger.privatePath));

    const qsizetype shown = prompter.texts().size();
    for (int tick = 0; tick < 3; ++tick) {
        form->Timer1Timer();
        settle(*form);
    }
    // Told once, with the file and the key expected; nothing asked, kept or changed.
    ASSERT_EQ(prompter.texts().size(), shown + 1);
    EXPECT_EQ(prompter.shown().back().kind, MessageKind::Error);
    EXPECT_TRUE(prompter.texts().last().contains(QStringLiteral("\"005.zip\"")))
        << prompter.texts().last().toStdString();
    EXPECT_TRUE(prompter.texts().last().contains(department.fingerprint))
        << prompter.texts().last().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("ftp/Otpravka/005.zip"))));
    EXPECT_EQ(formName(), before);

    // The department signs it again, as it should have: the next poll takes it.
    putAnswer(QStringLiteral("005.zip"), QStringLiteral("Підписана"));
    signFile(answer, PrivateKey::load(department.privatePath));
    prompter.answer({true});
    form->Timer1Timer();
    settle(*form);
    EXPECT_EQ(formName(), QStringLiteral("Підписана"));
    EXPECT_EQ(ended, 1);
}

// An answer made for an older period than the database's is put to the user: "Ні" leaves
// the database as it was and the answer on the server; "Так" applies exactly that answer.
TEST_F(FtpWindow, AnAnswerForAnOlderPeriodIsAppliedOnlyWhenTheUserConfirmsIt) {
    form->BitBtn1Click();
    settle(*form);
    const QString before = formName();
    const QDate older(2026, 4, 1);
    const auto olderPeriod = [&](const Database& answer) {
        answer.exec(QStringLiteral("update DANPER set NACHALO = :p"),
                    {{QStringLiteral(":p"), isoDate(older)}});
    };
    const QString question = QStringLiteral(
        "Архів \"%1\" підготовлено для періоду з 01.04.2026, а поточний період бази даних "
        "починається з 01.07.2026. "
        "Застосувати цей старіший архів? Дані бази буде замінено даними архіву.");

    putAnswer(QStringLiteral("006.zip"), QStringLiteral("Старий квартал"), olderPeriod,
              {manifestEntry(manifestFor(kAnyOrganisation, older))});
    prompter.answer({true, false});
    form->Timer1Timer();
    settle(*form);
    EXPECT_EQ(prompter.texts().last(), question.arg(QStringLiteral("006.zip")));
    EXPECT_EQ(formName(), before);
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("ftp/Otpravka/006.zip"))));

    putAnswer(QStringLiteral("007.zip"), QStringLiteral("Старий квартал"), olderPeriod,
              {manifestEntry(manifestFor(kAnyOrganisation, older))});
    prompter.answer({true, true});
    form->Timer1Timer();
    settle(*form);
    EXPECT_TRUE(prompter.texts().contains(question.arg(QStringLiteral("007.zip"))));
    EXPECT_EQ(formName(), QStringLiteral("Старий квартал"));
    EXPECT_EQ(ended, 1);
}
