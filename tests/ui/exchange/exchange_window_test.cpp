#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include <sys/stat.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include "core/app/app_state.h"
#include "core/config/config_file.h"
#include "core/exchange/data_exchange.h"
#include "core/formats/zip_archive.h"
#include "core/model/database_folder.h"
#include "core/model/schema.h"
#include "core/storage/sqlite_database.h"
#include "core/trust/signature.h"
#include "support/fixed_clock.h"
#include "support/main_window_fixture.h"
#include "support/manifest_fixture.h"
#include "support/modal.h"
#include "support/printers.h"
#include "support/scripted_prompter.h"
#include "support/test_files.h"
#include "ui/app/zastavka_form.h"
#include "ui/exchange/drive_form.h"
#include "ui/main/main_form.h"
#include "ui/main/window_registry.h"

using namespace zelvan;
using zelvan::test::FixedClock;
using zelvan::test::read;
using zelvan::test::ScriptedPrompter;
using zelvan::test::write;

namespace {

// Presses a button of the medium dialog as soon as it shows.
class DialogAnswer : public QObject {
  public:
    DialogAnswer(TDrive_Form& dialog, bool ok, int choose = 0,
                 std::function<void()> meanwhile = {}) {
        connect(&timer_, &QTimer::timeout, this, [&dialog, ok, choose, meanwhile, this] {
            if (!dialog.isVisible()) return;
            timer_.stop();
            if (meanwhile) meanwhile();
            dialog.dcbOut->setCurrentIndex(choose);
            (ok ? dialog.Button1 : dialog.Button2)->click();
        });
        timer_.start(5);
    }

  private:
    QTimer timer_;
};

}  // namespace

TEST(DriveForm, TellsTheKindOfTheChosenVolume) {
    QTemporaryDir sys;
    write(sys.filePath(QStringLiteral("block/sdb/removable")), "1\n");
    ScriptedPrompter prompter;
    const std::vector<Volume> volumes{
        {QStringLiteral("/home"), {}, QStringLiteral("/dev/sda2"), QStringLiteral("ext4")},
        {QStringLiteral("/media/u/STICK"), QStringLiteral("STICK"), QStringLiteral("/dev/sdb1"),
         QStringLiteral("vfat")},
        {QStringLiteral("/media/u/CD"), {}, QStringLiteral("/dev/sr0"), QStringLiteral("iso9660")},
        {QStringLiteral("/mnt/share"), {}, QStringLiteral("//s/x"), QStringLiteral("cifs")},
        {QStringLiteral("/dev/shm"), {}, QStringLiteral("tmpfs"), QStringLiteral("tmpfs")},
        {QStringLiteral("/odd"), {}, QStringLiteral("odd"), QStringLiteral("fuse.odd")},
    };
    TDrive_Form form(
        prompter, [&] { return volumes; }, sys.path());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Виберить електронний носій"));
    EXPECT_FALSE(form.dcbOut->isEnabled());
    form.FormShow();
    EXPECT_TRUE(form.dcbOut->isEnabled());
    EXPECT_EQ(form.SelectedDrive, QStringLiteral("/home"));
    EXPECT_EQ(form.laDrive->text(), QStringLiteral("Жорсткий диск"));
    EXPECT_EQ(form.dcbOut->itemText(1), QStringLiteral("/media/u/STICK  [STICK]"));

    struct Step {
        int index;
        QString label;
        QString message;  // empty: none
    };
    const Step steps[] = {
        {1, QStringLiteral("Флешка"), {}},
        {2, QString(), QStringLiteral("Вибран оптичний диск (CD-ROM)!")},
        {3, QStringLiteral("Мережевий диск"), {}},
        {4, QString(), QStringLiteral("Вибран виртуальний диск!")},
        {5, QString(), QStringLiteral("Диск не визначено!")},
        {0,
         QStringLiteral("Жорсткий диск"),
         {}},  // the first again: it differs from the chosen one
    };
    for (const Step& step : steps) {
        const size_t before = prompter.shown().size();
        form.dcbOut->setCurrentIndex(step.index);
        EXPECT_EQ(form.SelectedDrive, volumes[size_t(step.index)].root);
        EXPECT_EQ(form.laDrive->text(), step.label) << step.index;
        if (step.message.isEmpty()) {
            EXPECT_EQ(prompter.shown().size(), before) << step.index;
        } else {
            ASSERT_EQ(prompter.shown().size(), before + 1) << step.index;
            EXPECT_EQ(prompter.texts().last(), step.message);
            EXPECT_EQ(prompter.shown().back().kind, MessageKind::Plain);
        }
    }
    // "Закрити" is Cancel whatever is chosen; the choice stays.
    form.dcbOut->setCurrentIndex(2);
    QTimer::singleShot(0, form.Button2, &QPushButton::click);
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    EXPECT_EQ(form.SelectedDrive, QStringLiteral("/home"));  // each showing starts again
    QTimer::singleShot(0, form.Button1, &QPushButton::click);
    EXPECT_EQ(form.exec(), QDialog::Accepted);
}

