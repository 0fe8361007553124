#include "ui/entry/entry_grid_view.h"

#include "ui/app/colours.h"

#include <QAbstractItemDelegate>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUndoStack>

#include "core/entry/form_grid.h"
#include "core/entry/form_grid_model.h"
#include "core/entry/grid_clipboard.h"

namespace zelvan {

namespace {

const QColor kGrey = QColor::fromRgb(kProtectedFill);

}  // namespace

void EntryCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const bool heading = index.data(FormGridModel::HeadingRole).toBool();
    const QString text = index.data().toString();
    const bool isProtected = text == kProtected;
    if (!heading && !isProtected) {
        const bool deviation = index.data(FormGridModel::DeviationRole).toBool();
        // A plain cell (not selected, current, edited or marked) holds only its text, which
        // the fast way draws where the view would: the model gives no font, colour,
        // alignment or decoration of its own.
        if (!deviation) {
            QStyleOptionViewItem item = option;
            item.text = text;
            if (textPainter_.drawItem(*painter, item)) return;
        }
        QStyledItemDelegate::paint(painter, option, index);
        if (deviation) {
            // A cell a control found deviating.
            painter->save();
            painter->setPen(QPen(QColor(220, 0, 0), 2));
            painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
            painter->restore();
        }
        return;
    }
    const QRect r = option.rect;
    if (heading) {
        // The edges as one-pixel fills (the same pixels as lines, without changing pens):
        // white at the top and left, black at the bottom and right.
        painter->fillRect(r, kHeadingBackground);
        painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), Qt::white);
        painter->fillRect(QRect(r.left(), r.top(), 1, r.height()), Qt::white);
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), Qt::black);
        painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), Qt::black);
        const QPen pen = painter->pen();
        painter->setPen(kHeadingText);
        const QRect textRect = r.adjusted(4, 1, -1, -1);
        if (!textPainter_.drawTopLeft(*painter, option.font, textRect, text)) {
            painter->save();
            painter->setFont(option.font);
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
            painter->restore();
        }
        painter->setPen(pen);
    }
    if (isProtected) painter->fillRect(r, kGrey);
}

QWidget* EntryCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The grid sees the editor's keys first: typed characters and Enter.
    if (auto* view = qobject_cast<QAbstractItemView*>(parent ? parent->parentWidget() : nullptr))
        editor->installEventFilter(view);
    return editor;
}

bool typesCharacter(const QKeyEvent& key) {
    if (key.key() == Qt::Key_Delete) return false;
    return !key.text().isEmpty() && key.text() != QStringLiteral("\x7f");
}

bool EntryCellDelegate::eventFilter(QObject* editor, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The delegate takes Esc for itself (it closes the editor), before the grid sees it.
        if (key == Qt::Key_Escape) emit escapeTyped();
        // Enter is the grid's: it commits, closes the editor and walks on at once. Left to
        // the delegate too, it would commit the closed editor once more later.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return false;
    }
    return QStyledItemDelegate::eventFilter(editor, event);
}

namespace {

// One step of the form's history: the texts of some cells before and after.
class CellEdit final : public QUndoCommand {
  public:
    CellEdit(FormGridModel* model, const QString& what, std::vector<CellText> after,
             std::vector<CellText> before, bool* recording)
        : QUndoCommand(what),
          model_(model),
          after_(std::move(after)),
          before_(std::move(before)),
          recording_(recording) {}
    // The edit is made already when it is pushed.
    void redo() override {
        if (applied_) {
            applied_ = false;
            return;
        }
        apply(after_);
    }
    void undo() override { apply(before_); }

  private:
    void apply(const std::vector<CellText>& texts) {
        *recording_ = false;
        model_->setCellTexts(texts);
        *recording_ = true;
    }
    FormGridModel* model_;
    std::vector<CellText> after_;
    std::vector<CellText> before_;
    bool* recording_;
    bool applied_ = true;
};

}  // namespace

