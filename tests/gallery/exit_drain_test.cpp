// Quitting never waits for ever on a decode: the decodes of the loaders the
// process keeps are waited for a bounded time at exit, then abandoned.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "gallery/thumb_loader.h"

namespace {

constexpr char kChildVar[] = "LUMBRIX_TEST_STUCK_DECODE";

} // namespace

TEST(ExitDrainChild, LeavesADecodeThatNeverEnds)
{
    if (qgetenv(kChildVar).isEmpty())
        GTEST_SKIP() << "only runs as the child of the exit test";
    // Kept for the life of the process: the stuck decode waits on it.
    auto *never = new QSemaphore;
    auto *started = new QSemaphore;
    auto *pool = new QThreadPool;
    ThumbLoader::drainAtExit(*pool);
    pool->start([never, started] {
        started->release();
        never->acquire();
    });
    started->acquire();
}

TEST(ExitDrain, AProcessWithAStuckDecodeStillEnds)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVar, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ExitDrainChild.*"});
    const bool ended = child.waitForFinished(ThumbLoader::exitWaitMs + 15000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the process waited on the decode for ever";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_GE(timer.elapsed(), ThumbLoader::exitWaitMs / 2) << "decodes are given their time first";
}
