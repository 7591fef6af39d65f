#pragma once

// Shared by the window's tests: answering a real modal dialog from inside the test.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace padwright::test {

// Runs action, which opens one modal dialog, and hands that dialog to answer, which must close
// it. A dialog still open after a few seconds is rejected and fails the test, so nothing hangs.
inline void answerModal(const std::function<void()>& action, const std::function<void(QWidget*)>& answer)
{
    QWidget* answered = nullptr;
    int waited = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != answered && !answered) {
            answered = modal;
            answer(modal);
        } else if (modal && ++waited > 500) {
            ADD_FAILURE() << "the dialog was not closed by the test";
            QMetaObject::invokeMethod(modal, "reject");
        }
    });
    timer.start();
    action();
    timer.stop();
    EXPECT_NE(answered, nullptr) << "no modal dialog opened";
}

} // namespace padwright::test
