#include "core/entry/form_grid_model.h"

#include "core/entry/form_entry.h"
#include "core/entry/form_grid.h"

#include <algorithm>

namespace zelvan {

FormGridModel::FormGridModel(FormEntry& entry, QObject* parent)
    : QAbstractTableModel(parent), grid_(entry.grid()), entry_(entry) {
    observer_ = entry.addObserver(
        {.aboutToReplace = [this] { beginResetModel(); },
         .replaced = [this] { endResetModel(); },
         .textsChanged = [this](const ChangedCells& cells) { cellsChanged(cells); }});
}

FormGridModel::~FormGridModel() {
    entry_.removeObserver(observer_);
}

void FormGridModel::cellsChanged(const ChangedCells& cells) {
    if (rowCount() == 0 || columnCount() == 0) return;
    const int lastRow = std::min(cells.lastRow, rowCount() - 1);
    const int lastCol = std::min(cells.lastCol, columnCount() - 1);
    if (cells.firstRow > lastRow || cells.firstCol > lastCol) return;
    emit dataChanged(index(cells.firstRow, cells.firstCol), index(lastRow, lastCol),
                     {Qt::DisplayRole, Qt::EditRole});
}

void FormGridModel::markDeviations(const QSet<qint64>& cells) {
    marked_ = cells;
    textsChanged();
}

void FormGridModel::clearDeviations() {
    if (marked_.isEmpty()) return;
    marked_.clear();
    textsChanged();
}

void FormGridModel::textsChanged() {
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::DisplayRole, Qt::EditRole});
}

int FormGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.rowCount();
}

int FormGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.colCount();
}

QVariant FormGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int c = index.column();
    const int r = index.row();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return grid_.text(c, r);
        case HeadingRole:
            return grid_.rowMarked(r) || grid_.columnMarked(c);
        case ProtectedRole:
            return grid_.text(c, r) == kProtected;
        case DeviationRole:
            return marked_.contains(key(c, r));
        default:
            return {};
    }
}

bool FormGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    const QString before = grid_.text(index.column(), index.row());
    const QString after = value.toString();
    grid_.setText(index.column(), index.row(), after);
    marked_.remove(key(index.column(), index.row()));
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    if (before != after) emit cellEdited(index.column(), index.row(), before, after);
    return true;
}

std::vector<FormGridModel::CellText> FormGridModel::setCellTexts(
    const std::vector<CellText>& texts) {
    std::vector<CellText> before;
    before.reserve(texts.size());
    if (texts.empty()) return before;
    int firstCol = texts.front().col, lastCol = firstCol;
    int firstRow = texts.front().row, lastRow = firstRow;
    for (const CellText& cell : texts) {
        if (!grid_.inside(cell.col, cell.row)) continue;
        before.push_back({cell.col, cell.row, grid_.exchangeText(cell.col, cell.row, cell.text)});
        if (!marked_.isEmpty()) marked_.remove(key(cell.col, cell.row));
        firstCol = std::min(firstCol, cell.col);
        lastCol = std::max(lastCol, cell.col);
        firstRow = std::min(firstRow, cell.row);
        lastRow = std::max(lastRow, cell.row);
    }
    emit dataChanged(index(firstRow, firstCol), index(lastRow, lastCol),
                     {Qt::DisplayRole, Qt::EditRole});
    return before;
}

Qt::ItemFlags FormGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const int c = index.column();
    const int r = index.row();
    const bool outsideFixed = c >= grid_.fixedCols() && r >= grid_.fixedRows();
    if (outsideFixed && (!grid_.editableCell() || grid_.isOpen(c, r))) f |= Qt::ItemIsEditable;
    return f;
}

}  // namespace zelvan
