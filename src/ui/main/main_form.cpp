#include "ui/main/main_form.h"

#include <QFile>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/app/app_state.h"
#include "core/app/media_commands.h"
#include "core/app/period_command.h"
#include "core/base/error.h"
#include "core/base/prompter.h"
#include "core/config/config_file.h"
#include "core/exchange/data_exchange.h"
#include "core/model/organisation_card.h"
#include "core/model/organisation_card_model.h"
#include "core/model/reporting_queries.h"
#include "core/model/schema.h"
#include "core/os/files.h"
#include "ui/app/about_dialog.h"
#include "ui/app/colours.h"
#include "ui/app/instruction.h"
#include "ui/app/off_ui_thread.h"
#include "ui/app/zastavka_form.h"
#include "ui/dict/vidatki_forms.h"
#include "ui/entry/cell_text_painter.h"
#include "ui/entry/input_znach_form.h"
#include "ui/exchange/drive_form.h"
#include "ui/exchange/ftp_main_form.h"
#include "ui/formula/report_kontr.h"
#include "ui/main/window_registry.h"

namespace zelvan {

namespace {

const QString kEmailCaption = QStringLiteral("E-Mail (обов`язкове заповнення)");

// Column widths of the form list in its two modes.
constexpr int kTypeModeWidths[7] = {600, 100, 0, 0, 0, 0, 0};
constexpr int kFilledModeWidths[7] = {400, 100, 0, 50, 50, 50, 50};

// Draws the card: the captions and keys in blue, the e-mail caption in bold and the
// e-mail key in the grid's background colour, so that the cell looks empty.
class CardDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        if (!textPainter_.drawItem(*painter, item))
            QStyledItemDelegate::paint(painter, option, index);
    }

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const int column = index.column();
        const QString text = index.data().toString();
        if (column == OrganisationCardModel::SysName || column == OrganisationCardModel::KodName)
            option->palette.setColor(QPalette::Text, kCardCaption);
        if (column == OrganisationCardModel::SysName && text == kEmailCaption)
            option->font.setBold(true);
        if (column == OrganisationCardModel::KodName && text == QStringLiteral("EMail"))
            option->palette.setColor(QPalette::Text, kCardBackground);
    }

  private:
    mutable CellTextPainter textPainter_;
};

// Draws the form list's grid lines below and right of every cell.
class GridLinesDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        if (!textPainter_.drawItem(*painter, item))
            QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(QColor(208, 208, 208));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }

  private:
    mutable CellTextPainter textPainter_;
};

QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

QLineEdit* edit(const QString& name, QWidget* parent, bool readOnly = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
}

}  // namespace

void PeriodComboBox::showPopup() {
    if (onDropDown) onDropDown();
    QComboBox::showPopup();
}

TMain_Form::TMain_Form(AppState& state, Prompter& prompter, WindowRegistry& windows,
                       Desktop& desktop, QWidget* parent)
    : QMainWindow(parent),
      state_(state),
      prompter_(prompter),
      windows_(windows),
      desktop_(desktop) {
    setObjectName(QStringLiteral("Main_Form"));
    setWindowTitle(QStringLiteral("Вибір форми"));
    buildLayout();

    connect(BitBtn1, &QPushButton::clicked, this, &TMain_Form::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TMain_Form::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TMain_Form::BitBtn3Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TMain_Form::BitBtn7Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TMain_Form::BitBtn8Click);
    // F1 opens the instruction from anywhere in the window.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, &TMain_Form::BitBtn8Click);
    BitBtn8->setToolTip(QStringLiteral("Відкрити інструкцію (F1)"));
    connect(BitBtn9, &QPushButton::clicked, this, &TMain_Form::BitBtn9Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TMain_Form::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TMain_Form::BitBtn5Click);
    connect(bbBackData, &QPushButton::clicked, this, &TMain_Form::bbBackDataClick);
    connect(BitBtn6, &QPushButton::clicked, this, &TMain_Form::BitBtn6Click);
    // Work through the department's server is offered as soon as the settings name one.
    windows_.whenSettingsSaved([window = QPointer<TMain_Form>(this)] {
        if (window) window->BitBtn6->setVisible(!window->state_.settings.ftpIpServer.isEmpty());
    });
    connect(ComboBox2, &QComboBox::editTextChanged, this, &TMain_Form::ComboBox2Change);
    connect(ComboBox1, &QComboBox::editTextChanged, this, &TMain_Form::ComboBox1Change);
    ComboBox1->onDropDown = [this] { ComboBox1DropDown(); };
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, &TMain_Form::ListView1Change);
    // A double click anywhere on the list, on an item or beside them, opens the form
    // selected (or says that none is).
    ListView1->viewport()->installEventFilter(this);
    connect(Edit3, &QLineEdit::textChanged, this, &TMain_Form::Edit3Change);
    connect(Edit5, &QLineEdit::textChanged, this, &TMain_Form::Edit5Change);
    connect(Edit7, &QLineEdit::textChanged, this, &TMain_Form::Edit7Change);
    connect(Edit1, &QLineEdit::textChanged, this, &TMain_Form::Edit1Change);
    connect(Button3, &QPushButton::clicked, this, &TMain_Form::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TMain_Form::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TMain_Form::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TMain_Form::Button6Click);
    for (QLineEdit* name : {Edit4, Edit6, Edit8, Edit2}) name->installEventFilter(this);
    dbgSorg->installEventFilter(this);
    // The columns are fitted to the inner area once it has its new size (a scroll bar
    // that comes or goes changes it too).
    dbgSorg->viewport()->installEventFilter(this);

    // The command that opens the chosen form names it.
    connect(&state_.selection, &CurrentSelection::changed, this, [this] {
        const ReportSelection& s = state_.selection.get();
        BitBtn3->setToolTip(
            s.kodForm ? QStringLiteral("Заповнити форму №%1 %2").arg(s.nomerForm, s.nameForm)
                      : QStringLiteral("Виберіть форму у списку"));
    });

    // The card's pending change is posted when the focus leaves the grid and its editors.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const auto inGrid = [this](QWidget* w) {
            return w && (w == dbgSorg || dbgSorg->isAncestorOf(w));
        };
        if (inGrid(old) && !inGrid(now)) postCard();
    });
}

