// The main thread's longest stall: a 1 ms timer whose longest gap since the
// last restart is the longest time the event loop did not turn. The time
// before its first turn (whatever ran before the event loop started) is
// kept apart and is no stall unless a restart came first.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class StallMeter : public QObject {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_beforeFirstTurn < 0)
                m_beforeFirstTurn = now;
            if (m_last >= 0 && now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestEnded = now;
            }
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    // Starts a new measurement now.
    void restart()
    {
        m_longest = 0;
        m_longestEnded = 0;
        m_last = m_clock.nsecsElapsed();
    }
    double longestMs() const { return double(m_longest) / 1e6; }
    // When the longest stall since the restart began and ended, in
    // milliseconds since the meter was made.
    double longestBeganMs() const { return double(m_longestEnded - m_longest) / 1e6; }
    double longestEndedMs() const { return double(m_longestEnded) / 1e6; }
    // Now, on the same clock.
    double nowMs() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    // From the meter's making to the event loop's first turn; -1 before it.
    double beforeFirstTurnMs() const { return m_beforeFirstTurn < 0 ? -1 : double(m_beforeFirstTurn) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_longest = 0;
    qint64 m_longestEnded = 0;
    qint64 m_beforeFirstTurn = -1;
};
