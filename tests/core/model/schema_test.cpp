#include <gtest/gtest.h>

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>

#include "core/base/error.h"
#include "core/model/database_folder.h"
#include "core/model/form_descriptions.h"
#include "core/model/schema.h"
#include "core/model/stored_values.h"
#include "core/model/table_copy.h"
#include "core/model/tdm.h"
#include "core/storage/location.h"
#include "core/storage/sqlite_database.h"
#include "support/pg_server.h"
#include "support/printers.h"

using namespace zelvan;

namespace {

// The engine's plan for a statement, one step a line.
QString planOf(const Database& db, const QString& sql, const std::vector<Binding>& bindings = {}) {
    QSqlQuery plan = db.exec(QStringLiteral("explain query plan ") + sql, bindings);
    QString steps;
    while (plan.next()) steps += plan.value(3).toString() + u'\n';
    return steps;
}

// A new, empty database in a file and on a real PostgreSQL server, for the cases the
// engines must answer alike.
class SchemaOn : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        DatabaseLocation location(dir.path());
        if (GetParam() == Engine::PostgreSQL) {
            test::PgServer& pg = test::PgServer::shared();
            ASSERT_TRUE(pg.running()) << pg.problem().toStdString();
            location = DatabaseLocation::onServer(pg.freshDatabase(), dir.path());
        }
        made = createDatabase(location);
    }
    const Database& db() const { return *made; }

    QTemporaryDir dir;
    std::unique_ptr<Database> made;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(BothEngines, SchemaOn,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
                         });