TMain_Form::~TMain_Form() = default;

QWidget* TMain_Form::buildClassifierGroup(const QString& caption, Classifier& c) {
    // A caption over a framed row of fields.
    auto* group = new QWidget(Panel4);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(new QLabel(caption, group));
    auto* frame = new QFrame(group);
    frame->setFrameShape(QFrame::StyledPanel);
    column->addWidget(frame);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(4, 3, 4, 3);
    c.code->setMaximumWidth(70);
    c.code->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), c.code));
    row->addWidget(c.code);
    if (c.second) {
        c.second->setMaximumWidth(50);
        QPalette palette = c.second->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        c.second->setPalette(palette);
        row->addWidget(c.second);
    }
    // The names read whole at the window's default size.
    c.name->setMinimumWidth(
        c.name->fontMetrics().horizontalAdvance(QStringLiteral("Кошти місцевого бюджету")) + 12);
    row->addWidget(c.name, 1);
    c.pick->setMaximumWidth(28);
    row->addWidget(c.pick);
    return group;
}

void TMain_Form::buildLayout() {
    auto* central = new QWidget(this);
    setCentralWidget(central);

    // Upper area: structure period, period panel, commands and the organisation card.
    auto* upper = new QWidget(central);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->addLayout(buildTopRow(upper));
    upperLayout->addWidget(buildCardView(upper), 1);

    auto* splitter = new QSplitter(Qt::Vertical, central);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->addWidget(upper);
    splitter->addWidget(buildFormArea(central));
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(central);
    layout->addWidget(splitter, 1);
    layout->addWidget(buildClassifierPanel(central));
    layout->addLayout(buildBottomBar(central));
    // Wide enough for the forms' long names and the classifier names on a 1366×768
    // screen; never larger than the screen it opens on.
    QSize size = kDefaultSize;
    if (const QScreen* shown = screen()) size = size.boundedTo(shown->availableGeometry().size());
    resize(size);
}

// The structure period, the period panel and the commands.
QLayout* TMain_Form::buildTopRow(QWidget* upper) {
    auto* topRow = new QHBoxLayout;
    auto* periodFrame = new QFrame(upper);
    periodFrame->setFrameShape(QFrame::StyledPanel);
    auto* periodFrameLayout = new QHBoxLayout(periodFrame);
    periodFrameLayout->addWidget(new QLabel(QStringLiteral("Форми на"), periodFrame));
    Label7 = new QLabel(periodFrame);
    Label7->setObjectName(QStringLiteral("Label7"));
    QFont bold = Label7->font();
    bold.setBold(true);
    Label7->setFont(bold);
    periodFrameLayout->addWidget(Label7);
    topRow->addWidget(periodFrame);

    Panel1 = new QWidget(upper);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panel1Layout = new QHBoxLayout(Panel1);
    panel1Layout->addWidget(new QLabel(QStringLiteral("Вибір періоду"), Panel1));
    ComboBox1 = new PeriodComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMinimumWidth(120);
    panel1Layout->addWidget(ComboBox1);
    Panel1->hide();
    topRow->addWidget(Panel1);
    topRow->addStretch();

    BitBtn4 = button(QStringLiteral("BitBtn4"), QStringLiteral("Оновлення структур"), upper);
    BitBtn5 = button(QStringLiteral("BitBtn5"), QStringLiteral("Передача даних"), upper);
    BitBtn8 = button(QStringLiteral("BitBtn8"), QStringLiteral("Інструкція"), upper);
    BitBtn2 = button(QStringLiteral("BitBtn2"), QStringLiteral("Настройки"), upper);
    BitBtn6 = button(QStringLiteral("BitBtn6"), QStringLiteral("Робота через Internet"), upper);
    BitBtn6->hide();
    for (QPushButton* b : {BitBtn4, BitBtn5, BitBtn8, BitBtn2, BitBtn6}) topRow->addWidget(b);
    return topRow;
}

