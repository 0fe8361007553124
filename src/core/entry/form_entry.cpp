#include "core/entry/form_entry.h"

#include <QScopeGuard>
#include <QSqlQuery>

#include "core/base/clock_and_locale.h"
#include "core/base/prompter.h"
#include "core/formula/substitution.h"
#include "core/model/reporting_queries.h"
#include "core/model/tdm.h"
#include "core/platform/database.h"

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
    QSqlQuery q = dm_.db().exec(QStringLiteral("Select * From S_Form Where Kod_Form = :form"),
                                {{QStringLiteral(":form"), kodForm}});
    FormRow row;
    if (q.next()) {
        row.typeZvitnost = q.value(QStringLiteral("KOD_TYPE_ZVITNOST")).toInt();
        row.fileName2 = q.value(QStringLiteral("FILE_NAME2")).toString();
        row.kodMainForm = q.value(QStringLiteral("KOD_MAIN_FORM"));
        row.nomerForm = formNumberText(q.value(QStringLiteral("NOMER_FORM")));
        row.nameForm = q.value(QStringLiteral("NAME_FORM")).toString();
    }
    return row;
}

auto FormEntry::replacing() {
    if (watcher_.aboutToReplace) watcher_.aboutToReplace();
    return qScopeGuard([this] {
        if (watcher_.replaced) watcher_.replaced();
    });
}