namespace {

// The main window over a demo database, a folder standing for a USB stick, no pause.
class MediaCommands : public test::MainWindowFixture {
  protected:
    void SetUp() override {
        makeWindow(
            [&](ConfigFile& config) {
                config.setValue(QStringLiteral("FTP_Directory"),
                                dir.filePath(QStringLiteral("ftp")));
            },
            [&] {
                write(dir.filePath(QStringLiteral("ftp/Local_Zelvan.ini")), "DB_Dir=x\r\n");
                state.mediumPauseMs = 0;
                QDir().mkpath(usb());
                state.volumes = [this] {
                    return std::vector<Volume>{{usb(), QStringLiteral("STICK"),
                                                QStringLiteral("/dev/sdz1"),
                                                QStringLiteral("vfat")}};
                };
            });
        form->show();
    }

    QString usb() const { return dir.filePath(QStringLiteral("usb")); }
    int values() {
        QSqlQuery q = state.dm.db().exec(QStringLiteral("select count(*) from ZNACHENIE"));
        return q.next() ? q.value(0).toInt() : -1;
    }
};

}  // namespace

TEST_F(MediaCommands, ExportThenReturnWithTheirQuestionsAndMessages) {
    const int exported = values();
    {
        DialogAnswer ok(windows->driveForm(), true);
        prompter.answer({true, true});
        form->BitBtn5Click();
    }
    EXPECT_EQ(
        prompter.texts(),
        (QStringList{
            QStringLiteral(
                "За даною командою на вибраний електронний носій\r\nбуде скопійовано фінансову "
                "звітність для передачі Департаменту.\r\nПродовжити?"),
            QStringLiteral("Якщо Ви будете копіювати дані на флешку, вставте її у роз\"їм USB!"),
            QStringLiteral("Почати копіювання файлів?"),
            QStringLiteral("Формування вихідних даних закінчилося.")}));
    EXPECT_EQ(prompter.shown().back().kind, MessageKind::Information);
    EXPECT_FALSE(windows->waitForm().isVisible());
    EXPECT_TRUE(QFileInfo::exists(
        usb() + QStringLiteral("/LZelvan_Data/In_Zelvan_Files/AllDataFiles/zelvan.sqlite")));

    state.dm.db().exec(QStringLiteral("delete from ZNACHENIE where KOD_FORM = 101"));
    ASSERT_LT(values(), exported);
    {
        DialogAnswer ok(windows->driveForm(), true);
        prompter.answer({true, true});
        form->bbBackDataClick();
    }
    EXPECT_EQ(
        prompter.texts().mid(4),
        (QStringList{
            QStringLiteral(
                "За даною командою можливо повернення звітності,\r\nяка  була вивантажена на "
                "електронний носій.\r\nПродовжити?"),
            QStringLiteral("Якщо Ви будете копіювати дані з флешки, вставте її у роз\"їм USB!"),
            QStringLiteral("Увага, показники форм звітності буде змінено! Продовжити?"),
            QStringLiteral("Копіювання даних завершилося.")}));
    EXPECT_EQ(values(), exported);
    EXPECT_EQ(QDir(dbDir + QStringLiteral("/backup")).entryList(QDir::Files).size(), 1);
}

