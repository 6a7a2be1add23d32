// Two stores over one catalogue and one settings file, as the main application
// and the companion: each sees the other's commits and settings within a pass.
#include "store_keeping_fixture.h"

#include <QScopeGuard>
#include <QThreadPool>

using namespace store_testing;

namespace {

// One pass is two seconds after the previous one ended; leave room for a busy machine.
constexpr int onePassMs = 4500;

} // namespace

TEST_F(KeepingTest, EachStoreFollowsTheOtherWithinOnePass)
{
    DefaultsSuite companionSuite(suitePath);
    Environment companionEnv;
    auto companion = makeWorkerStore(&companionSuite, &companionEnv);
    auto window = makeWindowStore();
    ASSERT_TRUE(window->shots().isEmpty());

    // The companion catalogues a new screenshot; the window reloads without scanning.
    writePng(sources + "/Screenshot new.png");
    companion->scan();
    EXPECT_TRUE(testing_support::waitFor([&] { return window->shots().size() == 1; }, onePassMs));

    // The window changes the watched folders: the companion re-targets its
    // watcher and rescans; the window does neither, but sees the result.
    const QString second = home.path("Second");
    writePng(second + "/Screenshot elsewhere.png");
    window->settings().setSources({sources, second});
    EXPECT_TRUE(testing_support::waitFor([&] { return companion->shots().size() == 2; }, onePassMs));
    EXPECT_EQ(watched, QStringList({sources, second, library}));
    EXPECT_TRUE(testing_support::waitFor([&] { return window->shots().size() == 2; }, onePassMs));

    // The menu-bar switch and the last recording follow too.
    window->settings().setShowMenuBar(false);
    const QString recording = writeFile(home.path("Recording.mov"));
    suite->setValue("lastRecordingPath", recording);
    EXPECT_TRUE(testing_support::waitFor(
        [&] { return !companion->showMenuBar() && companion->lastRecordingURL() == QUrl::fromLocalFile(recording); },
        onePassMs));
    suite->remove("lastRecordingPath");
    EXPECT_TRUE(testing_support::waitFor([&] { return !companion->lastRecordingURL(); }, onePassMs));
}

TEST_F(KeepingTest, OwnWritesCauseNoExtraReload)
{
    auto window = makeWindowStore();
    insert(window->database(), sources, {.name = "mine.png"});
    window->reload();
    SignalCount reloads(window.get(), &Store::shotsChanged);
    testing_support::spin(2600);
    EXPECT_EQ(reloads.count(), 0);
}

TEST_F(KeepingTest, AReloadOnAWorkerFinishesWhenThePoolHasOneThread)
{
    // As on a one-core machine: the reload's worker holds the pool's only
    // thread while it waits for its own loops.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const auto restore = qScopeGuard([&] { pool->setMaxThreadCount(threads); });

    auto window = makeWindowStore();
    auto other = Database::open(cataloguePath);
    insert(*other, sources, {.name = "theirs.png"});
    EXPECT_TRUE(testing_support::waitFor([&] { return window->shots().size() == 1; }, onePassMs));
}
