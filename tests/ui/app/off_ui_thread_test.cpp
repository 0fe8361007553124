// Work handed off the windows' thread runs elsewhere while the windows keep processing
// their events, and its result or failure comes back to the caller.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/base/error.h"
#include "core/model/database_folder.h"
#include "core/model/tdm.h"
#include "core/storage/database.h"
#include "ui/app/off_ui_thread.h"

using namespace zelvan;

TEST(OffUiThread, TheWindowsGoOnWhileTheWorkWaits) {
    // The work waits for a timer of the windows' thread: were it run on that thread, the
    // timer could never fire and the work would give up.
    std::atomic<bool> timerFired = false;
    QTimer::singleShot(50, [&] { timerFired = true; });
    const QThread* uiThread = QThread::currentThread();
    const auto [ranElsewhere, sawTimer] = offUiThread([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!timerFired && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::pair{QThread::currentThread() != uiThread, timerFired.load()};
    });
    EXPECT_TRUE(ranElsewhere);
    EXPECT_TRUE(sawTimer);
}

TEST(OffUiThread, AFailureComesBackToTheCaller) {
    try {
        runOffUiThread([] { throw ZelvanError(QStringLiteral("Носій не відповідає.")); });
        ADD_FAILURE() << "no failure";
    } catch (const ZelvanError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Носій не відповідає."));
    }
}

TEST(OffUiThread, TheWorkHasAConnectionOfItsOwnWhoseWritesTheWindowsSee) {
    QTemporaryDir dir;
    createDatabaseFolder(dir.path(), true);
    TDM windows;
    windows.pointAt(DatabaseLocation(dir.path()));
    const int written = withOwnDatabase(DatabaseLocation(dir.path()), [](TDM& dm) {
        dm.db().exec(
            QStringLiteral("update S_FORM set NAME_FORM = 'З потоку' where KOD_FORM = 101"));
        QSqlQuery count = dm.db().exec(
            QStringLiteral("select count(*) from S_FORM where NAME_FORM = 'З потоку'"));
        return count.next() ? count.value(0).toInt() : 0;
    });
    EXPECT_EQ(written, 1);
    QSqlQuery name =
        windows.db().exec(QStringLiteral("select NAME_FORM from S_FORM where KOD_FORM = 101"));
    ASSERT_TRUE(name.next());
    EXPECT_EQ(name.value(0).toString(), QStringLiteral("З потоку"));
}