EntryGridView::EntryGridView(QWidget* parent)
    : QTableView(parent),
      frozenColumns_(new QTableView(this)),
      frozenRows_(new QTableView(this)),
      frozenCorner_(new QTableView(this)) {
    setObjectName(QStringLiteral("StringGrid1"));
    history_ = new QUndoStack(this);
    // Undoing past the save marks the form changed again; redoing back to it, saved.
    connect(history_, &QUndoStack::cleanChanged, this, [this](bool clean) {
        if (!model_) return;
        grid().setUnsaved(!clean);
        if (!clean) emit typed();
    });
    auto* delegate = new EntryCellDelegate(this);
    setItemDelegate(delegate);
    connect(delegate, &EntryCellDelegate::escapeTyped, this, [this] {
        if (!model_) return;
        grid().setUnsaved(true);
        emit typed();
    });
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(FormGrid::kDefaultRowHeight);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(0);
    // A rectangle of cells (Shift with the arrows or a click, or a drag) for the clipboard.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTabKeyNavigation(true);
    for (QTableView* view : {frozenColumns_, frozenRows_, frozenCorner_}) view->hide();
}

FormGrid& EntryGridView::grid() const {
    return model_->grid();
}

void EntryGridView::setupFrozen(QTableView* view) {
    view->setModel(model_);
    view->setSelectionModel(selectionModel());
    // Each view its own delegate: one delegate shared by several views mixes up their editors.
    view->setItemDelegate(new EntryCellDelegate(view));
    view->setFocusPolicy(Qt::NoFocus);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(FormGrid::kDefaultRowHeight);
    view->verticalHeader()->setMinimumSectionSize(1);
    view->horizontalHeader()->setMinimumSectionSize(0);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFrameShape(QFrame::NoFrame);
    // The overlays never scroll to the current cell: they follow the grid's scroll bars.
    view->setAutoScroll(false);
    view->viewport()->installEventFilter(this);
}

void EntryGridView::setGridModel(FormGridModel* model) {
    model_ = model;
    setModel(model);
    // A model that goes first leaves the view without one, never with a stale pointer.
    connect(model, &QObject::destroyed, this, [this, model] {
        if (model_ == model) model_ = nullptr;
    });
    // A typed cell is one step of the history.
    connect(model, &FormGridModel::cellEdited, this,
            [this](int col, int row, const QString& before, const QString& after) {
                if (!recording_) return;
                history_->push(new CellEdit(model_, QStringLiteral("Введення"), {{col, row, after}},
                                            {{col, row, before}}, &recording_));
            });
    for (QTableView* view : {frozenColumns_, frozenRows_, frozenCorner_}) setupFrozen(view);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, frozenColumns_->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, frozenRows_->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { alignBesideFixed(Qt::Horizontal); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { alignBesideFixed(Qt::Vertical); });
}

void EntryGridView::alignBesideFixed(Qt::Orientation orientation) {
    if (!model_ || aligning_) return;
    const bool across = orientation == Qt::Horizontal;
    QScrollBar* bar = across ? horizontalScrollBar() : verticalScrollBar();
    if (bar->value() == 0) return;
    // The column (row) at the edge of the fixed part, and where it starts.
    const int edge = across ? frozenColumns_->width() : frozenRows_->height();
    const int index = across ? columnAt(edge) : rowAt(edge);
    if (index < 0) return;
    const int start = across ? columnViewportPosition(index) : rowViewportPosition(index);
    const int size = across ? columnWidth(index) : rowHeight(index);
    if (start == edge) return;
    // Cut by the edge: shown from its start, or hidden whole when most of it is hidden,
    // so that no thin slice of it stands beside the headings.
    const int hidden = edge - start;
    const int delta = hidden > size / 2 ? size - hidden : -hidden;
    aligning_ = true;
    bar->setValue(bar->value() + delta);
    aligning_ = false;
}

void EntryGridView::gridRebuilt() {
    // Another form (or sheet) has a history of its own, from the form as it was opened.
    history_->clear();
    const FormGrid& g = grid();
    // Every view shows the whole grid but row 0 and column 0; an overlay is only as wide
    // or as high as the fixed part, so the rest of it is never seen.
    for (QTableView* view :
         {static_cast<QTableView*>(this), frozenColumns_, frozenRows_, frozenCorner_}) {
        for (int c = 0; c < g.colCount(); ++c) view->setColumnWidth(c, g.columnWidth(c));
        view->setColumnHidden(0, true);
        view->setRowHidden(0, true);
    }
    for (QTableView* view : {frozenColumns_, frozenRows_, frozenCorner_}) view->show();
    frozenRows_->raise();
    frozenColumns_->raise();
    frozenCorner_->raise();
    updateFrozenGeometry();
    syncCurrent();
}