TEST_P(SchemaOn, EveryTableWithExactlyItsColumnsAndEveryIndex) {
    fillDatabase(db(), false);
    const QMap<QString, QStringList> expected{
        {QStringLiteral("ZNACHENIE"),
         {QStringLiteral("KOD_FORM"), QStringLiteral("KOD_OBJ"), QStringLiteral("KOD_STAN"),
          QStringLiteral("KOD_DANPER"), QStringLiteral("KOD_K"), QStringLiteral("KOD_F"),
          QStringLiteral("KOD_Z"), QStringLiteral("KOD_G"), QStringLiteral("NOMER_ROW"),
          QStringLiteral("NOMER_COL"), QStringLiteral("ZNACHENIE"), QStringLiteral("CHECK_KONTROL"),
          QStringLiteral("KOD_KLASIFIK")}},
        {QStringLiteral("S_FORM"),
         {QStringLiteral("KOD_FORM"), QStringLiteral("NOMER_FORM"), QStringLiteral("NAME_FORM"),
          QStringLiteral("KOD_DANPER"), QStringLiteral("KOD_TYPE_ZVITNOST"),
          QStringLiteral("KOD_TYPE_FORM"), QStringLiteral("KOD_MAIN_FORM"),
          QStringLiteral("FILE_NAME2"), QStringLiteral("ROUNDTOWHOLE"),
          QStringLiteral("CHECK_NEGATIVE"), QStringLiteral("PRIZNAK_ZELVAN")}},
        {QStringLiteral("S_COLUMN"),
         {QStringLiteral("KOD_FORM"), QStringLiteral("NOMER_COL"), QStringLiteral("NOMER_GRID"),
          QStringLiteral("KOD_PRIZN")}},
        {QStringLiteral("S_ROW"),
         {QStringLiteral("KOD_FORM"), QStringLiteral("NOMER_ROW"), QStringLiteral("NOMER_GRID"),
          QStringLiteral("KOD_PRIZN"), QStringLiteral("IS_POS")}},
        {QStringLiteral("DISABLE_CELL"),
         {QStringLiteral("KOD_FORM"), QStringLiteral("NOMER_COL"), QStringLiteral("NOMER_ROW"),
          QStringLiteral("NAME_CELL"), QStringLiteral("KOD_PRIZN"), QStringLiteral("KOD_KOORD")}},
        {QStringLiteral("FORMULA_NEW"),
         {QStringLiteral("KOD_FORMULA"), QStringLiteral("KOD_FORM"), QStringLiteral("KOD_DANPER"),
          QStringLiteral("NOMER_COL"), QStringLiteral("NOMER_ROW"), QStringLiteral("NAME"),
          QStringLiteral("NAME_LONG"), QStringLiteral("DEPEND"), QStringLiteral("IS_ABS"),
          QStringLiteral("ZNAK"), QStringLiteral("USER_KOREG"), QStringLiteral("DATE_KOREG")}},
        {QStringLiteral("DANPER"), {QStringLiteral("KOD_DANPER"), QStringLiteral("NACHALO")}},
        {QStringLiteral("LocDANPER"), {QStringLiteral("NACHALO"), QStringLiteral("PERIOD")}},
        {QStringLiteral("TYPE_ZVITNOST"),
         {QStringLiteral("KOD_TYPE_ZVITNOST"), QStringLiteral("NAME")}},
        {QStringLiteral("KLASIFIK"),
         {QStringLiteral("KOD"), QStringLiteral("ID"), QStringLiteral("NAME"),
          QStringLiteral("KOD_PARENT"), QStringLiteral("KOD_PARENT_2"),
          QStringLiteral("DT_POCHATOK"), QStringLiteral("DT_ZAKIN")}},
        {QStringLiteral("SORG"),
         {QStringLiteral("SYS_NAME"), QStringLiteral("SOFT_NAME"), QStringLiteral("KOD_NAME"),
          QStringLiteral("SOFT_KOD")}},
        {QStringLiteral("PRE_KLASIFIK"),
         {QStringLiteral("KOD_KLASIFIK"), QStringLiteral("KOD_K"), QStringLiteral("KOD_F"),
          QStringLiteral("KOD_Z"), QStringLiteral("KOD_G")}},
    };
    // Names compared in capitals: a server keeps them in small letters.
    const auto upper = [](QStringList names) {
        for (QString& name : names) name = name.toUpper();
        names.sort();
        return names;
    };
    QStringList present;
    for (const SchemaObject& object : db().schemaObjects())
        if (object.kind == SchemaObject::Kind::Table) present << object.name;
    EXPECT_EQ(upper(present), upper(expected.keys()));
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        QStringList columns = db().tableColumns(it.key());
        for (QString& column : columns) column = column.toUpper();
        // The server's own row key of a table without a key of its own is not the program's.
        columns.removeAll(db().dialect().rowKey().toUpper());
        EXPECT_EQ(columns, it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(schemaProblems(db()), QString());
    EXPECT_TRUE(indexesComplete(db()));
}

// Every statement over the values finds them through an index that holds what it reads:
// the lookups and flag sums of the control across forms through the cell index, which
// starts with the organisation and the period; a selection's values through the selection
// index.
TEST(Schema, ValuesAreFoundThroughTheirIndexes) {
    QTemporaryDir dir;
    SqliteDatabase db(createDatabaseFolder(dir.path(), false), SqliteDatabase::Mode::OpenExisting);
    const std::vector<Binding> cell{{QStringLiteral(":Kod_Form"), 1},
                                    {QStringLiteral(":Nomer_Col"), 2},
                                    {QStringLiteral(":Nomer_Row"), 3},
                                    {QStringLiteral(":KOD_DANPER"), 4},
                                    {QStringLiteral(":KOD_OBJ"), 5}};
    const std::vector<Binding> selection{
        {QStringLiteral(":Kod_Form"), 1}, {QStringLiteral(":KOD_DANPER"), 4},
        {QStringLiteral(":KOD_OBJ"), 5},  {QStringLiteral(":KOD_K"), 6},
        {QStringLiteral(":KOD_F"), 7},    {QStringLiteral(":KOD_Z"), 8},
        {QStringLiteral(":KOD_G"), 9},    {QStringLiteral(":KOD_STAN"), 1}};
    const struct {
        const char* what;
        QString sql;
        std::vector<Binding> bindings;
        QString index;
    } cases[] = {
        {"a cross-form lookup",
         QStringLiteral("select ZNACHENIE from ZNACHENIE where KOD_FORM=:Kod_Form and "
                        "NOMER_COL=:Nomer_Col and NOMER_ROW=:Nomer_Row and KOD_DANPER=:KOD_DANPER "
                        "and KOD_OBJ=:KOD_OBJ"),
         cell, QStringLiteral("COVERING INDEX ZNACHENIE_ORG_CELL")},
        {"a flag sum", value_statements::flagSum, cell,
         QStringLiteral("COVERING INDEX ZNACHENIE_ORG_CELL")},
        {"a form's values of an organisation",
         value_statements::formFilled,
         {{QStringLiteral(":Kod_Form"), 1},
          {QStringLiteral(":KOD_DANPER"), 4},
          {QStringLiteral(":KOD_OBJ"), 5}},
         QStringLiteral("COVERING INDEX ZNACHENIE_")},
        {"a selection's values",
         QStringLiteral("select NOMER_COL, NOMER_ROW, ZNACHENIE ") +
             value_statements::selectionFrom,
         selection, QStringLiteral("COVERING INDEX ZNACHENIE_VALUES")},
        {"a selection's delete", QStringLiteral("delete ") + value_statements::selectionFrom,
         selection, QStringLiteral("INDEX ZNACHENIE_VALUES")},
    };
    for (const auto& c : cases) {
        const QString detail = planOf(db, c.sql, c.bindings);
        EXPECT_TRUE(detail.contains(c.index)) << c.what << ": " << detail.toStdString();
    }
}

// A database of an earlier version has the cell index in its old order: it is dropped on
// open and the new one made.
TEST(Schema, TheCellIndexInItsOldOrderIsReplaced) {
    QTemporaryDir dir;
    SqliteDatabase db(createDatabaseFolder(dir.path(), false), SqliteDatabase::Mode::OpenExisting);
    db.exec(QStringLiteral("drop index ZNACHENIE_ORG_CELL"));
    db.exec(
        QStringLiteral("create index ZNACHENIE_CELL on ZNACHENIE (KOD_FORM, NOMER_COL, "
                       "NOMER_ROW, KOD_DANPER, KOD_OBJ, CHECK_KONTROL, ZNACHENIE)"));
    ensureIndexes(db);
    QSqlQuery q = db.exec(QStringLiteral("select name from sqlite_master where type = 'index'"));
    QStringList names;
    while (q.next()) names << q.value(0).toString();
    EXPECT_TRUE(names.contains(QStringLiteral("ZNACHENIE_ORG_CELL")));
    EXPECT_FALSE(names.contains(QStringLiteral("ZNACHENIE_CELL")));
}

TEST(Schema, MissingIndexesAreMadeAndTheNarrowIndexesOfEarlierVersionsReplaced) {
    QTemporaryDir dir;
    SqliteDatabase db(createDatabaseFolder(dir.path(), false), SqliteDatabase::Mode::OpenExisting);
    db.exec(QStringLiteral("drop index FORMULA_NEW_PAIR"));
    db.exec(QStringLiteral("drop index S_ROW_GRID"));
    db.exec(QStringLiteral("drop index S_COLUMN_GRID"));
    db.exec(QStringLiteral("create index FORMULA_NEW_FORM on FORMULA_NEW (KOD_FORM, KOD_DANPER)"));
    db.exec(
        QStringLiteral("create index FORMULA_NEW_CELL on FORMULA_NEW (KOD_FORM, KOD_DANPER, "
                       "NOMER_COL, NOMER_ROW)"));
    db.exec(QStringLiteral("create index S_COLUMN_NUMBER on S_COLUMN (KOD_FORM, NOMER_COL)"));
    db.exec(QStringLiteral("create index S_ROW_NUMBER on S_ROW (KOD_FORM, NOMER_ROW)"));
    ensureIndexes(db);
    QSqlQuery q = db.exec(
        QStringLiteral("select name from sqlite_master where type = 'index' order by name"));
    QStringList names;
    while (q.next()) names << q.value(0).toString();
    for (const char* made : {"FORMULA_NEW_PAIR", "S_ROW_GRID", "S_COLUMN_GRID"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(made))) << made;
    for (const char* gone :
         {"FORMULA_NEW_FORM", "FORMULA_NEW_CELL", "S_COLUMN_NUMBER", "S_ROW_NUMBER"})
        EXPECT_FALSE(names.contains(QString::fromLatin1(gone))) << gone;

    // A form's cells are placed in the grid from the indexes of its columns and rows alone.
    const QString cellPlan = planOf(db, cellPlacesSql, {{QStringLiteral(":form"), 5}});
    EXPECT_TRUE(cellPlan.contains(QStringLiteral("COVERING INDEX S_COLUMN_GRID")))
        << cellPlan.toStdString();
    EXPECT_TRUE(cellPlan.contains(QStringLiteral("COVERING INDEX S_ROW_GRID")))
        << cellPlan.toStdString();

    // The formulas of one form are joined to its values cell by cell.
    const QString detail =
        planOf(db, QStringLiteral("select f.KOD_FORMULA from FORMULA_NEW f join ZNACHENIE z on "
                                  "f.KOD_FORM = z.KOD_FORM and "
                                  "f.KOD_DANPER = z.KOD_DANPER and f.NOMER_COL = z.NOMER_COL and "
                                  "f.NOMER_ROW = z.NOMER_ROW and "
                                  "z.KOD_OBJ = 1 and z.KOD_STAN = 1 and z.KOD_F = 1 and z.KOD_K = "
                                  "1 and z.KOD_Z = 1 and z.KOD_G = 1 "
                                  "where f.KOD_FORM = 8 and f.KOD_DANPER = 41"));
    EXPECT_TRUE(detail.contains(QStringLiteral("NOMER_COL=? AND NOMER_ROW=?")))
        << detail.toStdString();

    // The pairs of the control across forms come from the index alone, both sides.
    const QString pairPlan =
        planOf(db, TDM::quViewKontrSql,
               {{QStringLiteral(":KOD_DANPER"), 41}, {QStringLiteral(":KOD_TYPE_ZVITNOST"), 1}});
    EXPECT_EQ(pairPlan.count(QStringLiteral("USING COVERING INDEX FORMULA_NEW_PAIR")), 2)
        << pairPlan.toStdString();
}

TEST(Schema, TableNamesIgnoreLetterCase) {
    QTemporaryDir dir;
    SqliteDatabase db(createDatabaseFolder(dir.path(), true), SqliteDatabase::Mode::OpenExisting);
    QSqlQuery upper = db.exec(QStringLiteral("select count(*) from ZNACHENIE"));
    QSqlQuery mixed = db.exec(QStringLiteral("select count(*) from Znachenie"));
    ASSERT_TRUE(upper.next() && mixed.next());
    EXPECT_GT(upper.value(0).toInt(), 0);
    EXPECT_EQ(upper.value(0), mixed.value(0));
}

TEST_P(SchemaOn, MissingTablesAndColumnsAreNamed) {
    db().exec(QStringLiteral("create table SORG (SYS_NAME text, SOFT_NAME text)"));
    const QString problems = schemaProblems(db());
    EXPECT_TRUE(problems.contains(QStringLiteral("немає таблиці ZNACHENIE")));
    EXPECT_TRUE(problems.contains(QStringLiteral("у таблиці SORG немає стовпця KOD_NAME")));
}

TEST_P(SchemaOn, TableTextLoadsBoundValuesAndRefusesUnknownColumns) {
    fillDatabase(db(), false);
    const Database& db = this->db();
    db.exec(QStringLiteral("delete from SORG"));
    loadTableText(db, QStringLiteral("sorg"),
                  "SYS_NAME\tSOFT_NAME\tKOD_NAME\n"
                  "Kod_Obj\t12\t\n"
                  "Назва\tТОВ \"Ромашка\"'); drop table SORG; --\tA\\tB\\\\C\n");
    QSqlQuery q =
        db.exec(QStringLiteral("select SYS_NAME, SOFT_NAME, KOD_NAME from SORG order by %1")
                    .arg(db.dialect().rowKey()));
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.value(2).isNull());
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("ТОВ \"Ромашка\"'); drop table SORG; --"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("A\tB\\C"));

    EXPECT_THROW(loadTableText(db, QStringLiteral("SORG"), "SYS_NAME\tEVIL\nx\ty\n"), ZelvanError);
    EXPECT_THROW(loadTableText(db, QStringLiteral("NOPE"), "A\n1\n"), ZelvanError);
    EXPECT_THROW(loadTableText(db, QStringLiteral("SORG"), "SYS_NAME\tSOFT_NAME\nonly-one\n"),
                 ZelvanError);
}

