// A piece of work queued on the main thread through the event loop, never run
// at once: its owner keeps the handle and may cancel it before it runs.
#pragma once

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>
#include <type_traits>

class MainThreadTask {
public:
    // Queues `body` to run after `delayMs` (0: at the next turn of the event
    // loop) while `context` exists. The handle stays valid after the body ran.
    static std::shared_ptr<MainThreadTask> start(QObject *context, int delayMs, std::function<void()> body);

    ~MainThreadTask();
    MainThreadTask(const MainThreadTask &) = delete;
    MainThreadTask &operator=(const MainThreadTask &) = delete;

    // Queues the same body again (a loop that sleeps between passes).
    void restart(int delayMs);
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    bool isPending() const;

private:
    MainThreadTask() = default;

    QPointer<QTimer> m_timer;
    bool m_cancelled = false;
};

using TaskHandle = std::shared_ptr<MainThreadTask>;

// Runs `done` with the finished `future` on the main thread at a later turn of
// its event loop, while `context` (an object of the main thread) exists.
// A watcher of the main thread hears the end through an event posted to it:
// no continuation is attached to a future that may be ending on a pool thread
// meanwhile (Qt's attaching races that end, a crash seen under load), and the
// watcher, a child of `context`, goes with it together with its pending event.
template <typename T, typename Done>
void whenFinished(QFuture<T> future, QObject *context, Done done)
{
    if (!context)
        return;
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         done(watcher->future());
                     });
    watcher->setFuture(std::move(future));
}

// Runs `work` on a thread of `pool`, then `done` with its result on the main
// thread at a later turn of its event loop, while `context` exists: never
// within this call, also when the work ends before it returns.
template <typename Work, typename Done>
void runInBackground(QObject *context, QThreadPool *pool, Work work, Done done)
{
    using Result = std::invoke_result_t<Work &>;
    // The result is moved, never copied, on its way: a search's matches at
    // 100,000 shots are a megabyte, and a copy of fresh memory costs more
    // than the move of a pointer.
    whenFinished(QtConcurrent::run(pool, std::move(work)), context,
                 [done = std::move(done)](QFuture<Result> finished) mutable { done(finished.takeResult()); });
}