// The wait window never stands over the medium dialog or a question: it steps aside while
// one is open, and it is not kept above the other windows.
TEST_F(MediaCommands, TheWaitWindowNeverCoversADialog) {
    TWaitForm& wait = windows->waitForm();
    EXPECT_FALSE(wait.windowFlags() & Qt::WindowStaysOnTopHint);
    bool waitShownOverTheDialog = true;
    bool waitWanted = false;
    {
        DialogAnswer ok(windows->driveForm(), true, 0, [&] {
            waitShownOverTheDialog = wait.isVisible();
            waitWanted = true;
        });
        prompter.answer({true, true});
        form->bbBackDataClick();  // no data set on the stick: told, nothing changes
    }
    EXPECT_TRUE(waitWanted);
    EXPECT_FALSE(waitShownOverTheDialog);
    EXPECT_FALSE(wait.isVisible());

    // Shown while no question is open, it steps aside for one and comes back after it.
    wait.show();
    EXPECT_TRUE(wait.isVisible());
    bool hiddenForTheQuestion = false;
    test::onNextModal(form.get(), [&](QWidget* modal) {
        hiddenForTheQuestion = !wait.isVisible();
        modal->close();
    });
    QDialog question(form.get());
    question.exec();
    EXPECT_TRUE(hiddenForTheQuestion);
    QTRY_VERIFY(wait.isVisible());
    wait.hide();
    QTest::qWait(20);
    EXPECT_FALSE(wait.isVisible());

    // Shown from a window that is modal itself (the FTP window waits for its answer), it
    // shows; a question over it still sends it aside, and it comes back after.
    bool shownOverItsWindow = false;
    bool asideForTheQuestion = false;
    bool backAfterIt = false;
    test::onNextModal(form.get(), [&](QWidget* ftpWindow) {
        wait.show();
        shownOverItsWindow = wait.isVisible();
        test::onNextModal(ftpWindow, [&](QWidget* question) {
            asideForTheQuestion = !wait.isVisible();
            question->close();
        });
        QDialog nested(ftpWindow);
        nested.exec();
        backAfterIt = QTest::qWaitFor([&] { return wait.isVisible(); }, 2000);
        wait.hide();
        ftpWindow->close();
    });
    QDialog ftpWindow(form.get());
    ftpWindow.exec();
    EXPECT_TRUE(shownOverItsWindow);
    EXPECT_TRUE(asideForTheQuestion);
    EXPECT_TRUE(backAfterIt);
}

TEST_F(MediaCommands, CancelNoAnswersAndMissingFilesStopTheCommands) {
    // "Закрити" in the medium dialog: nothing more is said.
    {
        DialogAnswer cancel(windows->driveForm(), false);
        prompter.answer({true});
        form->BitBtn5Click();
    }
    EXPECT_EQ(prompter.texts().size(), 2);
    EXPECT_FALSE(windows->waitForm().isVisible());
    EXPECT_FALSE(QDir(usb() + QStringLiteral("/LZelvan_Data")).exists());

    // A return from a medium without a data set.
    {
        DialogAnswer ok(windows->driveForm(), true);
        prompter.answer({true});
        form->bbBackDataClick();
    }
    EXPECT_EQ(prompter.texts().last(),
              QStringLiteral("На електронному носії нема потрібних файлів: [%1]")
                  .arg(usb() + QStringLiteral("/LZelvan_Data/In_Zelvan_Files/AllDataFiles")));
    EXPECT_EQ(prompter.shown().back().kind, MessageKind::Error);

    // An update without an archive.
    {
        DialogAnswer ok(windows->driveForm(), true);
        prompter.answer({true});
        form->BitBtn4Click();
    }
    EXPECT_EQ(prompter.texts().last(),
              QStringLiteral("На електронному носії немає потрібного файла!"));

    // An empty e-mail asks; No ends the export before the medium is asked for.
    state.dm.db().exec(QStringLiteral("update SORG set SOFT_NAME = '' where KOD_NAME = 'EMail'"));
    form->FormShow();
    const qsizetype before = prompter.texts().size();
    prompter.answer({true, false});
    form->BitBtn5Click();
    EXPECT_EQ(prompter.texts().mid(before + 1),
              QStringList{QStringLiteral(
                  "Увага! Ви не заповнили поле E-Mail. Продовжити формування даних?")});
}