// The organisation card, edited in place.
QWidget* TMain_Form::buildCardView(QWidget* upper) {
    dbgSorg = new QTableView(upper);
    dbgSorg->setObjectName(QStringLiteral("dbgSorg"));
    dbgSorg->horizontalHeader()->hide();
    dbgSorg->verticalHeader()->hide();
    dbgSorg->verticalHeader()->setDefaultSectionSize(dbgSorg->fontMetrics().height() + 6);
    dbgSorg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the columns share the width
    dbgSorg->setFrameShape(QFrame::StyledPanel);
    dbgSorg->setItemDelegate(new CardDelegate(dbgSorg));
    dbgSorg->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette cardPalette = dbgSorg->palette();
    // The fixed background with its text: readable whatever the desktop's colours.
    cardPalette.setColor(QPalette::Base, kCardBackground);
    cardPalette.setColor(QPalette::AlternateBase, kCardBackground);
    cardPalette.setColor(QPalette::Text, kCardText);
    dbgSorg->setPalette(cardPalette);
    card_ = new OrganisationCardModel(state_.dm, this);
    dbgSorg->setModel(card_);
    connect(dbgSorg, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(dbgSorg);
        menu.addAction(QStringLiteral("Додати рядок"), this, &TMain_Form::cardInsertRow);
        menu.addAction(QStringLiteral("Видалити рядок"), this, &TMain_Form::cardDeleteRow);
        menu.exec(dbgSorg->viewport()->mapToGlobal(at));
    });
    return dbgSorg;
}

// The report type, its commands and the form list.
QWidget* TMain_Form::buildFormArea(QWidget* central) {
    auto* formArea = new QWidget(central);
    auto* formLayout = new QVBoxLayout(formArea);
    formLayout->addWidget(new QLabel(QStringLiteral("Форма"), formArea));
    auto* typeRow = new QHBoxLayout;
    auto* typeFrame = new QFrame(formArea);
    typeFrame->setFrameShape(QFrame::StyledPanel);
    auto* typeFrameLayout = new QHBoxLayout(typeFrame);
    typeFrameLayout->addWidget(new QLabel(QStringLiteral("Форма звітності"), typeFrame));
    ComboBox2 = new QComboBox(typeFrame);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    ComboBox2->setMinimumWidth(220);
    typeFrameLayout->addWidget(ComboBox2);
    typeRow->addWidget(typeFrame);
    typeRow->addStretch();
    BitBtn7 = button(QStringLiteral("BitBtn7"), QStringLiteral("Міжформовий контроль"), formArea);
    BitBtn9 = button(QStringLiteral("BitBtn9"), QStringLiteral("Заповнені форми"), formArea);
    typeRow->addWidget(BitBtn7);
    typeRow->addWidget(BitBtn9);
    formLayout->addLayout(typeRow);

    ListView1 = new QTreeWidget(formArea);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setItemDelegate(new GridLinesDelegate(ListView1));
    ListView1->setHeaderLabels({QStringLiteral("Назва форми"), QStringLiteral("Номер форми"),
                                QString(), QStringLiteral("Код видатків"),
                                QStringLiteral("Код фонду"), QStringLiteral("Код замовлення"),
                                QStringLiteral("Код коштів")});
    setListMode(false);
    formLayout->addWidget(ListView1, 1);

    return formArea;
}

