// The model over both engines: the demo reporting set in a database file and on a real
// PostgreSQL server gives the same card, lists, stored values and control results, and
// the writes of the model work on both.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/formula/controls.h"
#include "core/model/database_folder.h"
#include "core/model/organisation_card.h"
#include "core/model/reporting_queries.h"
#include "core/model/stored_values.h"
#include "core/model/tdm.h"
#include "core/storage/database.h"
#include "core/storage/location.h"
#include "support/pg_server.h"
#include "support/printers.h"

using namespace zelvan;

namespace {

constexpr int kPeriod = 41;
constexpr int kOrganisation = 31245;
constexpr int kState = 1;

// The demo set on both engines, each behind a data module of its own.
class Engines : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        createDatabaseFolder(dir.filePath(QStringLiteral("file")), true);
        file.pointAt(DatabaseLocation(dir.filePath(QStringLiteral("file"))));
        file.probe();
        test::PgServer& pg = test::PgServer::shared();
        ASSERT_TRUE(pg.running()) << pg.problem().toStdString();
        const DatabaseLocation location = DatabaseLocation::onServer(
            pg.freshDatabase(), dir.filePath(QStringLiteral("server")), QStringLiteral("7"));
        fillDatabase(*createDatabase(location), true);
        server.pointAt(location);
        server.probe();
    }

    // What each engine's data module gives, side by side.
    template <typename Read>
    void expectSame(Read&& read, const char* what) {
        EXPECT_EQ(read(file), read(server)) << what;
    }

    QTemporaryDir dir;
    TDM file;
    TDM server;
};

QStringList cardText(TDM& dm) {
    QStringList rows;
    const OrganisationCard card = OrganisationCard::read(dm);
    for (const CardRow& row : card.rows())
        rows << row.sysName + u'|' + row.softName + u'|' + row.kodName + u'|' + row.softKod;
    return rows;
}

QStringList listText(const std::vector<FormListItem>& items) {
    QStringList rows;
    for (const FormListItem& item : items)
        rows << item.name + u'|' + item.number + u'|' + item.kodForm + u'|' +
                    QStringList(std::begin(item.codes), std::end(item.codes)).join(u',');
    return rows;
}

}  // namespace

TEST_F(Engines, TheSameDemoGivesTheSameCardListsAndValues) {
    expectSame(cardText, "card");
    expectSame([](TDM& dm) { return listText(filledForms(dm, kOrganisation, kState, kPeriod)); },
               "filled forms");
    expectSame(
        [](TDM& dm) {
            QStringList all;
            for (const FilledSelection& s :
                 filledSelections(dm.db(), kOrganisation, kState, kPeriod))
                for (const StoredCell& c :
                     storedCells(dm.db(), {s.kodForm, kPeriod, kOrganisation, kState, s.codes[0],
                                           s.codes[1], s.codes[2], s.codes[3]}))
                    all << QStringLiteral("%1:%2,%3=%4")
                               .arg(s.kodForm)
                               .arg(c.col)
                               .arg(c.row)
                               .arg(c.value ? QString::number(*c.value, 'g', 17) : QString());
            all.sort();
            return all;
        },
        "stored values");
    EXPECT_FALSE(cardText(server).isEmpty());
    EXPECT_FALSE(filledForms(server, kOrganisation, kState, kPeriod).empty());
}

TEST_F(Engines, TheControlsGiveTheSameResultsOnBoth) {
    int formsControlled = 0;
    for (const FilledSelection& s : filledSelections(file.db(), kOrganisation, kState, kPeriod)) {
        const ValueKeys keys{s.kodForm,  kPeriod,    kOrganisation, kState,
                             s.codes[0], s.codes[1], s.codes[2],    s.codes[3]};
        const FormControlResult onFile = runFormControl(file, keys, u',');
        const FormControlResult onServer = runFormControl(server, keys, u',');
        EXPECT_EQ(onFile.outcome, onServer.outcome) << s.kodForm;
        EXPECT_EQ(onFile.formulas, onServer.formulas) << s.kodForm;
        ASSERT_EQ(onFile.lines.size(), onServer.lines.size()) << s.kodForm;
        for (size_t i = 0; i < onFile.lines.size(); ++i)
            EXPECT_EQ(onFile.lines[i].columns, onServer.lines[i].columns) << s.kodForm;
        ++formsControlled;
    }
    EXPECT_GT(formsControlled, 0);
    for (int type : {1, 2}) {
        const CrossControlResult onFile = runCrossControl(file, kPeriod, kOrganisation, type, u',');
        const CrossControlResult onServer =
            runCrossControl(server, kPeriod, kOrganisation, type, u',');
        EXPECT_EQ(onFile.outcome, onServer.outcome) << type;
        EXPECT_EQ(onFile.lines, onServer.lines) << type;
        EXPECT_EQ(onFile.stopMessage, onServer.stopMessage) << type;
    }
}

TEST_F(Engines, TheModelsWritesWorkOnBoth) {
    for (TDM* dm : {&file, &server}) {
        // A save replaces a selection's values in one transaction.
        const ValueKeys keys{101, kPeriod, kOrganisation, kState, 1, 1, 1, 1};
        replaceStoredValues(*dm, keys, {{3, 4, 1234.56}, {4, 4, 0.1 + 0.2}}, true);
        const std::vector<StoredCell> cells = storedCells(dm->db(), keys);
        ASSERT_EQ(cells.size(), 2u);
        EXPECT_EQ(storedControlMark(*dm, keys), true);
        // A new card row gets its key from the engine; changed and deleted by it.
        const std::vector<qint64> keysMade =
            writeCardRows(dm->db(), {{0, {QStringLiteral("Новий"), QStringLiteral("1"), {}, {}}}});
        ASSERT_EQ(keysMade.size(), 1u);
        EXPECT_GT(keysMade.front(), 0);
        writeCardRows(dm->db(),
                      {{keysMade.front(), {QStringLiteral("Новий"), QStringLiteral("2"), {}, {}}}});
        EXPECT_TRUE(cardText(*dm).contains(QStringLiteral("Новий|2||")));
        deleteCardRow(dm->db(), keysMade.front());
        EXPECT_FALSE(cardText(*dm).join(u'\n').contains(QStringLiteral("Новий")));
        deleteStoredValues(*dm, keys);
        EXPECT_TRUE(storedCells(dm->db(), keys).empty());
    }
}
