// Several workstations on one database server. The other workstation of each case is a
// process of its own, as it is in an office: a step that changes everyone's data waits
// until no other is connected, a save never silently overwrites one made elsewhere, and a
// server gone in the middle of a save loses nothing typed and leaves nothing half-written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>

#include "core/app/period_command.h"
#include "core/base/clock_and_locale.h"
#include "core/base/error.h"
#include "core/entry/form_entry.h"
#include "core/model/server_setup.h"
#include "core/model/stored_values.h"
#include "core/model/tdm.h"
#include "core/storage/database.h"
#include "core/storage/location.h"
#include "core/storage/sqlite_database.h"
#include "support/pg_server.h"
#include "support/printers.h"
#include "support/scripted_prompter.h"

using namespace zelvan;
using zelvan::test::ScriptedPrompter;

namespace {

constexpr int kForm = 101;
const ValueKeys kKeys{kForm, 41, 31245, 1, 1, 1, 1, 1};

class Workstations : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::PgServer& pg = test::PgServer::shared();
        ASSERT_TRUE(pg.running()) << pg.problem().toStdString();
        uri = pg.freshDatabase();
        initServerDatabase(uri, true);
        dm.pointAt(DatabaseLocation::onServer(uri, dir.path(), QStringLiteral("1001")));
        dm.probe();
        ASSERT_TRUE(dm.isOpen());
    }

    // Another workstation: a process connected as `id` until it is let go.
    std::unique_ptr<QProcess> connectElsewhere(const QString& id) {
        auto child = std::make_unique<QProcess>();
        child->start(QStringLiteral(SAVE_CHILD_PATH), {QStringLiteral("--hold"), uri, id});
        EXPECT_TRUE(child->waitForReadyRead(60000)) << child->readAllStandardError().toStdString();
        EXPECT_EQ(child->readLine().trimmed(), QByteArray("connected"));
        return child;
    }
    static void letGo(QProcess& child) {
        child.closeWriteChannel();
        EXPECT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitCode(), 0);
    }

    // Another workstation saving `value` into every open cell of a form.
    void startSaveElsewhere(QProcess& child, int kodForm, const QString& value) {
        child.start(QStringLiteral(SAVE_CHILD_PATH),
                    {QStringLiteral("--save"), uri, QString::number(kodForm), value});
    }

    std::unique_ptr<FormEntry> openForm() {
        auto entry = std::make_unique<FormEntry>(
            dm, locale, [](const QString& text) { return int(text.size()) * 7; });
        entry->build({kForm, QStringLiteral("1"), QStringLiteral("Баланс")}, kKeys);
        return entry;
    }
    static int typeEverywhere(FormEntry& entry, const QString& value) {
        int typed = 0;
        for (int c = 1; c < entry.grid().colCount(); ++c)
            for (int r = 1; r < entry.grid().rowCount(); ++r)
                if (entry.grid().isOpen(c, r)) {
                    entry.grid().setText(c, r, value);
                    ++typed;
                }
        return typed;
    }

    // The selection's stored values, read on a connection of their own.
    std::vector<StoredCell> storedNow() const {
        const std::unique_ptr<Database> db = openDatabase(DatabaseLocation::onServer(uri, {}));
        return storedCells(*db, kKeys);
    }
    int organisationValues() const {
        const std::unique_ptr<Database> db = openDatabase(DatabaseLocation::onServer(uri, {}));
        QSqlQuery count =
            db->exec(QStringLiteral("select count(*) from ZNACHENIE where KOD_OBJ = 31245"));
        return count.next() ? count.value(0).toInt() : -1;
    }

    QTemporaryDir dir;
    QString uri;
    TDM dm;
    UserLocale locale;
};

}  // namespace