// The four classifier groups.
QWidget* TMain_Form::buildClassifierPanel(QWidget* central) {
    Panel4 = new QWidget(central);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Edit3 = edit(QStringLiteral("Edit3"), Panel4);
    Edit10 = edit(QStringLiteral("Edit10"), Panel4, true);
    Edit4 = edit(QStringLiteral("Edit4"), Panel4, true);
    Edit5 = edit(QStringLiteral("Edit5"), Panel4);
    Edit6 = edit(QStringLiteral("Edit6"), Panel4, true);
    Edit7 = edit(QStringLiteral("Edit7"), Panel4);
    Edit8 = edit(QStringLiteral("Edit8"), Panel4, true);
    Edit1 = edit(QStringLiteral("Edit1"), Panel4);
    Edit2 = edit(QStringLiteral("Edit2"), Panel4, true);
    Button3 = button(QStringLiteral("Button3"), QStringLiteral("..."), Panel4);
    Button4 = button(QStringLiteral("Button4"), QStringLiteral("..."), Panel4);
    Button5 = button(QStringLiteral("Button5"), QStringLiteral("..."), Panel4);
    Button6 = button(QStringLiteral("Button6"), QStringLiteral("..."), Panel4);
    classifiers_ = {{
        {ClassifierGroup::Expense, Edit3, Edit4, Button3, Edit10, 0,
         QStringLiteral(
             "Не вибран код класифікації видатків. Програма підставить значення \"НЕ ВКАЗАНО\".")},
        {ClassifierGroup::Fund, Edit5, Edit6, Button4, nullptr, 0,
         QStringLiteral("Не вибран вид фонду. Програма підставить значення \"НЕ ВКАЗАНО\".")},
        {ClassifierGroup::Order, Edit7, Edit8, Button5, nullptr, 0,
         QStringLiteral("Не вибран вид замовлення. Програма підставить значення \"НЕ ВКАЗАНО\".")},
        {ClassifierGroup::Funds, Edit1, Edit2, Button6, nullptr, 0,
         QStringLiteral("Не вибран вид коштів. Програма підставить значення \"НЕ ВКАЗАНО\".")},
    }};
    auto* panel4Layout = new QHBoxLayout(Panel4);
    panel4Layout->setContentsMargins(0, 0, 0, 0);
    panel4Layout->addWidget(
        buildClassifierGroup(QStringLiteral("Код класифікації видатків"), classifiers_[0]), 3);
    panel4Layout->addWidget(buildClassifierGroup(QStringLiteral("Вид фонду"), classifiers_[1]), 2);
    panel4Layout->addWidget(buildClassifierGroup(QStringLiteral("Вид замовлення"), classifiers_[2]),
                            2);
    panel4Layout->addWidget(buildClassifierGroup(QStringLiteral("Вид коштів"), classifiers_[3]), 2);

    return Panel4;
}

// The entry and return commands, the version, and closing.
QLayout* TMain_Form::buildBottomBar(QWidget* central) {
    auto* bottom = new QHBoxLayout;
    BitBtn3 = button(QStringLiteral("BitBtn3"), QStringLiteral("Заповнення даними"), central);
    bbBackData =
        button(QStringLiteral("bbBackData"), QStringLiteral("Повернення звітності"), central);
    BitBtn1 = button(QStringLiteral("BitBtn1"), QStringLiteral("Закрити"), central);
    bottom->addWidget(BitBtn3);
    bottom->addWidget(bbBackData);
    bottom->addStretch();
    // The version opens "Про програму".
    laVersion = new QLabel(QStringLiteral("<a href=\"about\">Версія 6.5</a>"), central);
    laVersion->setObjectName(QStringLiteral("laVersion"));
    laVersion->setToolTip(QStringLiteral("Про програму"));
    laVersion->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(laVersion, &QLabel::linkActivated, this, [this] { showAbout(); });
    bottom->addWidget(laVersion);
    bottom->addStretch();
    bottom->addWidget(BitBtn1);

    return bottom;
}

void TMain_Form::setListMode(bool filledForms) {
    filledFormsMode_ = filledForms;
    const int* widths = filledForms ? kFilledModeWidths : kTypeModeWidths;
    for (int c = 0; c < 7; ++c) {
        ListView1->setColumnHidden(c, widths[c] == 0);
        // A column is at least as wide as its title ("Код замовлення" needs more than 50
        // pixels in most fonts).
        if (widths[c] > 0)
            ListView1->setColumnWidth(c,
                                      std::max(widths[c], ListView1->header()->sectionSizeHint(c)));
    }
}

void TMain_Form::addListItem(const QString& name, const QString& number, const QString& kodForm,
                             const QString (&codes)[4]) {
    auto* item = new QTreeWidgetItem(ListView1);
    item->setText(0, name);
    item->setText(1, number);
    item->setText(2, kodForm);
    for (int k = 0; k < 4; ++k) item->setText(3 + k, codes[k]);
}

void TMain_Form::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TMain_Form::closeEvent(QCloseEvent* event) {
    // Nothing typed into the card is lost when the program ends.
    postCard();
    // The filled template copies this run made go; nothing else of that folder.
    for (const QString& copy : std::as_const(state_.madeDocuments)) QFile::remove(copy);
    state_.madeDocuments.clear();
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program: every other window goes with it. A
    // window still open over it (the FTP window after an accepted answer, the wait
    // window) would otherwise keep the program running with no main window.
    if (event->isAccepted())
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != this && window->isVisible()) window->close();
}

