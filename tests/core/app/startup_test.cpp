#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>

#include "core/app/startup.h"
#include "core/config/config_file.h"
#include "core/model/database_folder.h"
#include "core/model/server_setup.h"
#include "core/model/tdm.h"
#include "core/storage/database.h"
#include "support/pg_server.h"
#include "support/printers.h"
#include "support/scripted_prompter.h"

using namespace zelvan;
using zelvan::test::ScriptedPrompter;

namespace {

// Stands for the settings dialog: counts its showings and does what the user would.
class ScriptedHost final : public StartupHost {
  public:
    std::function<void()> onShow;
    int shown = 0;
    void showSettingsDialog() override {
        ++shown;
        if (onShow) onShow();
    }
};

void writeConfig(const QString& path, const QString& dbDir) {
    ConfigFile file;
    file.setValue(QStringLiteral("DB_Dir"), dbDir);
    file.save(path);
}

}  // namespace

TEST(Startup, WorkstationIdIsUnsignedDecimal) {
    ScriptedPrompter prompter;
    EXPECT_EQ(workstationIdText(4294967295u, prompter), QStringLiteral("4294967295"));
    EXPECT_EQ(workstationIdText(2147483648u, prompter), QStringLiteral("2147483648"));
    EXPECT_EQ(workstationIdText(0u, prompter), QStringLiteral("0"));
    EXPECT_TRUE(prompter.shown().empty());
}

TEST(Startup, NoWorkstationIdSaysSoAndStaysEmpty) {
    ScriptedPrompter prompter;
    EXPECT_EQ(workstationIdText(std::nullopt, prompter), QString());
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("Немає серійного номера HDD"));
    EXPECT_EQ(prompter.shown()[0].kind, MessageKind::Plain);
}

TEST(Startup, AReadableConfigurationNeedsNoDialog) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("Local_Zelvan.ini"));
    writeConfig(config, QStringLiteral("/db"));
    ScriptedPrompter prompter;
    ScriptedHost host;
    AppSettings settings;
    Startup(prompter, host, config).readSettings(settings);
    EXPECT_EQ(settings.dbDir, QStringLiteral("/db"));
    EXPECT_EQ(host.shown, 0);
    EXPECT_TRUE(prompter.shown().empty());
}

TEST(Startup, MissingConfigurationOpensTheDialogSilentlyAndTheProbeUsesItsFolder) {
    QTemporaryDir dir;
    const QString dbDir = dir.filePath(QStringLiteral("db"));
    createDatabaseFolder(dbDir, false);
    const QString config = dir.filePath(QStringLiteral("Local_Zelvan.ini"));
    ScriptedPrompter prompter;
    ScriptedHost host;
    AppSettings settings;
    host.onShow = [&] {
        writeConfig(config, dbDir);
        settings.dbDir = dbDir;
    };
    Startup startup(prompter, host, config);
    startup.readSettings(settings);
    EXPECT_EQ(host.shown, 1);
    TDM dm;
    EXPECT_TRUE(startup.openDataModule(dm, settings));
    EXPECT_EQ(host.shown, 1);
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(dm.location().folder(), dbDir);
}

TEST(Startup, AFailingProbeWarnsOpensTheDialogAndTakesTheNewFolder) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good"));
    createDatabaseFolder(good, true);
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);

    // A folder with no database, one whose file is not a database and one whose
    // database lacks a table all fail the probe the same way.
    const QString garbage = dir.filePath(QStringLiteral("garbage"));
    QDir().mkpath(garbage);
    {
        QFile f(QDir(garbage).filePath(QStringLiteral("zelvan.sqlite")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, '\x7f'));
    }
    for (const QString& bad :
         {empty, garbage, dir.filePath(QStringLiteral("nowhere")), QString()}) {
        const QString config = dir.filePath(QStringLiteral("Local_Zelvan.ini"));
        writeConfig(config, bad);
        ScriptedPrompter prompter;
        ScriptedHost host;
        host.onShow = [&] { writeConfig(config, good); };
        AppSettings settings;
        settings.dbDir = bad;
        TDM dm;
        EXPECT_TRUE(Startup(prompter, host, config).openDataModule(dm, settings))
            << bad.toStdString();
        EXPECT_EQ(prompter.texts(),
                  QStringList{QStringLiteral("Вкажіть папку, де лежать файли БД.")});
        EXPECT_EQ(prompter.shown()[0].kind, MessageKind::Warning);
        EXPECT_EQ(host.shown, 1);
        EXPECT_EQ(settings.dbDir, good);
        EXPECT_FALSE(QFile::exists(QDir(empty).filePath(QStringLiteral("zelvan.sqlite"))));
    }
}

TEST(Startup, AConfigurationUnreadableAfterTheDialogIsReportedAndStartGoesOn) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("Local_Zelvan.ini"));
    ScriptedPrompter prompter;
    ScriptedHost host;  // the user closes the dialog without saving
    AppSettings settings;
    TDM dm;
    EXPECT_FALSE(Startup(prompter, host, config).openDataModule(dm, settings));
    ASSERT_EQ(prompter.shown().size(), 2u);
    EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("Вкажіть папку, де лежать файли БД."));
    EXPECT_EQ(prompter.shown()[1].kind, MessageKind::Error);
    EXPECT_TRUE(prompter.shown()[1].text.contains(QStringLiteral("Local_Zelvan.ini")));
}