// Rows are copied in the order of the table's first index, which the source's own index
// gives when it has one and a sort when it has none: either way every row arrives once and
// our indexes agree with our table.
TEST(TableCopy, RowsArriveWholeInTheOrderOfTheFirstIndex) {
    EXPECT_EQ(firstIndexColumns(QStringLiteral("ZNACHENIE")),
              QStringLiteral("KOD_OBJ, KOD_DANPER, KOD_FORM, NOMER_COL, NOMER_ROW, CHECK_KONTROL, "
                             "ZNACHENIE"));
    EXPECT_EQ(firstIndexColumns(QStringLiteral("SORG")), QString());
    const TableDef* values = findTable(QStringLiteral("ZNACHENIE"));
    ASSERT_NE(values, nullptr);
    for (const bool sourceIndexed : {true, false}) {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("live"));
        QDir(dir.path()).mkpath(QStringLiteral("source"));
        const SqliteDatabase live(createDatabaseFolder(dir.filePath(QStringLiteral("live")), false),
                                  SqliteDatabase::Mode::OpenExisting);
        const QString sourcePath =
            createDatabaseFolder(dir.filePath(QStringLiteral("source")), false);
        {
            const SqliteDatabase source(sourcePath, SqliteDatabase::Mode::OpenExisting);
            if (!sourceIndexed) source.exec(QStringLiteral("drop index ZNACHENIE_ORG_CELL"));
            // Rows in an order unlike the index's: forms and columns descending.
            source.transaction([&] {
                for (int i = 0; i < 3000; ++i)
                    source.exec(QStringLiteral("insert into ZNACHENIE (KOD_FORM, KOD_OBJ, "
                                               "KOD_STAN, KOD_DANPER, KOD_K, KOD_F, KOD_Z, KOD_G, "
                                               "NOMER_ROW, NOMER_COL, ZNACHENIE, CHECK_KONTROL) "
                                               "values (:f, 7, 1, 41, 0, 0, 0, 0, :r, :c, :v, 0)"),
                                {{QStringLiteral(":f"), 30 - i % 30},
                                 {QStringLiteral(":r"), i},
                                 {QStringLiteral(":c"), 99 - i % 7},
                                 {QStringLiteral(":v"), QString::number(i * 0.25)}});
            });
        }
        live.exec(
            QStringLiteral("insert into ZNACHENIE (KOD_FORM, KOD_OBJ, KOD_DANPER, "
                           "NOMER_ROW, NOMER_COL, ZNACHENIE) values (1, 7, 41, 1, 1, '5')"));
        copyRowsInto(live, sourcePath, {values}, {.seconds = 60});
        QSqlQuery counted = live.exec(QStringLiteral(
            "select count(*), count(distinct NOMER_ROW), sum(ZNACHENIE) from ZNACHENIE"));
        ASSERT_TRUE(counted.next());
        EXPECT_EQ(counted.value(0).toInt(), 3000) << sourceIndexed;
        EXPECT_EQ(counted.value(1).toInt(), 3000);
        EXPECT_DOUBLE_EQ(counted.value(2).toDouble(), 0.25 * 2999 * 3000 / 2);
        QSqlQuery check = live.exec(QStringLiteral("PRAGMA integrity_check"));
        ASSERT_TRUE(check.next());
        EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
    }
}
