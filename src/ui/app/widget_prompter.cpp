#include "ui/app/widget_prompter.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QProcess>
#include <QSpacerItem>
#include <QTimer>

#include "ui/app/dialogsm.h"

namespace zelvan {

namespace {

QMessageBox::Icon iconOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::Plain:
            return QMessageBox::NoIcon;
        case MessageKind::Warning:
            return QMessageBox::Warning;
        case MessageKind::Error:
            return QMessageBox::Critical;
        case MessageKind::Information:
            return QMessageBox::Information;
        case MessageKind::Confirmation:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Every box of the program stands above every window of it: a question is never hidden
// behind another window. A short message
// still leaves its title bar room for the whole title (the window manager would cut
// "ЗЕЛВАН" to "ЗЕ…АН"), with its icon and buttons.
void keepAbove(QMessageBox& box) {
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        QFont title = box.font();
        title.setBold(true);
        const int wanted = QFontMetrics(title).horizontalAdvance(box.windowTitle()) * 3 / 2 + 160;
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

}  // namespace

QString messageCaption(MessageKind kind) {
    switch (kind) {
        case MessageKind::Plain:
            return kApplicationTitle;
        // In the users' language, over texts and buttons in it.
        case MessageKind::Warning:
            return QStringLiteral("Попередження");
        case MessageKind::Error:
            return QStringLiteral("Помилка");
        case MessageKind::Information:
            return QStringLiteral("Інформація");
        case MessageKind::Confirmation:
            return QStringLiteral("Підтвердження");
    }
    return kApplicationTitle;
}

void WidgetPrompter::message(MessageKind kind, const QString& text) {
    QMessageBox box(iconOf(kind), messageCaption(kind), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    keepAbove(box);
    box.exec();
}

void WidgetPrompter::errorWithYesButton(const QString& text) {
    QMessageBox box(QMessageBox::Critical, messageCaption(MessageKind::Error), text,
                    QMessageBox::Yes, QApplication::activeWindow());
    keepAbove(box);
    box.exec();
}

bool WidgetPrompter::question(MessageKind kind, const QString& text, const QString& caption) {
    QMessageBox box(iconOf(kind), caption.isEmpty() ? messageCaption(kind) : caption, text,
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
    keepAbove(box);
    return box.exec() == QMessageBox::Yes;
}

Prompter::SaveChoice WidgetPrompter::askToSave(const QString& text) {
    QMessageBox box(QMessageBox::Question, messageCaption(MessageKind::Confirmation), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    keepAbove(box);
    switch (box.exec()) {
        case QMessageBox::Yes:
            return SaveChoice::Save;
        case QMessageBox::No:
            return SaveChoice::Discard;
        default:
            return SaveChoice::Cancel;
    }
}

int WidgetPrompter::styledMessage(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                  const TMsgDlgStyle& style) {
    return StyledMessageDlg(text, QString(), type, buttons, 0, style);
}

bool WidgetDesktop::openDocument(const QString& path) {
    // Owned by the application: an opener that goes on running (the application itself, on
    // some desktops) is left to run, and removed when it ends.
    auto* opener = new QProcess(qApp);
    opener->setProgram(opener_);
    opener->setArguments({path});
    QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) opener->deleteLater();
                     });
    QEventLoop wait;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(opener, &QProcess::finished, &wait, &QEventLoop::quit);
    QObject::connect(opener, &QProcess::errorOccurred, &wait, &QEventLoop::quit);
    opener->start();
    limit.start(3000);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (opener->error() == QProcess::FailedToStart) return false;
    if (opener->state() != QProcess::NotRunning) return true;
    return opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
}

}  // namespace zelvan
