#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace zelvan::test {

// Runs `act` on the modal window that the next exec() opens. The call is tied to
// `context`, so that it never runs after the test (and what `act` captured) is gone; when
// it runs and no modal window is open, the test fails.
template <typename Act>
void onNextModal(QObject* context, Act act) {
    QTimer::singleShot(0, context, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr) << "no modal window opened";
        act(modal);
    });
}

}  // namespace zelvan::test
