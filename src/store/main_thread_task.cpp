/*
 * Each task drives one single-shot timer owned by the context, so the body runs in the context's
 * event loop; cancelling is final, since restart refuses afterwards.
 */
#include "main_thread_task.h"

std::shared_ptr<MainThreadTask> MainThreadTask::start(QObject *context, int delayMs, std::function<void()> body)
{
    std::shared_ptr<MainThreadTask> task(new MainThreadTask);
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, context, [body = std::move(body)] { body(); });
    task->m_timer = timer;
    timer->start(delayMs);
    return task;
}

MainThreadTask::~MainThreadTask()
{
    // Null once the context has deleted the timer; otherwise the timer is deleted later, from its
    // event loop.
    if (m_timer)
        m_timer->deleteLater();
}

void MainThreadTask::restart(int delayMs)
{
    if (m_timer && !m_cancelled)
        m_timer->start(delayMs);
}

void MainThreadTask::cancel()
{
    m_cancelled = true;
    if (m_timer)
        m_timer->stop();
}

bool MainThreadTask::isPending() const
{
    return m_timer && m_timer->isActive();
}
