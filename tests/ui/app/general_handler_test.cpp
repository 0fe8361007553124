#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QIcon>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QTranslator>

#include "core/base/error.h"
#include "support/printers.h"
#include "ui/app/widget_prompter.h"
#include "ui/app/zelvan_application.h"

using namespace zelvan;

namespace {

struct Recording {
    QStringList texts;
    Recording() {
        general_handler::setReporter([this](const QString& text) { texts << text; });
    }
    ~Recording() {
        general_handler::setReporter([](const QString&) {});
    }
};

}  // namespace

TEST(GeneralHandler, ShowsTheTextAndStopsOnlyTheFailingHandler) {
    Recording recording;
    QStringList steps;
    const bool ok = general_handler::run([&] {
        steps << QStringLiteral("before");
        throw DatabaseError(QStringLiteral("Помилка бази даних: no such table: SORG"));
        steps << QStringLiteral("after");
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(steps, QStringList{QStringLiteral("before")});
    EXPECT_EQ(recording.texts,
              QStringList{QStringLiteral("Помилка бази даних: no such table: SORG")});

    EXPECT_TRUE(general_handler::run([&] { steps << QStringLiteral("next"); }));
    EXPECT_EQ(steps.last(), QStringLiteral("next"));
}

TEST(GeneralHandler, ForeignExceptionsAreReportedToo) {
    Recording recording;
    general_handler::run([] { throw std::runtime_error("disk full"); });
    general_handler::run([] { throw 42; });
    EXPECT_EQ(recording.texts,
              (QStringList{QStringLiteral("disk full"), QStringLiteral("Невідома помилка.")}));
}

TEST(Application, TitlesAreTheCaptionsAndQtsOwnTextsAreUkrainian) {
    const QString testName = QCoreApplication::applicationName();
    setUpApplication(*QCoreApplication::instance());
    // No display name of its own: the system then adds nothing to the windows' titles.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_NE(QGuiApplication::applicationDisplayName(), QStringLiteral("ЗЕЛВАН"));
    // The standard buttons of Qt's own dialogs (the print and file dialogs among them).
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Save);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Скасувати"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("Зберегти"));
    // Back as the other tests of this program expect it.
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>())
        QCoreApplication::removeTranslator(translator);
    QCoreApplication::setApplicationName(testName);
}

TEST(Application, TheProgramHasItsIconEvenWithoutAnIconTheme) {
    const QIcon icon = programIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(48, 48).isNull());
}

// The boxes are titled in the users' language, as their texts and buttons are.
TEST(WidgetPrompter, BoxesAreTitledInUkrainian) {
    WidgetPrompter prompter;
    const std::pair<MessageKind, QString> kinds[] = {
        {MessageKind::Warning, QStringLiteral("Попередження")},
        {MessageKind::Error, QStringLiteral("Помилка")},
        {MessageKind::Information, QStringLiteral("Інформація")},
        {MessageKind::Confirmation, QStringLiteral("Підтвердження")},
        {MessageKind::Plain, QStringLiteral("ЗЕЛВАН")}};
    for (const auto& [kind, title] : kinds) {
        QString seen;
        QTimer::singleShot(0, qApp, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            seen = box->windowTitle();
            box->close();
        });
        prompter.message(kind, QStringLiteral("Текст"));
        EXPECT_EQ(seen, title);
    }
    QString seen;
    QTimer::singleShot(0, qApp, [&] {
        seen = QApplication::activeModalWidget()->windowTitle();
        QApplication::activeModalWidget()->close();
    });
    prompter.errorWithYesButton(QStringLiteral("Текст"));
    EXPECT_EQ(seen, QStringLiteral("Помилка"));
}

// Every box of the program stands above the windows that stay on top (the "ЗАЧЕКАЙТЕ ..."
// window), so that no question is ever hidden behind it.
TEST(WidgetPrompter, EveryBoxStaysAboveTheWaitWindow) {
    WidgetPrompter prompter;
    int seen = 0;
    const auto inspectNextBox = [&] {
        QTimer::singleShot(0, qApp, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
            // A short text leaves the title bar room for the whole title.
            EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->windowTitle()) + 120)
                << box->width();
            ++seen;
            box->close();
        });
    };
    inspectNextBox();
    prompter.message(MessageKind::Plain, QStringLiteral("Немає відхилень!"));
    inspectNextBox();
    prompter.question(MessageKind::Confirmation, QStringLiteral("Питання?"));
    inspectNextBox();
    EXPECT_EQ(prompter.askToSave(QStringLiteral("Дані не збережено. Зберегти зміни?")),
              Prompter::SaveChoice::Cancel);
    EXPECT_EQ(seen, 3);
}
