#include "loop_pool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace loop_pool {

QThreadPool &instance()
{
    static QThreadPool *threads = [] {
        auto *pool = new QThreadPool;
        // The caller works through the loop too: with the pool's threads it
        // leaves one core to the main thread, which otherwise competes with
        // the loop for every core and misses its frames.
        pool->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 2));
        // Left alive to the end of the process: a loop still running at exit
        // (from a worker the application no longer waits for) must not find
        // its pool destroyed under it.
        return pool;
    }();
    return *threads;
}

} // namespace loop_pool
