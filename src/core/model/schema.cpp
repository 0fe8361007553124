#include "core/model/schema.h"

#include <QHash>

#include "core/storage/database.h"

namespace zelvan {

namespace {

// Dates are stored as ISO texts (YYYY-MM-DD): their order is the order of the dates.
// Memo columns are TEXT. ZNACHENIE holds money as a double.
const QString kInt = QStringLiteral("INTEGER");
const QString kText = QStringLiteral("TEXT");
const QString kDate = QStringLiteral("TEXT");
const QString kReal = QStringLiteral("REAL");
const QString kNumber = QStringLiteral("NUMERIC");

std::vector<TableDef> makeTables() {
    auto c = [](const char16_t* name, const QString& type) {
        return ColumnDef{QString::fromUtf16(name), type};
    };
    return {
        {QStringLiteral("ZNACHENIE"),
         {c(u"KOD_FORM", kInt), c(u"KOD_OBJ", kInt), c(u"KOD_STAN", kInt), c(u"KOD_DANPER", kInt),
          c(u"KOD_K", kInt), c(u"KOD_F", kInt), c(u"KOD_Z", kInt), c(u"KOD_G", kInt),
          c(u"NOMER_ROW", kInt), c(u"NOMER_COL", kInt), c(u"ZNACHENIE", kReal),
          c(u"CHECK_KONTROL", kInt), c(u"KOD_KLASIFIK", kInt)},
         {}},
        {QStringLiteral("S_FORM"),
         {c(u"KOD_FORM", kInt), c(u"NOMER_FORM", kNumber), c(u"NAME_FORM", kText),
          c(u"KOD_DANPER", kInt), c(u"KOD_TYPE_ZVITNOST", kInt), c(u"KOD_TYPE_FORM", kInt),
          c(u"KOD_MAIN_FORM", kInt), c(u"FILE_NAME2", kText), c(u"ROUNDTOWHOLE", kInt),
          c(u"CHECK_NEGATIVE", kInt), c(u"PRIZNAK_ZELVAN", kInt)},
         QStringLiteral("KOD_FORM")},
        {QStringLiteral("S_COLUMN"),
         {c(u"KOD_FORM", kInt), c(u"NOMER_COL", kInt), c(u"NOMER_GRID", kInt),
          c(u"KOD_PRIZN", kInt)},
         {}},
        {QStringLiteral("S_ROW"),
         {c(u"KOD_FORM", kInt), c(u"NOMER_ROW", kInt), c(u"NOMER_GRID", kInt),
          c(u"KOD_PRIZN", kInt), c(u"IS_POS", kInt)},
         {}},
        {QStringLiteral("DISABLE_CELL"),
         {c(u"KOD_FORM", kInt), c(u"NOMER_COL", kInt), c(u"NOMER_ROW", kInt),
          c(u"NAME_CELL", kText), c(u"KOD_PRIZN", kInt), c(u"KOD_KOORD", kInt)},
         {}},
        {QStringLiteral("FORMULA_NEW"),
         {c(u"KOD_FORMULA", kInt), c(u"KOD_FORM", kInt), c(u"KOD_DANPER", kInt),
          c(u"NOMER_COL", kInt), c(u"NOMER_ROW", kInt), c(u"NAME", kText), c(u"NAME_LONG", kText),
          c(u"DEPEND", QStringLiteral("VARCHAR(15)")), c(u"IS_ABS", kInt),
          c(u"ZNAK", QStringLiteral("VARCHAR(2)")), c(u"USER_KOREG", kText),
          c(u"DATE_KOREG", kDate)},
         QStringLiteral("KOD_FORMULA")},
        {QStringLiteral("DANPER"), {c(u"KOD_DANPER", kInt), c(u"NACHALO", kDate)}, {}},
        {QStringLiteral("LocDANPER"), {c(u"NACHALO", kDate), c(u"PERIOD", kText)}, {}},
        {QStringLiteral("TYPE_ZVITNOST"), {c(u"KOD_TYPE_ZVITNOST", kInt), c(u"NAME", kText)}, {}},
        {QStringLiteral("KLASIFIK"),
         {c(u"KOD", kInt), c(u"ID", kInt), c(u"NAME", kText), c(u"KOD_PARENT", kInt),
          c(u"KOD_PARENT_2", kText), c(u"DT_POCHATOK", kDate), c(u"DT_ZAKIN", kDate)},
         QStringLiteral("KOD")},
        {QStringLiteral("SORG"),
         {c(u"SYS_NAME", kText), c(u"SOFT_NAME", kText), c(u"KOD_NAME", kText),
          c(u"SOFT_KOD", kText)},
         {}},
        {QStringLiteral("PRE_KLASIFIK"),
         {c(u"KOD_KLASIFIK", kInt), c(u"KOD_K", kInt), c(u"KOD_F", kInt), c(u"KOD_Z", kInt),
          c(u"KOD_G", kInt)},
         QStringLiteral("KOD_KLASIFIK")},
    };
}

// Indexes for the lookups that run on every cell, formula and reference.
// The cell index serves the lookups and flag sums of the control across forms, which bind
// the organisation, the period, the form and the cell; it starts with the organisation
// and the period, so that one selection's entries stand together and a save into a large
// database changes a few pages of it, not one page per cell. The selection index serves
// loading (it holds every column the grid reads, so the rows need not be visited), saving
// and clearing one form's values.
const char16_t* const kIndexes[] = {
    u"create index if not exists ZNACHENIE_ORG_CELL on ZNACHENIE (KOD_OBJ, KOD_DANPER, KOD_FORM, "
    u"NOMER_COL, NOMER_ROW, CHECK_KONTROL, ZNACHENIE)",
    u"create index if not exists ZNACHENIE_VALUES on ZNACHENIE (KOD_FORM, KOD_OBJ, KOD_DANPER, "
    u"KOD_K, KOD_F, KOD_Z, "
    u"KOD_G, KOD_STAN, NOMER_COL, NOMER_ROW, ZNACHENIE, CHECK_KONTROL)",
    // A form's description joins every one of its cells to its column and row: their
    // grid places and marks come from these indexes alone.
    u"create index if not exists S_COLUMN_GRID on S_COLUMN (KOD_FORM, NOMER_COL, NOMER_GRID, "
    u"KOD_PRIZN)",
    u"create index if not exists S_ROW_GRID on S_ROW (KOD_FORM, NOMER_ROW, NOMER_GRID, KOD_PRIZN)",
    u"create index if not exists DISABLE_CELL_FORM on DISABLE_CELL (KOD_FORM)",
    // Every column the controls read, in the order they read the formulas: the pairs of
    // the control across forms and a form's own formulas come from the index alone.
    u"create index if not exists FORMULA_NEW_PAIR on FORMULA_NEW (KOD_FORM, KOD_DANPER, NOMER_COL, "
    u"NOMER_ROW, "
    u"KOD_FORMULA, IS_ABS, ZNAK, DEPEND, NAME, NAME_LONG)",
    u"create index if not exists KLASIFIK_PARENT on KLASIFIK (KOD_PARENT, ID)",
};

}  // namespace

QStringList TableDef::columnNames() const {
    QStringList names;
    for (const ColumnDef& column : columns) names << column.name;
    return names;
}

const std::vector<TableDef>& reportingTables() {
    static const std::vector<TableDef> tables = makeTables();
    return tables;
}

const TableDef* findTable(const QString& name) {
    for (const TableDef& table : reportingTables()) {
        if (table.name.compare(name, Qt::CaseInsensitive) == 0) return &table;
    }
    return nullptr;
}

void createSchema(const Database& db) {
    createTables(db);
    ensureIndexes(db);
}

void createTables(const Database& db) {
    db.transaction([&] {
        for (const TableDef& table : reportingTables()) {
            QStringList columns;
            for (const ColumnDef& column : table.columns) {
                QString definition = column.name + u' ' + db.dialect().columnType(column.type);
                if (column.name == table.primaryKey) definition += QStringLiteral(" PRIMARY KEY");
                columns << definition;
            }
            // A table without a key of its own gets the engine's row key where the engine
            // does not give every row one.
            if (table.primaryKey.isEmpty() && !db.dialect().rowKeyDefinition().isEmpty())
                columns << db.dialect().rowKeyDefinition();
            db.exec(QStringLiteral("create table %1 (%2)")
                        .arg(table.name, columns.join(QStringLiteral(", "))));
        }
    });
}

namespace {

// The names of the indexes the program wants, from their statements.
QStringList wantedIndexes() {
    QStringList wanted;
    for (const char16_t* index : kIndexes) {
        const QString statement = QString::fromUtf16(index);
        const qsizetype start = statement.indexOf(QStringLiteral("exists ")) + 7;
        wanted << statement.mid(start, statement.indexOf(u' ', start) - start);
    }
    return wanted;
}

// The indexes the database has, named in capitals as the program names them (a server
// keeps them in small letters).
QStringList presentIndexes(const Database& db) {
    QStringList present = db.indexNames();
    for (QString& name : present) name = name.toUpper();
    return present;
}

// Indexes of earlier versions that a wider or better ordered one replaced.
const QStringList& replacedIndexes() {
    static const QStringList names{
        QStringLiteral("FORMULA_NEW_FORM"), QStringLiteral("FORMULA_NEW_CELL"),
        QStringLiteral("S_COLUMN_NUMBER"), QStringLiteral("S_ROW_NUMBER"),
        QStringLiteral("ZNACHENIE_CELL")};
    return names;
}

}  // namespace

bool indexesComplete(const Database& db) {
    const QStringList present = presentIndexes(db);
    for (const QString& name : wantedIndexes())
        if (!present.contains(name)) return false;
    for (const QString& name : replacedIndexes())
        if (present.contains(name)) return false;
    return true;
}

QString firstIndexColumns(const QString& table) {
    const QString on = QStringLiteral(" on %1 (").arg(table);
    for (const char16_t* index : kIndexes) {
        const QString statement = QString::fromUtf16(index);
        const qsizetype start = statement.indexOf(on, 0, Qt::CaseInsensitive);
        if (start < 0) continue;
        const qsizetype first = start + on.size();
        return statement.mid(first, statement.lastIndexOf(u')') - first);
    }
    return {};
}

QStringList missingIndexes(const Database& db) {
    const QStringList present = presentIndexes(db);
    QStringList missing;
    for (const QString& name : wantedIndexes())
        if (!present.contains(name)) missing << name;
    return missing;
}

void ensureIndexes(const Database& db) {
    const QStringList wanted = wantedIndexes();
    const QStringList present = presentIndexes(db);
    for (const QString& narrow : replacedIndexes())
        if (present.contains(narrow)) db.exec(QStringLiteral("drop index %1").arg(narrow));
    for (qsizetype i = 0; i < wanted.size(); ++i)
        if (!present.contains(wanted.at(i))) db.exec(QString::fromUtf16(kIndexes[i]));
}

QString schemaProblems(const Database& db) {
    const QHash<QString, QStringList> present = db.allTableColumns();
    QStringList problems;
    for (const TableDef& table : reportingTables()) {
        const QStringList columns = present.value(table.name.toUpper());
        if (columns.isEmpty()) {
            problems << QStringLiteral("немає таблиці %1").arg(table.name);
            continue;
        }
        for (const ColumnDef& column : table.columns) {
            if (!columns.contains(column.name, Qt::CaseInsensitive))
                problems
                    << QStringLiteral("у таблиці %1 немає стовпця %2").arg(table.name, column.name);
        }
    }
    return problems.join(QStringLiteral("; "));
}

QStringList foreignSchemaProblems(const Database& db) {
    QStringList problems;
    QStringList tables;
    for (const SchemaObject& object : db.schemaObjects()) {
        switch (object.kind) {
            case SchemaObject::Kind::View:
                problems << QStringLiteral("подання (view) %1").arg(object.name);
                break;
            case SchemaObject::Kind::Trigger:
                problems << QStringLiteral("тригер %1").arg(object.name);
                break;
            case SchemaObject::Kind::VirtualTable:
                problems << QStringLiteral("віртуальна таблиця %1").arg(object.name);
                break;
            case SchemaObject::Kind::Table:
                tables << object.name;
                break;
            case SchemaObject::Kind::Index:
            case SchemaObject::Kind::Other:
                break;
        }
    }
    // Computed columns (stored or not) of the plain tables.
    for (const QString& table : tables)
        for (const QString& column : db.computedColumns(table))
            problems << QStringLiteral("обчислюваний стовпець %1.%2").arg(table, column);
    return problems;
}

}  // namespace zelvan
