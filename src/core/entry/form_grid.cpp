#include "core/entry/form_grid.h"

#include <utility>

#include <algorithm>
#include "core/base/typed_number.h"

#include <cmath>
#include <cstdlib>

#include "core/formula/substitution.h"

namespace zelvan {

namespace {

const QString kEmpty;

}  // namespace

void FormGrid::reset(int colCount, int rowCount) {
    colCount_ = colCount;
    rowCount_ = rowCount;
    cells_.assign(size_t(colCount) * size_t(rowCount), QString());
    widths_.assign(size_t(colCount), kDefaultColumnWidth);
    if (colCount > 0) widths_[0] = 0;
}

const QString& FormGrid::text(int col, int row) const {
    if (!inside(col, row)) return kEmpty;
    return cells_[size_t(row) * size_t(colCount_) + size_t(col)];
}

void FormGrid::setText(int col, int row, const QString& text) {
    if (inside(col, row)) cells_[size_t(row) * size_t(colCount_) + size_t(col)] = text;
}

void FormGrid::setText(int col, int row, QString&& text) {
    if (inside(col, row)) cells_[size_t(row) * size_t(colCount_) + size_t(col)] = std::move(text);
}

QString FormGrid::exchangeText(int col, int row, QString text) {
    if (!inside(col, row)) return {};
    return std::exchange(cells_[size_t(row) * size_t(colCount_) + size_t(col)], std::move(text));
}

bool FormGrid::isOpen(int col, int row) const {
    return !columnMarked(col) && !rowMarked(row) && text(col, row) != kProtected;
}

bool FormGrid::canMoveTo(int col, int row) {
    if (col <= 0 || row <= 0) return false;
    if (col >= colCount_ || row >= rowCount_) return false;
    if (editableCell_ && (text(col, row) == kProtected || rowMarked(row) || columnMarked(col)))
        return false;
    // The status names the cell the move reaches: a refused move leaves it naming the
    // current cell.
    statusColumn_ = QStringLiteral("Колонка: ") + text(col, 2);
    statusRow_ = QStringLiteral("Рядок: ") + text(2, row);
    return true;
}

bool FormGrid::jump(bool toEnd, bool wholeForm) {
    const auto firstOpen = [&](int row) {
        for (int i = 1; i < colCount_; ++i) {
            const int col = toEnd ? colCount_ - i : i;
            if (isOpen(col, row)) return col;
        }
        return -1;
    };
    if (!wholeForm) {
        const int col = currentRow_ > 0 ? firstOpen(currentRow_) : -1;
        return col > 0 && moveTo(col, currentRow_);
    }
    for (int i = 1; i < rowCount_; ++i) {
        const int row = toEnd ? rowCount_ - i : i;
        if (rowMarked(row)) continue;
        if (const int col = firstOpen(row); col > 0) return moveTo(col, row);
    }
    return false;
}

bool FormGrid::moveTo(int col, int row) {
    if (col == currentCol_ && row == currentRow_) return true;
    if (!canMoveTo(col, row)) return false;
    currentCol_ = col;
    currentRow_ = row;
    return true;
}

void FormGrid::enterWalk() {
    const int c = currentCol_;
    const int r = currentRow_;
    for (int i = r; i < rowCount_; ++i) {
        for (int j = (i == r ? c + 1 : 1); j < colCount_; ++j) {
            if (i < 1) continue;
            if (canMoveTo(j, i)) {
                currentCol_ = j;
                currentRow_ = i;
                return;
            }
        }
    }
}

bool FormGrid::tabWalk(bool backward) {
    const int firstCol = std::max(1, fixedCols_);
    const int firstRow = std::max(1, fixedRows_);
    const int width = colCount_ - firstCol;
    if (width <= 0 || rowCount_ <= firstRow) return false;
    // Cells past the headings numbered in reading order.
    const qint64 count = qint64(width) * (rowCount_ - firstRow);
    const qint64 here = currentRow_ >= firstRow && currentCol_ >= firstCol
                            ? qint64(currentRow_ - firstRow) * width + (currentCol_ - firstCol)
                            : (backward ? count : -1);
    for (qint64 n = here + (backward ? -1 : 1); n >= 0 && n < count; n += backward ? -1 : 1) {
        const int col = firstCol + int(n % width);
        const int row = firstRow + int(n / width);
        if (isOpen(col, row)) return moveTo(col, row);
    }
    return false;
}

void FormGrid::ctrlArrow(Direction direction) {
    const int c = currentCol_;
    const int r = currentRow_;
    // A column or row stops the search when it is unmarked and its cell is not protected;
    // column 0 and row 0 always stop it, and so does the first position past the end.
    switch (direction) {
        case Direction::Left: {
            int x = c - 1;
            while (x > 0 && (columnMarked(x) || text(x, r) == kProtected)) --x;
            if (x > 0) setCurrentCol(x);
            break;
        }
        case Direction::Right: {
            int x = c + 1;
            while (x < colCount_ && (columnMarked(x) || text(x, r) == kProtected)) ++x;
            if (x < colCount_) setCurrentCol(x);
            break;
        }
        case Direction::Up: {
            int y = r - 1;
            while (y > 0 && (rowMarked(y) || text(c, y) == kProtected)) --y;
            if (y > 0) setCurrentRow(y);
            break;
        }
        case Direction::Down: {
            int y = r + 1;
            while (y < rowCount_ && (rowMarked(y) || text(c, y) == kProtected)) ++y;
            if (y < rowCount_) setCurrentRow(y);
            break;
        }
    }
}

SaveCheck checkForSave(FormGrid& grid, const SaveRules& rules,
                       const std::function<void()>& visited) {
    SaveCheck check;
    const QString fix = QStringLiteral("\nВиправте помилку та повторіть збереження даних.");
    const auto stop = [&](SaveFailure failure, int col, int row, const QString& message) {
        check.failure = failure;
        check.col = col;
        check.row = row;
        check.message = message;
        check.values.clear();
        grid.setCurrentCol(col);
        grid.setCurrentRow(row);
        grid.placeCurrent(col, row);
        return check;
    };

    // Commas become points in every open cell.
    for (int c = 1; c < grid.colCount(); ++c) {
        for (int r = 1; r < grid.rowCount(); ++r) {
            if (grid.isOpen(c, r) && grid.text(c, r).contains(u','))
                grid.setText(c, r, QString(grid.text(c, r)).replace(u',', u'.'));
        }
    }

    for (int c = 1; c < grid.colCount(); ++c) {
        for (int r = 1; r < grid.rowCount(); ++r) {
            if (visited) visited();
            if (!grid.isOpen(c, r)) continue;
            QString text = grid.text(c, r);
            if (!text.isEmpty()) {
                std::optional<double> number = readTypedNumber(text, rules.decimalSeparator);
                if (!number) {
                    text.replace(u',', rules.decimalSeparator)
                        .replace(u'.', rules.decimalSeparator);
                    // A number as a person writes it, "1 234,56", is read as a paste or an
                    // import reads it.
                    if (!readTypedNumber(text, rules.decimalSeparator))
                        text = personNumberText(text, rules.decimalSeparator);
                    grid.setText(c, r, text);
                    number = readTypedNumber(text, rules.decimalSeparator);
                }
                if (!number) {
                    return stop(
                        SaveFailure::Invalid, c, r,
                        QStringLiteral(
                            "Дані у цій ячейці не є коректними. Збереження даних припинено. "
                            "Виправте помилку."));
                }
                const int decimals = typedDecimals(text, rules.decimalSeparator);
                // A double holds 15 significant digits exactly: a longer number would be
                // stored as another one, off in its last digits or cents.
                const int integerDigits = std::fabs(*number) >= 1
                                              ? int(std::floor(std::log10(std::fabs(*number)))) + 1
                                              : 0;
                if (integerDigits + decimals > 15) {
                    return stop(
                        SaveFailure::Invalid, c, r,
                        QStringLiteral("Число у цій ячейці має понад 15 значущих цифр, і база "
                                       "даних не збереже його "
                                       "точно. Збереження даних припинено. Виправте помилку."));
                }
                if (rules.nonNegativeRows.contains(r) && *number < 0) {
                    return stop(SaveFailure::Negative, c, r,
                                QStringLiteral("Рядок \"%1\" заповнюється без знака \"мінус\" !")
                                        .arg(grid.text(1, r)) +
                                    fix);
                }
                if (rules.integerCells.contains(SaveRules::cellKey(c, r)) && decimals > 0) {
                    return stop(SaveFailure::IntegerCell, c, r,
                                QStringLiteral("Рядок № %1 заповнюється без десяткового знаку !")
                                        .arg(grid.text(2, r)) +
                                    fix);
                }
                if (rules.roundToWhole == 1 && decimals > 0) {
                    return stop(SaveFailure::WholeNumber, c, r,
                                QStringLiteral("Форма заповнюється без десяткового знаку !") + fix);
                }
                if (rules.roundToWhole == 2 && decimals > 1) {
                    return stop(
                        SaveFailure::OneDecimal, c, r,
                        QStringLiteral("Форма заповнюється тільки з одним десятковим знаком !") +
                            fix);
                }
                // Budget forms store no zeros.
                if (rules.reportType == 1 && text == QStringLiteral("0")) {
                    grid.setText(c, r, QString());
                    continue;
                }
                double stored = *number;
                if (rules.reportType != 1) {
                    // The value in hryvnias, as its 15-digit text reads.
                    stored = valueText(*number * 1000, u'.').toDouble();
                }
                check.values.push_back({c, r, stored});
            }
        }
    }
    return check;
}

}  // namespace zelvan
