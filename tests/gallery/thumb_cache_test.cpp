// The thumbnail cache's order of eviction, the loader's merging and dropping of
// decodes, the Thumb view's rules for when it loads, and the desktop's
// thumbnail files.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

#include "gallery/desktop_thumbnails.h"
#include "gallery/preview_cache.h"
#include "gallery/thumb.h"
#include "gallery/thumb_cache.h"
#include "gallery/thumb_loader.h"
#include "support/temp_home.h"

namespace {

// A solid red RGB32 image, 8 by 6 unless told otherwise; only its being non-null and its size
// matter to the tests, as in the 16-wide replacement or the 64 x 40 source that gets fitted.
QImage tile(int width = 8, int height = 6)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// Gives each index its own cache key; with the fake decoder nothing is ever read from disk.
QString pathOf(int i)
{
    return QStringLiteral("/shots/%1.png").arg(i);
}

// A decoder that counts its calls and remembers on which threads it ran.
struct FakeDecoder {
    // Atomic because the worker threads increment it while the test thread reads it.
    std::atomic<int> calls = 0;
    // Guards the thread set and path list, which the workers change and which are not atomic.
    QMutex mutex;
    QSet<QThread *> threads;
    QStringList paths;
    // Paths for which the decode returns a null image, as an unreadable file would.
    QSet<QString> missing;
    // While set, each decode waits for a release.
    QSemaphore *gate = nullptr;

