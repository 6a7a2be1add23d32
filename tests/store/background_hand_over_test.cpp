// Work handed to the pool comes back on the main thread exactly once, at a
// later turn of the event loop, and never to an owner that has gone; also
// when hundreds of pieces end on the pool's threads while they are handed out.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "store/main_thread_task.h"

namespace {

void runEventsUntil(const std::function<bool()> &done, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(BackgroundHandOver, EachResultArrivesOnceOnTheMainThreadAfterTheCall)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    QObject owner;
    constexpr int pieces = 2000;
    std::vector<int> arrivals(pieces, 0);
    int arrived = 0;
    bool offMainThread = false;
    for (int i = 0; i < pieces; ++i) {
        // Half end at once, racing the hand-out; half take a moment.
        runInBackground(
            &owner, &pool,
            [i] {
                if (i % 2)
                    QThread::usleep(50);
                return i;
            },
            [&, i](int result) {
                offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
                EXPECT_EQ(result, i);
                ++arrivals[size_t(result)];
                ++arrived;
            });
        ASSERT_EQ(arrived, 0) << "a result arrived within the call";
    }
    runEventsUntil([&] { return arrived == pieces; });
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(arrived, pieces);
    EXPECT_FALSE(offMainThread);
    EXPECT_EQ(std::count(arrivals.begin(), arrivals.end(), 1), pieces);
}

TEST(BackgroundHandOver, NothingArrivesForAnOwnerThatWent)
{
    QThreadPool pool;
    std::atomic<bool> release = false;
    int arrived = 0;
    {
        QObject owner;
        for (int i = 0; i < 50; ++i)
            runInBackground(
                &owner, &pool,
                [&release, i] {
                    while (!release)
                        QThread::usleep(100);
                    return i;
                },
                [&](int) { ++arrived; });
        release = true;
        pool.waitForDone();
        // The ends are posted, not yet delivered, when the owner goes.
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(arrived, 0);
}
