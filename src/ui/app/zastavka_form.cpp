#include "ui/app/zastavka_form.h"

#include "ui/app/colours.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zelvan {

namespace {

QLabel* boldLabel(const QString& text, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 2);
    label->setFont(font);
    setReadableText(label, color);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

void centreOnScreen(QWidget* widget) {
    widget->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        widget->move(area.center() - QPoint(widget->width() / 2, widget->height() / 2));
    }
}

}  // namespace

TZastavka_Form::TZastavka_Form(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("Zastavka_Form"));
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(3);

    const QColor navy(0, 0, 128);
    const QColor maroon(128, 0, 0);
    auto* content = new QVBoxLayout(frame);
    content->setContentsMargins(24, 18, 24, 12);
    content->addWidget(
        boldLabel(QStringLiteral(" Інформаційно-комп'ютерна система аналізу "), navy, frame));
    content->addWidget(boldLabel(
        QStringLiteral("фінансово- господарської діяльності підприємств \"Зелван\""), navy, frame));
    content->addSpacing(18);
    content->addWidget(boldLabel(QStringLiteral("ПРОГРАМНИЙ МОДУЛЬ"), maroon, frame));
    content->addWidget(
        boldLabel(QStringLiteral("ПІДГОТОВКИ ТА ПЕРЕДАЧІ ІНФОРМАЦІЇЇ "), maroon, frame));
    content->addWidget(boldLabel(QStringLiteral("НА МАШИННИХ НОСІЯХ"), maroon, frame));
    content->addSpacing(18);

    auto* bottom = new QHBoxLayout;
    auto* version = new QLabel(QStringLiteral("Версія 6.5"), frame);
    version->setObjectName(QStringLiteral("Label_Version"));
    auto* ok = new QPushButton(QStringLiteral("ОК"), frame);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);
    bottom->addWidget(version, 0, Qt::AlignLeft | Qt::AlignBottom);
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addStretch();
    content->addLayout(bottom);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    centreOnScreen(this);
}

TWaitForm::TWaitForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("WaitForm"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0, 128, 0));
    setPalette(palette);
    auto* label = boldLabel(QStringLiteral("ЗАЧЕКАЙТЕ ..."), QColor(255, 255, 0), this);
    QFont font = label->font();
    font.setPointSize(18);
    label->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    layout->addWidget(label);
    centreOnScreen(this);
}

void TWaitForm::setVisible(bool visible) {
    if (!stepping_) {
        wanted_ = visible;
        asideFor_.clear();
        // Modal windows are watched only while the window is wanted. A modal window open
        // beneath it already (the FTP window it waits for) is none of its business: only
        // one that opens over it makes it step aside.
        if (visible)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
    QWidget::setVisible(visible);
}

void TWaitForm::stepAside(bool aside) {
    stepping_ = true;
    QWidget::setVisible(!aside);
    if (!aside) raise();
    stepping_ = false;
}

bool TWaitForm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && wanted_ && watched != this) {
        auto* window = qobject_cast<QWidget*>(watched);
        if (window && window->isWindow() && window->isModal()) {
            if (type == QEvent::Show) {
                if (!asideFor_.contains(window)) asideFor_.append(window);
                if (isVisible()) stepAside(true);
            } else if (asideFor_.removeAll(window) > 0) {
                // Back once every question opened over it has closed.
                QTimer::singleShot(0, this, [this] {
                    asideFor_.removeAll(nullptr);
                    if (wanted_ && !isVisible() && asideFor_.isEmpty()) stepAside(false);
                });
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TWaitForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!stepping_) {
        wanted_ = false;
        qApp->removeEventFilter(this);
        emit closed();
    }
}

void TWaitForm::keyPressEvent(QKeyEvent* event) {
    // Waiting for an answer that may never come must not hold the program forever.
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

}  // namespace zelvan
