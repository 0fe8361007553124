#pragma once

#include <QAbstractTableModel>
#include <QSet>

#include <QString>
#include <vector>
#include "core/entry/form_entry.h"
#include "core/entry/form_grid.h"

namespace zelvan {

class FormEntry;

// The entry grid of a form being entered as a table model: every cell's text, which cells
// are headings or protected, and which can be edited (open cells outside the fixed rows
// and columns). It watches the form: a grid replaced resets it, texts rewritten change it.
class FormGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Role { HeadingRole = Qt::UserRole + 1, ProtectedRole, DeviationRole };

    explicit FormGridModel(FormEntry& entry, QObject* parent = nullptr);
    ~FormGridModel() override;

    // Some texts changed in place where the form did not say so (a save that stopped).
    void textsChanged();
    // The texts of these cells changed: the views repaint them alone.
    void cellsChanged(const ChangedCells& cells);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    FormGrid& grid() const { return grid_; }

    using CellText = zelvan::CellText;
    // Writes the texts (a paste, a clear, an undo) as one change the views repaint; the
    // texts they replaced come back, in the same order. Marks of deviation on them go.
    std::vector<CellText> setCellTexts(const std::vector<CellText>& texts);

    // Cells a control found deviating: marked until they are edited, saved or controlled again.
    void markDeviations(const QSet<qint64>& cells);
    void clearDeviations();
    bool isMarked(int col, int row) const { return marked_.contains(key(col, row)); }
    static qint64 key(int col, int row) { return (qint64(col) << 32) | quint32(row); }

  signals:
    // The user typed a cell's text: what it was and what it is now.
    void cellEdited(int col, int row, const QString& before, const QString& after);

  private:
    FormGrid& grid_;
    QSet<qint64> marked_;
    FormEntry& entry_;
    int observer_ = 0;
};

}  // namespace zelvan
