#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "core/entry/form_entry.h"
#include "core/model/report_selection.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QProgressBar;
class QStatusBar;
class QPushButton;
class QTreeWidget;

namespace zelvan {

struct AppState;
class EntryGridView;
class FormEntry;
class FormGridModel;
class Prompter;

// What the entry window reads from the main window when it is shown and when it saves.
struct EntryContext {
    ReportSelection selection;  // with the keys after the code lookups
    QString codes[4];           // the four codes as typed
    QString names[4];           // and their names
    int typeBoxCode = 1;        // the report type code of the main window's type box
};

// The data entry window "Ввод / редагування данних": one form as an editable grid.
class TInput_Znach_Form : public QDialog {
    Q_OBJECT
  public:
    TInput_Znach_Form(AppState& state, Prompter& prompter, QWidget* parent = nullptr);
    ~TInput_Znach_Form() override;

    // The main window gives the selection (running its code lookups first).
    void setContextProvider(std::function<EntryContext()> provider) {
        provider_ = std::move(provider);
    }

    // Builds the window for the form chosen in the main window. False, after a message
    // that names the form, when its grid cannot be shown; the window then stays closed.
    bool FormShow();
    // The form-number selector chose another sheet.
    void dblFormChange(int index);
    // "Зберегти".
    void BitBtn1Click();
    // "Очистити".
    void BitBtn3Click();
    // "Шаблон": fills the form's Word template and opens it in the office suite.
    void BitBtn6Click();
    // "Контроль": the control of the form shown.
    void BitBtn4Click();
    // A line of the deviations list chosen: its cell becomes current.
    void deviationChosen();
    // "В Excel": the form, every sheet of its group, written to an .xlsx workbook.
    void exportToSpreadsheet();
    // "З Excel": a workbook or a CSV file read into the form, once the user has seen what
    // it changes; one step of the history, saved only by "Зберегти".
    void importFromSpreadsheet();

    // Asks for the file to write (`saving`) or to read, starting at `suggested`; empty
    // when the user gave none. A file dialog; tests put their own answer here.
    std::function<QString(bool saving, const QString& suggested)> chooseFile;

    FormEntry& entry() const { return *entry_; }
    EntryGridView* grid() const { return StringGrid1; }
    ValueKeys keys() const;

    QLabel* laDate;
    QLabel* laOrganisation;
    QLabel* laForm;
    QLabel* laCodes[4];
    QComboBox* dblForm;
    EntryGridView* StringGrid1;
    QPushButton* BitBtn3;  // Очистити
    QPushButton* BitBtn6;  // Шаблон
    QPushButton* BitBtn7;  // Контроль
    QPushButton* BitBtn4;  // hidden twin of Контроль
    QPushButton* BitBtn1;  // Зберегти
    QPushButton* BitBtn2;  // Закрити
    QPushButton* btnToExcel;
    QPushButton* btnFromExcel;
    QPushButton* btnUndo;  // Скасувати (Ctrl+Z)
    QPushButton* btnRedo;  // Повторити (Ctrl+Y, Ctrl+Shift+Z)
    QCheckBox* CheckBox1;
    QProgressBar* ProgressBar1;
    QLabel* statusPanels[3];
    QTreeWidget* lvDeviations;

    // Widens the window, up to `availableWidth`, until every column of the grid is seen.
    void fitToGrid(int availableWidth);

    // "Закрити" and the window's close box: values not saved yet are first put to the
    // user (save, drop or stay).
    void reject() override;

  protected:
    // Esc never closes the window: only "Закрити" does, so nothing typed is lost.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The window's parts, built once by the constructor.
    QLayout* buildHeading();
    QLayout* buildCodeCaptions();
    QLayout* buildButtons();
    QStatusBar* buildStatusBar();
    QWidget* buildGridArea();
    void connectCommands();

    // Values typed and not saved: asks whether to save them. Whether the window may go on
    // (to close, or to another sheet): they were saved, or the user dropped them.
    bool settleUnsaved();
    void showGrid();
    // The window's progress bar as the progress of a save or a template fill.
    SaveProgress barProgress();
    void updateStatus();

    AppState& state_;
    Prompter& prompter_;
    std::function<EntryContext()> provider_;
    EntryContext context_;
    std::unique_ptr<FormEntry> entry_;
    FormGridModel* model_;
    QStatusBar* statusBar_;
    QString lastFolder_;  // where the last spreadsheet was written or read
};

}  // namespace zelvan
