#include "core/entry/form_entry.h"

#include <QScopeGuard>

#include "core/base/clock_and_locale.h"
#include "core/base/prompter.h"
#include "core/formula/substitution.h"
#include "core/model/form_descriptions.h"
#include "core/model/reporting_queries.h"
#include "core/model/stored_values.h"
#include "core/model/tdm.h"

namespace zelvan {

QString formCaptionText(const QString& nomerForm, const QString& nameForm, int typeZvitnost) {
    QString caption = QStringLiteral("№") + nomerForm + QStringLiteral("  ") + nameForm;
    if (typeZvitnost == 1)
        caption += QStringLiteral(" Бюджетна(грн.)");
    else if (typeZvitnost == 2)
        caption += QStringLiteral(" Госпрозрахункова(тис.грн.)");
    return caption;
}

FormEntry::FormEntry(TDM& dm, const UserLocale& locale, TextWidth measure)
    : dm_(dm), locale_(locale), measure_(std::move(measure)) {}

FormEntry::FormRow FormEntry::readForm(int kodForm) {
    const std::optional<FormRecord> record = formRecord(dm_, kodForm);
    if (!record) return {};
    return {record->typeZvitnost, record->fileName2, record->kodMainForm, record->nomerForm,
            record->nameForm};
}

auto FormEntry::replacing() {
    for (const auto& [id, observer] : observers_)
        if (observer.aboutToReplace) observer.aboutToReplace();
    return qScopeGuard([this] {
        for (const auto& [id, observer] : observers_)
            if (observer.replaced) observer.replaced();
    });
}

void FormEntry::tellTextsChanged(std::optional<ChangedCells> cells) const {
    if (grid_.colCount() < 2 || grid_.rowCount() < 2) return;
    const ChangedCells changed =
        cells.value_or(ChangedCells{1, 1, grid_.colCount() - 1, grid_.rowCount() - 1});
    for (const auto& [id, observer] : observers_)
        if (observer.textsChanged) observer.textsChanged(changed);
}

void FormEntry::build(const FormSheet& form, const ValueKeys& keys) {
    const FormRow row = readForm(form.kodForm);
    // The description is read and checked first, so that a form that cannot be shown
    // changes nothing.
    FormGrid described = readDescription(form.kodForm);
    checkShowable(described, form.nomerForm, form.nameForm);

    kodForm_ = form.kodForm;
    formNumber_ = form.nomerForm;
    grid_.setUnsaved(false);
    caption_ = formCaptionText(form.nomerForm, form.nameForm, row.typeZvitnost);
    if (row.typeZvitnost == 1 || row.typeZvitnost == 2) reportType_ = row.typeZvitnost;
    templateStatus_ = QStringLiteral("Шаблон : ") + row.fileName2;

    // The sheets are those of the form opened now: a form without a group has none, and
    // nothing of a group opened before stays (the template would walk its sheets).
    group_.clear();
    groupIndex_ = -1;
    if (!row.kodMainForm.isNull() && !row.kodMainForm.toString().isEmpty()) {
        for (const FormSheetRecord& record :
             formGroupSheets(dm_, row.kodMainForm, keys.kodDanper)) {
            FormSheet sheet{record.kodForm, record.nomerForm, record.nameForm};
            if (sheet.kodForm == form.kodForm) groupIndex_ = static_cast<int>(group_.size());
            group_.push_back(sheet);
        }
    }

    const auto replaced = replacing();
    adopt(std::move(described));
    loadValues(keys, false);
    finishLayout();

    // The first cell open to entry becomes current.
    grid_.setEditableCell(false);
    for (int r = 1; r < grid_.rowCount() && !grid_.editableCell(); ++r) {
        for (int c = 1; c < grid_.colCount(); ++c) {
            if (grid_.isOpen(c, r)) {
                grid_.placeCurrent(c, r);
                grid_.setEditableCell(true);
                break;
            }
        }
    }
}

void FormEntry::switchSheet(int index, const ValueKeys& keys) {
    if (index < 0 || index >= static_cast<int>(group_.size())) return;
    const FormSheet& sheet = group_[size_t(index)];
    const FormRow row = readForm(sheet.kodForm);
    FormGrid described = readDescription(sheet.kodForm);
    checkShowable(described, sheet.nomerForm, sheet.nameForm);
    groupIndex_ = index;
    kodForm_ = sheet.kodForm;
    formNumber_ = sheet.nomerForm;
    caption_ = formCaptionText(sheet.nomerForm, sheet.nameForm, row.typeZvitnost);
    if (row.typeZvitnost == 1 || row.typeZvitnost == 2) reportType_ = row.typeZvitnost;
    templateStatus_ = QStringLiteral("Шаблон : ") + row.fileName2;
    const auto replaced = replacing();
    adopt(std::move(described));
    loadValues(keys, true);
    finishLayout();
}

void FormEntry::adopt(FormGrid&& described) {
    // The flags and the status texts belong to the window, not to the form shown.
    const bool unsaved = grid_.unsaved();
    const bool editable = grid_.editableCell();
    const QString statusColumn = grid_.statusColumn();
    const QString statusRow = grid_.statusRow();
    spareTexts_ = grid_.releaseTexts();
    grid_ = std::move(described);
    grid_.setUnsaved(unsaved);
    grid_.setEditableCell(editable);
    grid_.setStatus(statusColumn, statusRow);
}

FormGrid FormEntry::readDescription(int kodForm) const {
    // Read straight from the engine: a large form describes thousands of cells.
    FormGrid grid_;
    const FormSize size = formSize(dm_, kodForm);
    const qint64 cols = 1 + size.columns;
    const qint64 rows = 1 + size.rows;
    // A description far beyond any real form (from a damaged or hostile update) is told
    // before anything is allocated for it.
    if (cols - 1 > kMaxFormColumns || rows - 1 > kMaxFormRows ||
        (cols - 1) * (rows - 1) > kMaxFormCells)
        throw GridBuildError(
            QStringLiteral(
                "Форму з кодом %1 не можна відкрити: в її описі %2 колонок і %3 рядків, а програма "
                "відкриває форми щонайбільше з %4 колонок, %5 рядків і %6 клітинок.")
                .arg(kodForm)
                .arg(cols - 1)
                .arg(rows - 1)
                .arg(kMaxFormColumns)
                .arg(kMaxFormRows)
                .arg(kMaxFormCells));
    grid_.reset(int(cols), int(rows));

    const QString mark = QStringLiteral("1");
    forEachHeading(dm_, kodForm, [&](bool isRow, int place) {
        if (isRow)
            grid_.setText(0, place, mark);
        else
            grid_.setText(place, 0, mark);
    });

    const QString formulaMark = QStringLiteral("Vexa_Formula");
    forEachCellPlace(dm_, kodForm, [&](const QString& name, int c, int r) {
        if (name == formulaMark) return;
        if (c > 0 && r > 0) grid_.setText(c, r, name);
    });
    return grid_;
}

void FormEntry::loadValues(const ValueKeys& k, bool followStoredMark) {
    const ValueKeys keys = formKeys(k);
    // The mark stored with the selection's first value (in the order of the cells).
    controlMark_ = followStoredMark ? storedControlMark(dm_, keys).value_or(true) : true;
    const QChar separator = locale_.decimalSeparator;
    // A text of the grid shown before, to be written over (a text someone else still holds
    // is copied on the write, as every shared text is).
    const auto spare = [&] {
        if (spareTexts_.empty()) return QString();
        QString text = std::move(spareTexts_.back());
        spareTexts_.pop_back();
        return text;
    };
    // Thousands of values: handed over by the engine as it scans.
    shownStamp_ = ValuesStamp();
    forEachStoredValue(dm_, keys, [&](int c, int r, std::optional<double> stored) {
        shownStamp_.add(c, r, stored);
        if (c <= 0 || r <= 0 || !grid_.inside(c, r))
            return;  // a value outside the grid is not shown
        if (!stored) {
            grid_.setText(c, r, QString());
            return;
        }
        QString text = spare();
        writeValueText(reportType_ == 2 ? *stored / 1000 : *stored, separator, text);
        grid_.setText(c, r, std::move(text));
    });
    spareTexts_ = {};
}

void FormEntry::finishLayout() {
    // Column widths: wide enough for every text below row 0.
    for (int c = 1; c < grid_.colCount(); ++c) {
        for (int r = 1; r < grid_.rowCount(); ++r) {
            const QString& text = grid_.text(c, r);
            if (text.isEmpty()) continue;
            const int needed = measure_ ? measure_(text) + 10 : 0;
            if (needed >= grid_.columnWidth(c)) grid_.setColumnWidth(c, needed);
        }
    }
    // Fixed columns: column 0, column 1 and every further heading column that follows
    // them without a gap.
    int fixedCols = 2;
    for (int c = 2; c < grid_.colCount(); ++c) {
        if (grid_.columnMarked(c - 1) && grid_.columnMarked(c))
            ++fixedCols;
        else
            break;
    }
    int col = 1;
    while (col < grid_.colCount() && grid_.columnMarked(col)) ++col;
    int row = 1;
    while (row < grid_.rowCount() && grid_.rowMarked(row)) ++row;
    grid_.placeCurrent(col, row);
    grid_.setFixed(fixedCols, 3);
}

void FormEntry::checkShowable(const FormGrid& grid_, const QString& number, const QString& name) {
    const QString form = QStringLiteral("Форму № %1 \"%2\"").arg(number, name);
    int fixedCols = 2;
    for (int c = 2; c < grid_.colCount(); ++c) {
        if (grid_.columnMarked(c - 1) && grid_.columnMarked(c))
            ++fixedCols;
        else
            break;
    }
    if (fixedCols >= grid_.colCount() || 3 >= grid_.rowCount()) {
        throw GridBuildError(
            QStringLiteral(
                "%1 не можна відкрити: в її описі %2 колонок і %3 рядків, а для заголовків "
                "таблиці потрібно щонайменше %4 колонки і 3 рядки та ще по одній для даних.")
                .arg(form)
                .arg(grid_.colCount() - 1)
                .arg(grid_.rowCount() - 1)
                .arg(fixedCols - 1));
    }
    bool dataColumn = false;
    for (int c = 1; c < grid_.colCount(); ++c) dataColumn = dataColumn || !grid_.columnMarked(c);
    bool dataRow = false;
    for (int r = 1; r < grid_.rowCount(); ++r) dataRow = dataRow || !grid_.rowMarked(r);
    if (!dataColumn || !dataRow) {
        throw GridBuildError(
            QStringLiteral("%1 не можна відкрити: у її описі всі %2 позначені як заголовки, тож у "
                           "таблиці немає місця для даних.")
                .arg(form, dataColumn ? QStringLiteral("рядки") : QStringLiteral("колонки")));
    }
}

bool FormEntry::save(const ValueKeys& k, Prompter& prompter, const SaveProgress& progress,
                     OnConflict onConflict) {
    if (progress.start) progress.start((grid_.colCount() - 1) * (grid_.rowCount() - 1));
    const auto resetProgress = [&] {
        if (progress.reset) progress.reset();
    };
    const SaveCheck check = checkForSave(grid_, saveRules(), progress.step);
    if (check.failure != SaveFailure::None) {
        resetProgress();
        if (progress.stoppedAt) progress.stoppedAt();
        if (check.failure == SaveFailure::Invalid)
            prompter.message(MessageKind::Warning, check.message);
        else
            prompter.errorWithYesButton(check.message);
        return false;
    }

    // Saved over what another workstation saved since the form was read here only when
    // told so; the second round, after the user's "Так", writes without the check.
    std::optional<ValuesStamp> expected =
        onConflict == OnConflict::Overwrite ? std::nullopt : std::optional(shownStamp_);
    for (;;) {
        try {
            shownStamp_ = replaceStoredValues(dm_, formKeys(k), check.values, controlMark_,
                                              afterInsert, expected);
            break;
        } catch (const SaveConflictError& conflict) {
            resetProgress();
            if (onConflict == OnConflict::Refuse)
                throw SaveConflictError(conflict.message() +
                                        QStringLiteral(" Нічого не збережено."));
            const bool over = prompter.question(
                MessageKind::Warning,
                conflict.message() +
                    QStringLiteral(" Зберегти ваші значення поверх них? (\"Ні\" — показати "
                                   "значення, збережені там, замість введених тут.)"),
                QStringLiteral("Дані форми змінено"));
            if (!over) {
                // The sheet read again, as stored now: what was typed here goes.
                {
                    const auto replaced = replacing();
                    adopt(readDescription(kodForm_));
                    loadValues(k, true);
                    finishLayout();
                }
                grid_.setUnsaved(false);
                return false;
            }
            expected.reset();
        } catch (const DatabaseError& error) {
            // Nothing of the save was written; what was typed stays in the grid, unsaved.
            resetProgress();
            throw DatabaseError(
                QStringLiteral("Дані форми не збережено: запис скасовано цілком, введені "
                               "значення лишилися в таблиці.\n%1")
                    .arg(error.message()));
        } catch (...) {
            resetProgress();
            throw;
        }
    }
    grid_.setUnsaved(false);
    tellTextsChanged();
    resetProgress();
    prompter.message(MessageKind::Information, QStringLiteral("Ведені дані збережені."));
    return true;
}

SaveRules FormEntry::saveRules() const {
    SaveRules rules;
    rules.reportType = reportType_;
    rules.decimalSeparator = locale_.decimalSeparator;
    const std::optional<FormRecord> form = formRecord(dm_, kodForm_);
    rules.roundToWhole = form ? form->roundToWhole : 0;
    for (int row : nonNegativeRows(dm_, kodForm_)) rules.nonNegativeRows.insert(row);
    for (const CellPos& cell : dm_.quIntegerCell(kodForm_))
        rules.integerCells.insert(SaveRules::cellKey(cell.col, cell.row));
    return rules;
}

std::vector<FormEntry::SheetView> FormEntry::sheetViews(const ValueKeys& keys) const {
    std::vector<SheetView> views;
    if (group_.empty() || groupIndex_ < 0) {
        views.push_back({formNumber_, grid_, saveRules()});
        return views;
    }
    for (int i = 0; i < int(group_.size()); ++i) {
        if (i == groupIndex_) {
            views.push_back({formNumber_, grid_, saveRules()});
            continue;
        }
        // Another sheet, read as a switch would show it, without touching the shown one.
        FormEntry other(dm_, locale_, measure_);
        other.build(group_[size_t(i)], keys);
        views.push_back({other.formNumber_, other.grid_, other.saveRules()});
    }
    return views;
}

void FormEntry::clear(const ValueKeys& k, Prompter& prompter) {
    if (!prompter.question(MessageKind::Confirmation,
                           QStringLiteral("Ви впевнені, що бажаєте очистити форму?")))
        return;
    deleteStoredValues(dm_, formKeys(k));
    shownStamp_ = ValuesStamp();  // nothing stored now: the next save writes over nothing
    std::optional<ChangedCells> cleared;
    for (int c = 1; c < grid_.colCount(); ++c) {
        if (grid_.columnMarked(c)) continue;
        for (int r = 1; r < grid_.rowCount(); ++r) {
            if (grid_.rowMarked(r) || grid_.text(c, r) == kProtected) continue;
            if (grid_.text(c, r).isEmpty()) continue;
            grid_.setText(c, r, QString());
            if (!cleared) cleared = ChangedCells{c, r, c, r};
            cleared->firstCol = std::min(cleared->firstCol, c);
            cleared->lastCol = std::max(cleared->lastCol, c);
            cleared->firstRow = std::min(cleared->firstRow, r);
            cleared->lastRow = std::max(cleared->lastRow, r);
        }
    }
    // Only the cells that held something are told of.
    if (cleared) tellTextsChanged(cleared);
}

}  // namespace zelvan
