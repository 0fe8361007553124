// zelvan-cli's department commands on a database folder and on a server: the registry of
// the organisations whose data sets the department takes in.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>

#include "core/model/server_setup.h"
#include "core/storage/database.h"
#include "core/storage/location.h"
#include "support/cli_run.h"
#include "support/pg_server.h"
#include "support/printers.h"

using namespace zelvan;

namespace {

using test::CliOutcome;

CliOutcome cli(const QStringList& args) {
    return test::runCli(args);
}

}  // namespace

TEST(CliDept, TheRegistryOfOrganisationsOnAFolderAndOnAServer) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("db"));
    ASSERT_EQ(cli({QStringLiteral("demo"), folder}).code, 0);
    test::PgServer& pg = test::PgServer::shared();
    ASSERT_TRUE(pg.running()) << pg.problem().toStdString();
    const QString uri = pg.freshDatabase();
    initServerDatabase(uri, true);
    const QString keys = dir.filePath(QStringLiteral("keys"));
    ASSERT_EQ(
        cli({QStringLiteral("keys"), QStringLiteral("generate"), QStringLiteral("--out"), keys})
            .code,
        0);
    const QString pub = QDir(keys).filePath(QStringLiteral("zelvan-sign.pub"));
    const QString notAKey = dir.filePath(QStringLiteral("not-a-key.pub"));
    {
        QFile file(notAKey);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a key\n");
    }

    for (const QStringList& where : {QStringList{QStringLiteral("--db"), folder},
                                     QStringList{QStringLiteral("--server"), uri}}) {
        SCOPED_TRACE(where.join(u' ').toStdString());
        const auto dept = [&](const QStringList& words) {
            return cli(QStringList{QStringLiteral("dept"), QStringLiteral("org")} + words + where);
        };
        const CliOutcome added =
            dept({QStringLiteral("add"), QStringLiteral("31245"), QStringLiteral("--name"),
                  QStringLiteral("Ліцей \"Ґрунт\""), QStringLiteral("--pub"), pub});
        ASSERT_EQ(added.code, 0) << added.err.toStdString();
        EXPECT_TRUE(added.out.contains(QStringLiteral("відбиток ключа")))
            << added.out.toStdString();
        ASSERT_EQ(dept({QStringLiteral("add"), QStringLiteral("1001"), QStringLiteral("--name"),
                        QStringLiteral("Без ключа")})
                      .code,
                  0);
        // Refused, each with its reason: a code taken, a key that is none, a code that is
        // none, no name.
        const struct Refusal {
            QStringList words;
            int code;
            QString says;
        } refusals[] = {
            {{QStringLiteral("add"), QStringLiteral("31245"), QStringLiteral("--name"),
              QStringLiteral("Інша")},
             1,
             QStringLiteral("уже зареєстровано")},
            {{QStringLiteral("add"), QStringLiteral("7"), QStringLiteral("--name"),
              QStringLiteral("X"), QStringLiteral("--pub"), notAKey},
             1,
             QStringLiteral("не є відкритим ключем")},
            {{QStringLiteral("add"), QStringLiteral("12x"), QStringLiteral("--name"),
              QStringLiteral("X")},
             2,
             QStringLiteral("цілим числом")},
            {{QStringLiteral("add"), QStringLiteral("8"), QStringLiteral("--name"),
              QStringLiteral(" ")},
             2,
             QStringLiteral("--name")},
            {{QStringLiteral("remove"), QStringLiteral("999")},
             1,
             QStringLiteral("не зареєстровано")},
        };
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(r.words.join(u' ').toStdString());
            const CliOutcome refused = dept(r.words);
            EXPECT_EQ(refused.code, r.code);
            EXPECT_TRUE(refused.err.contains(r.says)) << refused.err.toStdString();
        }
        const CliOutcome listed = dept({QStringLiteral("list"), QStringLiteral("--json")});
        ASSERT_EQ(listed.code, 0) << listed.err.toStdString();
        const QJsonArray array = QJsonDocument::fromJson(listed.out.toUtf8()).array();
        ASSERT_EQ(array.size(), 2);
        EXPECT_EQ(array.at(0).toObject().value(QStringLiteral("code")).toInteger(), 1001);
        EXPECT_EQ(array.at(0).toObject().value(QStringLiteral("key")).toString(), QString());
        EXPECT_EQ(array.at(1).toObject().value(QStringLiteral("name")).toString(),
                  QStringLiteral("Ліцей \"Ґрунт\""));
        EXPECT_FALSE(array.at(1).toObject().value(QStringLiteral("key")).toString().isEmpty());
        EXPECT_EQ(dept({QStringLiteral("remove"), QStringLiteral("31245")}).code, 0);
        EXPECT_EQ(dept({QStringLiteral("list")}).out.count(u'\n'), 1);
    }

    // On the server the registry is the administrators' to keep and the others' to read.
    {
        const std::unique_ptr<Database> db = openDatabase(DatabaseLocation::onServer(uri, {}));
        QSqlQuery rights = db->exec(
            QStringLiteral("select has_table_privilege('zelvan_admin', 'dept_org', 'INSERT'), "
                           "has_table_privilege('zelvan_entry', 'dept_org', 'SELECT'), "
                           "has_table_privilege('zelvan_entry', 'dept_org', 'INSERT')"));
        ASSERT_TRUE(rights.next());
        EXPECT_TRUE(rights.value(0).toBool());
        EXPECT_TRUE(rights.value(1).toBool());
        EXPECT_FALSE(rights.value(2).toBool());
    }

    // The registry goes along with the database when it moves to a server.
    const QString moved = pg.freshDatabase();
    ASSERT_EQ(cli({QStringLiteral("db"), QStringLiteral("copy"), QStringLiteral("--from"), folder,
                   QStringLiteral("--to"), moved})
                  .code,
              0);
    const CliOutcome there = cli({QStringLiteral("dept"), QStringLiteral("org"),
                                  QStringLiteral("list"), QStringLiteral("--server"), moved});
    EXPECT_EQ(there.code, 0) << there.err.toStdString();
    EXPECT_TRUE(there.out.startsWith(QStringLiteral("1001\tБез ключа\tбез ключа\t")))
        << there.out.toStdString();
}
