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
        // leaves two cores, one to the main thread and one to the display
        // server that paints what it draws. A loop over every core but one
        // (Find Duplicates decoding a library's images for 20 s) kept the
        // window waiting for the server's replies 17-28 ms at a time.
        pool->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 3));
        // Left alive to the end of the process: a loop still running at exit
        // (from a worker the application no longer waits for) must not find
        // its pool destroyed under it.
        return pool;
    }();
    return *threads;
}

} // namespace loop_pool