void FormEntry::build(const FormSheet& form, const ValueKeys& keys) {
    const FormRow row = readForm(form.kodForm);
    // The description is read and checked first, so that a form that cannot be shown
    // changes nothing.
    FormGrid described = readDescription(form.kodForm);
    checkShowable(described, form.nomerForm, form.nameForm);

    kodForm_ = form.kodForm;
    grid_.setUnsaved(false);
    caption_ = formCaptionText(form.nomerForm, form.nameForm, row.typeZvitnost);
    if (row.typeZvitnost == 1 || row.typeZvitnost == 2) reportType_ = row.typeZvitnost;
    templateStatus_ = QStringLiteral("Шаблон : ") + row.fileName2;

    // The sheets are those of the form opened now: a form without a group has none, and
    // nothing of a group opened before stays (the template would walk its sheets).
    group_.clear();
    groupIndex_ = -1;
    if (!row.kodMainForm.isNull() && !row.kodMainForm.toString().isEmpty()) {
        QSqlQuery q =
            dm_.db().exec(QStringLiteral("Select * From S_Form Where Kod_Main_Form = :main and "
                                         "Kod_Danper = :danper order by Nomer_Form"),
                          {{QStringLiteral(":main"), row.kodMainForm},
                           {QStringLiteral(":danper"), keys.kodDanper}});
        while (q.next()) {
            FormSheet sheet{q.value(QStringLiteral("KOD_FORM")).toInt(),
                            formNumberText(q.value(QStringLiteral("NOMER_FORM"))),
                            q.value(QStringLiteral("NAME_FORM")).toString()};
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

const QString FormEntry::cellPlacesSql = QStringLiteral(
    "Select D.Name_Cell,C.Nomer_Grid as nCol,R.Nomer_Grid as nRow From Disable_Cell D join "
    "S_Column C on (D.Nomer_Col = "
    "C.Nomer_Col) and (D.Kod_Form = C.Kod_Form) join S_Row R on (D.Nomer_Row = R.Nomer_Row) and "
    "(D.Kod_Form = R.Kod_Form) "
    "Where D.Kod_Prizn = 1 and D.Kod_Form = :form");

FormGrid FormEntry::readDescription(int kodForm) const {
    // Read straight from the engine: a large form describes thousands of cells.
    FormGrid grid_;
    const Database& db = dm_.db();
    const auto each = [&](const QString& sql, const std::function<void(const RowReader&)>& row) {
        forEachRow(db, sql, {{QStringLiteral(":form"), kodForm}}, row);
    };
    qint64 cols = 1;
    qint64 rows = 1;
    each(QStringLiteral("Select Count(*) From S_Column Where Kod_Form = :form"),
         [&](const RowReader& row) { cols += row.integer(0); });
    each(QStringLiteral("Select Count(*) From S_Row Where Kod_Form = :form"),
         [&](const RowReader& row) { rows += row.integer(0); });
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
    each(QStringLiteral("Select Nomer_Grid From S_Column Where kod_Prizn = 1 and Kod_Form = :form"),
         [&](const RowReader& row) { grid_.setText(int(row.integer(0)), 0, mark); });
    each(QStringLiteral("Select Nomer_Grid From S_Row Where Kod_Prizn = 1 and Kod_Form = :form"),
         [&](const RowReader& row) { grid_.setText(0, int(row.integer(0)), mark); });

    const QString formulaMark = QStringLiteral("Vexa_Formula");
    each(cellPlacesSql, [&](const RowReader& row) {
        const QString name = row.text(0);
        if (name == formulaMark) return;
        const int c = int(row.integer(1));
        const int r = int(row.integer(2));
        if (c > 0 && r > 0) grid_.setText(c, r, name);
    });
    return grid_;
}

void FormEntry::loadValues(const ValueKeys& k, bool followStoredMark) {
    const QString where = QStringLiteral(
        " From Znachenie Where Kod_Form = :form and Kod_Obj = :obj and Kod_DanPer = :danper and "
        "Kod_K = :k and Kod_F = :f "
        "and Kod_Z = :z and Kod_G = :g and Kod_Stan = :stan");
    const auto bindings = selectionBindings(formKeys(k));
    controlMark_ = true;
    if (followStoredMark) {
        // The mark stored with the selection's first value (in the order of the cells).
        forEachRow(dm_.db(),
                   QStringLiteral("Select CHECK_KONTROL") + where + QStringLiteral(" limit 1"),
                   bindings, [&](const RowReader& row) { controlMark_ = row.integer(0) != 0; });
    }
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
    forEachScannedRow(dm_.db(), QStringLiteral("NOMER_COL, NOMER_ROW, ZNACHENIE"), where, bindings,
                      [&](const ScannedRow& row) {
                          const int c = int(row.integer(0));
                          const int r = int(row.integer(1));
                          if (c <= 0 || r <= 0 || !grid_.inside(c, r))
                              return;  // a value outside the grid is not shown
                          const std::optional<double> stored = row.optionalReal(2);
                          if (!stored) {
                              grid_.setText(c, r, QString());
                              return;
                          }
                          QString text = spare();
                          writeValueText(reportType_ == 2 ? *stored / 1000 : *stored, separator,
                                         text);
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

bool FormEntry::save(const ValueKeys& k, Prompter& prompter, const SaveProgress& progress) {
    if (progress.start) progress.start((grid_.colCount() - 1) * (grid_.rowCount() - 1));
    const auto resetProgress = [&] {
        if (progress.reset) progress.reset();
    };
    const Database& db = dm_.db();
    SaveRules rules;
    rules.reportType = reportType_;
    rules.decimalSeparator = locale_.decimalSeparator;
    {
        QSqlQuery q =
            db.exec(QStringLiteral("select f.roundtowhole from s_form f where f.kod_form = :form"),
                    {{QStringLiteral(":form"), kodForm_}});
        rules.roundToWhole = q.next() ? q.value(0).toInt() : 0;
        QSqlQuery rows =
            db.exec(QStringLiteral("select r.nomer_row from s_row r where r.kod_form = :form and "
                                   "r.is_pos in (1, 2) order by r.nomer_row"),
                    {{QStringLiteral(":form"), kodForm_}});
        while (rows.next()) rules.nonNegativeRows.insert(rows.value(0).toInt());
        for (const CellPos& cell : dm_.quIntegerCell(kodForm_))
            rules.integerCells.insert(SaveRules::cellKey(cell.col, cell.row));
    }

    const SaveCheck check = checkForSave(grid_, rules, progress.step);
    if (check.failure != SaveFailure::None) {
        resetProgress();
        if (progress.stoppedAt) progress.stoppedAt();
        if (check.failure == SaveFailure::Invalid)
            prompter.message(MessageKind::Warning, check.message);
        else
            prompter.errorWithYesButton(check.message);
        return false;
    }

    try {
        db.transaction([&] {
            db.exec(QStringLiteral("Delete From Znachenie Where Kod_Form = :form and Kod_Obj = "
                                   ":obj and Kod_Stan = :stan "
                                   "and Kod_DanPer = :danper and Kod_K = :k and Kod_F = :f and "
                                   "Kod_Z = :z and Kod_G = :g"),
                    selectionBindings(formKeys(k)));
            // Written through the engine's own interface: a form's values come by the
            // thousand, and each would otherwise go through a QVariant per column.
            FastStatement insert(
                db, QStringLiteral("Insert Into "
                                   "Znachenie(Kod_Form,Kod_Obj,Kod_DanPer,Nomer_Row,Nomer_Col,"
                                   "Znachenie,Check_Kontrol,Kod_Stan,"
                                   "Kod_F,Kod_K,Kod_Z,Kod_G) Values(?,?,?,?,?,?,?,?,?,?,?,?)"));
            int stored = 0;
            for (const CellValue& v : check.values) {
                insert.execute({kodForm_, k.kodObj, k.kodDanper, v.row, v.col, v.value,
                                controlMark_ ? 1 : 0, k.kodStan, k.kodF, k.kodK, k.kodZ, k.kodG});
                ++stored;
                if (afterInsert) afterInsert(stored);
            }
        });
    } catch (...) {
        resetProgress();
        throw;
    }
    grid_.setUnsaved(false);
    tellTextsChanged();
    resetProgress();
    prompter.message(MessageKind::Information, QStringLiteral("Ведені дані збережені."));
    return true;
}

void FormEntry::clear(const ValueKeys& k, Prompter& prompter) {
    if (!prompter.question(MessageKind::Confirmation,
                           QStringLiteral("Ви впевнені, що бажаєте очистити форму?")))
        return;
    dm_.db().exec(
        QStringLiteral(
            "delete From znachenie Where Kod_Form = :form and Kod_Obj = :obj and Kod_Stan = :stan "
            "and Kod_DanPer = :danper and kod_f = :f and kod_k = :k and kod_z = :z and kod_g = :g"),
        selectionBindings(formKeys(k)));
    for (int c = 1; c < grid_.colCount(); ++c) {
        if (grid_.columnMarked(c)) continue;
        for (int r = 1; r < grid_.rowCount(); ++r) {
            if (!grid_.rowMarked(r) && grid_.text(c, r) != kProtected)
                grid_.setText(c, r, QString());
        }
    }
    tellTextsChanged();
}

}  // namespace zelvan