bool TMain_Form::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (watched == Edit4)
            Edit4Exit();
        else if (watched == Edit6)
            Edit6Exit();
        else if (watched == Edit8)
            Edit8Exit();
        else if (watched == Edit2)
            Edit2Exit();
    }
    if (watched == dbgSorg && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            cardInsertRow();
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            cardDeleteRow();
            return true;
        }
    }
    if (watched == dbgSorg->viewport() && event->type() == QEvent::Resize) fitCardColumns();
    if (watched == ListView1->viewport() && event->type() == QEvent::Resize) fitNameColumn();
    // A click on the blank part of the list below its forms keeps the form chosen.
    if (watched == ListView1->viewport() &&
        (event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonRelease) &&
        !ListView1->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
        return true;
    if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        BitBtn3Click();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMain_Form::fitCardColumns() {
    // The two code columns as wide as their longest code (at least their starting widths,
    // at most a quarter of the grid each); the caption and value columns share the rest in
    // the proportion of their starting widths.
    const int available = dbgSorg->viewport()->width();
    int codes = 0;
    int codeWidths[2] = {77, 70};
    for (int k = 0; k < 2; ++k) {
        const int column = 2 + k;
        int widest = dbgSorg->horizontalHeader()->sectionSizeHint(column);
        for (int row = 0; row < card_->rowCount(); ++row)
            widest = std::max(widest, dbgSorg->fontMetrics().horizontalAdvance(
                                          card_->index(row, column).data().toString()) +
                                          12);
        codeWidths[k] = std::clamp(widest, codeWidths[k], std::max(codeWidths[k], available / 4));
        codes += codeWidths[k];
    }
    const int rest = std::max(0, available - codes);
    dbgSorg->setColumnWidth(0, rest * 200 / 605);
    dbgSorg->setColumnWidth(1, rest - rest * 200 / 605);
    dbgSorg->setColumnWidth(2, codeWidths[0]);
    dbgSorg->setColumnWidth(3, codeWidths[1]);
}

void TMain_Form::FormShow() {
    const auto publish = qScopeGuard([this] { publishSelection(); });
    ComboBox2->setEnabled(true);
    // Work through the department's FTP server is offered where the settings name one.
    BitBtn6->setVisible(!state_.settings.ftpIpServer.isEmpty());

    const StructurePeriod period = readStructurePeriod(state_.dm);
    kodDanper_ = period.kodDanper;
    danperStart_ = period.start;
    Label7->setText(state_.locale.formatDate(period.start));

    {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->clear();
        for (const QDate& date : localPeriodDates(state_.dm))
            ComboBox1->addItem(state_.locale.formatDate(date));
        // The period read at start is taken once, without reading the file again.
        if (std::optional<QString> read = std::exchange(state_.locPeriodAtStart, std::nullopt))
            periodInForce_ = read->isEmpty() ? Label7->text() : *read;
        else
            periodInForce_ = localPeriodInForce(state_.configPath, Label7->text());
        ComboBox1->setEditText(periodInForce_);
    }

    {
        const QSignalBlocker block(ComboBox2);
        ComboBox2->clear();
        ComboBox2->addItems(reportTypeNames(state_.dm));
        ComboBox2->setEditText(QString());
    }

    // The card is read once for the grid and the codes.
    const OrganisationCard cardRows = OrganisationCard::read(state_.dm);
    card_->reload(cardRows);
    fitCardColumns();
    const CardReading card = readCard(cardRows);  // a state code that is no number ends here
    if (!card.kodObj) {
        // Without the organisation's code no form can be listed: the card says which value
        // is wrong, or that the database has no card yet.
        const QString code = cardCodes(cardRows).obj.trimmed();
        if (code.isEmpty())
            prompter_.message(
                MessageKind::Information,
                QStringLiteral(
                    "У базі даних ще немає картки організації з її кодом (рядок \"Kod_Obj\"), тож "
                    "форм не показано. Внесіть структури форм від Департаменту командою "
                    "\"Оновлення структур\"."));
        else
            prompter_.message(
                MessageKind::Error,
                QStringLiteral("Код організації у картці (рядок \"Kod_Obj\") - \"%1\" - не є цілим "
                               "числом, тож "
                               "форм не показано. Виправте його в картці організації.")
                    .arg(code));
        return;
    }
    kodObj_ = *card.kodObj;
    kodStan_ = card.kodStan;
    {
        const QSignalBlocker block(ComboBox2);
        ComboBox2->setEditText(card.fundingForm);
    }

    fitClassifierNames();
    ListView1->clear();
    setCode(classifiers_[3], QStringLiteral("0"));
    setCode(classifiers_[0], QStringLiteral("0"));
    setCode(classifiers_[1], QStringLiteral("0"));
    setCode(classifiers_[2], QStringLiteral("0"));
    ComboBox2Change();
}

void TMain_Form::ComboBox2Change() {
    const auto publish = qScopeGuard([this] { publishSelection(); });
    const QString typeText = ComboBox2->currentText();
    kodTypeZvitnost_ = reportTypeCode(state_.dm, typeText);
    const bool selfSupporting = kodTypeZvitnost_ == 2;
    Panel4->setVisible(!selfSupporting);
    Panel1->setVisible(selfSupporting);

    const std::vector<FormListItem> forms =
        formsOfType(state_.dm, kodDanper_, typeText, kodTypeZvitnost_);
    setListMode(false);
    const QSignalBlocker block(ListView1);
    ListView1->clear();
    for (const FormListItem& form : forms)
        addListItem(form.name, form.number, form.kodForm, form.codes);
    fitNameColumn();
}

void TMain_Form::fitNameColumn() {
    // The names read whole: the column takes what its longest name needs, as far as the
    // list's width allows beside the other columns.
    // The other columns at their own widths (the last one stretches over what is left).
    const int* widths = filledFormsMode_ ? kFilledModeWidths : kTypeModeWidths;
    int others = 0;
    for (int c = 1; c < 7; ++c) others += widths[c];
    const int room = ListView1->viewport()->width() - others;
    int wanted = 0;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        wanted = std::max(wanted, ListView1->fontMetrics().horizontalAdvance(
                                      ListView1->topLevelItem(i)->text(0)));
    wanted += 16;
    ListView1->setColumnWidth(0, std::max(widths[0], std::min(wanted, room)));
}

void TMain_Form::ComboBox1DropDown() {
    const QString text = ComboBox1->currentText();
    for (int i = 0; i < ComboBox1->count(); ++i) {
        if (ComboBox1->itemText(i) == text) rememberedPeriodIndex_ = i;
    }
}

void TMain_Form::ComboBox1Change() {
    const auto publish = qScopeGuard([this] { publishSelection(); });
    const QDateTime now = state_.time().now();
    if (changePeriod(prompter_, state_.dm, state_.configPath, ComboBox1->currentText(), now)) {
        periodInForce_ = ComboBox1->currentText();
        return;
    }
    // Declined or failed, nothing changed: the box shows the period still in force (never
    // an entry of the list the user did not choose).
    const QSignalBlocker block(ComboBox1);
    const int index = ComboBox1->findText(periodInForce_);
    if (index >= 0) ComboBox1->setCurrentIndex(index);
    ComboBox1->setEditText(periodInForce_);
}

void TMain_Form::ListView1Change() {
    const auto publish = qScopeGuard([this] { publishSelection(); });
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty()) return;
    const QTreeWidgetItem* item = selected.first();
    for (int k = 0; k < 4; ++k)
        classifiers_[size_t(k)].code->setText(filledFormsMode_ ? item->text(3 + k)
                                                               : QStringLiteral("0"));
}