// The windows' media commands on a hostile stick: a link at the data set's folder, a FIFO
// named like the update archive. Each is told by name at once, and neither the program's
// folders nor the database change.
TEST_F(MediaCommands, AHostileStickIsToldAndChangesNothing) {
    const QString program = dir.filePath(QStringLiteral("program-folder"));
    write(QDir(program).filePath(QStringLiteral("Local_Zelvan.ini")),
          "Update_PubKey=/etc/zelvan/dept.pub\r\n");
    QDir().mkpath(usb() + QStringLiteral("/LZelvan_Data/In_Zelvan_Files"));
    ASSERT_TRUE(
        QFile::link(program, usb() + QStringLiteral("/LZelvan_Data/In_Zelvan_Files/AllDataFiles")));
    QDir().mkpath(usb() + QStringLiteral("/LZelvan_Data/Out_Zelvan_Files"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(
                           usb() + QStringLiteral("/LZelvan_Data/Out_Zelvan_Files/update.zip"))
                           .constData(),
                       0600),
              0);
    const auto programBefore = test::treeOf(program);
    const auto dbBefore = test::treeOf(dbDir);
    {
        DialogAnswer ok(windows->driveForm(), true);
        prompter.answer({true, true});
        form->BitBtn5Click();
    }
    EXPECT_EQ(prompter.shown().back().kind, MessageKind::Error);
    EXPECT_TRUE(prompter.texts().last().contains(QStringLiteral("посилання, а не папка")))
        << prompter.texts().last().toStdString();
    {
        DialogAnswer ok(windows->driveForm(), true);
        prompter.answer({true, true});
        form->bbBackDataClick();
    }
    EXPECT_EQ(prompter.shown().back().kind, MessageKind::Error);
    {
        DialogAnswer ok(windows->driveForm(), true);
        prompter.answer({true, true});
        form->BitBtn4Click();
    }
    EXPECT_EQ(prompter.shown().back().kind, MessageKind::Error);
    EXPECT_TRUE(prompter.texts().last().contains(QStringLiteral("update.zip")))
        << prompter.texts().last().toStdString();
    EXPECT_TRUE(prompter.texts().last().contains(QStringLiteral("це канал")))
        << prompter.texts().last().toStdString();
    EXPECT_EQ(test::differences(programBefore, test::treeOf(program)), "");
    EXPECT_EQ(test::differences(dbBefore, test::treeOf(dbDir)), "");
}

