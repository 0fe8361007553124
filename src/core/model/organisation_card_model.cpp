#include "core/model/organisation_card_model.h"

#include <algorithm>

#include "core/model/tdm.h"

namespace zelvan {

OrganisationCardModel::OrganisationCardModel(TDM& dm, QObject* parent)
    : QAbstractTableModel(parent), dm_(dm) {}

void OrganisationCardModel::reload() {
    // Read first: a card that cannot be read leaves the rows shown as they were.
    reload(OrganisationCard::read(dm_));
}

void OrganisationCardModel::reload(const OrganisationCard& read) {
    std::vector<Row> rows;
    // Every row but the two codes, which the main window shows elsewhere.
    for (const CardRow& card : read.rows()) {
        if (card.sysName == QStringLiteral("Kod_Obj") || card.sysName == QStringLiteral("Kod_Stan"))
            continue;
        Row row;
        row.key = card.key;
        row.fields = {card.sysName, card.softName, card.kodName, card.softKod};
        rows.push_back(std::move(row));
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int OrganisationCardModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int OrganisationCardModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant OrganisationCardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return rows_[size_t(index.row())].fields[size_t(index.column())];
}

Qt::ItemFlags OrganisationCardModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const bool isNew = rows_[size_t(index.row())].key == 0;
    if (index.column() == SoftName || index.column() == SoftKod || isNew) f |= Qt::ItemIsEditable;
    return f;
}

bool OrganisationCardModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    Row& row = rows_[size_t(index.row())];
    const QString text = value.toString();
    if (row.fields[size_t(index.column())] == text) return true;
    row.fields[size_t(index.column())] = text;
    row.dirty = true;
    row.touched = true;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

int OrganisationCardModel::addRow(int at) {
    if (at < 0 || at > rowCount()) at = rowCount();
    beginInsertRows({}, at, at);
    rows_.insert(rows_.begin() + at, Row{});
    endInsertRows();
    return at;
}

void OrganisationCardModel::deleteRow(int at) {
    if (at < 0 || at >= rowCount()) return;
    if (const qint64 key = rows_[size_t(at)].key; key != 0) deleteCardRow(dm_.db(), key);
    beginRemoveRows({}, at, at);
    rows_.erase(rows_.begin() + at);
    endRemoveRows();
}

bool OrganisationCardModel::hasPendingChanges() const {
    return std::any_of(rows_.begin(), rows_.end(), [](const Row& r) { return r.dirty; });
}

void OrganisationCardModel::cancelUntouchedNewRows() {
    for (int i = rowCount() - 1; i >= 0; --i) {
        if (rows_[size_t(i)].key == 0 && !rows_[size_t(i)].touched) {
            beginRemoveRows({}, i, i);
            rows_.erase(rows_.begin() + i);
            endRemoveRows();
        }
    }
}

void OrganisationCardModel::post() {
    cancelUntouchedNewRows();
    if (!hasPendingChanges()) return;
    std::vector<CardRowWrite> writes;
    std::vector<size_t> newRows;  // the rows that get a row id, in the order written
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        if (!row.dirty) continue;
        writes.push_back({row.key, row.fields});
        if (!row.key) newRows.push_back(i);
    }
    const std::vector<qint64> ids = writeCardRows(dm_.db(), writes);
    for (size_t k = 0; k < newRows.size() && k < ids.size(); ++k) rows_[newRows[k]].key = ids[k];
    for (Row& row : rows_) row.dirty = false;
}

}  // namespace zelvan