    // The lambda captures this, so the decoder must outlive any loader given it; the bool argument
    // is ignored.
    ThumbLoader::Decode function()
    {
        return [this](const QString &path, bool) {
            // The wait comes before anything is counted or recorded, so a decode held at the gate
            // has not yet shown up in calls or paths, and with one worker the paths list records
            // the order in which decodes ran.
            if (gate)
                gate->acquire();
            ++calls;
            QMutexLocker lock(&mutex);
            threads.insert(QThread::currentThread());
            paths.append(path);
            return missing.contains(path) ? QImage() : tile();
        };
    }
};

// Pumps the event loop between checks, because the tests wait on results that show up while events
// are processed; the rounds bound the wait. With a condition that is always false it just waits
// the full count, giving anything that should not happen the time to happen. The last
// processEvents delivers whatever was posted during the final round.
void settleUntil(const std::function<bool()> &done, int rounds = 2000)
{
    for (int i = 0; i < rounds && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    QCoreApplication::processEvents();
}

} // namespace

// The cache holds 400 entries and evicts in the order entries were stored, not by use. Reading 399
// down to 0 makes pathOf(0) the most recently looked up, yet it is still the one dropped when the
// 401st arrives.
TEST(ThumbCache, EvictsFirstStoredWhateverWasLookedUp)
{
    ThumbCache cache;
    for (int i = 0; i < 400; ++i)
        cache.store(tile(), pathOf(i));
    for (int i = 399; i >= 0; --i)
        ASSERT_FALSE(cache.image(pathOf(i)).isNull());
    cache.store(tile(), pathOf(400));
    EXPECT_EQ(cache.count(), 400);
    EXPECT_FALSE(cache.contains(pathOf(0)));
    EXPECT_TRUE(cache.contains(pathOf(1)));
    EXPECT_EQ(cache.order().first(), pathOf(1));
}

// Storing again under a key already held swaps the image but keeps the count and the key's place
// in line. pathOf(0) therefore still goes first when pathOf(400) arrives, and pathOf(1) goes next.
TEST(ThumbCache, ReplacementKeepsCountAndPlace)
{
    ThumbCache cache;
    for (int i = 0; i < 400; ++i)
        cache.store(tile(), pathOf(i));
    cache.store(tile(16, 16), pathOf(0));
    EXPECT_EQ(cache.count(), 400);
    EXPECT_EQ(cache.image(pathOf(0)).width(), 16);
    cache.store(tile(), pathOf(400));
    EXPECT_FALSE(cache.contains(pathOf(0)));
    cache.store(tile(), pathOf(401));
    EXPECT_FALSE(cache.contains(pathOf(1)));
}

// keepAtMost(64) on 100 entries drops the 36 oldest, leaving pathOf(36) first. The limit stays in
// force afterwards: after 100 more stores, 200 - 64 = 136 is first and the newest is kept.
TEST(ThumbCache, AFewerLimitLetsTheFirstStoredGoAndHoldsAfter)
{
    ThumbCache cache;
    for (int i = 0; i < 100; ++i)
        cache.store(tile(), pathOf(i));
    cache.keepAtMost(64);
    EXPECT_EQ(cache.count(), 64);
    EXPECT_EQ(cache.order().first(), pathOf(36));
    for (int i = 100; i < 200; ++i)
        cache.store(tile(), pathOf(i));
    EXPECT_EQ(cache.count(), 64);
    EXPECT_EQ(cache.order().first(), pathOf(136));
    EXPECT_TRUE(cache.contains(pathOf(199)));
}

TEST(ThumbCache, RemoveClearsImageAndPlace)
{
    ThumbCache cache;
    cache.store(tile(), pathOf(1));
    cache.store(tile(), pathOf(2));
    cache.remove(pathOf(1));
    EXPECT_FALSE(cache.contains(pathOf(1)));
    EXPECT_EQ(cache.order(), QList<QString>{pathOf(2)});
}

// The gate holds the worker, so the second request for the same path is seen while the first is
// still queued. It is merged into the same decode, leaving one pending and making one call, even
// though it comes from a different requester.
TEST(ThumbLoader, DecodesOffTheMainThreadAndMergesOnePath)
{
    ThumbCache cache;
    FakeDecoder decoder;
    QSemaphore gate;
    decoder.gate = &gate;
    ThumbLoader loader(cache, decoder.function(), 2);
    int a = 0, b = 0;
    // The address of a local int serves only as the requester's identity; releaseAll takes the
    // same pointer later.
    loader.request(pathOf(1), true, &a);
    loader.request(pathOf(1), true, &b);
    EXPECT_EQ(loader.pending(), 1);
    // This releases more permits than any decode needs, so no decode can stay blocked.
    gate.release(10);
    settleUntil([&] { return cache.contains(pathOf(1)); });
    EXPECT_EQ(decoder.calls, 1);
    EXPECT_FALSE(decoder.threads.contains(QThread::currentThread()));
    // Cached: asking again decodes nothing.
    loader.request(pathOf(1), true, &a);
    EXPECT_EQ(loader.pending(), 0);
}

// Asked for a fit in 20 x 20, the 64 x 40 decode keeps its aspect ratio and arrives as 20 x 12
// alongside the loaded signal. The cache still holds the full 64 x 40 image. A request without a
// size delivers a null image of size 0 x 0. The (-2, -2) default tells that apart from no signal
// at all.
TEST(ThumbLoader, MakesTheFittedCopyOnTheWorkerAndHandsItOverWithTheResult)
{
    ThumbCache cache;
    ThumbLoader loader(cache, [](const QString &, bool) { return tile(64, 40); }, 1);
    QHash<QString, QSize> fittedWhenLoaded;
    QObject::connect(&loader, &ThumbLoader::loaded, [&](const QString &path, const QImage &fitted) {
        fittedWhenLoaded.insert(path, fitted.size());
    });
    int cell = 0;
    loader.request(pathOf(1), true, &cell, QSize(20, 20));
    loader.request(pathOf(2), true, &cell);
    settleUntil([&] { return loader.pending() == 0; });
    EXPECT_EQ(fittedWhenLoaded.value(pathOf(1)), QSize(20, 12)) << "64x40 fitted in 20x20";
    EXPECT_EQ(fittedWhenLoaded.value(pathOf(2), QSize(-2, -2)), QSize(0, 0)) << "no size asked for, no copy";
    EXPECT_EQ(cache.image(pathOf(1)).size(), QSize(64, 40));
}

// One worker takes pathOf(0) and blocks at the gate while 49 requests queue. releaseAll drops
// every queued request of that requester but lets the started decode finish. That leaves one
// pending request, one call and pathOf(0) as the only entry cached.
TEST(ThumbLoader, DropsQueuedDecodesNobodyWantsAndFinishesStartedOnes)
{
    ThumbCache cache;
    FakeDecoder decoder;
    QSemaphore gate;
    decoder.gate = &gate;
    ThumbLoader loader(cache, decoder.function(), 1);
    int cell = 0;
    for (int i = 0; i < 50; ++i)
        loader.request(pathOf(i), true, &cell);
    // The one worker took the first request at once; the rest wait.
    settleUntil([&] { return loader.pool().activeThreadCount() == 1; });
    loader.releaseAll(&cell);
    EXPECT_EQ(loader.pending(), 1);
    gate.release(100);
    settleUntil([&] { return loader.pending() == 0; });
    EXPECT_EQ(decoder.calls, 1);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_TRUE(cache.contains(pathOf(0)));
}

// The worker is busy with pathOf(0). Queued are 1, 2 and 5 as ahead, and 3 and 4 as shown now;
// then 2 is asked for again as shown now, which merges, so 6 are pending rather than 7, and moves
// it up. Shown-now requests run first, newest first: 2, 4, 3. Then come the ahead requests, newest
// first: 5, 1.
TEST(ThumbLoader, ShownNowGoesNewestFirstBeforeAheadAndARepeatedRequestMovesUp)
{
    ThumbCache cache;
    FakeDecoder decoder;
    QSemaphore gate;
    decoder.gate = &gate;
    ThumbLoader loader(cache, decoder.function(), 1);
    int cell = 0;
    loader.request(pathOf(0), true, &cell);
    settleUntil([&] { return loader.pool().activeThreadCount() == 1; });
    using Urgency = ThumbLoader::Urgency;
    loader.request(pathOf(1), true, &cell, {}, Urgency::ahead);
    loader.request(pathOf(2), true, &cell, {}, Urgency::ahead);
    loader.request(pathOf(3), true, &cell);
    loader.request(pathOf(4), true, &cell);
    loader.request(pathOf(5), true, &cell, {}, Urgency::ahead);
    // Came into view while it waited.
    loader.request(pathOf(2), true, &cell);
    EXPECT_EQ(loader.pending(), 6);
    gate.release(100);
    settleUntil([&] { return loader.pending() == 0; });
    EXPECT_EQ(decoder.paths, (QStringList{pathOf(0), pathOf(2), pathOf(4), pathOf(3), pathOf(5), pathOf(1)}));
}

// The second constructor argument marks the view obscured. Shown like that it neither decodes nor
// stores anything, however long it waits.
TEST(Thumb, ObscuredNeverDecodesNorTouchesTheCache)
{
    ThumbCache cache;
    FakeDecoder decoder;
    ThumbLoader loader(cache, decoder.function(), 1);
    Shot shot;
    shot.path = pathOf(7);
    Thumb thumb(shot, true, nullptr, &loader);
    thumb.resize(100, 60);
    thumb.show();
    settleUntil([&] { return false; }, 40);
    EXPECT_EQ(decoder.calls, 0);
    EXPECT_EQ(cache.count(), 0);
    EXPECT_TRUE(thumb.image().isNull());

    // Revealed: it loads, and a second view of the same file hits the cache.
    thumb.setShot(shot, false);
    settleUntil([&] { return !thumb.image().isNull(); });
    EXPECT_EQ(decoder.calls, 1);
    // A second view of the same path gets its image from the cache at once, with no events
    // processed and no new decode.
    Thumb second(shot, false, nullptr, &loader);
    second.show();
    EXPECT_FALSE(second.image().isNull());
    EXPECT_EQ(decoder.calls, 1);
}

// pathOf(1) decodes to a null image. Showing the view again, or giving it the same path with other
// fields changed, does not start another decode.
TEST(Thumb, MissingFileIsNotRetriedUntilItsKeyChanges)
{
    ThumbCache cache;
    FakeDecoder decoder;
    decoder.missing = {pathOf(1)};
    ThumbLoader loader(cache, decoder.function(), 1);
    Shot shot;
    shot.path = pathOf(1);
    Thumb thumb(shot, false, nullptr, &loader);
    thumb.show();
    settleUntil([&] { return decoder.calls == 1 && loader.pending() == 0; });
    // Shown again, or handed the same shot with other fields: no new decode.
    thumb.hide();
    thumb.show();
    shot.name = QStringLiteral("renamed");
    thumb.setShot(shot, false);
    settleUntil([&] { return false; }, 40);
    EXPECT_EQ(decoder.calls, 1);
    EXPECT_TRUE(thumb.image().isNull());

    // Obscuring and then revealing does count as a new try, so calls goes to 2.
    thumb.setShot(shot, true);
    thumb.setShot(shot, false);
    settleUntil([&] { return decoder.calls == 2 && loader.pending() == 0; });
    EXPECT_EQ(decoder.calls, 2);
    // A new path decodes; pathOf(2) is not among the missing paths, so the image arrives.
    shot.path = pathOf(2);
    thumb.setShot(shot, false);
    settleUntil([&] { return !thumb.image().isNull(); });
    EXPECT_EQ(decoder.calls, 3);
}

// Once the first view is destroyed and the path removed from the cache, a new view of the same
// shot decodes again, for two calls in all.
TEST(Thumb, RemovedPathDecodesAgain)
{
    ThumbCache cache;
    FakeDecoder decoder;
    ThumbLoader loader(cache, decoder.function(), 1);
    Shot shot;
    shot.path = pathOf(3);
    {
        Thumb thumb(shot, false, nullptr, &loader);
        thumb.show();
        settleUntil([&] { return cache.contains(shot.path); });
    }
    cache.remove(shot.path);
    Thumb again(shot, false, nullptr, &loader);
    again.show();
    settleUntil([&] { return cache.contains(shot.path); });
    EXPECT_EQ(decoder.calls, 2);
}

// A temporary home, with a 1200 x 800 blue PNG whose name contains a space so that the URI's
// encoding can be checked.
class DesktopThumbnails : public ::testing::Test {
protected:
    testing_support::TempHome home;
    QString source = home.path("Library/Screenshot one.png");