const ReportSelection& TMain_Form::selection() const {
    return state_.selection.get();
}

void TMain_Form::publishSelection() {
    ReportSelection s;
    s.kodDanper = kodDanper_;
    s.danperStart = danperStart_;
    s.locPeriod = ComboBox1->currentText();
    s.kodTypeZvitnost = kodTypeZvitnost_;
    s.kodObj = kodObj_;
    s.kodStan = kodStan_;
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    if (!selected.isEmpty()) {
        s.kodForm = selected.first()->text(2).toInt();
        s.nomerForm = selected.first()->text(1);
        s.nameForm = selected.first()->text(0);
    }
    s.kodK = classifiers_[0].key;
    s.kodF = classifiers_[1].key;
    s.kodZ = classifiers_[2].key;
    s.kodG = classifiers_[3].key;
    state_.selection.set(s);
}

void TMain_Form::BitBtn3Click() {
    if (ComboBox1->currentText().isEmpty()) {
        prompter_.message(MessageKind::Warning, QStringLiteral("Не вибран період."));
        return;
    }
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty()) {
        prompter_.message(MessageKind::Warning, QStringLiteral("Не вибрана форма."));
        return;
    }
    for (Classifier& c : classifiers_) {
        if (c.name->text().isEmpty()) {
            prompter_.message(MessageKind::Warning, c.missingWarning);
            setCode(c, QStringLiteral("0"));
        }
    }
    const QString kodForm = selected.first()->text(2);
    if (formKind(state_.dm, kodForm.toInt()) == 3) {
        prompter_.message(
            MessageKind::Information,
            QStringLiteral(
                "Дана форма призначена для контроля показників. Ввод даних неможливий."));
        return;
    }
    TInput_Znach_Form& entry = windows_.inputZnachForm();
    entry.setContextProvider([this] {
        // The entry window runs the lookups of the expense code, the fund kind and the
        // order kind; the kind of funds key is taken as it is.
        for (int k = 0; k < 3; ++k)
            setCode(classifiers_[size_t(k)], classifiers_[size_t(k)].code->text());
        EntryContext context;
        context.selection = selection();
        for (int k = 0; k < 4; ++k) {
            context.codes[k] = classifiers_[size_t(k)].code->text();
            context.names[k] = classifiers_[size_t(k)].name->text();
        }
        context.typeBoxCode = kodTypeZvitnost_;
        return context;
    });
    if (entry.FormShow()) entry.exec();
}