TEST_F(Workstations, AStepThatChangesEveryonesDataWaitsUntilNoOtherWorkstationIsConnected) {
    replaceStoredValues(dm, kKeys, {{3, 3, 12.5}}, true);
    // Another organisation's values on the same server: neither changed nor taken along.
    ValueKeys others = kKeys;
    others.kodObj = 99999;
    replaceStoredValues(dm, others, {{3, 3, 7.5}, {4, 4, 8.5}}, true);
    const int before = organisationValues();
    ASSERT_GT(before, 0);
    const QString config = dir.filePath(QStringLiteral("Local_Zelvan.ini"));
    const QDateTime now(QDate(2026, 12, 14), QTime(9, 0));
    const QString backups = dir.filePath(QStringLiteral("backup"));

    const std::unique_ptr<QProcess> other = connectElsewhere(QStringLiteral("2002"));
    try {
        changeLocalPeriod(dm, config, QStringLiteral("01.10.2026"), now);
        ADD_FAILURE() << "the period changed under another workstation";
    } catch (const ZelvanError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("робоче місце 2002")))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("не змінено")))
            << error.message().toStdString();
    }
    EXPECT_EQ(organisationValues(), before);
    EXPECT_FALSE(QFile::exists(config));
    EXPECT_TRUE(QDir(backups).entryList(QDir::Files).isEmpty());

    // The other closed, the step goes through; a second connection of this program (the
    // one an exchange runs on beside the window's) is its own, not another workstation.
    letGo(*other);
    TDM beside;
    beside.pointAt(dm.location());
    beside.probe();
    changeLocalPeriod(dm, config, QStringLiteral("01.10.2026"), now);
    EXPECT_EQ(organisationValues(), 0);
    // The backup on this workstation holds what the server held before.
    const QStringList written = QDir(backups).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 1);
    const SqliteDatabase backup(QDir(backups).filePath(written.front()),
                                SqliteDatabase::Mode::ReadOnly);
    QSqlQuery saved =
        backup.exec(QStringLiteral("select count(*) from ZNACHENIE where KOD_OBJ = 31245"));
    ASSERT_TRUE(saved.next());
    EXPECT_EQ(saved.value(0).toInt(), before);
    QSqlQuery othersSaved =
        backup.exec(QStringLiteral("select count(*) from ZNACHENIE where KOD_OBJ <> 31245"));
    ASSERT_TRUE(othersSaved.next());
    EXPECT_EQ(othersSaved.value(0).toInt(), 0);
    EXPECT_EQ(storedCells(*openDatabase(DatabaseLocation::onServer(uri, {})), others).size(), 2u);
}

TEST_F(Workstations, OnlyAnAdministratorChangesThePeriodAndAMissingRightIsSaidSo) {
    dm.db().exec(
        QStringLiteral("do $$ begin if not exists (select 1 from pg_roles where rolname = "
                       "'clerk') then create role clerk login; end if; end $$"));
    dm.db().exec(QStringLiteral("grant zelvan_entry to clerk"));
    QString asClerk = uri;
    asClerk.replace(QStringLiteral("//zelvan@"), QStringLiteral("//clerk@"));
    TDM clerk;
    clerk.pointAt(DatabaseLocation::onServer(asClerk, dir.path(), QStringLiteral("3003")));
    clerk.probe();
    ASSERT_TRUE(clerk.isOpen());
    for (const auto& step : std::vector<std::function<void()>>{
             [&] {
                 changeLocalPeriod(clerk, dir.filePath(QStringLiteral("c.ini")),
                                   QStringLiteral("01.10.2026"), QDateTime::currentDateTime());
             },
             [&] { clerk.db().exec(QStringLiteral("delete from S_FORM")); }}) {
        try {
            step();
            ADD_FAILURE() << "a user who enters values did an administrator's step";
        } catch (const ZelvanError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("не має права на цю дію")))
                << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QStringLiteral("zelvan_admin")));
        }
    }
}