void EntryGridView::updateFrozenGeometry() {
    if (!model_) return;
    const FormGrid& g = grid();
    int width = 0;
    for (int c = 1; c < g.fixedCols() && c < g.colCount(); ++c) width += columnWidth(c);
    int height = 0;
    for (int r = 1; r < g.fixedRows() && r < g.rowCount(); ++r) height += rowHeight(r);
    const int frame = frameWidth();
    const QRect area = viewport()->geometry();
    frozenColumns_->setGeometry(frame, frame, width, area.height());
    frozenRows_->setGeometry(frame, frame, area.width(), height);
    frozenCorner_->setGeometry(frame, frame, width, height);
    frozenColumns_->verticalScrollBar()->setValue(verticalScrollBar()->value());
    frozenRows_->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
}

void EntryGridView::paintEvent(QPaintEvent* event) {
    // The fixed parts are painted by the overlays laid over them: the grid paints only
    // what they leave uncovered.
    QRegion region = event->region();
    for (const QTableView* view : {frozenColumns_, frozenRows_, frozenCorner_})
        if (view->isVisible()) region -= view->geometry().translated(-viewport()->pos());
    if (region.isEmpty()) return;
    QPaintEvent uncovered(region);
    QTableView::paintEvent(&uncovered);
}

void EntryGridView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    updateFrozenGeometry();
}

void EntryGridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // A cell behind the fixed parts is scrolled out from under them.
    QTableView::scrollTo(index, hint);
    if (!index.isValid() || !model_) return;
    const FormGrid& g = grid();
    if (index.column() >= g.fixedCols()) {
        const int fixedWidth = frozenColumns_->width();
        const int x = columnViewportPosition(index.column());
        if (x < fixedWidth)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (fixedWidth - x));
    }
    if (index.row() >= g.fixedRows()) {
        const int fixedHeight = frozenRows_->height();
        const int y = rowViewportPosition(index.row());
        if (y < fixedHeight)
            verticalScrollBar()->setValue(verticalScrollBar()->value() - (fixedHeight - y));
    }
}

void EntryGridView::syncCurrent() {
    if (!model_) return;
    syncing_ = true;
    const QModelIndex target = model_->index(grid().currentRow(), grid().currentCol());
    if (target.isValid()) {
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
        scrollTo(target);
    }
    syncing_ = false;
}

void EntryGridView::commitEditing() {
    if (state() != EditingState) return;
    for (QLineEdit* editor : viewport()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
        if (!editor->isVisible()) continue;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void EntryGridView::afterMove() {
    syncCurrent();
    emit statusChanged();
}

QModelIndex EntryGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    // Tab out of a cell being edited.
    if (model_ && (action == MoveNext || action == MovePrevious)) {
        grid().tabWalk(action == MovePrevious);
        emit statusChanged();
        return model_->index(grid().currentRow(), grid().currentCol());
    }
    const QModelIndex target = QTableView::moveCursor(action, modifiers);
    if (!model_ || !target.isValid() || target == current) return target;
    const bool allowed = grid().canMoveTo(target.column(), target.row());
    emit statusChanged();
    return allowed ? target : current;
}

void EntryGridView::clickCell(const QModelIndex& index) {
    if (!index.isValid()) return;
    grid().moveTo(index.column(), index.row());
    afterMove();
}

void EntryGridView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Shift with a click stretches the selection to the cell.
    if (model_ && index.isValid() && (event->modifiers() & Qt::ShiftModifier)) {
        commitEditing();
        QTableView::mousePressEvent(event);
        return;
    }
    if (model_ && index.isValid() &&
        !(index.column() == grid().currentCol() && index.row() == grid().currentRow())) {
        commitEditing();
        clickCell(index);
        // A drag from the cell reached selects a rectangle.
        if (grid().currentCol() != index.column() || grid().currentRow() != index.row()) return;
    }
    QTableView::mousePressEvent(event);
}