void TMain_Form::BitBtn7Click() {
    if (ComboBox1->currentText().isEmpty()) {
        prompter_.message(MessageKind::Plain, QStringLiteral("Введить період!"));
        return;
    }
    if (ComboBox2->currentText().isEmpty()) {
        prompter_.message(MessageKind::Plain, QStringLiteral("Введить форму звітності!"));
        return;
    }
    TfmReportKontr::Context context{kodDanper_, kodObj_, kodTypeZvitnost_, ComboBox1->currentText(),
                                    {},         {}};
    // The report prints the selection's classifier codes and names, as the one-form report does.
    for (int k = 0; k < 4; ++k) {
        context.codes[k] = classifiers_[size_t(k)].code->text();
        context.names[k] = classifiers_[size_t(k)].name->text();
    }
    TfmReportKontr control(state_, prompter_, context);
    control.rbExtKontr = true;
    control.bbKontrolClick();
}

void TMain_Form::BitBtn8Click() {
    openInstruction(state_, prompter_, desktop_);
}

void TMain_Form::showAbout() {
    AboutDialog about(state_, this);
    about.exec();
}

void TMain_Form::BitBtn2Click() {
    windows_.showSettingsDialog();
}

void TMain_Form::BitBtn1Click() {
    close();
}

void TMain_Form::BitBtn9Click() {
    const auto publish = qScopeGuard([this] { publishSelection(); });
    if (ComboBox1->currentText().isEmpty()) {
        prompter_.message(MessageKind::Warning, QStringLiteral("Вкажіть дату."));
        return;
    }
    {
        const QSignalBlocker block(ComboBox2);
        ComboBox2->setEditText(QString());
    }
    setListMode(true);
    const QSignalBlocker block(ListView1);
    ListView1->clear();
    for (const FormListItem& form : filledForms(state_.dm, kodObj_, kodStan_, kodDanper_))
        addListItem(form.name, form.number, form.kodForm, form.codes);
    fitNameColumn();
}

void TMain_Form::fitClassifierNames() {
    // Each name field as wide as the longest name of its dictionary for the period, up to a
    // third of the screen (the expense names run long; the whole name is its tooltip).
    const QScreen* shown = screen();
    const int most = shown ? shown->availableGeometry().width() / 3 : 480;
    for (Classifier& c : classifiers_) {
        int longest = 0;
        // The widest name needs no alphabetical order (nor the collator that gives it).
        for (const ClassifierEntry& entry : groupEntries(state_.dm, c.group, danperStart_))
            longest = std::max(longest, c.name->fontMetrics().horizontalAdvance(entry.name));
        // The frame and the text margins of a line edit around its text.
        QStyleOptionFrame frame;
        frame.initFrom(c.name);
        const int around = c.name->style()
                               ->sizeFromContents(QStyle::CT_LineEdit, &frame, QSize(0, 0), c.name)
                               .width() +
                           8;
        c.name->setMinimumWidth(std::min(std::max(longest + around, 60), most));
    }
}

void TMain_Form::setCode(Classifier& c, const QString& code) {
    {
        const QSignalBlocker block(c.code);
        c.code->setText(code);
    }
    codeLookup(c);
}

void TMain_Form::codeLookup(Classifier& c) {
    const auto publish = qScopeGuard([this] { publishSelection(); });
    const QString code = c.code->text();
    if (code.isEmpty()) {
        c.name->clear();
        if (c.second) c.second->clear();
        return;
    }
    const std::optional<ClassifierEntry> entry = lookupCode(state_.dm, c.group, code, danperStart_);
    c.name->setText(entry ? entry->name : QString());
    c.name->setToolTip(c.name->text());
    c.name->setCursorPosition(0);
    if (c.second) c.second->setText(entry ? entry->kodParent2 : QString());
    c.key = entry ? entry->kod : 0;
}

void TMain_Form::nameLookup(Classifier& c) {
    const auto publish = qScopeGuard([this] { publishSelection(); });
    const QString name = c.name->text();
    if (name.isEmpty()) return;
    const std::optional<ClassifierEntry> entry = lookupName(state_.dm, c.group, name);
    c.code->setText(entry ? entry->id : QString());
    c.key = entry ? entry->kod : 0;
}

