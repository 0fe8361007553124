// The department's registry of organisations, on both engines: registered by code with the
// key their data sets are signed with, listed by code, a code never taken twice, removed
// without touching the values, and the database still the program's own.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/base/error.h"
#include "core/model/database_folder.h"
#include "core/model/org_registry.h"
#include "core/model/stored_values.h"
#include "core/model/tdm.h"
#include "core/storage/database.h"
#include "core/storage/location.h"
#include "core/trust/signature.h"
#include "support/pg_server.h"
#include "support/printers.h"

using namespace zelvan;

namespace {

class Registry : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        location = DatabaseLocation(dir.path());
        if (GetParam() == Engine::PostgreSQL) {
            test::PgServer& pg = test::PgServer::shared();
            ASSERT_TRUE(pg.running()) << pg.problem().toStdString();
            location = DatabaseLocation::onServer(pg.freshDatabase(), dir.path());
        }
        fillDatabase(*createDatabase(location), false);
        dm.pointAt(location);
        dm.probe();
    }

    QTemporaryDir dir;
    DatabaseLocation location;
    TDM dm;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(BothEngines, Registry,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
                         });

TEST_P(Registry, OrganisationsAreRegisteredByCodeWithTheirKeys) {
    const Database& db = dm.db();
    EXPECT_TRUE(registeredOrganisations(db).empty());  // an organisation's own database
    const GeneratedKeys keys = generateSigningKeys(dir.filePath(QStringLiteral("keys")));
    const PublicKey key = PublicKey::load(keys.publicPath);
    const RegisteredOrganisation school{.code = 31245,
                                        .name = QStringLiteral("Ліцей №1 \"Ґрунт\"'); drop table "
                                                               "DEPT_ORG; --"),
                                        .publicKey = key.raw(),
                                        .added = QStringLiteral("2026-12-14T09:00:00")};
    const RegisteredOrganisation unsigned_{.code = 1001,
                                           .name = QStringLiteral("Без ключа"),
                                           .publicKey = {},
                                           .added = QStringLiteral("2026-12-14T09:01:00")};
    registerOrganisation(db, school);
    registerOrganisation(db, unsigned_);
    EXPECT_EQ(registeredOrganisations(db),
              (std::vector<RegisteredOrganisation>{unsigned_, school}));
    // The key read back is the one registered.
    EXPECT_EQ(PublicKey::fromRaw(registeredOrganisations(db).back().publicKey).fingerprint(),
              key.fingerprint());

    // A code is never taken twice: the first stays as it was.
    try {
        registerOrganisation(db, {.code = 31245, .name = QStringLiteral("Інша")});
        ADD_FAILURE() << "a code taken twice";
    } catch (const ZelvanError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("31245")))
            << error.message().toStdString();
    }
    EXPECT_EQ(registeredOrganisations(db).back(), school);

    // Removed from the registry, its values stay; a code not registered says so.
    replaceStoredValues(dm, {101, 41, 31245, 1, 1, 1, 1, 1}, {{3, 3, 1.5}}, true);
    EXPECT_TRUE(unregisterOrganisation(db, 31245));
    EXPECT_FALSE(unregisterOrganisation(db, 31245));
    EXPECT_EQ(registeredOrganisations(db), (std::vector<RegisteredOrganisation>{unsigned_}));
    EXPECT_EQ(storedCells(db, {101, 41, 31245, 1, 1, 1, 1, 1}).size(), 1u);

    // The database with its registry is still the program's own.
    TDM again;
    again.pointAt(location);
    EXPECT_NO_THROW(again.probe());
}
