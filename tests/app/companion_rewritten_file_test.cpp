// A screenshot written again under its own name while the companion runs, as
// tools that write in place do: the real folder watcher and scans on a worker.
#include <QDir>
#include <QFile>

#include <cstdio>

#include "app/shell_dependencies.h"
#include "gallery/thumb_cache.h"
#include "gallery/thumb_loader.h"
#include "store/store_actions_fixture.h"
#include "store/store_keeping_fixture.h"
#include "support/event_wait.h"

using namespace store_testing;
using testing_support::waitFor;

namespace {

// The bytes of a PNG screenshot of `size`.
QByteArray screenshotBytes(const QString &scratch, QSize size, int seed)
{
    if (!writeScreenshot(scratch, size, seed))
        return {};
    QFile file(scratch);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// How a test writes a file in two steps, with a scan between them.
struct Rewrite {
    const char *name;
    // The first step; the file may stay open for the second.
    std::function<void(QFile &file)> first;
    std::function<void(QFile &file)> second;
    QSize pictureAfter;
};

} // namespace

class CompanionRewrittenFileTest : public KeepingTest {
protected:
    // The companion's store as the shell gets it, with a recogniser that
    // reads what the file holds when it reads it.
    std::unique_ptr<Store> makeCompanion()
    {
        StoreDependencies deps = keepingDependencies();
        deps.isMenuBarHelper = true;
        deps.scanInBackground = true;
        deps.now = [] { return nowTimeStamp(); };
        deps.makeWatcher = shell_dependencies::folderWatching;
        deps.analysers.recognizeText = [](const QString &path) -> std::optional<QString> {
            return QStringLiteral("read %1 bytes").arg(QFileInfo(path).size());
        };
        return std::make_unique<Store>(std::move(deps));
    }

    static std::optional<Shot> row(Database &db, const QString &path)
    {
        const std::optional<qint64> id = db.idOfPath(path);
        return id ? db.shot(*id) : std::nullopt;
    }

    // The row records the file as it is now and its text was read from it.
    static bool readAsItIs(Database &db, const QString &path)
    {
        const std::optional<Shot> shot = row(db, path);
        const qint64 bytes = QFileInfo(path).size();
        return shot && shot->bytes == bytes && shot->ocrDone
            && shot->ocr == QStringLiteral("read %1 bytes").arg(bytes);
    }
};

TEST_F(CompanionRewrittenFileTest, AShotWrittenAgainUnderItsNameIsReadAgainKeepingWhatTheUserGaveIt)
{
    const QByteArray whole = screenshotBytes(home.path("scratch/whole.png"), QSize(640, 400), 1);
    const QByteArray other = screenshotBytes(home.path("scratch/other.png"), QSize(300, 200), 2);
    ASSERT_GT(whole.size(), 8000);
    ASSERT_NE(other.size(), whole.size());
    const auto writeWhole = [](const QByteArray &bytes) {
        return [bytes](QFile &file) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
            file.close();
        };
    };
    const QList<Rewrite> rewrites = {
        // The rest comes while the writer keeps the file open.
        {"Screenshot in two steps.png",
         [&](QFile &file) {
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(whole.left(8000));
             file.flush();
         },
         [&](QFile &file) {
             file.write(whole.mid(8000));
             file.close();
         },
         QSize(640, 400)},
        {"Screenshot filled later.png", writeWhole(QByteArray()), writeWhole(whole), QSize(640, 400)},
        // As `cat other.png > shot.png`.
        {"Screenshot overwritten.png", writeWhole(whole), writeWhole(other), QSize(300, 200)},
    };

    auto companion = makeCompanion();
    Database &db = companion->database();
    for (const Rewrite &rewrite : rewrites) {
        SCOPED_TRACE(rewrite.name);
        const QString path = QDir(sources).filePath(QString::fromUtf8(rewrite.name));
        QFile file(path);
        rewrite.first(file);
        ASSERT_TRUE(waitFor([&] { return readAsItIs(db, path); }, 15000));
        const qint64 id = *db.idOfPath(path);
        ASSERT_TRUE(db.setTags(id, {"kept"}) && db.setNote(id, "my note") && db.setFavorite(id, true));

        rewrite.second(file);
        EXPECT_TRUE(waitFor([&] { return readAsItIs(db, path); }, 15000))
            << "row of " << row(db, path)->bytes << " bytes: " << row(db, path)->ocr.toStdString();
        const Shot shot = *row(db, path);
        EXPECT_EQ(shot.id, id) << "the same row";
        EXPECT_EQ(QSize(shot.width, shot.height), rewrite.pictureAfter);
        EXPECT_EQ(shot.tags, QStringList{"kept"});
        EXPECT_EQ(shot.note, "my note");
        EXPECT_TRUE(shot.favorite);
        EXPECT_TRUE(waitFor([&] { return row(db, path)->phash != 0; }));
    }
    // And the list the companion shows has the rows as they are.
    ASSERT_TRUE(waitFor([&] {
        return companion->shots().size() == rewrites.size()
            && std::all_of(companion->shots().cbegin(), companion->shots().cend(),
                           [](const Shot &shot) { return shot.bytes == QFileInfo(shot.path).size(); });
    }));
}

