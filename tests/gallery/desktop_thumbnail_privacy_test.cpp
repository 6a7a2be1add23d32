// What the gallery leaves in the desktop's shared thumbnail cache, with the
// real decoder and text recogniser: nothing of a shot whose text holds a
// secret, before or after the text was read.
#include <QApplication>
#include <QDirIterator>
#include <QFont>
#include <QPainter>

#include <algorithm>

#include "core/ocr.h"
#include "core/sensitive.h"
#include "core/thumbnail_files.h"
#include "gallery/gallery_view.h"
#include "gallery/thumb_cache.h"
#include "gallery/thumb_loader.h"
#include "store/store_fixture.h"
#include "support/event_wait.h"

using namespace store_testing;

namespace {

// Draws black 40-pixel text on white, one line every 80 pixels from a baseline of 100. Two lines
// give a 1200 × 280 image. The parent folder is created first so the PNG save can succeed; the
// ASSERT only returns from this helper.
void renderText(const QString &path, const QStringList &lines)
{
    QImage image(1200, 120 + 80 * int(lines.size()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(60, 100 + 80 * i, lines.at(i));
    painter.end();
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(image.save(path, "PNG"));
}

// The sources of every thumbnail file in the cache, by their Thumb::URI.
QStringList thumbnailSources(const QString &cacheHome)
{
    QStringList sources;
    // Walks every PNG below the cache's thumbnails folder, in subfolders too; a file without the
    // Thumb::URI text adds an empty string.
    QDirIterator it(cacheHome + "/thumbnails", {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        sources << QImage(it.next()).text("Thumb::URI");
    return sources;
}

} // namespace

TEST_F(StoreTest, NoDesktopThumbnailOfAShotWhoseTextHoldsASecret)
{
    const QString shots = home.path("Shots");
    const QString secret = shots + "/env.png";
    const QString harmless = shots + "/invoice.png";
    renderText(secret, {"API settings", "password: hunter2secret"});
    renderText(harmless, {"Invoice 2024", "Total due 42 EUR"});

    StoreDependencies deps = dependencies();
    // The real recogniser and sensitivity check replace the fixture's analysers, so the secret
    // shot is only marked once its text has really been read.
    deps.analysers.recognizeText = [](const QString &path) { return ocr::recognizeFile(path).text; };
    deps.analysers.sensitiveKinds = [](const QString &text) { return sensitive::kinds(text); };
    Store store(std::move(deps));
    store.setFilter(Filter::all());
    // The secret shot is dated 60 seconds after the harmless one.
    const qint64 secretID = insert(store.database(), shots, {.name = "env.png", .date = noon});
    insert(store.database(), shots, {.name = "invoice.png", .date = noon - 60});
    store.reload();

    // The first start: both are shown before their text was read.
    {
        // Cache, loader and view live only in this block, so the second start begins with nothing
        // decoded in memory.
        ThumbCache cache;
        ThumbLoader loader(cache, {}, 1);
        GalleryView view(store, nullptr, &loader);
        view.resize(900, 600);
        view.show();
        ASSERT_TRUE(testing_support::waitFor([&] {
            settle();
            return cache.contains(secret) && cache.contains(harmless);
        }));
        EXPECT_TRUE(thumbnailSources(home.path("cache")).isEmpty()) << "nothing is kept before the text was read";

        store.startOCR();
        // Real text recognition can be slow, so this wait allows 60 seconds.
        ASSERT_TRUE(testing_support::waitFor([&] {
            settle();
            return store.database().pendingOCR(1).isEmpty() && store.ocrRemaining() == 0;
        }, 60000));
        // The database can be done before the store's published shots say so, so this waits for
        // every shot to show ocrDone.
        ASSERT_TRUE(testing_support::waitFor([&] {
            settle();
            return std::all_of(store.shots().begin(), store.shots().end(), [](const Shot &shot) { return shot.ocrDone; });
        }));
        // On failure the message prints the recognised text, to tell misread text from a missed
        // secret.
        ASSERT_FALSE(store.database().shot(secretID)->sensitive.isEmpty()) << store.database().shot(secretID)->ocr.toStdString();
    }

    // The next start: the harmless shot's thumbnail is kept, the secret's never.
    ThumbCache cache;
    // A fresh cache makes the loader decode and write again, now that the sensitivity of each shot
    // is known.
    ThumbLoader loader(cache, {}, 1);
    GalleryView view(store, nullptr, &loader);
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(testing_support::waitFor([&] {
        settle();
        // Waiting for no pending loads as well means every write the loader makes is finished
        // before the cache folder is read.
        return cache.contains(harmless) && loader.pending() == 0;
    }));
    const QStringList sources = thumbnailSources(home.path("cache"));
    EXPECT_TRUE(sources.contains(QString::fromUtf8(thumbnail_files::uri(harmless)))) << sources.join(' ').toStdString();
    EXPECT_FALSE(sources.contains(QString::fromUtf8(thumbnail_files::uri(secret)))) << sources.join(' ').toStdString();
}
