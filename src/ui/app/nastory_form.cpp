#include "ui/app/nastory_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <functional>
#include <optional>

#include "core/app/app_state.h"
#include "core/base/error.h"
#include "core/base/prompter.h"
#include "core/config/app_settings.h"
#include "core/model/server_setup.h"
#include "core/trust/signature.h"
#include "ui/app/directory_edit.h"
#include "ui/app/off_ui_thread.h"

namespace zelvan {

TNastory_Form::TNastory_Form(AppState& state, Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      state_(state),
      prompter_(prompter),
      DirectoryEdit1(new DirectoryEdit(this)),
      DirectoryEdit2(new DirectoryEdit(this)),
      edDbServer(new QLineEdit(this)),
      btnCheckServer(new QPushButton(QStringLiteral("Перевірити з'єднання"), this)),
      Edit1(new QLineEdit(this)),
      Edit2(new QLineEdit(this)),
      Edit3(new QLineEdit(this)),
      DirectoryEdit3(new DirectoryEdit(this)),
      MaskEdit1(new QLineEdit(this)),
      edFtpPort(new QLineEdit(this)),
      edFtpUser(new QLineEdit(this)),
      edFtpPassword(new QLineEdit(this)),
      cbFtpActive(
          new QCheckBox(QStringLiteral("Активний режим передачі (замість пасивного)"), this)),
      cbFtpTls(new QCheckBox(QStringLiteral("Захищене з'єднання (FTPS, явний TLS)"), this)),
      edFtpCaFile(new DirectoryEdit(this)),
      edUpdatePubKey(new DirectoryEdit(this)),
      lbUpdatePubKey(new QLabel(this)),
      edSignKey(new DirectoryEdit(this)),
      lbSignKey(new QLabel(this)),
      BitBtn1(new QPushButton(QStringLiteral("Зберегти"), this)),
      BitBtn2(new QPushButton(QStringLiteral("Закрити"), this)) {
    setObjectName(QStringLiteral("Nastory_Form"));
    setWindowTitle(QStringLiteral("Настройки"));
    setUpControls();

    auto* folders = new QFormLayout;
    folders->addRow(QStringLiteral("Папка з БД"), DirectoryEdit1);
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(edDbServer, 1);
    serverRow->addWidget(btnCheckServer);
    folders->addRow(QStringLiteral("Сервер бази даних"), serverRow);
    folders->addRow(QStringLiteral("Папка з WinRar"), DirectoryEdit2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folders);
    layout->addWidget(buildFtpBox());
    layout->addWidget(buildSignBox());
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    DirectoryEdit1->setMinimumWidth(420);

    connect(BitBtn1, &QPushButton::clicked, this, &TNastory_Form::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// The controls' names, hints and file filters.
void TNastory_Form::setUpControls() {
    DirectoryEdit1->setObjectName(QStringLiteral("DirectoryEdit1"));
    DirectoryEdit2->setObjectName(QStringLiteral("DirectoryEdit2"));
    DirectoryEdit3->setObjectName(QStringLiteral("DirectoryEdit3"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit3->setObjectName(QStringLiteral("Edit3"));
    edDbServer->setObjectName(QStringLiteral("edDbServer"));
    edDbServer->setPlaceholderText(QStringLiteral("порожньо: база даних у папці з БД"));
    edDbServer->setToolTip(QStringLiteral(
        "Спільна база даних на сервері PostgreSQL: postgresql://користувач@сервер:5432/база. "
        "Пароль — у файлі ~/.pgpass, не тут."));
    btnCheckServer->setObjectName(QStringLiteral("btnCheckServer"));
    connect(btnCheckServer, &QPushButton::clicked, this, &TNastory_Form::checkServer);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setPlaceholderText(QStringLiteral("IPv4-адреса або ім'я сервера"));
    edFtpPort->setObjectName(QStringLiteral("edFtpPort"));
    edFtpPort->setPlaceholderText(QStringLiteral("21"));
    edFtpUser->setObjectName(QStringLiteral("edFtpUser"));
    edFtpPassword->setObjectName(QStringLiteral("edFtpPassword"));
    edFtpPassword->setEchoMode(QLineEdit::Password);
    cbFtpActive->setObjectName(QStringLiteral("cbFtpActive"));
    cbFtpTls->setObjectName(QStringLiteral("cbFtpTls"));
    edFtpCaFile->setObjectName(QStringLiteral("edFtpCaFile"));
    edFtpCaFile->chooseFiles(QStringLiteral("Сертифікати (*.pem *.crt);;Усі файли (*)"));
    edFtpCaFile->setToolTip(QStringLiteral(
        "Сертифікат центру сертифікації Департаменту для FTPS, якщо сервер підписано ним, "
        "а не загальновідомим центром"));
    edUpdatePubKey->setObjectName(QStringLiteral("edUpdatePubKey"));
    edUpdatePubKey->chooseFiles(QStringLiteral("Відкриті ключі (*.pub);;Усі файли (*)"));
    lbUpdatePubKey->setObjectName(QStringLiteral("lbUpdatePubKey"));
    edSignKey->setObjectName(QStringLiteral("edSignKey"));
    edSignKey->chooseFiles(QStringLiteral("Закриті ключі (*.key);;Усі файли (*)"));
    lbSignKey->setObjectName(QStringLiteral("lbSignKey"));
    for (QLabel* label : {lbUpdatePubKey, lbSignKey}) {
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    BitBtn1->setDefault(true);
}

// The exchange with the department's server.
QWidget* TNastory_Form::buildFtpBox() {
    auto* ftpBox = new QGroupBox(QStringLiteral("FTP"), this);
    auto* ftp = new QFormLayout(ftpBox);
    ftp->addRow(QStringLiteral("Код організації"), Edit1);
    ftp->addRow(QStringLiteral("Код стану"), Edit2);
    ftp->addRow(QStringLiteral("Код періода"), Edit3);
    ftp->addRow(QStringLiteral("Папка з FTP-файлами"), DirectoryEdit3);
    ftp->addRow(QStringLiteral("IP адрес сервера"), MaskEdit1);
    ftp->addRow(QStringLiteral("Порт сервера"), edFtpPort);
    ftp->addRow(QStringLiteral("Ім'я користувача FTP"), edFtpUser);
    ftp->addRow(QStringLiteral("Пароль FTP"), edFtpPassword);
    ftp->addRow(QString(), cbFtpActive);
    ftp->addRow(QString(), cbFtpTls);
    ftp->addRow(QStringLiteral("Сертифікат центру (FTPS)"), edFtpCaFile);
    return ftpBox;
}

// The keys of the signatures, each with what it is.
QWidget* TNastory_Form::buildSignBox() {
    auto* signBox = new QGroupBox(QStringLiteral("Підписи"), this);
    auto* sign = new QFormLayout(signBox);
    sign->addRow(QStringLiteral("Ключ Департаменту (.pub)"), edUpdatePubKey);
    sign->addRow(QString(), lbUpdatePubKey);
    sign->addRow(QStringLiteral("Ключ підпису організації (.key)"), edSignKey);
    sign->addRow(QString(), lbSignKey);
    connect(edUpdatePubKey->lineEdit(), &QLineEdit::textChanged, this,
            &TNastory_Form::describeKeys);
    connect(edSignKey->lineEdit(), &QLineEdit::textChanged, this, &TNastory_Form::describeKeys);
    return signBox;
}

void TNastory_Form::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TNastory_Form::FormShow() {
    const AppSettings& s = state_.settings;
    DirectoryEdit1->setText(s.dbDir);
    edDbServer->setText(s.dbServer);
    DirectoryEdit2->setText(s.winRarDir);
    Edit1->setText(s.ftpKodObj);
    Edit2->setText(s.ftpKodStan);
    Edit3->setText(s.ftpKodDanper);
    DirectoryEdit3->setText(s.ftpDirectory);
    MaskEdit1->setText(s.ftpIpServer);
    edFtpPort->setText(s.ftpPort);
    edFtpUser->setText(s.ftpUser);
    edFtpPassword->setText(s.ftpPassword);
    cbFtpActive->setChecked(s.ftpActive == QStringLiteral("1"));
    cbFtpTls->setChecked(s.ftpTls == QStringLiteral("1"));
    edFtpCaFile->setText(s.ftpCaFile);
    edUpdatePubKey->setText(s.updatePubKey);
    edSignKey->setText(s.signKey);
    describeKeys();
    DirectoryEdit1->setFocus();
}

void TNastory_Form::BitBtn1Click() {
    const SettingsFields fields{
        .dbDir = DirectoryEdit1->text(),
        .dbServer = edDbServer->text(),
        .winRarDir = DirectoryEdit2->text(),
        .ftpKodObj = Edit1->text(),
        .ftpKodStan = Edit2->text(),
        .ftpKodDanper = Edit3->text(),
        .ftpDirectory = DirectoryEdit3->text(),
        .ftpIpServer = MaskEdit1->text(),
        .ftpPort = edFtpPort->text(),
        .ftpUser = edFtpUser->text(),
        .ftpPassword = edFtpPassword->text(),
        .ftpActive = cbFtpActive->isChecked() ? QStringLiteral("1") : QString(),
        .ftpTls = cbFtpTls->isChecked() ? QStringLiteral("1") : QString(),
        .ftpCaFile = edFtpCaFile->text(),
        .updatePubKey = edUpdatePubKey->text(),
        .signKey = edSignKey->text()};
    if (const QString problem = checkServerAddress(fields.ftpIpServer); !problem.isEmpty()) {
        prompter_.message(MessageKind::Error, problem);
        MaskEdit1->setFocus();
        MaskEdit1->selectAll();
        return;
    }
    if (const QString problem = checkServerPort(fields.ftpPort); !problem.isEmpty()) {
        prompter_.message(MessageKind::Error, problem);
        edFtpPort->setFocus();
        edFtpPort->selectAll();
        return;
    }
    try {
        saveSettings(state_.configPath, fields, state_.settings);
    } catch (const ZelvanError& error) {
        prompter_.message(MessageKind::Error, error.message());
        return;
    }
    emit saved();
    accept();
}

void TNastory_Form::checkServer() {
    const QString uri = edDbServer->text().trimmed();
    if (uri.isEmpty()) {
        prompter_.message(MessageKind::Information,
                          QStringLiteral("Сервер не вказано: база даних лежить у папці з БД."));
        return;
    }
    if (const QString problem = checkDatabaseServer(uri); !problem.isEmpty()) {
        prompter_.message(MessageKind::Error, problem);
        edDbServer->setFocus();
        return;
    }
    // A server may take a while to answer: the window waits off its thread.
    std::optional<QString> report;
    QString failure;
    runOffUiThread([&] {
        try {
            report = serverReport(uri);
        } catch (const ZelvanError& error) {
            failure = error.message();
        }
    });
    if (report)
        prompter_.message(MessageKind::Information, *report);
    else
        prompter_.message(MessageKind::Error, failure);
}

void TNastory_Form::describeKeys() {
    // What a key field names: `unset` when empty, the key's fingerprint in `known` when it
    // is a key, or why it is not one.
    const auto describe = [](QLabel* label, const QString& path, const QString& unset,
                             const QString& known,
                             const std::function<QString(const QString&)>& fingerprint) {
        if (path.isEmpty()) {
            label->setText(unset);
            return;
        }
        try {
            label->setText(known.arg(fingerprint(path)));
        } catch (const ZelvanError& error) {
            label->setText(error.message());
        }
    };
    describe(
        lbUpdatePubKey, edUpdatePubKey->text().trimmed(),
        QStringLiteral("Ключ не вказано: оновлення структур і відповіді сервера не перевіряються."),
        QStringLiteral(
            "Відбиток: %1. Застосовуються лише оновлення й відповіді з дійсним підписом."),
        [](const QString& path) { return PublicKey::load(path).fingerprint(); });
    describe(lbSignKey, edSignKey->text().trimmed(),
             QStringLiteral("Ключ не вказано: передані файли не підписуються."),
             QStringLiteral("Відбиток відкритого ключа: %1. Кожен переданий файл підписується."),
             [](const QString& path) { return PrivateKey::load(path).fingerprint(); });
}

}  // namespace zelvan
