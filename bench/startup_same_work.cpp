// The start-up benchmark's second anchor: a stand-alone Qt Widgets + Qt SQL program that
// does the program's start-up work once each, minimally. It loads the same translation
// and icon, reads the configuration file once, opens the same database once through Qt's
// SQLite driver with the same settings, checks its columns with one statement and its
// indexes with one more, reads the tables the main window shows once each (the period,
// the local periods, the report types, the organisation card, the four classifier
// dictionaries and a code of each, the forms of the card's report type), builds the
// main window's widgets with the same texts, fills them, shows the window and exits at
// its first paint. It uses nothing of the program.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QSplitter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTranslator>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "quit_on_first_paint.h"

namespace {

QSqlQuery run(const QSqlDatabase& db, const QString& sql,
              const QList<std::pair<QString, QVariant>>& values = {}) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const auto& [name, value] : values) q.bindValue(name, value);
    if (!q.exec()) qFatal("statement failed: %s", qPrintable(sql));
    return q;
}

QPushButton* button(const QString& caption, QWidget* parent) {
    return new QPushButton(caption, parent);
}

// A framed row under a caption: code, (second code), name, pick button.
QWidget* classifierGroup(const QString& caption, QLineEdit* code, QLineEdit* second,
                         QLineEdit* name, QWidget* parent) {
    auto* group = new QWidget(parent);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(caption, group));
    auto* frame = new QFrame(group);
    frame->setFrameShape(QFrame::StyledPanel);
    column->addWidget(frame);
    auto* row = new QHBoxLayout(frame);
    code->setMaximumWidth(70);
    row->addWidget(code);
    if (second) row->addWidget(second);
    row->addWidget(name, 1);
    row->addWidget(button(QStringLiteral("..."), frame));
    return group;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) return 2;
    QApplication app(argc, argv);
    QuitOnFirstPaint quit;
    QCoreApplication::setApplicationName(QStringLiteral("zelvan"));
    QTranslator translator;
    if (translator.load(QLocale(QLocale::Ukrainian, QLocale::Ukraine), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
    app.setDesktopFileName(QStringLiteral("ua.zelvan.Zelvan"));
    app.setWindowIcon(QIcon::fromTheme(QStringLiteral("ua.zelvan.Zelvan"),
                                       QIcon(QStringLiteral(":/icons/ua.zelvan.Zelvan.svg"))));

    // The configuration, read once.
    QFile config(QString::fromLocal8Bit(argv[1]));
    if (!config.open(QIODevice::ReadOnly)) return 3;
    QString dbDir;
    QString locPeriod;
    for (const QByteArray& line : config.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1String("DB_Dir="))) dbDir = text.mid(7);
        if (text.startsWith(QLatin1String("LocPeriod="))) locPeriod = text.mid(10);
    }

    // One connection, set up as the program sets up its own.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(dbDir + QStringLiteral("/zelvan.sqlite"));
    if (!db.open()) return 4;
    run(db, QStringLiteral("PRAGMA trusted_schema=OFF"));
    // One look at the columns, one at the indexes.
    QHash<QString, QStringList> columns;
    for (QSqlQuery q =
             run(db, QStringLiteral("select m.name, p.name from sqlite_master m join "
                                    "pragma_table_info(m.name) p where m.type = 'table'"));
         q.next();)
        columns[q.value(0).toString().toUpper()] << q.value(1).toString();
    for (const char* table : {"SORG", "DANPER", "LOCDANPER", "TYPE_ZVITNOST", "KLASIFIK", "S_FORM",
                              "ZNACHENIE", "FORMULA_NEW"})
        if (!columns.contains(QLatin1String(table))) return 5;
    QStringList indexes;
    for (QSqlQuery q =
             run(db, QStringLiteral("select name from sqlite_master where type = 'index'"));
         q.next();)
        indexes << q.value(0).toString();
    if (!indexes.contains(QStringLiteral("ZNACHENIE_ORG_CELL"))) return 6;
    run(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    run(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
    run(db, QStringLiteral("PRAGMA mmap_size=1073741824"));

    // The main window's widgets, with their texts.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Вибір форми"));
    auto* central = new QWidget(&window);
    window.setCentralWidget(central);
    auto* upper = new QWidget(central);
    auto* upperLayout = new QVBoxLayout(upper);
    auto* topRow = new QHBoxLayout;
    auto* periodFrame = new QFrame(upper);
    periodFrame->setFrameShape(QFrame::StyledPanel);
    auto* periodLayout = new QHBoxLayout(periodFrame);
    periodLayout->addWidget(new QLabel(QStringLiteral("Форми на"), periodFrame));
    auto* periodLabel = new QLabel(periodFrame);
    QFont bold = periodLabel->font();
    bold.setBold(true);
    periodLabel->setFont(bold);
    periodLayout->addWidget(periodLabel);
    topRow->addWidget(periodFrame);
    auto* periodPanel = new QWidget(upper);
    auto* periodPanelLayout = new QHBoxLayout(periodPanel);
    periodPanelLayout->addWidget(new QLabel(QStringLiteral("Вибір періоду"), periodPanel));
    auto* periods = new QComboBox(periodPanel);
    periods->setEditable(true);
    periodPanelLayout->addWidget(periods);
    periodPanel->hide();
    topRow->addWidget(periodPanel);
    topRow->addStretch();
    for (const char16_t* caption : {u"Оновлення структур", u"Передача даних", u"Інструкція",
                                    u"Настройки", u"Робота через Internet"})
        topRow->addWidget(button(QString::fromUtf16(caption), upper));
    upperLayout->addLayout(topRow);
    auto* cardView = new QTableView(upper);
    cardView->horizontalHeader()->hide();
    cardView->verticalHeader()->hide();
    auto* cardModel = new QStandardItemModel(0, 4, cardView);
    cardView->setModel(cardModel);
    upperLayout->addWidget(cardView, 1);

    auto* formArea = new QWidget(central);
    auto* formLayout = new QVBoxLayout(formArea);
    formLayout->addWidget(new QLabel(QStringLiteral("Форма"), formArea));
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(QStringLiteral("Форма звітності"), formArea));
    auto* types = new QComboBox(formArea);
    types->setEditable(true);
    typeRow->addWidget(types);
    typeRow->addStretch();
    typeRow->addWidget(button(QStringLiteral("Міжформовий контроль"), formArea));
    typeRow->addWidget(button(QStringLiteral("Заповнені форми"), formArea));
    formLayout->addLayout(typeRow);
    auto* forms = new QTreeWidget(formArea);
    forms->setRootIsDecorated(false);
    forms->setHeaderLabels({QStringLiteral("Назва форми"), QStringLiteral("Номер форми"), QString(),
                            QStringLiteral("Код видатків"), QStringLiteral("Код фонду"),
                            QStringLiteral("Код замовлення"), QStringLiteral("Код коштів")});
    for (int c = 2; c < 7; ++c) forms->setColumnHidden(c, true);
    formLayout->addWidget(forms, 1);
    auto* splitter = new QSplitter(Qt::Vertical, central);
    splitter->addWidget(upper);
    splitter->addWidget(formArea);

    auto* classifierPanel = new QWidget(central);
    auto* classifierLayout = new QHBoxLayout(classifierPanel);
    const int groups[4] = {1, 2, 3, 1000};
    const char16_t* captions[4] = {u"Код класифікації видатків", u"Вид фонду", u"Вид замовлення",
                                   u"Вид коштів"};
    QLineEdit* codes[4];
    QLineEdit* names[4];
    QLineEdit* expenseSecond = new QLineEdit(classifierPanel);
    for (int k = 0; k < 4; ++k) {
        codes[k] = new QLineEdit(classifierPanel);
        names[k] = new QLineEdit(classifierPanel);
        names[k]->setReadOnly(true);
        classifierLayout->addWidget(
            classifierGroup(QString::fromUtf16(captions[k]), codes[k],
                            k == 0 ? expenseSecond : nullptr, names[k], classifierPanel),
            k == 0 ? 3 : 2);
    }
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(button(QStringLiteral("Заповнення даними"), central));
    bottom->addWidget(button(QStringLiteral("Повернення звітності"), central));
    bottom->addStretch();
    bottom->addWidget(new QLabel(QStringLiteral("<a href=\"about\">Версія 6.5</a>"), central));
    bottom->addStretch();
    bottom->addWidget(button(QStringLiteral("Закрити"), central));
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(splitter, 1);
    layout->addWidget(classifierPanel);
    layout->addLayout(bottom);
    window.resize(1340, 690);

    // The tables, once each, into the widgets.
    int kodDanper = 0;
    QString start;
    if (QSqlQuery q = run(db, QStringLiteral("Select KOD_DANPER, NACHALO From Danper")); q.next()) {
        kodDanper = q.value(0).toInt();
        start = q.value(1).toString();
    }
    const QLocale locale;
    const auto shown = [&](const QString& iso) {
        return locale.toString(QDate::fromString(iso, Qt::ISODate), QLocale::ShortFormat);
    };
    periodLabel->setText(shown(start));
    for (QSqlQuery q = run(db, QStringLiteral("Select NACHALO From LocDanper")); q.next();)
        periods->addItem(shown(q.value(0).toString()));
    periods->setEditText(locPeriod.isEmpty() ? periodLabel->text() : locPeriod);
    for (QSqlQuery q = run(db, QStringLiteral("Select NAME From TYPE_ZVITNOST")); q.next();)
        types->addItem(q.value(0).toString());
    QString fundingForm;
    for (QSqlQuery q = run(db, QStringLiteral("select rowid, SYS_NAME, SOFT_NAME, KOD_NAME, "
                                              "SOFT_KOD from SORG order by rowid"));
         q.next();) {
        QList<QStandardItem*> row;
        for (int c = 1; c <= 4; ++c) row << new QStandardItem(q.value(c).toString());
        cardModel->appendRow(row);
        if (q.value(1).toString() == QStringLiteral("Форма фінансування"))
            fundingForm = q.value(2).toString();
    }
    types->setEditText(fundingForm);
    for (int k = 0; k < 4; ++k) {
        // The longest name of the dictionary sets the name field's width; code 0 is looked up.
        const bool dated = groups[k] == 1;
        int longest = 0;
        for (QSqlQuery q = run(
                 db,
                 dated ? QStringLiteral("Select NAME From Klasifik Where Kod_Parent = "
                                        ":parent and :start BETWEEN DT_Pochatok AND "
                                        "DT_Zakin")
                       : QStringLiteral("Select NAME From Klasifik Where Kod_Parent = "
                                        ":parent"),
                 dated
                     ? QList<std::pair<QString, QVariant>>{{QStringLiteral(":parent"), groups[k]},
                                                           {QStringLiteral(":start"), start}}
                     : QList<std::pair<QString, QVariant>>{{QStringLiteral(":parent"), groups[k]}});
             q.next();)
            longest =
                std::max(longest, names[k]->fontMetrics().horizontalAdvance(q.value(0).toString()));
        names[k]->setMinimumWidth(std::min(longest + 20, 480));
        codes[k]->setText(QStringLiteral("0"));
        if (QSqlQuery q = run(db,
                              QStringLiteral("Select NAME, KOD_PARENT_2 From Klasifik Where "
                                             "Kod_Parent=:parent and ID = :id order by KOD"),
                              {{QStringLiteral(":parent"), groups[k]}, {QStringLiteral(":id"), 0}});
            q.next())
            names[k]->setText(q.value(0).toString());
    }
    int typeCode = 0;
    if (QSqlQuery q = run(
            db, QStringLiteral("Select KOD_TYPE_ZVITNOST From Type_Zvitnost Where Name = :name"),
            {{QStringLiteral(":name"), types->currentText()}});
        q.next())
        typeCode = q.value(0).toInt();
    for (QSqlQuery q =
             run(db,
                 QStringLiteral("Select NAME_FORM, NOMER_FORM, KOD_FORM, KOD_TYPE_FORM From "
                                "S_Form WHERE Kod_Danper = :danper and Kod_Type_Zvitnost "
                                "= :type Order by Nomer_Form"),
                 {{QStringLiteral(":danper"), kodDanper}, {QStringLiteral(":type"), typeCode}});
         q.next();) {
        if (q.value(3).toInt() == 3) continue;
        auto* item = new QTreeWidgetItem(forms);
        item->setText(0, q.value(0).toString());
        item->setText(1, q.value(1).toString());
        item->setText(2, q.value(2).toString());
    }
    if (forms->topLevelItemCount() == 0) return 7;

    window.installEventFilter(&quit);
    window.show();
    return app.exec();
}