void TMain_Form::pick(Classifier& c) {
    TVidatki_List_Form& list = windows_.vidatkiListForm();
    const std::vector<ClassifierEntry> entries = pickList(state_.dm, c.group, danperStart_);
    list.fill(entries, c.group == ClassifierGroup::Expense, dictionaryTitle(c.group));
    list.exec();
    // With an empty dictionary the code stays as it was.
    if (!entries.empty() && list.currentRow() >= 0) c.code->setText(list.currentCode());
}

void TMain_Form::Edit3Change() {
    codeLookup(classifiers_[0]);
}
void TMain_Form::Edit5Change() {
    codeLookup(classifiers_[1]);
}
void TMain_Form::Edit7Change() {
    codeLookup(classifiers_[2]);
}
void TMain_Form::Edit1Change() {
    codeLookup(classifiers_[3]);
}
void TMain_Form::Edit4Exit() {
    nameLookup(classifiers_[0]);
}
void TMain_Form::Edit6Exit() {
    nameLookup(classifiers_[1]);
}
void TMain_Form::Edit8Exit() {
    nameLookup(classifiers_[2]);
}
void TMain_Form::Edit2Exit() {
    nameLookup(classifiers_[3]);
}
void TMain_Form::Button3Click() {
    pick(classifiers_[0]);
}
void TMain_Form::Button4Click() {
    pick(classifiers_[1]);
}
void TMain_Form::Button5Click() {
    pick(classifiers_[2]);
}
void TMain_Form::Button6Click() {
    pick(classifiers_[3]);
}

void TMain_Form::postCard() {
    try {
        card_->post();
    } catch (const ZelvanError&) {
        // The change stays pending in the grid, as typed.
    }
}

void TMain_Form::cardInsertRow() {
    const int at =
        dbgSorg->currentIndex().isValid() ? dbgSorg->currentIndex().row() : card_->rowCount();
    const int row = card_->addRow(at);
    dbgSorg->setCurrentIndex(card_->index(row, OrganisationCardModel::SysName));
    dbgSorg->edit(dbgSorg->currentIndex());
}

void TMain_Form::cardDeleteRow() {
    const QModelIndex current = dbgSorg->currentIndex();
    if (!current.isValid()) return;
    if (!prompter_.question(MessageKind::Confirmation, QStringLiteral("Видалити запис?"))) return;
    card_->deleteRow(current.row());
}

// ---- exchange through media ----------------------------------------------------------

namespace {

// The wait window over the main window while an exchange command works.
class WaitWindowProgress final : public Progress {
  public:
    explicit WaitWindowProgress(TWaitForm& wait) : wait_(wait) {}
    void busy(bool shown) override {
        if (!shown) {
            wait_.hide();
            return;
        }
        wait_.show();
        wait_.raise();
    }

  private:
    TWaitForm& wait_;
};

}  // namespace

std::optional<QString> TMain_Form::chooseMedium(const QString& insertText) {
    prompter_.message(MessageKind::Plain, insertText);
    TWaitForm& wait = windows_.waitForm();
    wait.show();
    wait.raise();
    // A medium inserted just now needs a moment; the windows go on painting meanwhile.
    if (state_.mediumPauseMs > 0) {
        QEventLoop loop;
        QTimer::singleShot(state_.mediumPauseMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    TDrive_Form& drive = windows_.driveForm();
    if (drive.exec() != QDialog::Accepted) return std::nullopt;
    return drive.SelectedDrive;
}

void TMain_Form::runExchangeCommand(CommandEnd (*command)(const ExchangeSetup&),
                                    const std::function<void()>& settleCard) {
    WaitWindowProgress progress(windows_.waitForm());
    OffUiThreadRunner runner;
    ExchangeSetup setup = exchangeSetupOf(state_, prompter_, progress, runner);
    setup.chooseMedium = [this](const QString& insertText) { return chooseMedium(insertText); };
    setup.settleCard = settleCard;
    setup.reload = [this] { FormShow(); };
    const auto hideWait = qScopeGuard([this] { windows_.waitForm().hide(); });
    command(setup);
}

void TMain_Form::BitBtn4Click() {
    runExchangeCommand(updateStructures, [this] { postCard(); });
}

void TMain_Form::BitBtn5Click() {
    runExchangeCommand(exportData, [this] {
        postCard();
        // The card's e-mail row made current: the command asks about an empty one.
        for (int row = 0; row < card_->rowCount(); ++row) {
            if (card_->index(row, OrganisationCardModel::KodName).data().toString() ==
                QStringLiteral("EMail")) {
                dbgSorg->setCurrentIndex(card_->index(row, OrganisationCardModel::SoftName));
                break;
            }
        }
    });
}

void TMain_Form::bbBackDataClick() {
    runExchangeCommand(returnData, [this] { postCard(); });
}

void TMain_Form::BitBtn6Click() {
    TFTP_Main_Form& ftp = windows_.ftpMainForm();
    ftp.setEndProgram([this] { close(); });
    ftp.exec();
}

}  // namespace zelvan
