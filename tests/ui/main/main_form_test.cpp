#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "core/app/app_state.h"
#include "core/app/startup.h"
#include "core/model/database_folder.h"
#include "core/model/schema.h"
#include "core/storage/sqlite_database.h"
#include "support/printers.h"
#include "support/scripted_prompter.h"
#include "ui/main/main_form.h"
#include "ui/main/window_registry.h"

using namespace zelvan;

TEST(MainWindowShell, OpensOverTheDemoDatabaseWithItsButtons) {
    QTemporaryDir dir;
    createDatabaseFolder(dir.path(), true);
    AppState state;
    state.dm.pointAt(DatabaseLocation(dir.path()));
    state.dm.probe();
    test::ScriptedPrompter prompter;
    WindowRegistry windows(state, prompter);
    test::RecordingDesktop desktop;
    TMain_Form form(state, prompter, windows, desktop);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Вибір форми"));
    EXPECT_EQ(form.Label7->text(), QStringLiteral("01.07.2026"));
    EXPECT_FALSE(form.Panel1->isVisible());
    EXPECT_FALSE(form.BitBtn6->isVisible());
    const std::pair<const char*, const char*> buttons[] = {
        {"BitBtn1", "Закрити"},
        {"BitBtn2", "Настройки"},
        {"BitBtn3", "Заповнення даними"},
        {"BitBtn4", "Оновлення структур"},
        {"BitBtn5", "Передача даних"},
        {"BitBtn7", "Міжформовий контроль"},
        {"BitBtn8", "Інструкція"},
        {"BitBtn9", "Заповнені форми"},
        {"bbBackData", "Повернення звітності"},
    };
    for (const auto& [name, caption] : buttons) {
        auto* b = form.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->text(), QString::fromUtf8(caption)) << name;
        EXPECT_TRUE(b->isVisible()) << name;
    }
    form.BitBtn1->click();
    EXPECT_FALSE(form.isVisible());
}

// Start-up over a database without the program's indexes: they are made behind a window
// that says so, off the windows' thread, and the database opens with them.
TEST(MainWindowShell, MissingIndexesAreMadeBehindAWindowThatSaysSo) {
    QTemporaryDir dir;
    const QString path = createDatabaseFolder(dir.path(), true);
    {
        SqliteDatabase db(path, SqliteDatabase::Mode::OpenExisting);
        db.exec(QStringLiteral("drop index ZNACHENIE_VALUES"));
    }
    AppState state;
    state.settings.dbDir = dir.path();
    test::ScriptedPrompter prompter;
    WindowRegistry windows(state, prompter);
    // What the windows show while the work runs, looked at from their own thread.
    QString shown;
    bool workOnOtherThread = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("IndexProgress") && w->isVisible())
                shown = static_cast<QProgressDialog*>(w)->labelText();
    });
    look.start(10);
    const QThread* uiThread = QThread::currentThread();
    windows.makeIndexes([&] {
        workOnOtherThread = QThread::currentThread() != uiThread;
        QThread::msleep(300);
    });
    look.stop();
    EXPECT_TRUE(workOnOtherThread);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Програма готує базу даних до роботи")))
        << shown.toStdString();

    Startup startup(prompter, windows, dir.filePath(QStringLiteral("none.ini")));
    ASSERT_TRUE(startup.openDataModule(state.dm, state.settings));
    EXPECT_EQ(missingIndexes(state.dm.db()), QStringList());
}