// The companion finds the file written again; the window, which only reads
// the catalogue, drops the thumbnail it decoded of the older file (its
// previews follow the same signal).
TEST_F(CompanionRewrittenFileTest, TheOpenWindowShowsTheNewPictureOfAShotTheCompanionFoundWrittenAgain)
{
    struct Case {
        const char *name;
        // A tool that saves by renaming a finished file over the name.
        bool renamedOver;
        QColor after;
        QSize sizeAfter;
    };
    const Case cases[] = {
        {"Screenshot overwritten.png", false, Qt::blue, QSize(300, 200)}, // as `cat other.png > shot.png`
        {"Screenshot renamed over.png", true, Qt::green, QSize(640, 400)}, // the same dimensions
    };
    const auto picture = [](QColor colour, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };

    auto companion = makeCompanion();
    DefaultsSuite windowSuite(suitePath);
    Environment windowEnv;
    StoreDependencies deps = keepingDependencies(&windowSuite, &windowEnv);
    deps.scanInBackground = true;
    deps.now = [] { return nowTimeStamp(); };
    Store window(std::move(deps));
    ThumbCache thumbs;
    ThumbLoader thumbLoader(thumbs, {}, 1);
    QObject::connect(&window, &Store::thumbnailStale, &thumbLoader, &ThumbLoader::forgetFile);
    // As a view does: what it shows went stale, it asks again.
    const int view = 0;
    QObject::connect(&thumbLoader, &ThumbLoader::stale,
                     [&](const QString &path) { thumbLoader.request(path, false, &view); });
    const auto shows = [&](const QString &path, QColor colour) {
        const QImage image = thumbs.image(path);
        return !image.isNull() && image.pixelColor(image.width() / 2, image.height() / 2) == colour;
    };
    const auto windowHas = [&](const QString &path, QSize size) {
        const QList<Shot> shots = window.shots();
        return std::any_of(shots.cbegin(), shots.cend(), [&](const Shot &shot) {
            return shot.path == path && QSize(shot.width, shot.height) == size
                && shot.bytes == QFileInfo(path).size();
        });
    };

    QStringList paths;
    for (const Case &c : cases) {
        paths << QDir(sources).filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(picture(Qt::red, QSize(640, 400)).save(paths.last()));
    }
    for (const QString &path : std::as_const(paths)) {
        ASSERT_TRUE(waitFor([&] { return windowHas(path, QSize(640, 400)); }, 15000)) << path.toStdString();
        thumbLoader.request(path, false, &view);
        ASSERT_TRUE(waitFor([&] { return shows(path, Qt::red); })) << path.toStdString();
    }
    const qint64 firstID = *companion->database().idOfPath(paths.first());

    for (qsizetype i = 0; i < paths.size(); ++i) {
        const Case &c = cases[i];
        const QImage after = picture(c.after, c.sizeAfter);
        if (c.renamedOver) {
            const QString finished = home.path("scratch/finished.png");
            QDir().mkpath(QFileInfo(finished).path());
            ASSERT_TRUE(after.save(finished));
            ASSERT_EQ(std::rename(QFile::encodeName(finished).constData(), QFile::encodeName(paths[i]).constData()), 0);
        } else {
            QFile file(paths[i]);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(after.save(&file, "PNG"));
        }
    }
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(waitFor([&] { return windowHas(paths[i], c.sizeAfter); }, 15000)) << "the window's row";
        EXPECT_TRUE(waitFor([&] { return shows(paths[i], c.after); })) << "the window's thumbnail";
    }
    EXPECT_EQ(companion->database().idOfPath(paths.first()), firstID) << "the same row";
}
