#include "ui/app/about_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/app/app_state.h"
#include "core/model/tdm.h"

namespace zelvan {

QString AboutDialog::aboutText(const AppState& state) {
    const auto shown = [](const QString& path) {
        return path.isEmpty() ? QStringLiteral("(не вказано)") : QDir::toNativeSeparators(path);
    };
    return QStringLiteral("Зелван %1\nQt %2\nSQLite %3\nФайл налаштувань: %4\nПапка бази даних: %5")
        .arg(QCoreApplication::applicationVersion().isEmpty()
                 ? QStringLiteral(ZELVAN_VERSION)
                 : QCoreApplication::applicationVersion(),
             QString::fromLatin1(qVersion()), databaseEngineVersion(), shown(state.configPath),
             shown(state.dm.location().folder()));
}

AboutDialog::AboutDialog(const AppState& state, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("Про програму"));
    auto* title = new QLabel(
        QStringLiteral(
            "<b>Зелван</b> - підготовка фінансової звітності та передача її до Департаменту"),
        this);
    title->setWordWrap(true);
    details = new QPlainTextEdit(aboutText(state), this);
    details->setObjectName(QStringLiteral("details"));
    details->setReadOnly(true);
    details->setMinimumWidth(520);
    details->setMaximumHeight(details->fontMetrics().lineSpacing() * 7);
    copyButton = new QPushButton(QStringLiteral("Копіювати"), this);
    copyButton->setToolTip(QStringLiteral("Скопіювати ці відомості до буфера обміну"));
    closeButton = new QPushButton(QStringLiteral("Закрити"), this);
    closeButton->setDefault(true);
    connect(copyButton, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(details->toPlainText()); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(copyButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(details);
    layout->addLayout(buttons);
}

}  // namespace zelvan