TEST_F(MediaCommands, AStructureUpdateFromTheStick) {
    QTemporaryDir source;
    createDatabaseFolder(source.path(), true);
    {
        SqliteDatabase update(QDir(source.path()).filePath(kDatabaseFileName),
                              SqliteDatabase::Mode::OpenExisting);
        update.exec(
            QStringLiteral("update S_FORM set NAME_FORM = 'Оновлена форма' where KOD_FORM = 101"));
        update.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    QFile db(QDir(source.path()).filePath(kDatabaseFileName));
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    write(usb() + QStringLiteral("/LZelvan_Data/Out_Zelvan_Files/Update_2027.ZIP"),
          writeZip({{QStringLiteral("zelvan.sqlite"), db.readAll()}}));
    {
        DialogAnswer ok(windows->driveForm(), true);
        prompter.answer({true, true});
        form->BitBtn4Click();
    }
    EXPECT_EQ(
        prompter.texts(),
        (QStringList{
            QStringLiteral(
                "За даною командою можливо тільки оновлення\r\nструктур форм фінансової "
                "звітності\r\n(без оновлення програмного модуля \"Локал зелван\").\r\nПродовжити?"),
            QStringLiteral("Якщо Ви будете копіювати дані з флешки, вставте її у роз\"їм USB!"),
            QStringLiteral("Ви впевнені, що бажаєте копіювати дані?"),
            QStringLiteral("Копіювання даних завершилося.")}));
    // The form list was read again.
    bool found = false;
    for (int i = 0; i < form->ListView1->topLevelItemCount(); ++i)
        for (int c = 0; c < form->ListView1->columnCount(); ++c)
            found = found || form->ListView1->topLevelItem(i)->text(c).contains(
                                 QStringLiteral("Оновлена форма"));
    EXPECT_TRUE(found);
    EXPECT_EQ(ConfigFile::load(state.configPath).value(QStringLiteral("LocPeriod")),
              QStringLiteral("01.07.2026"));
}

// A signed update made for an older period than the database's is put to the user before
// anything changes: "Ні" leaves everything as it was, "Так" applies it.
TEST_F(MediaCommands, AnOlderUpdateIsAppliedOnlyWhenTheUserConfirmsIt) {
    QTemporaryDir keys;
    const GeneratedKeys department =
        generateSigningKeys(keys.filePath(QStringLiteral("department")));
    state.settings.updatePubKey = department.publicPath;
    QTemporaryDir source;
    createDatabaseFolder(source.path(), true);
    {
        SqliteDatabase update(QDir(source.path()).filePath(kDatabaseFileName),
                              SqliteDatabase::Mode::OpenExisting);
        update.exec(
            QStringLiteral("update S_FORM set NAME_FORM = 'Старий квартал' where KOD_FORM = 101"));
        update.exec(QStringLiteral("update DANPER set NACHALO = '2026-04-01'"));
        update.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    const QString archive = usb() + QStringLiteral("/LZelvan_Data/Out_Zelvan_Files/update.zip");
    write(archive,
          writeZip({test::manifestEntry(test::manifestFor(kAnyOrganisation, QDate(2026, 4, 1))),
                    {QStringLiteral("zelvan.sqlite"),
                     read(QDir(source.path()).filePath(kDatabaseFileName))}}));
    signFile(archive, PrivateKey::load(department.privatePath));
    const QString question = QStringLiteral(
        "Архів \"update.zip\" підготовлено для періоду з 01.04.2026, а поточний період бази даних "
        "починається з 01.07.2026. "
        "Застосувати цей старіший архів? Дані бази буде замінено даними архіву.");
    const auto dbBefore = test::treeOf(state.dm.location().folder());
    {
        DialogAnswer ok(windows->driveForm(), true);
        prompter.answer({true, true, false});
        form->BitBtn4Click();
    }
    EXPECT_EQ(prompter.texts().last(), question);
    EXPECT_FALSE(windows->waitForm().isVisible());
    EXPECT_EQ(test::differences(dbBefore, test::treeOf(state.dm.location().folder())), "");
    {
        DialogAnswer ok(windows->driveForm(), true);
        prompter.answer({true, true, true});
        form->BitBtn4Click();
    }
    EXPECT_EQ(prompter.texts().mid(prompter.texts().size() - 2),
              (QStringList{question, QStringLiteral("Копіювання даних завершилося.")}));
    EXPECT_EQ(ConfigFile::load(state.configPath).value(QStringLiteral("LocPeriod")),
              QStringLiteral("01.04.2026"));
    QSqlQuery name =
        state.dm.db().exec(QStringLiteral("select NAME_FORM from S_FORM where KOD_FORM = 101"));
    ASSERT_TRUE(name.next());
    EXPECT_EQ(name.value(0).toString(), QStringLiteral("Старий квартал"));
}
