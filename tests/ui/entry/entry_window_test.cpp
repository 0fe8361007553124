#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <QContextMenuEvent>

#include <QMenu>

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QScopeGuard>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>

#include "core/app/app_state.h"
#include "core/entry/form_entry.h"
#include "core/entry/form_grid.h"
#include "core/entry/form_grid_model.h"
#include "core/formats/word_document.h"
#include "core/model/database_folder.h"
#include "core/storage/database.h"
#include "support/modal.h"
#include "support/model_tester.h"
#include "support/printers.h"
#include "support/scripted_prompter.h"
#include "support/test_files.h"
#include "ui/app/colours.h"
#include "ui/app/widget_prompter.h"
#include "ui/app/zastavka_form.h"
#include "ui/entry/entry_grid_view.h"
#include "ui/entry/input_znach_form.h"
#include "ui/formula/progress_form.h"
#include "ui/main/main_form.h"
#include "ui/main/window_registry.h"

using namespace zelvan;
using zelvan::test::ScriptedPrompter;

namespace {

class EntryWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        createDatabaseFolder(dir.path(), true);
        state.configPath = dir.filePath(QStringLiteral("Local_Zelvan.ini"));
        state.locale = UserLocale{u',', QStringLiteral("dd.MM.yyyy")};
        state.dm.pointAt(DatabaseLocation(dir.path()));
        state.dm.probe();
        window = std::make_unique<TInput_Znach_Form>(state, prompter);
        EXPECT_EQ(test::testModelsOf(window.get()), 1);
    }

    // Shows form `kodForm` for the demo organisation under the given keys.
    void open(int kodForm, const QString& number, std::array<int, 4> keys) {
        window->setContextProvider([=] {
            EntryContext c;
            c.selection.kodDanper = 41;
            c.selection.kodObj = 31245;
            c.selection.kodStan = 1;
            c.selection.kodForm = kodForm;
            c.selection.nomerForm = number;
            c.selection.nameForm = QStringLiteral("Форма");
            c.selection.locPeriod = QStringLiteral("01.07.2026");
            c.selection.kodK = keys[0];
            c.selection.kodF = keys[1];
            c.selection.kodZ = keys[2];
            c.selection.kodG = keys[3];
            c.codes[0] = QStringLiteral("0");
            c.codes[1] = QStringLiteral("1");
            c.codes[2] = QStringLiteral("0");
            c.codes[3] = QStringLiteral("2");
            return c;
        });
        ASSERT_TRUE(window->FormShow());
        window->show();
        QApplication::setActiveWindow(window.get());
        view()->setFocus();
    }

    EntryGridView* view() const { return window->grid(); }
    FormGrid& grid() const { return window->entry().grid(); }
    std::pair<int, int> current() const {
        return {view()->currentIndex().column(), view()->currentIndex().row()};
    }

    QTemporaryDir dir;
    AppState state;
    ScriptedPrompter prompter;
    std::unique_ptr<TInput_Znach_Form> window;
};

const std::array<int, 4> kGeneralFund{1000, 2001, 3000, 4002};

}  // namespace

TEST_F(EntryWindow, ShowsTheFormWithItsCaptionsAndValues) {
    open(101, QStringLiteral("2"), kGeneralFund);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ввод / редагування данних"));
    EXPECT_EQ(window->minimumSize(), QSize(221, 196));
    EXPECT_EQ(window->laDate->text(), QStringLiteral("01.07.2026"));
    EXPECT_EQ(window->laOrganisation->text(),
              QStringLiteral("Комунальний заклад \"Ліцей № 7\" Житомирської міської ради"));
    EXPECT_EQ(window->laForm->text(), QStringLiteral("№2  Форма Бюджетна(грн.)"));
    EXPECT_EQ(window->statusPanels[2]->text(), QStringLiteral("Шаблон : F2D.docx"));
    EXPECT_EQ(window->laCodes[3]->text(), QStringLiteral("2"));
    EXPECT_EQ(grid().text(5, 4), QStringLiteral("1032456,78"));
    EXPECT_TRUE(view()->isColumnHidden(0));
    EXPECT_TRUE(view()->isRowHidden(0));
    EXPECT_EQ(current(), std::make_pair(3, 3));
    for (const QString& name :
         {QStringLiteral("BitBtn3"), QStringLiteral("BitBtn6"), QStringLiteral("BitBtn7"),
          QStringLiteral("BitBtn1"), QStringLiteral("BitBtn2")})
        EXPECT_TRUE(window->findChild<QPushButton*>(name)->isVisible()) << name.toStdString();
    // The grid and its frozen views each have a delegate of their own.
    QSet<QAbstractItemDelegate*> delegates;
    for (QTableView* table : view()->findChildren<QTableView*>())
        delegates.insert(table->itemDelegate());
    delegates.insert(view()->itemDelegate());
    EXPECT_EQ(delegates.size(), 4);
}

// The grid leaves the fixed parts to the overlays laid over them; every other cell that
// holds a text is still painted, before and after a scroll.
TEST_F(EntryWindow, EveryCellOutsideTheFixedPartsIsPainted) {
    open(101, QStringLiteral("2"), kGeneralFund);
    // Wide enough for the wide heading columns and a few columns of values; low enough
    // for the rows to scroll.
    window->resize(1400, 300);
    QApplication::processEvents();
    const auto checkPainted = [&](const char* when) {
        SCOPED_TRACE(when);
        const QImage image = view()->grab().toImage();
        const QPoint origin = view()->viewport()->pos();
        int checked = 0;
        for (int r = grid().fixedRows(); r < grid().rowCount(); ++r) {
            for (int c = grid().fixedCols(); c < grid().colCount(); ++c) {
                if (grid().text(c, r).isEmpty()) continue;
                const QRect cell = view()
                                       ->visualRect(view()->model()->index(r, c))
                                       .translated(origin)
                                       .adjusted(2, 2, -2, -2);
                if (!view()->viewport()->geometry().contains(cell)) continue;
                // Under an overlay the overlay paints the cell itself.
                bool covered = false;
                for (QTableView* overlay : view()->findChildren<QTableView*>())
                    if (overlay->isVisible() && overlay->geometry().intersects(cell))
                        covered = true;
                if (covered) continue;
                const QRgb background = image.pixel(cell.topLeft());
                bool inked = false;
                for (int y = cell.top(); y <= cell.bottom() && !inked; ++y)
                    for (int x = cell.left(); x <= cell.right() && !inked; ++x)
                        inked = image.pixel(x, y) != background;
                EXPECT_TRUE(inked)
                    << "cell " << c << "," << r << " \"" << grid().text(c, r).toStdString() << "\"";
                ++checked;
            }
        }
        EXPECT_GT(checked, 3);
    };
    checkPainted("as opened");
    view()->horizontalScrollBar()->setValue(view()->horizontalScrollBar()->maximum() / 2 + 7);
    view()->verticalScrollBar()->setValue(view()->verticalScrollBar()->maximum() / 2 + 5);
    QApplication::processEvents();
    checkPainted("scrolled");
}

