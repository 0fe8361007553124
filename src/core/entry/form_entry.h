#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

#include "core/base/error.h"
#include "core/entry/form_grid.h"
#include "core/model/report_selection.h"
#include "core/model/stored_values.h"

namespace zelvan {

class Prompter;
class TDM;
struct UserLocale;

// A grid that cannot be shown: the message names the form.
class GridBuildError : public ZelvanError {
  public:
    using ZelvanError::ZelvanError;
};

// The largest form the program opens, far beyond any real one.
inline constexpr qint64 kMaxFormColumns = 1000;
inline constexpr qint64 kMaxFormRows = 100000;
inline constexpr qint64 kMaxFormCells = 2000000;

// One sheet of a multi-sheet form (the group list).
struct FormSheet {
    int kodForm = 0;
    QString nomerForm;
    QString nameForm;
};

// The title of a form in the entry window: "№" number, two blanks, name, and the report
// type's words.
QString formCaptionText(const QString& nomerForm, const QString& nameForm, int typeZvitnost);

// The progress bar of a save.
struct SaveProgress {
    std::function<void(int maximum)> start;
    std::function<void()> step;
    std::function<void()> reset;
    // A check stopped the save: its cell is now the grid's current cell, and its
    // message comes next.
    std::function<void()> stoppedAt = {};
};

// The cells whose texts changed in place: a rectangle of the grid, both corners included.
struct ChangedCells {
    int firstCol = 0;
    int firstRow = 0;
    int lastCol = 0;
    int lastRow = 0;
};

// One who follows the grid: told before the grid is replaced by another form's (or
// sheet's) and once the new one is whole, even when reading it failed half-way, and after
// texts changed in place (a save, which may rewrite any cell: the whole grid; a clear: the
// open cells). An item model brackets its reset with the first two and repaints the cells
// changed. Any number may follow one form.
struct GridObserver {
    std::function<void()> aboutToReplace = {};
    std::function<void()> replaced = {};
    std::function<void(const ChangedCells& cells)> textsChanged = {};
};

// The entry window's work without widgets: building the grid of a form from its
// description and the stored values, switching sheets, saving and clearing.
class FormEntry {
  public:
    using TextWidth = std::function<int(const QString&)>;

    FormEntry(TDM& dm, const UserLocale& locale, TextWidth measure);

    // The whole build for a form (the window being shown). Throws GridBuildError, with
    // nothing changed for the user, when the form's grid cannot be shown.
    void build(const FormSheet& form, const ValueKeys& keys);

    // Switches to another sheet of the group; the unsaved-changes flag stays.
    void switchSheet(int groupIndex, const ValueKeys& keys);

    // What a save does when another workstation saved the form since it was read here:
    // asks whether to save over those values or to read them in place of what was typed,
    // refuses (the command line), or saves over them (the command line with --force).
    enum class OnConflict { Ask, Refuse, Overwrite };

    // Checks every cell and, only when all pass, replaces the selection's values in one
    // transaction. A failed check shows its message with the failing cell current; a
    // failing statement rolls everything back and is thrown. Values another workstation
    // saved since they were read here are never written over unasked. True when saved.
    bool save(const ValueKeys& keys, Prompter& prompter, const SaveProgress& progress = {},
              OnConflict onConflict = OnConflict::Ask);

    // Asks, deletes the selection's values and empties the open cells.
    void clear(const ValueKeys& keys, Prompter& prompter);

    // Adds one who follows the grid; the number given takes it away again.
    int addObserver(GridObserver observer) {
        observers_.emplace_back(++lastObserver_, std::move(observer));
        return lastObserver_;
    }
    void removeObserver(int id) {
        std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
    }

    // The rules a save checks the form shown against.
    SaveRules saveRules() const;

    // A sheet as the user sees it: its number, its grid and its rules.
    struct SheetView {
        QString number;
        FormGrid grid;
        SaveRules rules;
    };
    // Every sheet of the group in its order (the form alone when it has none): the one
    // shown as it stands, with what is typed and not saved, the others as stored.
    std::vector<SheetView> sheetViews(const ValueKeys& keys) const;

    FormGrid& grid() { return grid_; }
    const FormGrid& grid() const { return grid_; }
    int kodForm() const { return kodForm_; }
    // The number of the form (sheet) shown.
    const QString& formNumber() const { return formNumber_; }
    int reportType() const { return reportType_; }
    const QString& formCaption() const { return caption_; }
    const QString& templateStatus() const { return templateStatus_; }
    bool controlMark() const { return controlMark_; }
    const std::vector<FormSheet>& group() const { return group_; }
    int groupIndex() const { return groupIndex_; }

    // For tests of an interrupted save: called after each stored value.
    std::function<void(int stored)> afterInsert;

  private:
    struct FormRow {
        int typeZvitnost = 0;
        QString fileName2;
        QVariant kodMainForm;
        QString nomerForm;
        QString nameForm;
    };
    FormRow readForm(int kodForm);
    // Steps 7 to 11 into a new grid, which is checked before it replaces the shown one.
    FormGrid readDescription(int kodForm) const;
    void adopt(FormGrid&& grid);
    void loadValues(const ValueKeys& keys, bool followStoredMark);  // step 13
    void finishLayout();                                            // steps 14 to 17
    static void checkShowable(const FormGrid& grid, const QString& number, const QString& name);

    TDM& dm_;
    const UserLocale& locale_;
    TextWidth measure_;
    FormGrid grid_;
    // The texts of the grid shown before, between adopting a new grid and loading its
    // values: the values are written over their storage instead of allocating anew.
    std::vector<QString> spareTexts_;
    int kodForm_ = 0;
    QString formNumber_;
    // The selection's keys with the form shown (a sheet of a group may be another form).
    ValueKeys formKeys(ValueKeys keys) const {
        keys.kodForm = kodForm_;
        return keys;
    }
    int reportType_ = 1;
    QString caption_;
    QString templateStatus_;
    bool controlMark_ = true;
    // The stamp of the stored values the grid was read from (or last saved).
    ValuesStamp shownStamp_;
    std::vector<FormSheet> group_;
    int groupIndex_ = -1;
    std::vector<std::pair<int, GridObserver>> observers_;
    int lastObserver_ = 0;
    // Tells the observers before the grid is replaced, and again when the returned guard
    // goes.
    auto replacing();
    // Tells the observers that the texts of `cells` changed; the whole grid when not given.
    void tellTextsChanged(std::optional<ChangedCells> cells = std::nullopt) const;
};

}  // namespace zelvan