    void SetUp() override
    {
        QImage big(1200, 800, QImage::Format_RGB32);
        big.fill(Qt::blue);
        ASSERT_TRUE(big.save(source));
    }
};

// Decoding with writing allowed gives a 640-wide result and writes a thumbnail under
// cache/thumbnails/xx-large in the temporary home.
TEST_F(DesktopThumbnails, SecondVisitReadsWhatTheFirstWrote)
{
    const QImage made = ThumbLoader::decodeFile(source, true);
    ASSERT_EQ(made.width(), 640);
    const QString file = desktop_thumbnails::thumbnailPath(source, QStringLiteral("xx-large"));
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(file.startsWith(home.path("cache/thumbnails/xx-large/")));
    // The user bits are masked out because they repeat the owner's bits for the current user. What
    // is left must be exactly owner read and write: nothing for group or others, and no execute.
    const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFileInfo(file).permissions() & ~userBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QImage written(file);
    // The text keys record the source as a fully encoded file URL, with the space as %20, its
    // modification time in seconds and its original 1200 x 800 size.
    EXPECT_EQ(written.text("Thumb::URI"), QUrl::fromLocalFile(source).toString(QUrl::FullyEncoded));
    EXPECT_TRUE(written.text("Thumb::URI").endsWith("Screenshot%20one.png"));
    EXPECT_EQ(written.text("Thumb::MTime"), QString::number(QFileInfo(source).lastModified().toSecsSinceEpoch()));
    EXPECT_EQ(written.text("Thumb::Image::Width"), "1200");
    EXPECT_EQ(written.text("Thumb::Image::Height"), "800");
    // Compressed: not a file of the raw pixels (three bytes each).
    EXPECT_LT(QFileInfo(file).size(), written.width() * written.height());

    // A second visit reads the blue image back from the file and writes no second file.
    EXPECT_EQ(desktop_thumbnails::read(source, 640).pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(QDir(home.path("cache/thumbnails/xx-large")).entryList(QDir::Files).size(), 1);
}

// With false, the decode still returns an image but writes no file. With true a file is written,
// but moving the source's time an hour back makes the stored time disagree, so read gives a null
// image, as it does once the source is deleted.
TEST_F(DesktopThumbnails, StaleOrSensitiveThumbnailsAreNotUsedOrWritten)
{
    // Sensitive: never written. Stale (older time) or source gone: not used.
    ASSERT_FALSE(ThumbLoader::decodeFile(source, false).isNull());
    EXPECT_FALSE(QFileInfo::exists(desktop_thumbnails::thumbnailPath(source, QStringLiteral("xx-large"))));

    ASSERT_FALSE(ThumbLoader::decodeFile(source, true).isNull());
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_TRUE(desktop_thumbnails::read(source, 640).isNull());
    QFile::remove(source);
    EXPECT_TRUE(desktop_thumbnails::read(source, 640).isNull());
}

// Seventeen small previews leave at most 16 cached. Large previews push out older ones to keep
// totalCost within maxCost, while the newest, pathOf(106), stays.
TEST(PreviewCache, KeepsAtMostSixteen)
{
    GalleryPreviewCache cache;
    for (int i = 0; i < 17; ++i)
        cache.store(tile(100, 100), pathOf(i));
    EXPECT_LE(cache.count(), 16);
    EXPECT_LE(cache.totalCost(), GalleryPreviewCache::maxCost);
    // The cost bound: seven 1600 x 1000 previews do not fit in 96 MiB.
    for (int i = 0; i < 7; ++i)
        cache.store(tile(1600, 1000), pathOf(100 + i));
    EXPECT_LE(cache.totalCost(), GalleryPreviewCache::maxCost);
    EXPECT_TRUE(cache.contains(pathOf(106)));
}

// Both loads block at the gate, so the cancel lands before either decode finishes. Only the kept
// load reports ready and is cached; the kept token itself is not needed.
TEST(PreviewLoader, CancelledLoadCachesNothing)
{
    GalleryPreviewCache cache;
    QSemaphore gate;
    PreviewLoader loader(cache, [&](const QString &) {
        gate.acquire();
        return tile(50, 50);
    });
    int reported = 0;
    QObject::connect(&loader, &PreviewLoader::ready, [&] { ++reported; });
    const quint64 dropped = loader.load(pathOf(1));
    const quint64 kept = loader.load(pathOf(2));
    loader.cancel(dropped);
    gate.release(2);
    settleUntil([&] { return reported == 1; });
    EXPECT_FALSE(cache.contains(pathOf(1)));
    EXPECT_TRUE(cache.contains(pathOf(2)));
    Q_UNUSED(kept);
}

// A page whose file gave no image showed the progress indicator for ever:
// the failure is told, for the page to say so; a cancelled one stays silent.
TEST(PreviewLoader, AFileThatGivesNoImageIsToldAndCachesNothing)
{
    // pathOf(1) and pathOf(3) both decode to null images; only pathOf(2) gives one.
    GalleryPreviewCache cache;
    PreviewLoader loader(cache, [](const QString &path) { return path == pathOf(2) ? tile(50, 50) : QImage(); });
    QList<quint64> failed;
    QObject::connect(&loader, &PreviewLoader::failed, [&](quint64 token, const QString &) { failed << token; });
    int ready = 0;
    QObject::connect(&loader, &PreviewLoader::ready, [&] { ++ready; });
    const quint64 broken = loader.load(pathOf(1));
    const quint64 cancelled = loader.load(pathOf(3));
    loader.cancel(cancelled);
    loader.load(pathOf(2));
    settleUntil([&] { return ready == 1 && !failed.isEmpty(); });
    // The extra fixed wait gives a late failed signal from the cancelled load time to arrive
    // before the checks.
    settleUntil([&] { return false; }, 40);
    // Only the uncancelled broken load reports a failure, with its own token; the cancelled load
    // stays silent even though its file also gave no image.
    EXPECT_EQ(failed, QList<quint64>{broken});
    EXPECT_FALSE(cache.contains(pathOf(1)));
    EXPECT_TRUE(cache.contains(pathOf(2)));
}
