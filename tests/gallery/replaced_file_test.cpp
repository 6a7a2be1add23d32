// A file replaced where it lies (a sync bringing a newer copy) keeps its path:
// what the views decoded of the older copy must not stay on screen.
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <atomic>

#include "gallery/gallery_grid.h"
#include "gallery/gallery_view.h"
#include "gallery/paged_view.h"
#include "gallery/preview_cache.h"
#include "gallery/thumb.h"
#include "gallery_fixture.h"
#include "support/event_wait.h"
#include "support/pixels_near.h"

using namespace gallery_testing;

namespace replaced_file_testing {

// The pictures on disk: one colour a path, changed by the test. A decode may
// be held at its start, after it has read the colour.
struct Pictures {
    QMutex mutex;
    QHash<QString, QColor> colours;
    std::atomic<int> decodes = 0;
    QSemaphore *gate = nullptr;

    QImage read(const QString &path, QSize size)
    {
        QColor colour;
        {
            QMutexLocker lock(&mutex);
            colour = colours.value(path, Qt::gray);
        }
        ++decodes;
        if (gate)
            gate->acquire();
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }
    void paint(const QString &path, QColor colour)
    {
        QMutexLocker lock(&mutex);
        colours.insert(path, colour);
    }
};

// Whether the drawing holds a patch near `colour`: 1 % of its pixels at least.
bool shows(const QImage &drawn, QColor colour)
{
    const qint64 near = testing_support::pixelsNear(drawn, colour);
    return near > 0 && near * 100 >= qint64(drawn.width()) * drawn.height();
}

} // namespace replaced_file_testing

using namespace replaced_file_testing;

class ReplacedFileTest : public GalleryTest {
protected:
    Pictures pictures;
    ThumbCache thumbs;
    ThumbLoader thumbLoader{thumbs, [this](const QString &path, bool) { return pictures.read(path, {160, 100}); }, 1};
    GalleryPreviewCache previewCache;
    PreviewLoader previews{previewCache, [this](const QString &path) { return pictures.read(path, {800, 500}); }};

    void SetUp() override
    {
        GalleryTest::SetUp();
        store->settings().setGroupByDay(false);
        // As the application wires them.
        QObject::connect(store.get(), &Store::thumbnailStale, &thumbLoader, &ThumbLoader::forgetFile);
        QObject::connect(store.get(), &Store::thumbnailStale, &previews, &PreviewLoader::forgetFile);
    }
};

// The grid's cell, the inspector's thumbnail and the page of the paged layout
// show the new picture once the store tells that the file was replaced.
TEST_F(ReplacedFileTest, EveryViewShowsTheNewPicture)
{
    const qint64 id = addShots(1).constFirst();
    const Shot shot = *store->database().shot(id);
    pictures.paint(shot.path, Qt::red);
    store->setSelection({id});

    GalleryView gallery(*store, nullptr, &thumbLoader);
    gallery.resize(700, 500);
    gallery.show();
    Thumb thumb(shot, false, nullptr, &thumbLoader);
    thumb.resize(200, 120);
    thumb.show();
    PagedView paged(*store, thumbLoader, nullptr, &previews);
    paged.resize(900, 600);
    paged.show();
    const auto grid = [&] { return gallery.grid().viewport()->grab().toImage(); };
    const auto page = [&] { return paged.pager().grab().toImage(); };
    ASSERT_TRUE(testing_support::waitFor([&] {
        return shows(grid(), Qt::red) && shows(thumb.image(), Qt::red) && shows(page(), Qt::red);
    }));

    pictures.paint(shot.path, Qt::blue);
    emit store->thumbnailStale(shot.path);
    EXPECT_TRUE(testing_support::waitFor([&] { return shows(grid(), Qt::blue) && !shows(grid(), Qt::red); }))
        << "the grid";
    EXPECT_TRUE(testing_support::waitFor([&] { return shows(thumb.image(), Qt::blue); })) << "the inspector's thumbnail";
    EXPECT_TRUE(testing_support::waitFor([&] { return shows(page(), Qt::blue) && !shows(page(), Qt::red); }))
        << "the page";
    EXPECT_TRUE(shows(thumbs.image(shot.path), Qt::blue));
}

// A decode that read the older copy and ends after the replacement was told
// must not put the old picture back into the cache.
TEST_F(ReplacedFileTest, ADecodeOfTheOlderCopyUnderWayIsDoneAgain)
{
    QSemaphore gate;
    pictures.gate = &gate;
    const QString path = home.library() + "/held.png";
    pictures.paint(path, Qt::red);
    Shot shot;
    shot.path = path;
    Thumb thumb(shot, false, nullptr, &thumbLoader);
    thumb.show();
    ASSERT_TRUE(testing_support::waitFor([&] { return pictures.decodes == 1; }));

    pictures.paint(path, Qt::blue);
    thumbLoader.forgetFile(path);
    gate.release(10);
    ASSERT_TRUE(testing_support::waitFor([&] { return thumbLoader.pending() == 0 && !thumb.image().isNull(); }));
    EXPECT_TRUE(shows(thumbs.image(path), Qt::blue));
    EXPECT_TRUE(shows(thumb.image(), Qt::blue));
    EXPECT_EQ(pictures.decodes, 2);
}
