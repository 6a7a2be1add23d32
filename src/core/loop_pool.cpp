#include "loop_pool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace loop_pool {

QThreadPool &instance()
{
    static QThreadPool *threads = [] {
        auto *pool = new QThreadPool;
        pool->setMaxThreadCount(QThread::idealThreadCount());
        // Left alive to the end of the process: a loop still running at exit
        // (from a worker the application no longer waits for) must not find
        // its pool destroyed under it.
        return pool;
    }();
    return *threads;
}

} // namespace loop_pool
