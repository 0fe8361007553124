#pragma once

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "core/app/app_state.h"
#include "core/config/app_settings.h"
#include "core/config/config_file.h"
#include "core/model/database_folder.h"
#include "support/fixed_clock.h"
#include "support/model_tester.h"
#include "support/scripted_prompter.h"
#include "ui/entry/input_znach_form.h"
#include "ui/main/main_form.h"
#include "ui/main/window_registry.h"

namespace zelvan::test {

// The main window over a fresh demo database in a folder of its own, with a configuration
// file, a fixed clock, the user's comma and a scripted prompter. A test adds its own keys
// to the configuration and its own settings of the state before the window is made.
class MainWindowFixture : public ::testing::Test {
  protected:
    // `configure` adds keys to the configuration file; `prepare` changes the state last.
    void makeWindow(const std::function<void(ConfigFile&)>& configure,
                    const std::function<void()>& prepare = {}) {
        dbDir = dir.filePath(QStringLiteral("db"));
        createDatabaseFolder(dbDir, true);
        state.configPath = dir.filePath(QStringLiteral("Local_Zelvan.ini"));
        ConfigFile config;
        config.setValue(QStringLiteral("DB_Dir"), dbDir);
        config.setValue(QStringLiteral("FTP_KOD_OBJ"), QStringLiteral("31245"));
        if (configure) configure(config);
        config.save(state.configPath);
        state.settings = AppSettings::fromConfig(config);
        state.locale = UserLocale{u',', QStringLiteral("dd.MM.yyyy")};
        state.clock = &clock;
        if (prepare) prepare();
        state.dm.pointAt(DatabaseLocation(dbDir));
        state.dm.probe();
        windows = std::make_unique<WindowRegistry>(state, prompter);
        form = std::make_unique<TMain_Form>(state, prompter, *windows, desktop);
        // The card's model and the entry grid's.
        EXPECT_EQ(testModelsOf(form.get()) + testModelsOf(&windows->inputZnachForm()), 2);
    }

    QTemporaryDir dir;
    QString dbDir;
    FixedClock clock;
    AppState state;
    ScriptedPrompter prompter;
    RecordingDesktop desktop;
    std::unique_ptr<WindowRegistry> windows;
    std::unique_ptr<TMain_Form> form;
};

}  // namespace zelvan::test
