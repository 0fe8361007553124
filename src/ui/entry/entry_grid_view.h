#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

class QMenu;
class QUndoStack;

#include "core/entry/form_grid_model.h"
#include "ui/entry/cell_text_painter.h"

namespace zelvan {

class FormGrid;

// Paints heading cells (teal with yellow text, white top and left edges, black bottom
// and right edges) and protected cells (a grey block); the texts of headings and plain
// cells are drawn the fast way where it can.
class EntryCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

  signals:
    // Esc was typed in the cell editor (which the delegate closes at once).
    void escapeTyped();

  protected:
    bool eventFilter(QObject* editor, QEvent* event) override;

  private:
    // The grid and its fixed overlays share this delegate, and so the looked-up glyphs.
    mutable CellTextPainter textPainter_;
};

// True for a key that types a character: the unsaved-changes flag counts it. Enter and Esc
// do; arrows, function keys and Delete (which some systems report as the character 0x7F)
// do not.
bool typesCharacter(const QKeyEvent& key);

// The entry grid `StringGrid1`: row 0 and column 0 hidden, the fixed rows and columns
// kept in place while the rest scrolls (frozen views laid over the grid), every move of
// the current cell asked of the move check, Enter walking the open cells, Ctrl with an
// arrow jumping over closed ones, and every typed character marking the form changed.
class EntryGridView : public QTableView {
    Q_OBJECT
  public:
    explicit EntryGridView(QWidget* parent = nullptr);

    void setGridModel(FormGridModel* model);
    // The grid was rebuilt: sizes, hidden parts, fixed parts and the current cell again.
    void gridRebuilt();
    // Shows the grid's current cell as the view's current cell.
    void syncCurrent();
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // Takes what the open cell editor holds into the grid and closes the editor.
    void commitEditing();

    // The spreadsheet's work: the selected cells (or the current one) copied as text and
    // as an HTML table; a block of text pasted from the current cell into the open cells;
    // the open cells of the selection cleared. Each change is one step of the history.
    void copySelection();
    void pasteAtCurrent();
    void clearSelectedCells();
    // Copies the selection, then clears its open cells.
    void cutSelection();
    // Writes the texts as one step of the history, called `what` (an import); the form is
    // changed, like typing.
    void editCells(const QString& what, std::vector<CellText> texts);
    // The history of the form's edits since it was opened: typed cells, pastes, clears.
    QUndoStack* history() const { return history_; }
    // The form was saved: undoing past this point marks it changed again.
    void markSaved();
    // The user's decimal separator, which pasted numbers are written with.
    void setDecimalSeparator(QChar separator) { decimalSeparator_ = separator; }

  signals:
    // The move check named a cell: the status texts changed.
    void statusChanged();
    // A character was typed (the unsaved-changes flag was set).
    void typed();
    // What a paste did, for the status bar.
    void told(const QString& text);

  protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The spreadsheet's menu: Скасувати, Повторити, Вирізати, Копіювати, Вставити,
    // Очистити, each with its key.
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Tab and Shift+Tab walk the open cells in reading order and never leave the grid.
    bool focusNextPrevChild(bool next) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // After a scroll: the column (row) cut by the edge of the fixed part is shown from its
    // start, or hidden whole, never as a thin slice beside the headings.
    void alignBesideFixed(Qt::Orientation orientation);
    bool aligning_ = false;
    FormGrid& grid() const;
    void updateFrozenGeometry();
    void setupFrozen(QTableView* view);
    // Asks the move check for a clicked cell; moves when allowed.
    void clickCell(const QModelIndex& index);
    void afterMove();

    // The selected cells' rectangle, or the current cell's.
    struct Selected {
        int firstCol, firstRow, lastCol, lastRow;
    };
    Selected selectedRange() const;
    QUndoStack* history_;
    QChar decimalSeparator_ = u'.';
    bool recording_ = true;

    FormGridModel* model_ = nullptr;
    QTableView* frozenColumns_;
    QTableView* frozenRows_;
    QTableView* frozenCorner_;
    bool syncing_ = false;
    // The right click's menu while it is open (for tests).
    QMenu* contextMenu_ = nullptr;

  public:
    QMenu* openContextMenu() const { return contextMenu_; }
};

}  // namespace zelvan
