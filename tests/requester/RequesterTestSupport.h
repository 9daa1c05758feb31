// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace quenda::test {

// Waits until the condition holds, pumping events; false after the deadline.
inline bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Runs action once on the next modal window that opens (the dialog waits in its own loop).
// Watching ends when the returned timer goes, so no action outlives what it refers to.
[[nodiscard]] inline std::unique_ptr<QTimer> OnNextModal(std::function<void(QWidget *)> action)
{
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(10);
    QTimer *raw = poll.get();
    QObject::connect(raw, &QTimer::timeout, raw, [raw, action = std::move(action)] {
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            raw->stop();
            action(modal);
        }
    });
    raw->start();
    return poll;
}

} // namespace quenda::test