TEST_F(EntryWindow, KeysWalkTheOpenCellsAndMarkTheFormChanged) {
    open(101, QStringLiteral("2"), kGeneralFund);
    EXPECT_FALSE(grid().unsaved());
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(current(), std::make_pair(4, 3));
    EXPECT_TRUE(grid().unsaved());  // Enter counts as typed
    EXPECT_EQ(window->statusPanels[0]->text(), QStringLiteral("Колонка: 4"));
    EXPECT_EQ(window->statusPanels[1]->text(), QStringLiteral("Рядок: X"));

    // The staff row: column 4 is grey, so Ctrl+Right jumps from 3 to 5.
    grid().placeCurrent(3, 16);
    view()->syncCurrent();
    QTest::keyClick(view(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(current(), std::make_pair(5, 16));
    // A plain arrow stops in front of the grey cell.
    QTest::keyClick(view(), Qt::Key_Left);
    EXPECT_EQ(current(), std::make_pair(5, 16));
    // Ctrl+Up walks up the open rows; Ctrl+Left never enters the heading columns.
    grid().placeCurrent(3, 4);
    view()->syncCurrent();
    QTest::keyClick(view(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(current(), std::make_pair(3, 3));
    QTest::keyClick(view(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(current(), std::make_pair(3, 3));
    QTest::keyClick(view(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(current(), std::make_pair(3, 3));

    // Esc too marks the form changed, and never closes the window.
    grid().setUnsaved(false);
    QTest::keyClick(view(), Qt::Key_Escape);
    EXPECT_TRUE(grid().unsaved());
    EXPECT_TRUE(window->isVisible());

    // Keys that type no character leave the flag alone.
    grid().setUnsaved(false);
    for (const Qt::Key key : {Qt::Key_F5, Qt::Key_Down, Qt::Key_Home, Qt::Key_End})
        QTest::keyClick(view(), key);
    EXPECT_FALSE(grid().unsaved());
}

// The keys and the menu a spreadsheet user looks for: Home and End within the row, with
// Ctrl within the form, the status bar naming the cell reached; Delete and Backspace
// clearing one cell as one step; Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z whatever the desktop's key
// theme (this test runs under a real X server too); the right click's menu with its keys;
// the undo and redo buttons.
TEST_F(EntryWindow, TheSpreadsheetKeysAndMenu) {
    open(101, QStringLiteral("2"), kGeneralFund);
    const auto openCells = [&](int row) {
        std::vector<int> cols;
        for (int c = 1; c < grid().colCount(); ++c)
            if (grid().isOpen(c, row)) cols.push_back(c);
        return cols;
    };
    const auto statusNames = [&](int col, int row) {
        return window->statusPanels[0]->text() ==
                   QStringLiteral("Колонка: ") + grid().text(col, 2) &&
               window->statusPanels[1]->text() == QStringLiteral("Рядок: ") + grid().text(2, row);
    };
    const std::vector<int> staff = openCells(16);
    ASSERT_GE(staff.size(), 2u);
    grid().placeCurrent(staff.back(), 16);
    view()->syncCurrent();
    QTest::keyClick(view(), Qt::Key_Home);
    EXPECT_EQ(current(), std::make_pair(staff.front(), 16));
    EXPECT_TRUE(statusNames(staff.front(), 16));
    QTest::keyClick(view(), Qt::Key_End);
    EXPECT_EQ(current(), std::make_pair(staff.back(), 16));
    EXPECT_TRUE(statusNames(staff.back(), 16));
    std::pair<int, int> first{-1, -1}, last{-1, -1};
    for (int r = 1; r < grid().rowCount(); ++r)
        for (const int c : openCells(r)) {
            if (first.first < 0) first = {c, r};
            last = {c, r};
        }
    QTest::keyClick(view(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(current(), last);
    EXPECT_TRUE(statusNames(last.first, last.second));
    QTest::keyClick(view(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(current(), first);
    EXPECT_TRUE(statusNames(first.first, first.second));
    // A move the form refuses leaves the status naming the current cell.
    QTest::keyClick(view(), Qt::Key_Left);
    EXPECT_EQ(current(), first);
    EXPECT_TRUE(statusNames(first.first, first.second));

    // Delete and Backspace clear the one cell, each one step of the history.
    const auto [col, row] = first;
    QAbstractItemModel* model = view()->model();
    model->setData(model->index(row, col), QStringLiteral("77"));
    EXPECT_FALSE(window->btnRedo->isEnabled());
    for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        QTest::keyClick(view(), key);
        EXPECT_EQ(grid().text(col, row), QString());
        EXPECT_TRUE(window->btnUndo->isEnabled());
        QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(grid().text(col, row), QStringLiteral("77"));
        EXPECT_TRUE(window->btnRedo->isEnabled());
    }
    QTest::keyClick(view(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(grid().text(col, row), QString());
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(grid().text(col, row), QString());
    EXPECT_TRUE(window->btnUndo->toolTip().contains(QStringLiteral("Ctrl+Z")));
    EXPECT_TRUE(window->btnRedo->toolTip().contains(QStringLiteral("Ctrl+Y")));
    window->btnUndo->setFocus();
    window->btnUndo->click();
    EXPECT_EQ(grid().text(col, row), QStringLiteral("77"));
    EXPECT_EQ(window->focusWidget(), view());

    // The right click's menu: its entries with their keys; "Очистити" clears the cell.
    QStringList entries;
    QTimer::singleShot(0, view(), [&] {
        QMenu* menu = view()->openContextMenu();
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                entries << action->text() + u' ' + action->shortcut().toString();
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Очистити")) action->trigger();
        menu->close();
    });
    const QPoint at = view()->visualRect(model->index(row, col)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, view()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view()->viewport(), &click);
    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("Скасувати Ctrl+Z"), QStringLiteral("Повторити Ctrl+Y"),
                           QStringLiteral("Вирізати Ctrl+X"), QStringLiteral("Копіювати Ctrl+C"),
                           QStringLiteral("Вставити Ctrl+V"), QStringLiteral("Очистити Del")}));
    EXPECT_EQ(grid().text(col, row), QString());
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid().text(col, row), QStringLiteral("77"));

    // After a save the keyboard is in the grid at the cell that was current.
    QApplication::setActiveWindow(window.get());
    window->BitBtn1->setFocus();
    window->BitBtn1->click();
    EXPECT_EQ(window->focusWidget(), view());
    EXPECT_EQ(current(), first);
    window->BitBtn3->setFocus();
    prompter.answer({false});  // "Ви впевнені…?" No: nothing is cleared
    window->BitBtn3->click();
    EXPECT_EQ(window->focusWidget(), view());
}

TEST_F(EntryWindow, EscInTheCellEditorMarksTheFormAndKeepsTheWindowAndTheOtherValues) {
    open(101, QStringLiteral("2"), kGeneralFund);
    grid().setText(3, 4, QStringLiteral("typed before"));
    grid().setUnsaved(false);
    QTest::keyClick(view(), Qt::Key_7);  // opens the editor on the current cell
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(grid().unsaved());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(grid().text(3, 4), QStringLiteral("typed before"));
    // And again with the grid itself focused.
    QTest::keyClick(view(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
}

// No text of a demo form is cut short, under the default style and under Fusion with a
// dark scheme: each column is as wide as its widest text as the font lays it out, with the
// room the style keeps beside it.
TEST_F(EntryWindow, NoTextOfAColumnIsCutShortUnderAnyStyle) {
    const QString before = QApplication::style()->name();
    const QPalette palette = QApplication::palette();
    const QFont font = QApplication::font();
    const auto restore = qScopeGuard([&] {
        QApplication::setStyle(before);
        QApplication::setPalette(palette);
        QApplication::setFont(font);
    });
    // A desktop's font as it lays text out unhinted, in fractions of a pixel.
    QFont desktop(QStringLiteral("DejaVu Sans"));
    desktop.setPointSizeF(12);
    desktop.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(desktop);
    // A long heading, as a department's form may have: whole-pixel advances added up fall
    // short of it by more than the slack a column is given.
    state.dm.db().exec(
        QStringLiteral("update DISABLE_CELL set NAME_CELL = NAME_CELL || ' (' || NAME_CELL || ')' "
                       "where NAME_CELL = 'Затверджено на звітний рік'"));
    for (const QString& styleName : {QStringLiteral("Windows"), QStringLiteral("Fusion")}) {
        SCOPED_TRACE(styleName.toStdString());
        QApplication::setStyle(styleName);
        if (styleName == QStringLiteral("Fusion")) {
            QPalette dark = QApplication::style()->standardPalette();
            dark.setColor(QPalette::Base, QColor(30, 30, 30));
            dark.setColor(QPalette::Text, Qt::white);
            QApplication::setPalette(dark);
        }
        window = std::make_unique<TInput_Znach_Form>(state, prompter);
        for (const auto& [kodForm, number] :
             {std::pair{101, QStringLiteral("2")}, std::pair{102, QStringLiteral("4.1")}}) {
            open(kodForm, number, kGeneralFund);
            const QFontMetricsF metrics(view()->font());
            const int margin =
                view()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view()) + 1;
            int measured = 0;
            for (int c = 1; c < grid().colCount(); ++c) {
                if (view()->isColumnHidden(c)) continue;
                for (int r = 1; r < grid().rowCount(); ++r) {
                    const QString& text = grid().text(c, r);
                    if (text.isEmpty() || text == kProtected) continue;
                    // A heading's text stands 4 pixels in, a value's the style's margin.
                    const bool heading = grid().columnMarked(c) || grid().rowMarked(r);
                    const qreal needed =
                        metrics.horizontalAdvance(text) + (heading ? 5 : 2 * margin);
                    EXPECT_LE(needed, view()->columnWidth(c))
                        << "form " << kodForm << ", column " << c << ": " << text.toStdString();
                    ++measured;
                }
            }
            EXPECT_GT(measured, 20);
        }
    }
}

TEST_F(EntryWindow, ClickingAClosedCellDoesNotMoveAndTheStatusKeepsTheCurrentCell) {
    open(101, QStringLiteral("2"), kGeneralFund);
    const QModelIndex heading = view()->model()->index(5, 1);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->visualRect(heading).center());
    EXPECT_EQ(current(), std::make_pair(3, 3));
    EXPECT_NE(window->statusPanels[1]->text(), QStringLiteral("Рядок: 2120"));
    const QModelIndex open = view()->model()->index(6, 5);
    view()->scrollTo(open);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->visualRect(open).center());
    EXPECT_EQ(current(), std::make_pair(5, 6));
}

TEST_F(EntryWindow, TypedValuesAreSavedAndShownAgain) {
    open(102, QStringLiteral("4.1"), {1000, 2002, 3000, 4002});
    grid().placeCurrent(3, 10);  // 2250
    view()->syncCurrent();
    QTest::keyClick(view(), Qt::Key_1);  // typing opens the cell editor
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("200,5"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(grid().text(3, 10), QStringLiteral("1200,5"));
    EXPECT_EQ(current(), std::make_pair(4, 10));
    EXPECT_TRUE(grid().unsaved());
    window->BitBtn1Click();
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("Ведені дані збережені."));
    EXPECT_FALSE(grid().unsaved());
    EXPECT_EQ(window->ProgressBar1->value(), 0);
    window->FormShow();
    EXPECT_EQ(grid().text(3, 10), QStringLiteral("1200,5"));
}

TEST_F(EntryWindow, AFailedSaveSelectsTheCellBeforeItsMessage) {
    open(102, QStringLiteral("4.1"), {1000, 2002, 3000, 4002});
    grid().setText(4, 6, QStringLiteral("1,25"));  // the form allows one decimal
    window->BitBtn4->setFocus();  // the keyboard elsewhere, as after a click on "Зберегти"
    std::pair<int, int> shownAt;
    QWidget* focusedAt = nullptr;
    QString statusAt;
    prompter.onShown = [&](const QString&) {
        shownAt = current();
        focusedAt = QApplication::focusWidget();
        statusAt = window->statusPanels[1]->text();
    };
    window->BitBtn1Click();
    EXPECT_TRUE(prompter.shown().back().yesOnly);
    EXPECT_EQ(shownAt, std::make_pair(4, 6));
    EXPECT_EQ(focusedAt, view());
    EXPECT_EQ(statusAt, QStringLiteral("Рядок: ") + grid().text(2, 6));
    EXPECT_EQ(current(), std::make_pair(4, 6));
    EXPECT_EQ(window->ProgressBar1->value(), 0);
}

TEST_F(EntryWindow, ANumberLongerThanADoubleHoldsIsRefused) {
    struct Case {
        const char* text;
        bool refused;
    };
    const Case cases[] = {
        {"123456789012345678901234567890", true},  // would be stored as 1.2345678901234568e+29
        {"1234567890123456", true},
        {"99999999999999,99", true},
        {"1234567890123,45", false},
        {"0,000000000000001", false},
    };
    open(101, QStringLiteral("2"), kGeneralFund);
    for (const Case& c : cases) {
        grid().setText(3, 4, QString::fromLatin1(c.text));
        const qsizetype before = prompter.texts().size();
        window->BitBtn1Click();
        ASSERT_EQ(prompter.texts().size(), before + 1) << c.text;
        if (c.refused) {
            EXPECT_EQ(
                prompter.texts().last(),
                QStringLiteral("Число у цій ячейці має понад 15 значущих цифр, і база даних не "
                               "збереже його точно. Збереження даних припинено. Виправте помилку."))
                << c.text;
            EXPECT_EQ(prompter.shown().back().kind, MessageKind::Warning);
            EXPECT_EQ(current(), std::make_pair(3, 4)) << c.text;
        } else {
            EXPECT_EQ(prompter.texts().last(), QStringLiteral("Ведені дані збережені.")) << c.text;
        }
    }
}

namespace {

// The first open cell of the grid shown, past its headings.
std::pair<int, int> firstOpenCell(const FormGrid& grid) {
    for (int row = std::max(1, grid.fixedRows()); row < grid.rowCount(); ++row)
        for (int col = std::max(1, grid.fixedCols()); col < grid.colCount(); ++col)
            if (grid.isOpen(col, row)) return {col, row};
    return {-1, -1};
}

int storedCount(AppState& state, int kodForm) {
    QSqlQuery q = state.dm.db().exec(
        QStringLiteral("select count(*) from ZNACHENIE where KOD_FORM = :f and ZNACHENIE = '777'"),
        {{QStringLiteral(":f"), kodForm}});
    return q.next() ? q.value(0).toInt() : -1;
}

}  // namespace

// Values typed and not saved are never dropped without a question: another sheet, or
// closing the window, asks "Дані не збережено. Зберегти зміни?" first.
TEST_F(EntryWindow, SwitchingSheetsOrClosingWithUnsavedValuesAsksFirst) {
    const QString asked = QStringLiteral("Дані не збережено. Зберегти зміни?");
    open(103, QStringLiteral("4.2"), {1000, 2002, 3000, 4001});
    ASSERT_EQ(window->dblForm->count(), 2);
    const auto [col, row] = firstOpenCell(grid());
    ASSERT_GE(col, 0);
    const auto type = [&] {
        grid().setText(col, row, QStringLiteral("777"));
        grid().setUnsaved(true);
    };

    // "Скасувати": the sheet and the values stay.
    type();
    prompter.answerSave({Prompter::SaveChoice::Cancel});
    window->dblForm->setCurrentIndex(1);
    window->dblFormChange(1);
    EXPECT_EQ(prompter.texts().last(), asked);
    EXPECT_EQ(window->entry().kodForm(), 103);
    EXPECT_EQ(window->dblForm->currentIndex(), 0);
    EXPECT_EQ(grid().text(col, row), QStringLiteral("777"));
    EXPECT_TRUE(grid().unsaved());

    // "Ні": the values are dropped and the other sheet is shown.
    prompter.answerSave({Prompter::SaveChoice::Discard});
    window->dblFormChange(1);
    EXPECT_EQ(window->entry().kodForm(), 104);
    EXPECT_TRUE(window->laForm->text().startsWith(QStringLiteral("№4.21  ")));
    EXPECT_EQ(grid().text(3, 4), QStringLiteral("65000"));
    EXPECT_FALSE(grid().unsaved());
    const size_t questions = prompter.shown().size();
    window->dblFormChange(0);  // nothing unsaved: no question
    EXPECT_EQ(prompter.shown().size(), questions);
    EXPECT_EQ(storedCount(state, 103), 0);

    // "Так": saved, then the other sheet.
    type();
    prompter.answerSave({Prompter::SaveChoice::Save});
    window->dblFormChange(1);
    EXPECT_EQ(window->entry().kodForm(), 104);
    EXPECT_EQ(storedCount(state, 103), 1);

    // Closing: "Скасувати" keeps the window, "Ні" closes it.
    const auto [col4, row4] = firstOpenCell(grid());
    grid().setText(col4, row4, QStringLiteral("778"));
    grid().setUnsaved(true);
    prompter.answerSave({Prompter::SaveChoice::Cancel});
    window->BitBtn2->click();
    EXPECT_TRUE(window->isVisible());
    prompter.answerSave({Prompter::SaveChoice::Discard});
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(prompter.texts().last(), asked);
}

// A save that stops at a cell keeps the window open at that cell.
TEST_F(EntryWindow, ClosingWithASaveThatStopsKeepsTheWindow) {
    open(101, QStringLiteral("2"), kGeneralFund);
    const auto [col, row] = firstOpenCell(grid());
    grid().setText(col, row, QStringLiteral("не число"));
    grid().setUnsaved(true);
    prompter.answerSave({Prompter::SaveChoice::Save});
    window->BitBtn2->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(grid().unsaved());
    EXPECT_GE(prompter.shown().size(), 2u);  // the question, then why the save stopped
}

TEST_F(EntryWindow, ClearAnsweredYesEmptiesTheForm) {
    open(101, QStringLiteral("2"), kGeneralFund);
    prompter.answer({true});
    window->BitBtn3Click();
    EXPECT_EQ(grid().text(5, 4), QString());
    EXPECT_EQ(grid().text(4, 16), QStringLiteral("*****"));
    QSqlQuery q =
        state.dm.db().exec(QStringLiteral("select count(*) from ZNACHENIE where KOD_FORM = 101"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

TEST(EntryFromMainWindow, OpensTheChosenFormAndRefusesABrokenOne) {
    QTemporaryDir dir;
    createDatabaseFolder(dir.path(), true);
    AppState state;
    state.configPath = dir.filePath(QStringLiteral("Local_Zelvan.ini"));
    state.dm.pointAt(DatabaseLocation(dir.path()));
    state.dm.probe();
    loadTableText(state.dm.db(), QStringLiteral("S_FORM"),
                  "KOD_FORM\tNOMER_FORM\tNAME_FORM\tKOD_DANPER\tKOD_TYPE_ZVITNOST\tKOD_TYPE_FORM\n"
                  "301\t9\tБез колонок\t41\t1\t1\n");
    ScriptedPrompter prompter;
    test::RecordingDesktop desktop;
    WindowRegistry windows(state, prompter);
    TMain_Form main(state, prompter, windows, desktop);
    main.show();
    const auto select = [&](const QString& kodForm) {
        main.ListView1->clearSelection();
        for (int i = 0; i < main.ListView1->topLevelItemCount(); ++i) {
            if (main.ListView1->topLevelItem(i)->text(2) == kodForm)
                main.ListView1->topLevelItem(i)->setSelected(true);
        }
    };
    select(QStringLiteral("101"));
    main.Edit5->setText(QStringLiteral("1"));
    main.Edit1->setText(QStringLiteral("2"));
    int shownForm = 0;
    test::onNextModal(&main, [&](QWidget* modal) {
        auto* entry = qobject_cast<TInput_Znach_Form*>(modal);
        ASSERT_NE(entry, nullptr);
        shownForm = entry->entry().kodForm();
        EXPECT_EQ(entry->entry().grid().text(3, 4), QStringLiteral("4200000"));
        entry->close();
    });
    main.BitBtn3Click();
    EXPECT_EQ(shownForm, 101);

    select(QStringLiteral("301"));
    main.BitBtn3Click();  // no modal window opens
    EXPECT_TRUE(prompter.texts().last().startsWith(
        QStringLiteral("Форму № 9 \"Без колонок\" не можна відкрити")));
}

namespace {

// The control of the general fund's form 2d, whose cash total (column 5, row 3) is typed
// 100 too high.
class EntryControl : public EntryWindow {
  protected:
    void SetUp() override {
        EntryWindow::SetUp();
        state.reportViewer = &viewer;
        open(101, QStringLiteral("2"), kGeneralFund);
    }
    bool marked(int col, int row) const {
        return view()->model()->index(row, col).data(FormGridModel::DeviationRole).toBool();
    }
    test::RecordingViewer viewer;
};

}  // namespace

TEST_F(EntryControl, DeviationsAreReportedListedMarkedAndGoneAfterTheFix) {
    prompter.answer({true});
    window->BitBtn4Click();
    ASSERT_FALSE(prompter.shown().empty());
    EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("Прокотролювати введені данні?"));
    EXPECT_EQ(prompter.shown()[0].caption, QStringLiteral("Завершення роботи "));
    EXPECT_EQ(prompter.shown().size(), 1u);  // the report speaks for itself

    ASSERT_EQ(viewer.reports.size(), 1u);
    const QString report = viewer.reports[0].plainText();
    EXPECT_TRUE(report.contains(QStringLiteral("Форма: / №2  Форма Бюджетна(грн.)")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Звітний період: / 01.07.2026")));
    EXPECT_TRUE(report.contains(
        QStringLiteral("рядок Видатки - усього, графа Касові видатки за звітний період | "
                       "1777620,54 | ")))
        << report.toStdString();

    ASSERT_TRUE(window->lvDeviations->isVisible());
    ASSERT_EQ(window->lvDeviations->topLevelItemCount(), 1);
    QTreeWidgetItem* line = window->lvDeviations->topLevelItem(0);
    EXPECT_EQ(line->text(1), QStringLiteral("1777620,54"));
    EXPECT_EQ(line->text(2), QStringLiteral("1777520,54"));
    // Each text whole in its tooltip; the list wide enough for its first column.
    EXPECT_TRUE(line->toolTip(0).startsWith(line->text(0))) << line->toolTip(0).toStdString();
    EXPECT_EQ(line->toolTip(3), line->text(3));
    EXPECT_GE(window->lvDeviations->viewport()->width(),
              std::min(window->lvDeviations->columnWidth(0), window->width() * 45 / 100 - 30));
    EXPECT_TRUE(marked(5, 3));
    EXPECT_FALSE(marked(5, 4));

    // Choosing the line makes its cell current; the corrected value clears its mark. (The
    // progress window took the activation; the window manager gives it back.)
    QApplication::setActiveWindow(window.get());
    grid().placeCurrent(3, 4);
    view()->syncCurrent();
    window->lvDeviations->setCurrentItem(line);
    emit window->lvDeviations->itemActivated(line, 0);
    EXPECT_EQ(current(), std::make_pair(5, 3));
    // The status bar names the cell jumped to.
    EXPECT_EQ(window->statusPanels[0]->text(), QStringLiteral("Колонка: ") + grid().text(5, 2));
    EXPECT_EQ(window->statusPanels[1]->text(), QStringLiteral("Рядок: ") + grid().text(2, 3));
    QTest::keyClick(view(), Qt::Key_1);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("1777520,54"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(marked(5, 3));

    // Not saved yet: no control.
    window->BitBtn4Click();
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("Дані не збережено! Контроль неможливий!"));

    window->BitBtn1Click();
    prompter.answer({true});
    window->BitBtn4Click();
    EXPECT_EQ(prompter.texts().last(),
              QStringLiteral("Обробка даних закінчена. Помилок не виявлено."));
    EXPECT_EQ(prompter.shown().back().kind, MessageKind::Information);
    EXPECT_EQ(viewer.reports.size(), 1u);
    EXPECT_FALSE(window->lvDeviations->isVisible());
}

TEST_F(EntryControl, AnsweredNoOrStoppedWithEscGivesNothing) {
    prompter.answer({false});
    window->BitBtn4Click();
    EXPECT_EQ(prompter.shown().size(), 1u);
    EXPECT_TRUE(viewer.reports.empty());

    // Esc in the progress window as soon as it shows stops before the second formula.
    bool pressed = false;
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* progress = qobject_cast<TfmProgress*>(top);
                progress && progress->isVisible() && !pressed) {
                QTest::keyClick(progress, Qt::Key_Escape);
                pressed = true;
            }
        }
    });
    escape.start(0);
    prompter.answer({true});
    window->BitBtn4Click();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(prompter.shown().size(), 2u);  // the two questions only
    EXPECT_TRUE(viewer.reports.empty());
    EXPECT_FALSE(window->lvDeviations->isVisible());
}

TEST_F(EntryControl, AMissingTemplateIsNamedAndTheDeviationsStillListed) {
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("SaveInt.frf"))));
    prompter.answer({true});
    window->BitBtn4Click();
    EXPECT_TRUE(viewer.reports.empty());
    EXPECT_TRUE(prompter.texts().last().contains(QStringLiteral("SaveInt.frf")))
        << prompter.texts().last().toStdString();
    EXPECT_EQ(window->lvDeviations->topLevelItemCount(), 1);
}

TEST_F(EntryWindow, TheTemplateIsFilledIntoAProgramCopyAndOpened) {
    test::RecordingDesktop desktop;
    state.desktop = &desktop;
    state.filledDocumentsDir = dir.filePath(QStringLiteral("filled"));
    open(101, QStringLiteral("2"), kGeneralFund);
    grid().setText(3, 4,
                   QStringLiteral("4200001"));  // typed, not saved: the grid is what is filled
    grid().setUnsaved(true);
    window->BitBtn6Click();
    const QString copy = dir.filePath(QStringLiteral("filled/F2D.docx"));
    EXPECT_EQ(desktop.opened, QStringList{copy});
    EXPECT_EQ(state.madeDocuments, QStringList{copy});
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(WordDocument::load(copy).cellText(1, 4, 3), QStringLiteral("4200001,00"));
    EXPECT_EQ(window->ProgressBar1->value(), 0);
    EXPECT_TRUE(grid().unsaved());

    // A multi-sheet form with unsaved values is not walked.
    open(103, QStringLiteral("4.2"), {1000, 2002, 3000, 4001});
    grid().setUnsaved(true);
    window->BitBtn6Click();
    EXPECT_EQ(prompter.texts().last(),
              QStringLiteral("Дані не збережено! Збережіть форму, а потім заповнюйте шаблон."));
    EXPECT_EQ(desktop.opened.size(), 1);

    // Saved, it is walked sheet by sheet and ends on the last sheet.
    grid().setUnsaved(false);
    window->BitBtn6Click();
    EXPECT_EQ(desktop.opened.last(), dir.filePath(QStringLiteral("filled/F4_2D.docx")));
    EXPECT_EQ(window->entry().kodForm(), 104);
    EXPECT_EQ(window->dblForm->currentText(), QStringLiteral("4.21"));

    // A missing template: its name in the message, nothing opened.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("F2D.docx"))));
    open(101, QStringLiteral("2"), kGeneralFund);
    window->BitBtn6Click();
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("Файл шаблону \"%1\" не знайдено.")
                                           .arg(dir.filePath(QStringLiteral("F2D.docx"))));
    EXPECT_EQ(prompter.shown().back().kind, MessageKind::Error);
    EXPECT_EQ(desktop.opened.size(), 2);
}

TEST_F(EntryWindow, OnA1366ScreenEveryColumnOfTheDemoFormsIsSeen) {
    for (const auto& [kodForm, number] :
         {std::pair{101, QStringLiteral("2")}, std::pair{102, QStringLiteral("4.1")}}) {
        open(kodForm, number, kGeneralFund);
        window->fitToGrid(1366);
        QApplication::processEvents();
        const int last = view()->model()->columnCount() - 1;
        EXPECT_LE(view()->columnViewportPosition(last) + view()->columnWidth(last),
                  view()->viewport()->width())
            << kodForm;
        EXPECT_LE(window->width(), 1366);
    }
}

// Tab walks the open cells in reading order, from the end of a row to the first open cell
// of the next (Shift+Tab back), names only those in the status bar and never leaves the
// grid; another form shown clears what the status bar said.
TEST_F(EntryWindow, TabWalksTheOpenCellsAndNeverLeavesTheGrid) {
    open(101, QStringLiteral("2"), kGeneralFund);
    std::vector<std::pair<int, int>> cells;
    for (int row = std::max(1, grid().fixedRows()); row < grid().rowCount(); ++row)
        for (int col = std::max(1, grid().fixedCols()); col < grid().colCount(); ++col)
            if (grid().isOpen(col, row)) cells.emplace_back(col, row);
    ASSERT_GT(cells.size(), 4u);
    grid().placeCurrent(cells[0].first, cells[0].second);
    view()->syncCurrent();
    for (size_t i = 1; i < cells.size(); ++i) {
        QTest::keyClick(view(), Qt::Key_Tab);
        ASSERT_EQ(current(), cells[i]) << i;
        EXPECT_EQ(window->statusPanels[0]->text(),
                  QStringLiteral("Колонка: ") + grid().text(cells[i].first, 2));
    }
    // The last open cell: Tab stays, and so does the keyboard.
    QTest::keyClick(view(), Qt::Key_Tab);
    EXPECT_EQ(current(), cells.back());
    EXPECT_TRUE(view()->hasFocus());
    QTest::keyClick(view(), Qt::Key_Backtab);
    EXPECT_EQ(current(), cells[cells.size() - 2]);
    QTest::keyClick(view(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(current(), cells[cells.size() - 3]);

    // Another form starts with a status bar that names no cell.
    open(103, QStringLiteral("4.2"), {1000, 2002, 3000, 4001});
    EXPECT_EQ(window->statusPanels[0]->text(), QStringLiteral("Колонка:"));
    EXPECT_EQ(window->statusPanels[1]->text(), QStringLiteral("Рядок:"));
}

// Ctrl+S saves from the grid, as "Зберегти" does; the button's tooltip names the keys.
TEST_F(EntryWindow, CtrlSSaves) {
    open(101, QStringLiteral("2"), kGeneralFund);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto [col, row] = firstOpenCell(grid());
    grid().setText(col, row, QStringLiteral("777"));
    grid().setUnsaved(true);
    int clicked = 0;
    QObject::connect(window->BitBtn1, &QPushButton::clicked, [&] { ++clicked; });
    QTest::keyClick(view(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(clicked, 1);
    EXPECT_FALSE(grid().unsaved()) << prompter.texts().join(u'|').toStdString();
    EXPECT_EQ(storedCount(state, 101), 1);
    EXPECT_TRUE(window->BitBtn1->toolTip().contains(QStringLiteral("Ctrl+S")))
        << window->BitBtn1->toolTip().toStdString();
}

// "Шаблон" on a desktop without an application for Word documents: the opener says so by
// its exit status, and the user learns where the filled copy is and what to install.
TEST_F(EntryWindow, ATemplateNoApplicationOpensSaysWhereTheCopyIs) {
    const auto opener = [&](const QString& name, const QByteArray& body) {
        const QString path = dir.filePath(name);
        test::write(path, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    // What xdg-open ends with when no application takes the file.
    WidgetDesktop none(opener(QStringLiteral("no-application"), "exit 3"));
    WidgetDesktop missing(dir.filePath(QStringLiteral("no-such-opener")));
    WidgetDesktop found(opener(QStringLiteral("found"), "exit 0"));
    EXPECT_FALSE(missing.openDocument(dir.filePath(QStringLiteral("x.docx"))));
    EXPECT_TRUE(found.openDocument(dir.filePath(QStringLiteral("x.docx"))));

    state.desktop = &none;
    state.filledDocumentsDir = dir.filePath(QStringLiteral("filled"));
    open(101, QStringLiteral("2"), kGeneralFund);
    window->BitBtn6Click();
    const QString copy = dir.filePath(QStringLiteral("filled/F2D.docx"));
    ASSERT_FALSE(prompter.shown().empty());
    EXPECT_EQ(prompter.shown().back().kind, MessageKind::Warning);
    EXPECT_TRUE(prompter.texts().last().contains(copy)) << prompter.texts().last().toStdString();
    EXPECT_TRUE(prompter.texts().last().contains(QStringLiteral("Встановіть офісний пакет")))
        << prompter.texts().last().toStdString();
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(state.madeDocuments, QStringList{copy});
}

// A legacy .doc template is converted behind a busy window, the windows going on; Esc (or
// "Скасувати") stops LibreOffice at once and says so, and no copy is made.
TEST_F(EntryWindow, ALegacyTemplateIsConvertedBehindABusyWindowThatStops) {
    // A LibreOffice that takes its time.
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    test::write(QDir(bin).filePath(QStringLiteral("soffice")), "#!/bin/sh\nexec sleep 60\n");
    QFile::setPermissions(QDir(bin).filePath(QStringLiteral("soffice")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    state.dm.db().exec(
        QStringLiteral("update S_FORM set FILE_NAME2 = 'F2D.doc' where KOD_FORM = 101"));
    test::write(dir.filePath(QStringLiteral("F2D.doc")), "a Word 97 document");
    test::RecordingDesktop desktop;
    state.desktop = &desktop;
    state.filledDocumentsDir = dir.filePath(QStringLiteral("filled"));
    open(101, QStringLiteral("2"), kGeneralFund);

    bool busyShown = false;
    int ticks = 0;
    QTimer ticker;  // the windows' own events go on meanwhile
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QTimer::singleShot(500, window.get(), [&] {
        auto* busy = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(busy, nullptr);
        busyShown = busy->labelText().contains(QStringLiteral("F2D.doc"));
        QTest::keyClick(busy, Qt::Key_Escape);
    });
    QElapsedTimer took;
    took.start();
    window->BitBtn6Click();
    EXPECT_LT(took.elapsed(), 20000);
    EXPECT_TRUE(busyShown);
    EXPECT_GT(ticks, 5);
    EXPECT_EQ(prompter.texts().last(),
              QStringLiteral("Перетворення шаблону \"F2D.doc\" зупинено."));
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_TRUE(state.madeDocuments.isEmpty());
}

// Scrolled by any amount, the grid never shows a thin slice of a column or row beside the
// frozen headings: the one cut by their edge is shown from its start or hidden whole.
TEST_F(EntryWindow, NoSliceOfAColumnOrRowStandsBesideTheHeadings) {
    open(101, QStringLiteral("2"), kGeneralFund);
    window->resize(500, 300);
    QApplication::processEvents();
    QScrollBar* across = view()->horizontalScrollBar();
    QScrollBar* down = view()->verticalScrollBar();
    ASSERT_GT(across->maximum(), 40);
    ASSERT_GT(down->maximum(), 40);
    auto* frozenColumns = view()->findChildren<QTableView*>().at(0);
    for (const int value : {7, 23, 41, across->maximum() / 2}) {
        across->setValue(value);
        down->setValue(value);
        int columnEdge = 0;
        for (int c = 1; c < grid().fixedCols(); ++c) columnEdge += view()->columnWidth(c);
        int rowEdge = 0;
        for (int r = 1; r < grid().fixedRows(); ++r) rowEdge += view()->rowHeight(r);
        const int column = view()->columnAt(columnEdge);
        const int row = view()->rowAt(rowEdge);
        if (across->value() < across->maximum() && column >= 0) {
            EXPECT_EQ(view()->columnViewportPosition(column), columnEdge) << value;
        }
        if (down->value() < down->maximum() && row >= 0) {
            EXPECT_EQ(view()->rowViewportPosition(row), rowEdge) << value;
        }
    }
    EXPECT_NE(frozenColumns, nullptr);
}

namespace {

// A desktop's dark colour scheme: light text on dark windows.
QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, Qt::white);
    return dark;
}

}  // namespace

// Every colour the program sets comes with its partner: under a light and a dark scheme
// alike each fixed pair reads at 4.5:1 at least.
TEST(Colours, EveryPairReadsUnderALightAndADarkScheme) {
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    for (const auto& [text, background] :
         {std::pair{kHeadingText, kHeadingBackground}, std::pair{kCardText, kCardBackground},
          std::pair{kCardCaption, kCardBackground},
          std::pair{QColor(255, 255, 0), QColor(0, 128, 0)}})
        EXPECT_GE(contrastRatio(text, background), kReadableContrast) << text.name().toStdString();

    const QPalette original = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
    for (const QPalette& scheme : {QApplication::style()->standardPalette(), darkPalette()}) {
        SCOPED_TRACE(scheme.color(QPalette::Window).name().toStdString());
        QApplication::setPalette(scheme);
        QTemporaryDir dir;
        createDatabaseFolder(dir.path(), true);
        AppState state;
        state.dm.pointAt(DatabaseLocation(dir.path()));
        ScriptedPrompter prompter;
        TInput_Znach_Form window(state, prompter);
        TZastavka_Form splash;
        std::vector<QLabel*> labels{window.laDate, window.laOrganisation, window.laForm};
        for (QLabel* label : splash.findChildren<QLabel*>()) labels.push_back(label);
        for (QLabel* label : window.findChildren<QLabel*>()) labels.push_back(label);
        for (QLabel* label : labels) {
            const QPalette& p = label->palette();
            EXPECT_GE(contrastRatio(p.color(QPalette::WindowText), p.color(QPalette::Window)),
                      kReadableContrast)
                << label->text().toStdString();
        }
    }
}

// The accountant's spreadsheet keys: a copied range pastes back elsewhere as the same
// values; a block from Calc lands on the open cells only and says what it skipped; each
// typed cell and each paste is one step back with Ctrl+Z and forth with Ctrl+Y, and
// undoing past a save marks the form changed again.
TEST_F(EntryWindow, CopyPasteAndTheHistoryOfEdits) {
    open(101, QStringLiteral("2"), kGeneralFund);
    // A 2×2 block of open cells, and another one to paste into.
    const auto openBlock = [&](int fromRow) -> std::pair<int, int> {
        for (int r = fromRow; r + 1 < grid().rowCount(); ++r)
            for (int c = 1; c + 1 < grid().colCount(); ++c)
                if (grid().isOpen(c, r) && grid().isOpen(c + 1, r) && grid().isOpen(c, r + 1) &&
                    grid().isOpen(c + 1, r + 1))
                    return {c, r};
        return {-1, -1};
    };
    const auto [c0, r0] = openBlock(1);
    ASSERT_GT(c0, 0);
    const auto [c1, r1] = openBlock(r0 + 3);
    ASSERT_GT(c1, 0);
    QAbstractItemModel* model = view()->model();
    const auto type = [&](int c, int r, const QString& text) {
        model->setData(model->index(r, c), text);  // as the cell editor commits it
    };
    // The last cell is emptied: a step only when it held a value.
    const int steps = grid().text(c0 + 1, r0 + 1).isEmpty() ? 3 : 4;
    type(c0, r0, QStringLiteral("12,5"));
    type(c0 + 1, r0, QStringLiteral("7"));
    type(c0, r0 + 1, QStringLiteral("1000"));
    type(c0 + 1, r0 + 1, QString());
    EXPECT_EQ(view()->history()->count(), steps);

    view()->selectionModel()->select(
        QItemSelection(model->index(r0, c0), model->index(r0 + 1, c0 + 1)),
        QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("12,5\t7\n1000\t\n"));
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasHtml());

    const auto before = [&] {
        return std::vector<QString>{grid().text(c1, r1), grid().text(c1 + 1, r1),
                                    grid().text(c1, r1 + 1), grid().text(c1 + 1, r1 + 1)};
    }();
    grid().placeCurrent(c1, r1);
    view()->syncCurrent();
    grid().setUnsaved(false);
    QTest::keyClick(view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(grid().text(c1, r1), QStringLiteral("12,5"));
    EXPECT_EQ(grid().text(c1 + 1, r1), QStringLiteral("7"));
    EXPECT_EQ(grid().text(c1, r1 + 1), QStringLiteral("1000"));
    EXPECT_EQ(grid().text(c1 + 1, r1 + 1), QString());
    EXPECT_TRUE(grid().unsaved());
    EXPECT_EQ(window->findChild<QStatusBar*>()->currentMessage(),
              QStringLiteral("Вставлено 4 значення."));

    // One step back undoes the whole paste; one forth makes it again.
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ((std::vector<QString>{grid().text(c1, r1), grid().text(c1 + 1, r1),
                                    grid().text(c1, r1 + 1), grid().text(c1 + 1, r1 + 1)}),
              before);
    QTest::keyClick(view(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(grid().text(c1, r1), QStringLiteral("12,5"));
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);  // nothing left
    EXPECT_EQ(grid().text(c1, r1), QStringLiteral("12,5"));

    // A block as Calc puts it: thousands set off by a space, a point, an empty cell, and a
    // last column beyond the form.
    const int lastCol = grid().colCount() - 1;
    int row = -1;
    for (int r = 1; r < grid().rowCount() && row < 0; ++r)
        if (grid().isOpen(lastCol - 1, r) && grid().isOpen(lastCol, r)) row = r;
    ASSERT_GT(row, 0);
    QApplication::clipboard()->setText(QStringLiteral("1 234,56\t1234.5\t9\n"));
    grid().placeCurrent(lastCol - 1, row);
    view()->syncCurrent();
    QTest::keyClick(view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(grid().text(lastCol - 1, row), QStringLiteral("1234,56"));
    EXPECT_EQ(grid().text(lastCol, row), QStringLiteral("1234,5"));
    EXPECT_EQ(window->findChild<QStatusBar*>()->currentMessage(),
              QStringLiteral("Вставлено 2 значення; пропущено 1 (поза формою)."));

    // Delete clears the open cells of a selection of several, as one step.
    view()->selectionModel()->select(
        QItemSelection(model->index(r1, c1), model->index(r1 + 1, c1 + 1)),
        QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(view(), Qt::Key_Delete);
    EXPECT_EQ(grid().text(c1, r1), QString());
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid().text(c1, r1), QStringLiteral("12,5"));

    // Undoing past a save marks the form changed again; redoing to it, saved.
    view()->markSaved();
    grid().setUnsaved(false);
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(grid().unsaved());
    QTest::keyClick(view(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(grid().unsaved());
}

// "В Excel" writes the form as shown; "З Excel" shows what the file changes and puts it into
// the grid as one step of the history, unsaved; "Скасувати" changes nothing.
TEST_F(EntryWindow, TheFormGoesToASpreadsheetAndComesBackAfterAPreview) {
    open(101, QStringLiteral("2"), kGeneralFund);
    int col = -1;
    int row = -1;
    for (int r = 1; r < grid().rowCount() && row < 0; ++r)
        for (int c = 1; c < grid().colCount() && row < 0; ++c)
            if (grid().isOpen(c, r)) {
                col = c;
                row = r;
            }
    ASSERT_GT(row, 0);
    QAbstractItemModel* model = view()->model();
    model->setData(model->index(row, col), QStringLiteral("1234,56"));
    const QString file = dir.filePath(QStringLiteral("форма.xlsx"));
    QString suggested;
    window->chooseFile = [&](bool saving, const QString& start) {
        if (saving) suggested = start;
        return file;
    };
    window->btnToExcel->click();
    EXPECT_TRUE(suggested.endsWith(QStringLiteral("Форма 2.xlsx"))) << suggested.toStdString();
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(window->findChild<QStatusBar*>()->currentMessage().startsWith(
        QStringLiteral("Форму записано у файл")));

    // Another value typed over it; the file brings the first one back.
    model->setData(model->index(row, col), QStringLiteral("5"));
    const int steps = view()->history()->count();
    const auto preview = [&](bool apply) {
        test::onNextModal(window.get(), [apply](QWidget* modal) {
            // The window closes whatever is found, so that a failure never hangs the test.
            const auto close = qScopeGuard([&] { modal->close(); });
            auto* changes = modal->findChild<QTableWidget*>(QStringLiteral("twChanges"));
            ASSERT_NE(changes, nullptr);
            ASSERT_EQ(changes->rowCount(), 1)
                << modal->findChild<QLabel*>(QStringLiteral("laSummary"))->text().toStdString()
                << modal->findChild<QPlainTextEdit*>(QStringLiteral("meSkipped"))
                       ->toPlainText()
                       .toStdString();
            EXPECT_EQ(changes->item(0, 1)->text(), QStringLiteral("5"));
            EXPECT_EQ(changes->item(0, 2)->text(), QStringLiteral("1234,56"));
            modal
                ->findChild<QPushButton*>(apply ? QStringLiteral("btnApply")
                                                : QStringLiteral("btnCancel"))
                ->click();
        });
        window->btnFromExcel->click();
    };
    preview(false);
    EXPECT_EQ(grid().text(col, row), QStringLiteral("5"));
    EXPECT_EQ(view()->history()->count(), steps);
    grid().setUnsaved(false);
    window->btnFromExcel->setFocus();  // as a click leaves it
    preview(true);
    EXPECT_EQ(grid().text(col, row), QStringLiteral("1234,56"));
    // The keyboard is back in the grid: Ctrl+Z and typing reach it, Space opens nothing.
    EXPECT_EQ(window->focusWidget(), view());
    EXPECT_EQ(view()->history()->count(), steps + 1);
    EXPECT_TRUE(grid().unsaved());
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid().text(col, row), QStringLiteral("5"));

    // A file that is no workbook is named in a message, and nothing changes.
    test::write(dir.filePath(QStringLiteral("погана.xlsx")), "not a workbook");
    window->chooseFile = [&](bool, const QString&) {
        return dir.filePath(QStringLiteral("погана.xlsx"));
    };
    const size_t shown = prompter.shown().size();
    window->btnFromExcel->click();
    ASSERT_EQ(prompter.shown().size(), shown + 1);
    EXPECT_EQ(prompter.shown().back().kind, MessageKind::Error);
    EXPECT_TRUE(prompter.shown().back().text.contains(QStringLiteral("погана.xlsx")));
    EXPECT_EQ(grid().text(col, row), QStringLiteral("5"));
}