EntryGridView::Selected EntryGridView::selectedRange() const {
    Selected range{grid().currentCol(), grid().currentRow(), grid().currentCol(),
                   grid().currentRow()};
    const QModelIndexList chosen = selectionModel()->selectedIndexes();
    if (chosen.isEmpty()) return range;
    range = {chosen.first().column(), chosen.first().row(), chosen.first().column(),
             chosen.first().row()};
    for (const QModelIndex& index : chosen) {
        range.firstCol = std::min(range.firstCol, index.column());
        range.firstRow = std::min(range.firstRow, index.row());
        range.lastCol = std::max(range.lastCol, index.column());
        range.lastRow = std::max(range.lastRow, index.row());
    }
    // Row 0 and column 0 are the form's marks, never shown.
    range.firstCol = std::max(range.firstCol, 1);
    range.firstRow = std::max(range.firstRow, 1);
    return range;
}

void EntryGridView::copySelection() {
    if (!model_) return;
    commitEditing();
    const Selected s = selectedRange();
    const CellRange range{s.firstCol, s.firstRow, s.lastCol, s.lastRow};
    auto* data = new QMimeData;
    data->setText(copyAsText(grid(), range));
    data->setHtml(copyAsHtml(grid(), range));
    QGuiApplication::clipboard()->setMimeData(data);
}

void EntryGridView::editCells(const QString& what, std::vector<CellText> texts) {
    if (texts.empty()) return;
    recording_ = false;
    std::vector<CellText> before = model_->setCellTexts(texts);
    recording_ = true;
    history_->push(new CellEdit(model_, what, std::move(texts), std::move(before), &recording_));
    grid().setUnsaved(true);
    emit typed();
}

void EntryGridView::pasteAtCurrent() {
    if (!model_) return;
    commitEditing();
    PastePlan plan = planPaste(grid(), QGuiApplication::clipboard()->text(), grid().currentCol(),
                               grid().currentRow(), decimalSeparator_);
    const QString summary = pasteSummary(plan);
    editCells(QStringLiteral("Вставлення"), std::move(plan.cells));
    emit told(summary);
}

void EntryGridView::clearSelectedCells() {
    if (!model_) return;
    commitEditing();
    const Selected s = selectedRange();
    std::vector<CellText> texts;
    for (int r = s.firstRow; r <= s.lastRow; ++r)
        for (int c = s.firstCol; c <= s.lastCol; ++c)
            if (grid().isOpen(c, r) && !grid().text(c, r).isEmpty()) texts.push_back({c, r, {}});
    editCells(QStringLiteral("Очищення"), texts);
}

void EntryGridView::cutSelection() {
    if (!model_) return;
    copySelection();
    clearSelectedCells();
}

void EntryGridView::contextMenuEvent(QContextMenuEvent* event) {
    if (!model_) return;
    // A right click on a cell outside the selection makes it the current cell first, as a
    // spreadsheet does.
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && !selectionModel()->isSelected(index)) {
        commitEditing();
        clickCell(index);
    }
    QMenu menu(this);
    const auto add = [&](const QString& text, const QKeySequence& key, bool enabled,
                         const std::function<void()>& work) {
        QAction* action = menu.addAction(text);
        action->setShortcut(key);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, work] {
            work();
            setFocus();
        });
    };
    add(QStringLiteral("Скасувати"), QKeySequence(Qt::CTRL | Qt::Key_Z), history_->canUndo(),
        [this] { history_->undo(); });
    add(QStringLiteral("Повторити"), QKeySequence(Qt::CTRL | Qt::Key_Y), history_->canRedo(),
        [this] { history_->redo(); });
    menu.addSeparator();
    add(QStringLiteral("Вирізати"), QKeySequence(Qt::CTRL | Qt::Key_X), true,
        [this] { cutSelection(); });
    add(QStringLiteral("Копіювати"), QKeySequence(Qt::CTRL | Qt::Key_C), true,
        [this] { copySelection(); });
    add(QStringLiteral("Вставити"), QKeySequence(Qt::CTRL | Qt::Key_V), true,
        [this] { pasteAtCurrent(); });
    add(QStringLiteral("Очистити"), QKeySequence(Qt::Key_Delete), true,
        [this] { clearSelectedCells(); });
    contextMenu_ = &menu;
    menu.exec(event->globalPos());
    contextMenu_ = nullptr;
}

