// Bounded waits that keep the event loop turning, for tests of main-thread services.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace testing_support {

// Runs the event loop for `ms` milliseconds.
inline void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `pred` holds or `ms` milliseconds have passed; returns whether it held.
template <typename Pred>
bool waitFor(Pred pred, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > ms)
            return false;
        spin(10);
    }
    return true;
}

} // namespace testing_support
