#include "ui/entry/input_znach_form.h"

#include <QFontMetricsF>
#include <QHash>
#include <QStyle>
#include <QUndoStack>
#include <array>
#include <cmath>

#include <QFileDialog>
#include <QScopeGuard>

#include <QKeyEvent>
#include <QScreen>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "core/app/app_state.h"
#include "core/app/control_commands.h"
#include "core/base/error.h"
#include "core/base/prompter.h"
#include "core/docs/template_fill.h"
#include "core/entry/form_entry.h"
#include "core/entry/form_grid_model.h"
#include "core/entry/form_spreadsheet.h"
#include "core/formats/spreadsheet_files.h"
#include "core/formula/controls.h"
#include "core/formula/report_data.h"
#include "core/model/reporting_queries.h"
#include "core/os/files.h"
#include "ui/app/colours.h"
#include "ui/app/instruction.h"
#include "ui/app/off_ui_thread.h"
#include "ui/entry/entry_grid_view.h"
#include "ui/entry/import_preview.h"
#include "ui/formula/progress_form.h"
#include "ui/formula/report_preview.h"

namespace zelvan {

namespace {

QLabel* coloured(const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    setReadableText(label, colour);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Text widths for the column widths, as the font lays the whole text out (fractions of a
// pixel and kerning included: whole-pixel advances added up fall short on a long
// heading), with the room the style keeps beside a cell's text beyond the 10 pixels the
// form gives every column. A large form's thousands of numbers are measured from the
// advances of their digits, which no font kerns; other texts once each.
class TextWidthCache {
  public:
    TextWidthCache(const QFont& font, int styleRoom)
        : metrics_(std::make_shared<QFontMetricsF>(font)), extra_(std::max(0, styleRoom - 10)) {}
    int operator()(const QString& text) {
        bool number = true;
        qreal width = 0;
        for (const QChar c : text) {
            const ushort code = c.unicode();
            if (!((code >= u'0' && code <= u'9') || code == u',' || code == u'.' || code == u'-' ||
                  code == u' ')) {
                number = false;
                break;
            }
            qreal& advance = digits_[code];
            if (advance < 0) advance = metrics_->horizontalAdvance(c);
            width += advance;
        }
        if (!number) {
            const auto known = whole_->constFind(text);
            if (known != whole_->cend()) return known.value();
            width = metrics_->horizontalAdvance(text);
            const int measured = int(std::ceil(width)) + extra_;
            whole_->insert(text, measured);
            return measured;
        }
        return int(std::ceil(width)) + extra_;
    }

  private:
    std::shared_ptr<QFontMetricsF> metrics_;
    int extra_;
    std::array<qreal, 128> digits_ = [] {
        std::array<qreal, 128> a{};
        a.fill(-1);
        return a;
    }();
    std::shared_ptr<QHash<QString, int>> whole_ = std::make_shared<QHash<QString, int>>();
};

// The room a cell keeps beside its text under the view's style: the style's margin on
// either side of a plain cell's text and the grid line, or the heading's own 4 and 1.
int cellTextRoom(const QWidget* view) {
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return std::max(2 * margin + 1, 4 + 1 + 1);
}

QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

TInput_Znach_Form::TInput_Znach_Form(AppState& state, Prompter& prompter, QWidget* parent)
    : QDialog(parent), state_(state), prompter_(prompter) {
    setObjectName(QStringLiteral("Input_Znach_Form"));
    setWindowTitle(QStringLiteral("Ввод / редагування данних"));
    setMinimumSize(221, 196);
    resize(1000, 650);

    StringGrid1 = new EntryGridView(this);
    entry_ = std::make_unique<FormEntry>(
        state_.dm, state_.locale, TextWidthCache(StringGrid1->font(), cellTextRoom(StringGrid1)));
    model_ = new FormGridModel(*entry_, this);
    StringGrid1->setGridModel(model_);
    StringGrid1->setDecimalSeparator(state_.locale.decimalSeparator);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setMaximumHeight(6);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setValue(0);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buildHeading());
    layout->addLayout(buildCodeCaptions());
    layout->addWidget(buildGridArea(), 1);
    layout->addLayout(buildButtons());
    layout->addWidget(ProgressBar1);
    layout->addWidget(buildStatusBar());
    connectCommands();
}

// The date, the organisation and the form, and the choice of the form's number.
QLayout* TInput_Znach_Form::buildHeading() {
    const QColor maroon(128, 0, 0);
    auto* captions = new QGridLayout;
    captions->addWidget(new QLabel(QStringLiteral("Дата"), this), 0, 0);
    captions->addWidget(laDate = coloured(maroon, this), 0, 1);
    captions->addWidget(new QLabel(QStringLiteral("Підприємство"), this), 1, 0);
    captions->addWidget(laOrganisation = coloured(maroon, this), 1, 1);
    captions->addWidget(new QLabel(QStringLiteral("Форма"), this), 2, 0);
    captions->addWidget(laForm = coloured(maroon, this), 2, 1);
    laForm->setWordWrap(true);
    captions->setColumnStretch(1, 1);
    auto* number = new QVBoxLayout;
    number->addWidget(new QLabel(QStringLiteral("Номер форми"), this));
    dblForm = new QComboBox(this);
    dblForm->setObjectName(QStringLiteral("dblForm"));
    number->addWidget(dblForm);
    number->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(captions, 1);
    top->addLayout(number);

    return top;
}

// The selection's four classifier codes.
QLayout* TInput_Znach_Form::buildCodeCaptions() {
    const QColor green(0, 128, 0);
    auto* codes = new QHBoxLayout;
    const QString codeCaptions[4] = {QStringLiteral("Класифікація видатків"),
                                     QStringLiteral("Вид фонду"), QStringLiteral("Вид замовлення"),
                                     QStringLiteral("Вид коштів")};
    for (int i = 0; i < 4; ++i) {
        QLabel* caption = coloured(green, this);
        caption->setText(codeCaptions[i]);
        codes->addWidget(caption);
        codes->addWidget(laCodes[i] = coloured(green, this));
        codes->addSpacing(16);
    }
    codes->addStretch();

    return codes;
}

// The commands, in the order the user meets them.
QLayout* TInput_Znach_Form::buildButtons() {
    BitBtn3 = button(QStringLiteral("BitBtn3"), QStringLiteral("Очистити"), this);
    BitBtn6 = button(QStringLiteral("BitBtn6"), QStringLiteral("Шаблон"), this);
    BitBtn7 = button(QStringLiteral("BitBtn7"), QStringLiteral("Контроль"), this);
    BitBtn4 = button(QStringLiteral("BitBtn4"), QStringLiteral("Контроль"), this);
    BitBtn4->hide();
    BitBtn1 = button(QStringLiteral("BitBtn1"), QStringLiteral("Зберегти"), this);
    BitBtn2 = button(QStringLiteral("BitBtn2"), QStringLiteral("Закрити"), this);
    btnToExcel = button(QStringLiteral("btnToExcel"), QStringLiteral("В Excel"), this);
    btnToExcel->setToolTip(QStringLiteral("Записати форму у файл Excel (.xlsx)"));
    btnFromExcel = button(QStringLiteral("btnFromExcel"), QStringLiteral("З Excel"), this);
    btnFromExcel->setToolTip(
        QStringLiteral("Внести у форму значення з файлу Excel (.xlsx) або CSV, спершу показавши, "
                       "що зміниться"));
    btnUndo = button(QStringLiteral("btnUndo"), QStringLiteral("Скасувати"), this);
    btnUndo->setToolTip(QStringLiteral("Скасувати останню зміну (Ctrl+Z)"));
    btnRedo = button(QStringLiteral("btnRedo"), QStringLiteral("Повторити"), this);
    btnRedo->setToolTip(QStringLiteral("Повторити скасовану зміну (Ctrl+Y або Ctrl+Shift+Z)"));
    CheckBox1 = new QCheckBox(QStringLiteral("Контроль даних"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setEnabled(false);
    CheckBox1->hide();
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b :
         {btnUndo, btnRedo, BitBtn3, BitBtn6, BitBtn7, btnToExcel, btnFromExcel, BitBtn1, BitBtn2})
        buttons->addWidget(b);
    buttons->addStretch();

    return buttons;
}

// The current cell and template, and what a paste did.
QStatusBar* TInput_Znach_Form::buildStatusBar() {
    auto* status = statusBar_ = new QStatusBar(this);
    // What a paste did stands in the status bar for a while.
    connect(StringGrid1, &EntryGridView::told, status,
            [status](const QString& text) { status->showMessage(text, 10000); });
    status->setSizeGripEnabled(true);
    const QString starts[3] = {QStringLiteral("Колонка:"), QStringLiteral("Рядок:"),
                               QStringLiteral("Шаблон:")};
    for (int i = 0; i < 3; ++i) {
        statusPanels[i] = new QLabel(starts[i], status);
        status->addWidget(statusPanels[i], i == 2 ? 2 : 1);
    }

    return status;
}

// The grid, and the deviations of the last control beside it.
QWidget* TInput_Znach_Form::buildGridArea() {
    lvDeviations = new QTreeWidget(this);
    lvDeviations->setObjectName(QStringLiteral("lvDeviations"));
    lvDeviations->setRootIsDecorated(false);
    lvDeviations->setHeaderLabels({QStringLiteral("Відхилення"), QStringLiteral("Введено"),
                                   QStringLiteral("Розраховано"), QStringLiteral("Розрахунок")});
    lvDeviations->hide();
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(StringGrid1);
    split->addWidget(lvDeviations);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    return split;
}

// The buttons, keys and lists wired to their handlers.
void TInput_Znach_Form::connectCommands() {
    connect(BitBtn6, &QPushButton::clicked, this, &TInput_Znach_Form::BitBtn6Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TInput_Znach_Form::BitBtn1Click);
    // Ctrl+S saves, F1 opens the instruction; the buttons tell their keys.
    const QKeySequence saveKeys(Qt::CTRL | Qt::Key_S);
    auto* save = new QShortcut(saveKeys, this);
    connect(save, &QShortcut::activated, BitBtn1, &QPushButton::click);
    BitBtn1->setToolTip(QStringLiteral("Зберегти значення форми (%1)")
                            .arg(saveKeys.toString(QKeySequence::NativeText)));
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] {
        if (state_.desktop) openInstruction(state_, prompter_, *state_.desktop);
    });
    connect(BitBtn3, &QPushButton::clicked, this, &TInput_Znach_Form::BitBtn3Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TInput_Znach_Form::BitBtn4Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TInput_Znach_Form::BitBtn4Click);
    connect(lvDeviations, &QTreeWidget::itemActivated, this, &TInput_Znach_Form::deviationChosen);
    connect(lvDeviations, &QTreeWidget::itemClicked, this, &TInput_Znach_Form::deviationChosen);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Undo and redo as buttons too, enabled while there is something to take back or do
    // again; the keyboard goes back to the grid at the cell that was current.
    QUndoStack* history = StringGrid1->history();
    btnUndo->setEnabled(false);
    btnRedo->setEnabled(false);
    connect(history, &QUndoStack::canUndoChanged, btnUndo, &QPushButton::setEnabled);
    connect(history, &QUndoStack::canRedoChanged, btnRedo, &QPushButton::setEnabled);
    connect(btnUndo, &QPushButton::clicked, this, [this, history] {
        history->undo();
        StringGrid1->setFocus();
    });
    connect(btnRedo, &QPushButton::clicked, this, [this, history] {
        history->redo();
        StringGrid1->setFocus();
    });
    connect(btnToExcel, &QPushButton::clicked, this, &TInput_Znach_Form::exportToSpreadsheet);
    connect(btnFromExcel, &QPushButton::clicked, this, &TInput_Znach_Form::importFromSpreadsheet);
    lastFolder_ = QDir::homePath();
    chooseFile = [this](bool saving, const QString& suggested) {
        if (!saving)
            return QFileDialog::getOpenFileName(
                this, QStringLiteral("Внести значення з файлу"), suggested,
                QStringLiteral("Таблиці (*.xlsx *.csv *.txt);;Книги Excel (*.xlsx);;CSV (*.csv "
                               "*.txt);;Усі файли (*)"));
        QString path =
            QFileDialog::getSaveFileName(this, QStringLiteral("Записати форму в Excel"), suggested,
                                         QStringLiteral("Книги Excel (*.xlsx)"));
        if (!path.isEmpty() && !path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
            path += QStringLiteral(".xlsx");
        return path;
    };
    connect(dblForm, qOverload<int>(&QComboBox::activated), this,
            &TInput_Znach_Form::dblFormChange);
    connect(StringGrid1, &EntryGridView::statusChanged, this, &TInput_Znach_Form::updateStatus);
}

TInput_Znach_Form::~TInput_Znach_Form() {
    // The model follows the form: it goes before the form does.
    delete model_;
    model_ = nullptr;
}

void TInput_Znach_Form::exportToSpreadsheet() {
    StringGrid1->commitEditing();
    QString name = entry_->formNumber();
    for (QChar& c : name)
        if (c == u'/' || c == u'\\') c = u'_';
    const QString path =
        chooseFile(true, QDir(lastFolder_).filePath(QStringLiteral("Форма %1.xlsx").arg(name)));
    if (path.isEmpty()) return;
    lastFolder_ = QFileInfo(path).absolutePath();
    WorkbookHeading heading;
    heading.organisation = laOrganisation->text();
    heading.period = context_.selection.locPeriod;
    heading.form = entry_->formCaption();
    QStringList codes;
    for (const QString& code : context_.codes) codes << code;
    heading.codes = codes.join(u' ').trimmed();
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // The sheets are read here, on the database's own thread; the file is written on a
        // thread of its own, so that a slow medium never freezes the windows.
        const std::vector<FormEntry::SheetView> sheets = entry_->sheetViews(keys());
        runOffUiThread([&] { writeFormWorkbook(path, sheets, heading); });
    } catch (const ZelvanError& error) {
        prompter_.message(MessageKind::Error, error.message());
        return;
    }
    statusBar_->showMessage(workbookWritten(path), 10000);
}

void TInput_Znach_Form::importFromSpreadsheet() {
    StringGrid1->commitEditing();
    const QString path = chooseFile(false, lastFolder_);
    if (path.isEmpty()) return;
    lastFolder_ = QFileInfo(path).absolutePath();
    ImportPlan plan;
    try {
        const QString sheet = entry_->formNumber();
        const SheetTable table = offUiThread([&] { return readSpreadsheetFile(path, sheet); });
        plan = planImport(entry_->grid(), table, state_.locale.decimalSeparator);
    } catch (const ZelvanError& error) {
        prompter_.message(MessageKind::Error, error.message());
        return;
    }
    if (plan.changes.empty() && plan.skipped.isEmpty()) {
        const QString file = QFileInfo(path).fileName();
        prompter_.message(
            MessageKind::Information,
            plan.unchanged > 0
                ? QStringLiteral("Значення у файлі %1 такі самі, як у формі: змінювати нічого.")
                      .arg(file)
                : QStringLiteral("У файлі %1 не знайдено значень для цієї форми.").arg(file));
        return;
    }
    ImportPreview preview(plan, path, this);
    if (preview.exec() != QDialog::Accepted) return;
    const int changed = int(plan.changes.size());
    StringGrid1->editCells(QStringLiteral("Імпорт"), plan.after());
    // Typing and Ctrl+Z go on in the grid, at the cell that was current.
    StringGrid1->setFocus();
    statusBar_->showMessage(
        QStringLiteral("Внесено з файлу значень: %1. Їх ще не збережено: натисніть «Зберегти».")
            .arg(changed),
        15000);
}

ValueKeys TInput_Znach_Form::keys() const {
    const ReportSelection& s = context_.selection;
    return {entry_->kodForm(), s.kodDanper, s.kodObj, s.kodStan, s.kodK, s.kodF, s.kodZ, s.kodG};
}

bool TInput_Znach_Form::FormShow() {
    if (provider_) context_ = provider_();
    const ReportSelection& s = context_.selection;
    try {
        entry_->build(
            {s.kodForm, s.nomerForm, s.nameForm},
            {s.kodForm, s.kodDanper, s.kodObj, s.kodStan, s.kodK, s.kodF, s.kodZ, s.kodG});
    } catch (const GridBuildError& error) {
        prompter_.message(MessageKind::Error, error.message());
        return false;
    }
    laOrganisation->setText(organisationName(state_.dm));
    laDate->setText(s.locPeriod);
    for (int i = 0; i < 4; ++i) laCodes[i]->setText(context_.codes[i]);
    if (!entry_->group().empty()) {
        const QSignalBlocker block(dblForm);
        dblForm->clear();
        for (const FormSheet& sheet : entry_->group()) dblForm->addItem(sheet.nomerForm);
        dblForm->setCurrentIndex(entry_->groupIndex());
    }
    showGrid();
    // The whole form is seen when the screen allows it.
    if (const QScreen* shown = screen()) fitToGrid(shown->availableGeometry().width());
    StringGrid1->setFocus();
    return true;
}

void TInput_Znach_Form::showGrid() {
    model_->clearDeviations();
    lvDeviations->clear();
    lvDeviations->hide();
    laForm->setText(entry_->formCaption());
    // Another form names no cell of the one shown before.
    entry_->grid().setStatus(QStringLiteral("Колонка:"), QStringLiteral("Рядок:"));
    updateStatus();
    statusPanels[2]->setText(entry_->templateStatus());
    CheckBox1->setChecked(entry_->controlMark());
    StringGrid1->setDecimalSeparator(state_.locale.decimalSeparator);
    StringGrid1->gridRebuilt();
}

void TInput_Znach_Form::fitToGrid(int availableWidth) {
    int columns = 0;
    for (int c = 0; c < StringGrid1->model()->columnCount(); ++c)
        if (!StringGrid1->isColumnHidden(c)) columns += StringGrid1->columnWidth(c);
    // Everything of the window around the grid's columns: frames, margins, the scroll bar.
    const int around = width() - StringGrid1->viewport()->width() + 2;
    const int wanted = std::min(columns + around, availableWidth);
    if (wanted > width()) resize(wanted, height());
}

void TInput_Znach_Form::updateStatus() {
    statusPanels[0]->setText(entry_->grid().statusColumn());
    statusPanels[1]->setText(entry_->grid().statusRow());
}

SaveProgress TInput_Znach_Form::barProgress() {
    SaveProgress progress;
    progress.start = [this](int maximum) {
        ProgressBar1->setMaximum(maximum);
        ProgressBar1->setValue(0);
    };
    progress.step = [this] { ProgressBar1->setValue(ProgressBar1->value() + 1); };
    progress.reset = [this] { ProgressBar1->setValue(0); };
    return progress;
}

void TInput_Znach_Form::BitBtn6Click() {
    ProgressBar1->setValue(0);
    StringGrid1->commitEditing();
    const int selected = context_.selection.kodForm;
    // Filling a multi-sheet form shows each sheet from the database in turn; values typed
    // and not yet saved would be lost on the way.
    if (entry_->group().size() >= 2 && entry_->grid().unsaved() && selected != 234 &&
        selected != 249) {
        prompter_.message(
            MessageKind::Plain,
            QStringLiteral("Дані не збережено! Збережіть форму, а потім заповнюйте шаблон."));
        return;
    }
    TemplateContext context;
    context.kodForm = selected;
    context.periodText = context_.selection.locPeriod;
    for (int i = 0; i < 4; ++i) {
        context.codes[i] = context_.codes[i];
        context.names[i] = context_.names[i];
    }
    const SaveProgress progress = barProgress();
    const auto showSheet = [this](int index) {
        entry_->switchSheet(index, keys());
        {
            const QSignalBlocker block(dblForm);
            dblForm->setCurrentIndex(index);
        }
        const FormSheet& sheet = entry_->group()[size_t(index)];
        context_.selection.kodForm = sheet.kodForm;
        context_.selection.nomerForm = sheet.nomerForm;
        context_.selection.nameForm = sheet.nameForm;
        showGrid();
        QApplication::processEvents();
    };
    QString path;
    try {
        TemplateFiller filler(state_.dm, state_.locale);
        // A legacy .doc template is converted first, by LibreOffice on a thread of its own,
        // behind a busy window that Esc stops: the windows never freeze while it works.
        const QString source = filler.templatePath(selected);
        const QString cache = TemplateFiller::conversionCache(state_.filledDocumentsFolder());
        if (source.endsWith(QStringLiteral(".doc"), Qt::CaseInsensitive) &&
            !legacyTemplateConverted(source, cache))
            runCancellable(this,
                           QStringLiteral("Шаблон \"%1\" перетворюється у формат .docx...")
                               .arg(QFileInfo(source).fileName()),
                           [&](const std::atomic<bool>& cancelled) {
                               convertLegacyTemplate(source, cache, &cancelled);
                           });
        path = filler.fill(*entry_, keys(), context, state_.filledDocumentsFolder(), progress,
                           showSheet);
    } catch (const ZelvanError& error) {
        ProgressBar1->setValue(0);
        prompter_.message(MessageKind::Error, error.message());
        return;
    }
    if (!state_.madeDocuments.contains(path)) state_.madeDocuments << path;
    if (!state_.desktop || !state_.desktop->openDocument(path))
        prompter_.message(
            MessageKind::Warning,
            QStringLiteral(
                "Заповнений шаблон збережено у файлі \"%1\", але відкрити його не вдалося: у "
                "системі "
                "немає програми для документів Word. Встановіть офісний пакет (наприклад, "
                "LibreOffice Writer) і відкрийте цей файл у ньому; файл лишається до закриття "
                "програми.")
                .arg(QDir::toNativeSeparators(path)));
}

bool TInput_Znach_Form::settleUnsaved() {
    StringGrid1->commitEditing();
    if (!entry_->grid().unsaved()) return true;
    switch (prompter_.askToSave(QStringLiteral("Дані не збережено. Зберегти зміни?"))) {
        case Prompter::SaveChoice::Discard:
            entry_->grid().setUnsaved(false);
            return true;
        case Prompter::SaveChoice::Cancel:
            StringGrid1->setFocus();
            return false;
        case Prompter::SaveChoice::Save:
            break;
    }
    BitBtn1Click();
    // A save that stopped at a cell leaves the window where the user is to correct it.
    return !entry_->grid().unsaved();
}

void TInput_Znach_Form::reject() {
    if (entry_ && !settleUnsaved()) return;
    QDialog::reject();
}

void TInput_Znach_Form::dblFormChange(int index) {
    if (index == entry_->groupIndex()) return;
    if (!settleUnsaved()) {
        const QSignalBlocker block(dblForm);
        dblForm->setCurrentIndex(entry_->groupIndex());
        return;
    }
    try {
        entry_->switchSheet(index, keys());
    } catch (const GridBuildError& error) {
        prompter_.message(MessageKind::Error, error.message());
        return;
    }
    showGrid();
    StringGrid1->setFocus();
}

void TInput_Znach_Form::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TInput_Znach_Form::BitBtn1Click() {
    // The code fields of the main window decide the keys the values are stored under.
    if (provider_) {
        const QString period = context_.selection.locPeriod;
        const ReportSelection fresh = provider_().selection;
        context_.selection.kodK = fresh.kodK;
        context_.selection.kodF = fresh.kodF;
        context_.selection.kodZ = fresh.kodZ;
        context_.selection.locPeriod = period;
    }
    StringGrid1->commitEditing();
    SaveProgress progress = barProgress();
    // The cell a check stops at is shown current, with the keyboard in the grid, before
    // its message: the user reads the message beside the cell and types at once.
    progress.stoppedAt = [this] {
        model_->textsChanged();
        StringGrid1->syncCurrent();
        updateStatus();
        StringGrid1->setFocus();
    };
    const bool saved = [&] {
        try {
            return entry_->save(keys(), prompter_, progress);
        } catch (...) {
            model_->textsChanged();
            StringGrid1->syncCurrent();
            throw;
        }
    }();
    if (saved) {
        model_->clearDeviations();
        StringGrid1->markSaved();
    }
    model_->textsChanged();
    StringGrid1->syncCurrent();
    updateStatus();
    StringGrid1->setFocus();
}

void TInput_Znach_Form::BitBtn3Click() {
    entry_->clear(keys(), prompter_);
    StringGrid1->setFocus();
}

}  // namespace zelvan

namespace zelvan {

void TInput_Znach_Form::BitBtn4Click() {
    if (entry_->grid().unsaved()) {
        prompter_.message(MessageKind::Plain,
                          QStringLiteral("Дані не збережено! Контроль неможливий!"));
        return;
    }
    const Clock& clock = state_.time();
    const QDateTime start = clock.now();
    RunContinues = true;
    ReportHeading heading;
    heading.periodText = context_.selection.locPeriod;
    std::copy(std::begin(context_.codes), std::end(context_.codes), heading.codes);
    std::copy(std::begin(context_.names), std::end(context_.names), heading.names);
    heading.formTitle = laForm->text();
    heading.typeBoxCode = context_.typeBoxCode;
    heading.formReportType = entry_->reportType();
    std::unique_ptr<TfmProgress> progressWindow;
    ProgressWindowCloser progress(progressWindow);
    const ControlRun<FormControlResult> run =
        controlForm(state_.dm, prompter_, progress, keys(), state_.locale.decimalSeparator, heading,
                    progressInWindow(progressWindow, clock, start, this));
    if (run.end == CommandEnd::Declined) return;
    model_->clearDeviations();
    lvDeviations->clear();
    lvDeviations->hide();
    if (!run.report) return;
    const FormControlResult& result = run.result;

    // The deviations beside the grid, their cells marked.
    QSet<qint64> cells;
    for (const FormDeviation& line : result.lines) {
        auto* item = new QTreeWidgetItem(
            lvDeviations, {line.columns[0], line.columns[1], line.columns[4], line.columns[3]});
        // Each text whole as its tooltip; the label's also names the formula.
        for (int c = 1; c < 4; ++c) item->setToolTip(c, item->text(c));
        item->setToolTip(0, line.columns[0] + QStringLiteral("\n") + line.columns[2]);
        item->setData(0, Qt::UserRole, line.col);
        item->setData(0, Qt::UserRole + 1, line.row);
        cells.insert(FormGridModel::key(line.col, line.row));
    }
    model_->markDeviations(cells);
    lvDeviations->show();
    // The list as wide as its texts need, up to nearly half the window.
    int wanted = 0;
    for (int c = 0; c < lvDeviations->columnCount(); ++c) {
        lvDeviations->resizeColumnToContents(c);
        wanted += lvDeviations->columnWidth(c);
    }
    if (auto* split = qobject_cast<QSplitter*>(lvDeviations->parentWidget())) {
        const int total = split->width();
        const int list = std::min(wanted + 24, total * 45 / 100);
        split->setSizes({total - list, list});
    }

    // A template that cannot be read is named; the deviations stay where they are shown.
    showControlReport(state_, prompter_, run.templateName, *run.report);
}

void TInput_Znach_Form::deviationChosen() {
    QTreeWidgetItem* item = lvDeviations->currentItem();
    if (!item) return;
    const int col = item->data(0, Qt::UserRole).toInt();
    const int row = item->data(0, Qt::UserRole + 1).toInt();
    // The move check names the cell in the status bar, as any other move does.
    entry_->grid().canMoveTo(col, row);
    entry_->grid().placeCurrent(col, row);
    StringGrid1->syncCurrent();
    updateStatus();
    StringGrid1->setFocus();
}

}  // namespace zelvan
