#pragma once
// The longest time the window's thread went without running a timer of
// its own, while the object lives: how long the window would not have
// answered.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace testsupport {

class WindowGaps {
public:
    explicit WindowGaps(int intervalMs = 5)
    {
        m_clock.start();
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }
    WindowGaps(const WindowGaps&) = delete;
    WindowGaps& operator=(const WindowGaps&) = delete;

    qint64 Longest() const { return std::max(m_longest, m_clock.elapsed() - m_last); }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace testsupport