TEST(Startup, TheFirstStartOffersANewDatabaseInAnEmptyFolderChosen) {
    // The installed program's report templates, which a new database takes.
    QTemporaryDir shared;
    {
        QFile t(shared.filePath(QStringLiteral("SaveInt.frf")));
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("installed one-form report");
    }
    struct Case {
        const char* name;
        bool configured;   // a configuration was there: not the first start
        bool emptyFolder;  // the folder chosen holds nothing
        bool yes;          // the user's answer to the offer
        bool created;
    };
    const Case cases[] = {
        {"first start, empty, yes", false, true, true, true},
        {"first start, empty, no", false, true, false, false},
        {"first start, not empty", false, false, false, false},
        {"configured, empty", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString chosen = dir.filePath(QStringLiteral("chosen"));
        QDir().mkpath(chosen);
        if (!c.emptyFolder) {
            QFile other(QDir(chosen).filePath(QStringLiteral("notes.txt")));
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        }
        const QString good = dir.filePath(QStringLiteral("good"));
        createDatabaseFolder(good, true);
        const QString config = dir.filePath(QStringLiteral("Local_Zelvan.ini"));
        if (c.configured) writeConfig(config, chosen);

        ScriptedPrompter prompter;
        ScriptedHost host;
        AppSettings settings;
        // The first dialog picks the empty folder; a second one (after the warning) a good one.
        host.onShow = [&] {
            const QString pick = host.shown == 1 && !c.configured ? chosen : good;
            writeConfig(config, pick);
            settings.dbDir = pick;
        };
        Startup startup(prompter, host, config);
        startup.setTemplatesFolder(shared.path());
        startup.readSettings(settings);
        const bool offered = !c.configured && c.emptyFolder;
        if (offered) prompter.answer({c.yes});
        TDM dm;
        EXPECT_TRUE(startup.openDataModule(dm, settings));

        const QString offer =
            QStringLiteral("Папка \"%1\" порожня. Створити в ній нову базу даних?").arg(chosen);
        EXPECT_EQ(prompter.texts().contains(offer), offered);
        EXPECT_EQ(QFile::exists(QDir(chosen).filePath(QStringLiteral("zelvan.sqlite"))), c.created);
        if (c.created) {
            EXPECT_EQ(dm.location().folder(), chosen);
            EXPECT_EQ(prompter.texts(), QStringList{offer});
            QFile report(QDir(chosen).filePath(QStringLiteral("SaveInt.frf")));
            ASSERT_TRUE(report.open(QIODevice::ReadOnly));
            EXPECT_EQ(report.readAll(), QByteArray("installed one-form report"));
            // The one the installation lacks is the built-in one.
            EXPECT_TRUE(QFile::exists(QDir(chosen).filePath(QStringLiteral("SaveExtAll.frf"))));
        } else {
            EXPECT_EQ(dm.location().folder(), good);
            EXPECT_TRUE(
                prompter.texts().contains(QStringLiteral("Вкажіть папку, де лежать файли БД.")));
            // Nothing was written into the folder the user chose.
            EXPECT_EQ(QDir(chosen).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(),
                      c.emptyFolder ? 0 : 1);
        }
    }
}

// With DB_Server set the program works on the server; a server it cannot reach is named
// with what it said, the dialog opens, and the server set there is taken at once. No new
// database folder is offered in its place.
TEST(Startup, AServerOfTheSettingsIsOpenedAndOneUnreachableIsNamed) {
    test::PgServer& pg = test::PgServer::shared();
    ASSERT_TRUE(pg.running()) << pg.problem().toStdString();
    const QString uri = pg.freshDatabase();
    initServerDatabase(uri, true);
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("Local_Zelvan.ini"));
    const QString unreachable = QStringLiteral("postgresql://zelvan@127.0.0.1:1/zelvan");
    {
        ConfigFile file;
        file.setValue(QStringLiteral("DB_Dir"), dir.path());
        file.setValue(QStringLiteral("DB_Server"), unreachable);
        file.save(config);
    }
    ScriptedPrompter prompter;
    ScriptedHost host;
    host.onShow = [&] {
        ConfigFile file = ConfigFile::load(config);
        file.setValue(QStringLiteral("DB_Server"), uri);
        file.save(config);
    };
    AppSettings settings;
    Startup startup(prompter, host, config);
    startup.setWorkstation(QStringLiteral("4711"));
    startup.readSettings(settings);
    TDM dm;
    EXPECT_TRUE(startup.openDataModule(dm, settings));
    EXPECT_EQ(host.shown, 1);
    // The server names this workstation among those connected.
    QSqlQuery name = dm.db().exec(QStringLiteral(
        "select application_name from pg_stat_activity where pid = pg_backend_pid()"));
    ASSERT_TRUE(name.next());
    EXPECT_EQ(name.value(0).toString(), QStringLiteral("zelvan-4711"));
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_TRUE(prompter.shown().front().text.contains(QStringLiteral("127.0.0.1:1")));
    EXPECT_TRUE(prompter.shown().front().text.contains(QStringLiteral("Сервер бази даних")));
    EXPECT_TRUE(dm.location().isServer());
    EXPECT_EQ(dm.location().folder(), dir.path());
    EXPECT_FALSE(dm.quViewKontr(41, 1).empty());
}
