#pragma once

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "core/config/app_settings.h"
#include "core/model/database_folder.h"
#include "core/model/tdm.h"
#include "core/net/ftp_client.h"
#include "support/ftp_server.h"

namespace zelvan::test {

// The FTP exchange of one workstation: a real server, the demo database with the
// organisation's codes in the settings, and a client logged in as "zelvan".
class FtpExchangeFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        settings.ftpDirectory = local.filePath(QStringLiteral("ftp dir"));
        settings.dbDir = local.filePath(QStringLiteral("db"));
        settings.ftpKodObj = QStringLiteral("31245");
        settings.ftpKodStan = QStringLiteral("1");
        settings.ftpKodDanper = QStringLiteral("41");
        createDatabaseFolder(settings.dbDir, true);
        dm.pointAt(DatabaseLocation(settings.dbDir));
        dm.probe();
        client.connect();
    }
    FtpAccount account(const QString& user) const {
        return {server.address(), user, QStringLiteral("secret"), false, false, {}};
    }

    const QString ws = QStringLiteral("2864434397");
    FtpServer server;
    QTemporaryDir local;
    AppSettings settings;
    TDM dm;
    FtpClient client{account(QStringLiteral("zelvan"))};
};

}  // namespace zelvan::test
