// A piece of work queued on the main thread through the event loop, never run
// at once: its owner keeps the handle and may cancel it before it runs.
#pragma once

#include <QCoreApplication>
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
// Qt's own continuation with a context object posts to that object from the
// worker, racing its destruction on the main thread; here the guard is only
// read on the main thread, and the post goes to the application object.
template <typename T, typename Done>
void whenFinished(QFuture<T> future, QObject *context, Done done)
{
    QPointer<QObject> guard(context);
    future.then(QtFuture::Launch::Sync, [guard, done = std::move(done)](QFuture<T> finished) mutable {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return;
        QMetaObject::invokeMethod(
            application,
            [guard, done = std::move(done), finished = std::move(finished)]() mutable {
                if (guard)
                    done(std::move(finished));
            },
            Qt::QueuedConnection);
    });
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
