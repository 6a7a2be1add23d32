/*
 * Folds many schedule() calls in one event-loop turn into one queued call of the refresh.
 */
#include "store/coalesced_refresh.h"

CoalescedRefresh::CoalescedRefresh(std::function<void()> refresh, QObject *parent)
    : QObject(parent)
    , m_refresh(std::move(refresh))
{
}

void CoalescedRefresh::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &CoalescedRefresh::run, Qt::QueuedConnection);
}

void CoalescedRefresh::flush()
{
    run();
}

void CoalescedRefresh::run()
{
    if (!m_pending)
        return;
    // The flag is cleared before the refresh, so a schedule() made from inside the refresh queues
    // a new run.
    m_pending = false;
    m_refresh();
}