void EntryGridView::markSaved() {
    history_->setClean();
}

void EntryGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (!syncing_ && model_ && current.isValid())
        grid().placeCurrent(current.column(), current.row());
}

bool EntryGridView::focusNextPrevChild(bool next) {
    if (!model_) return QTableView::focusNextPrevChild(next);
    commitEditing();
    grid().tabWalk(!next);
    afterMove();
    return true;
}

void EntryGridView::keyPressEvent(QKeyEvent* event) {
    if (!model_) {
        QTableView::keyPressEvent(event);
        return;
    }
    // The spreadsheet's keys, before anything else reads them as typed characters.
    // Bound by their keys, whatever the desktop's key theme says: on a plain X11 desktop
    // the standard Redo is Ctrl+Shift+Z alone, and Ctrl+Y must redo all the same.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const std::pair<QKeySequence, std::function<void()>> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { history_->undo(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { history_->redo(); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { history_->redo(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_X), [this] { cutSelection(); }},
    };
    for (const auto& [sequence, command] : keys) {
        if (sequence[0] == QKeyCombination(modifiers, Qt::Key(event->key()))) {
            command();
            event->accept();
            return;
        }
    }
    const std::pair<QKeySequence::StandardKey, std::function<void()>> commands[] = {
        {QKeySequence::Copy, [this] { copySelection(); }},
        {QKeySequence::Paste, [this] { pasteAtCurrent(); }},
        {QKeySequence::Cut, [this] { cutSelection(); }},
        {QKeySequence::Undo, [this] { history_->undo(); }},
        {QKeySequence::Redo, [this] { history_->redo(); }},
    };
    for (const auto& [key, command] : commands) {
        if (event->matches(key)) {
            command();
            event->accept();
            return;
        }
    }
    // Delete and Backspace clear the open cells of the selection, or the current cell, as
    // one step of the history.
    if (modifiers == Qt::NoModifier &&
        (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        clearSelectedCells();
        event->accept();
        return;
    }
    // Home and End: the first and last open cell of the row; with Ctrl, of the form.
    if ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End) &&
        (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier)) {
        grid().jump(event->key() == Qt::Key_End, modifiers == Qt::ControlModifier);
        afterMove();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        focusNextPrevChild(event->key() == Qt::Key_Tab &&
                           !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    if (typesCharacter(*event)) {
        grid().setUnsaved(true);
        emit typed();
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        grid().enterWalk();
        afterMove();
        return;
    }
    // Esc is a typed key like any other: it never reaches the window, which would close
    // and drop what was typed.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    if (event->modifiers() == Qt::ControlModifier) {
        const std::pair<int, FormGrid::Direction> arrows[] = {
            {Qt::Key_Left, FormGrid::Direction::Left},
            {Qt::Key_Right, FormGrid::Direction::Right},
            {Qt::Key_Up, FormGrid::Direction::Up},
            {Qt::Key_Down, FormGrid::Direction::Down}};
        for (const auto& [key, direction] : arrows) {
            if (event->key() == key) {
                grid().ctrlArrow(direction);
                afterMove();
                return;
            }
        }
    }
    QTableView::keyPressEvent(event);
}

bool EntryGridView::eventFilter(QObject* watched, QEvent* event) {
    // Clicks on the fixed parts ask the move check like clicks on the grid.
    for (QTableView* view : {frozenColumns_, frozenRows_, frozenCorner_}) {
        if (watched == view->viewport() && event->type() == QEvent::MouseButtonPress) {
            clickCell(view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
            setFocus();
            return true;
        }
    }
    // The cell editor's keys: every character marks the form changed; Enter closes the
    // editor and walks on.
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched) && model_) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (typesCharacter(*key) && key->key() != Qt::Key_Escape) {  // Esc: the delegate tells
            grid().setUnsaved(true);
            emit typed();
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            auto* editor = static_cast<QWidget*>(watched);
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
            grid().enterWalk();
            afterMove();
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

}  // namespace zelvan
