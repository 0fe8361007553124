#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace zelvan::test {

// Runs `act` on the modal window that the next exec() opens. The call is tied to
// `context`, so that it never runs after the test (and what `act` captured) is gone. Work
// the window waits for first (a file read on a thread of its own) lets the events run
// before the modal window opens: until one is open, it is looked for again every 10 ms,
// for ten seconds at the most; when none opens, the test fails.
template <typename Act>
void onNextModal(QObject* context, Act act, int triesLeft = 1000) {
    QTimer::singleShot(triesLeft == 1000 ? 0 : 10, context, [context, act, triesLeft] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && triesLeft > 0) {
            onNextModal(context, act, triesLeft - 1);
            return;
        }
        ASSERT_NE(modal, nullptr) << "no modal window opened";
        act(modal);
    });
}

}  // namespace zelvan::test