// Two workstations save at once: a save of another form goes on beside this one; a save
// of the same form waits, then finds the values changed since it read them and is refused.
TEST_F(Workstations, SavesOfOneFormFollowOneAnotherAndNoneOverwritesUnasked) {
    const std::unique_ptr<FormEntry> here = openForm();
    const int cells = typeEverywhere(*here, QStringLiteral("5"));
    ASSERT_GT(cells, 0);
    QProcess sameForm;
    bool otherFormSaved = false;
    const std::unique_ptr<Database> watcher = openDatabase(DatabaseLocation::onServer(uri, {}));
    here->afterInsert = [&](int stored) {
        if (stored != 1) return;
        QProcess otherForm;
        startSaveElsewhere(otherForm, 102, QStringLiteral("8"));
        otherFormSaved = otherForm.waitForFinished(60000) && otherForm.exitCode() == 0 &&
                         otherForm.readAllStandardOutput().contains("saved");
        // The same form's save reads the values and then waits for this one's lock.
        startSaveElsewhere(sameForm, kForm, QStringLiteral("9"));
        for (int i = 0; i < 600; ++i) {
            QSqlQuery waiting = watcher->exec(QStringLiteral(
                "select count(*) from pg_locks where locktype = 'advisory' and not granted"));
            if (waiting.next() && waiting.value(0).toInt() > 0) return;
            if (sameForm.state() == QProcess::NotRunning) break;
            QThread::msleep(100);
        }
        ADD_FAILURE() << "the other save of the form did not wait: "
                      << sameForm.readAllStandardError().toStdString();
    };
    ScriptedPrompter prompter;
    ASSERT_TRUE(here->save(kKeys, prompter));
    EXPECT_TRUE(otherFormSaved);
    ASSERT_TRUE(sameForm.waitForFinished(60000));
    EXPECT_EQ(sameForm.exitCode(), 5);
    EXPECT_TRUE(QString::fromUtf8(sameForm.readAllStandardError())
                    .contains(QStringLiteral("Дані форми змінено на іншому робочому місці")));
    for (const StoredCell& cell : storedNow()) EXPECT_EQ(cell.value, 5.0);
    EXPECT_EQ(int(storedNow().size()), cells);

    // Now the other workstation saves first: this one is asked, and "Ні" shows theirs.
    here->afterInsert = {};
    QProcess later;
    startSaveElsewhere(later, kForm, QStringLiteral("7"));
    ASSERT_TRUE(later.waitForFinished(60000));
    ASSERT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
    typeEverywhere(*here, QStringLiteral("6"));
    EXPECT_THROW(here->save(kKeys, prompter, {}, FormEntry::OnConflict::Refuse), SaveConflictError);
    prompter.answer({false});
    EXPECT_FALSE(here->save(kKeys, prompter));
    for (const StoredCell& cell : storedNow()) EXPECT_EQ(cell.value, 7.0);
    EXPECT_FALSE(here->grid().unsaved());
}

TEST_F(Workstations, AServerGoneMidSaveKeepsWhatWasTypedAndTheNextSaveSucceeds) {
    test::PgServer& pg = test::PgServer::shared();
    const std::unique_ptr<FormEntry> here = openForm();
    const int cells = typeEverywhere(*here, QStringLiteral("3"));
    ASSERT_GT(cells, 5);
    here->grid().setUnsaved(true);  // as typing in the window marks it
    here->afterInsert = [&](int stored) {
        if (stored == 5) pg.stop();
    };
    ScriptedPrompter prompter;
    try {
        here->save(kKeys, prompter);
        ADD_FAILURE() << "a save with the server gone was called done";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("не збережено")))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("зв'язок із сервером")))
            << error.message().toStdString();
    }
    EXPECT_TRUE(here->grid().unsaved());
    int kept = 0;  // what was typed, still there to save
    for (int c = 1; c < here->grid().colCount(); ++c)
        for (int r = 1; r < here->grid().rowCount(); ++r)
            kept += here->grid().isOpen(c, r) && here->grid().text(c, r) == u"3";
    EXPECT_EQ(kept, cells);

    ASSERT_TRUE(pg.restart()) << pg.problem().toStdString();
    EXPECT_TRUE(storedNow().empty());  // nothing of the failed save was written
    here->afterInsert = {};
    ASSERT_TRUE(here->save(kKeys, prompter));
    EXPECT_EQ(int(storedNow().size()), cells);
    // The data module's kept statements work on the new connection too.
    EXPECT_FALSE(dm.quViewKontr(41, 1).empty());
    EXPECT_TRUE(storedControlMark(dm, kKeys).has_value());
}
