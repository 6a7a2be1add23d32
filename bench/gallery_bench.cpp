// The gallery at 100,000 shots, under a real X server (Xvfb): frame times of a
// scroll from top to bottom with thumbnails cached, thumbnails made per second
// on all cores beside vipsthumbnail, a search keystroke to the repainted grid,
// the first and second visit of the same rows (the second reads the desktop's
// thumbnail cache), and peak memory with the thumbnail cache full.
//
//   gallery_bench --library DIR [--rows N] [--decode N] [--look DIR] [--catalogue FILE]
//
// DIR holds the PNGs (bench/make_library --count 100000 --unique 1000 --nested).
#include <QApplication>
#include <QCommandLineParser>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

#include "core/content_group.h"
#include "core/database.h"
#include "core/defaults_suite.h"
#include "core/settings.h"
#include "core/shot_file.h"
#include "gallery/gallery_grid.h"
#include "gallery/gallery_model.h"
#include "gallery/gallery_view.h"
#include "gallery/paged_view.h"
#include "gallery/shot_cell.h"
#include "gallery/thumb_cache.h"
#include "gallery/thumb_loader.h"
#include "platform/process_start.h"
#include "store/store.h"

namespace {

long memoryKB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

const QStringList words = {"invoice", "meeting", "budget", "deploy", "error", "ticket", "review", "login",
                           "calendar", "report", "total", "notes", "build", "release", "design", "chat"};

QString text(QRandomGenerator &random)
{
    QStringList line;
    for (int i = 0; i < 24; ++i)
        line.append(words[random.bounded(words.size())]);
    return line.join(QLatin1Char(' '));
}

void buildCatalogue(const QString &path, const QStringList &files)
{
    QElapsedTimer timer;
    timer.start();
    LumbrixError error;
    auto db = Database::open(path, &error);
    QRandomGenerator random(7);
    const TimeStamp newest = nowTimeStamp();
    for (qsizetype start = 0; start < files.size(); start += 1000) {
        db->transaction([&] {
            for (qsizetype i = start; i < std::min(files.size(), start + 1000); ++i) {
                Shot shot;
                shot.path = files[i];
                shot.name = QFileInfo(files[i]).fileName();
                shot.date = newest - double(i) * 300.0;
                shot.added = shot.date;
                shot.bytes = 150000 + i;
                shot.width = 1920;
                shot.height = 1080;
                shot.filed = i % 3 == 0;
                const qint64 id = db->insert(shot);
                db->setOCR(id, text(random), i % 97 == 0 ? QStringList{QStringLiteral("password")} : QStringList());
                if (i % 13 == 0)
                    db->setFavorite(id, true);
            }
            return true;
        });
    }
    std::printf("catalogue of %lld shots built in %.1f s\n", qlonglong(files.size()), timer.elapsed() / 1000.0);
}

void settle(int ms = 0)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (timer.elapsed() < ms);
}

struct Figures {
    double median, p95, worst;
};

Figures figuresOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[size_t(times.size() * 0.95)], times.back()};
}

void clearCache(ThumbCache &cache)
{
    for (const QString &path : cache.order())
        cache.remove(path);
}

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

struct Visit {
    double seconds;
    // The main thread's own work in it (scrolls, paints, taking results in),
    // which both visits pay alike.
    double mainBusy;
};

// Scrolls `rows` cells' worth of the grid a screen at a time, waiting at each
// stop until the thumbnails on screen are there and painted.
Visit visit(GalleryGrid &grid, ThumbLoader &loader, int screens)
{
    QElapsedTimer timer;
    timer.start();
    const double busyBefore = threadSeconds();
    QScrollBar *bar = grid.verticalScrollBar();
    bar->setValue(0);
    for (int s = 0; s < screens; ++s) {
        bar->setValue(s * grid.viewport()->height());
        grid.requestVisibleThumbnails();
        // Sleeps until a result comes in: a loop that polls would count its
        // own spinning as the main thread's work and take a core from the decodes.
        while (loader.pending() > 0)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The last results' cells are painted in the turn after they came in.
        QApplication::processEvents();
    }
    return {timer.elapsed() / 1000.0, threadSeconds() - busyBefore};
}

} // namespace

int main(int argc, char **argv)
{
    // As the program does before anything else.
    process_start::prepare();
    QTemporaryDir home;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString dir = home.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(dir);
        qputenv(name, dir.toUtf8());
    }
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"library", "PNG folder", "dir"},
                       {"rows", "screens visited in the first/second visit", "n", "40"},
                       {"decode", "files decoded for the throughput figure", "n", "2000"},
                       {"look", "folder for screenshots of the views", "dir"},
                       {"catalogue", "catalogue of the library, built there when missing and reused after", "file"},
                       {"only", "run only: decode, visit, scroll, search, memory", "part"}});
    parser.process(app);
    const int cores = QThread::idealThreadCount();
    const auto runs = [&](const char *part) { return !parser.isSet("only") || parser.value("only") == QLatin1String(part); };

    QStringList files;
    for (QDirIterator it(parser.value("library"), {"*.png"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files.append(it.next());
    std::sort(files.begin(), files.end());
    if (files.isEmpty()) {
        std::fprintf(stderr, "no PNGs under --library\n");
        return 2;
    }
    std::printf("Lumbrix gallery benchmark: %lld shots, %d cores\n", qlonglong(files.size()), cores);

    // 1. Thumbnails per second on all cores, beside vipsthumbnail.
    const int decodeCount = std::min<int>(parser.value("decode").toInt(), int(files.size()));
    QStringList sample;
    for (int i = 0; i < decodeCount; ++i)
        sample.append(files[qsizetype(i) * (files.size() / decodeCount)]);
    if (runs("decode")) {
        QThreadPool pool;
        pool.setMaxThreadCount(cores);
        QElapsedTimer timer;
        timer.start();
        QtConcurrent::blockingMap(&pool, sample, [](const QString &path) { ThumbLoader::decodeFile(path, true); });
        const double ours = sample.size() / (timer.elapsed() / 1000.0);
        QTemporaryDir out;
        QProcess xargs;
        xargs.setProgram(QStringLiteral("sh"));
        xargs.setArguments({"-c", QStringLiteral("xargs -d '\\n' -P %1 -n 25 vipsthumbnail -s 640 -o '%2/%%s.png'").arg(cores).arg(out.path())});
        timer.restart();
        xargs.start();
        xargs.write(sample.join('\n').toUtf8());
        xargs.closeWriteChannel();
        xargs.waitForFinished(-1);
        const double vips = xargs.exitCode() == 0 ? sample.size() / (timer.elapsed() / 1000.0) : 0;
        std::printf("thumbnails (640 px, written to the desktop cache), %d files on %d cores: %.0f/s; "
                    "vipsthumbnail with %d processes: %.0f/s (x%.2f)%s\n",
                    int(sample.size()), cores, ours, cores, vips, vips > 0 ? ours / vips : 0.0,
                    xargs.exitCode() == 0 ? "" : "  [vipsthumbnail failed]");
        // The next steps start from an empty desktop cache.
        QDir(home.filePath("xdg_cache_home/thumbnails")).removeRecursively();
    }

    // 2. The catalogue and the window.
    const QString cataloguePath = parser.isSet("catalogue") ? parser.value("catalogue") : home.filePath("lumbrix.sqlite");
    if (!QFileInfo::exists(cataloguePath))
        buildCatalogue(cataloguePath, files);
    DefaultsSuite suite(home.filePath("suite.json"));
    StoreDependencies deps;
    deps.isMenuBarHelper = false;
    deps.cataloguePath = cataloguePath;
    deps.suite = &suite;
    Store store(std::move(deps));
    store.setFilter(Filter::all());
    ThumbCache &cache = ThumbCache::shared();
    ThumbLoader &loader = ThumbLoader::shared();
    loader.pool().setMaxThreadCount(cores);
    GalleryView view(store);
    view.resize(1200, 800);
    view.show();
    QElapsedTimer layoutTimer;
    layoutTimer.start();
    GalleryGrid &grid = view.grid();
    while (grid.verticalScrollBar()->maximum() == 0 || layoutTimer.elapsed() < 400)
        settle();
    std::printf("grid shown: %d rows, %d columns at %.0f pt\n", view.model().rowCount(), store.gridColumns,
                store.settings().thumbSize());

    // 3. First visit (decodes, writes the desktop cache), then the second
    // (reads it) over the same rows, with the process's cache emptied between.
    const int screens = parser.value("rows").toInt();
    if (runs("visit")) {
    clearCache(cache);
    const Visit first = visit(grid, loader, screens);
    clearCache(cache);
    const Visit second = visit(grid, loader, screens);
    const int cells = screens * (grid.viewport()->height() / 160 + 1) * store.gridColumns;
    std::printf("first visit of %d screens (~%d cells): %.2f s; second: %.2f s (x%.1f faster, target >= 10)\n",
                screens, cells, first.seconds, second.seconds, second.seconds > 0 ? first.seconds / second.seconds : 0.0);
    std::printf("  of which the main thread was busy: %.2f s in the first, %.2f s in the second\n", first.mainBusy,
                second.mainBusy);
    }
    if (cache.count() == 0) {
        for (int i = 0; i < 64; ++i)
            cache.store(ThumbLoader::decodeFile(files[i], false), files[i]);
    }

    // 4. Frame times of a scroll from top to bottom, thumbnails cached: every
    // cell on screen has its thumbnail in the cache before its frame is timed.
    std::vector<QImage> images;
    for (int i = 0; i < 64; ++i)
        images.push_back(cache.image(cache.order().value(i % std::max<qsizetype>(1, cache.order().size()))));
    QScrollBar *bar = grid.verticalScrollBar();
    if (runs("scroll")) {
        // What one new cell costs in its parts.
        QElapsedTimer part;
        part.start();
        for (int i = 0; i < 1000; ++i)
            ContentGroup::forShot(store.shots()[i]);
        const double groupUs = part.nsecsElapsed() / 1e6;
        part.restart();
        for (int i = 0; i < 1000; ++i)
            shot_cell::detailLabel(store.shots()[i], false);
        std::printf("  per new cell: content group %.1f us, detail label %.1f us\n", groupUs, part.nsecsElapsed() / 1e6);
    }
    // A scroll in wheel-sized steps, sampled at 60 places from top to bottom.
    const auto setting = [](const char *name, int fallback) {
        const int value = qEnvironmentVariableIntValue(name);
        return value > 0 ? value : fallback;
    };
    const int segments = setting("LUMBRIX_BENCH_PLACES", 60);
    const int framesPerSegment = setting("LUMBRIX_BENCH_STEPS", 25);
    const int stepPx = 120;
    const int frames = segments * framesPerSegment;
    std::vector<double> times, flushed, scrolled;
    std::vector<long> faults;
    QImage frameImage(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // Its pages in place before the first timed frame, as a window's backing store's are.
    frameImage.fill(Qt::white);
    if (runs("scroll")) {
    bar->setValue(0);
    settle(200);
    // The first scroll of a process, with whatever it sets up once: shown on
    // its own, before the frames.
    QElapsedTimer firstScroll;
    firstScroll.start();
    bar->setValue(1);
    const double firstScrollMs = firstScroll.nsecsElapsed() / 1e6;
    bar->setValue(0);
    settle(200);
    for (int f = 0; f < frames; ++f) {
        const int segmentStart = int(qint64(bar->maximum() - framesPerSegment * stepPx) * (f / framesPerSegment) / segments);
        const int target = std::min(bar->maximum(), segmentStart + (f % framesPerSegment) * stepPx);
        // Fill the cache for the rows about to show (not timed).
        const QModelIndex top = grid.indexAt(QPoint(20, 20));
        const int from = top.isValid() ? top.row() : 0;
        for (int row = std::max(0, from - 2 * store.gridColumns); row < std::min(view.model().rowCount(), from + 60); ++row) {
            if (const Shot *shot = view.model().shotAt(row); shot && !cache.contains(shot->path))
                cache.store(images[size_t(row) % images.size()], shot->path);
        }
        // The frame's work in the program: the scroll and a paint of the whole
        // viewport. Handing the frame to the X server is left out: under a
        // loaded Xvfb it measures the server, not the program.
        rusage usageBefore {};
        getrusage(RUSAGE_THREAD, &usageBefore);
        QElapsedTimer frame;
        frame.start();
        bar->setValue(target);
        scrolled.push_back(frame.nsecsElapsed() / 1e6);
        grid.viewport()->render(&frameImage);
        times.push_back(frame.nsecsElapsed() / 1e6);
        rusage usageAfter {};
        getrusage(RUSAGE_THREAD, &usageAfter);
        faults.push_back(usageAfter.ru_minflt - usageBefore.ru_minflt);
        QElapsedTimer shown;
        shown.start();
        grid.viewport()->repaint();
        flushed.push_back(frame.nsecsElapsed() / 1e6);
        QApplication::processEvents();
    }
    if (qEnvironmentVariableIsSet("LUMBRIX_BENCH_WORST")) {
        std::vector<size_t> order(times.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return times[a] > times[b]; });
        for (size_t i = 0; i < std::min<size_t>(12, order.size()); ++i)
            std::printf("  frame %zu (step %zu of its place): %.2f ms, scroll %.2f, %ld page faults\n", order[i],
                        order[i] % framesPerSegment, times[order[i]], scrolled[order[i]], faults[order[i]]);
    }
    const Figures scroll = figuresOf(times);
    std::printf("scroll top to bottom, %d frames of %d px, thumbnails cached: median %.2f ms, p95 %.2f ms, "
                "worst %.2f ms (targets p95 < 8, worst < 16)\n",
                frames, stepPx, scroll.median, scroll.p95, scroll.worst);
    std::printf("  the process's first scroll, before the frames: %.2f ms\n", firstScrollMs);
    const Figures scrollPart = figuresOf(scrolled);
    std::printf("  of which the scroll itself: median %.2f ms, p95 %.2f ms\n", scrollPart.median, scrollPart.p95);
    const Figures onScreen = figuresOf(flushed);
    std::printf("  the same frames painted again onto the X server: median %.2f ms, p95 %.2f ms, worst %.2f ms\n",
                onScreen.median, onScreen.p95, onScreen.worst);
    }

    // 5. A search keystroke to the repainted grid.
    bar->setValue(0);
    // As the search field does when it takes the focus, before the first key.
    store.prepareSearch();
    settle(200);
    std::vector<double> keys;
    bool shown = false;
    const QMetaObject::Connection arrived = QObject::connect(&store, &Store::snippetsChanged, &app, [&] { shown = true; });
    for (const QString &query : runs("search") ? QStringList{"i", "in", "inv", "invo", "invoice", "invoice t", "invoice to"} : QStringList{}) {
        // As the search field does: the search runs on the store's worker and
        // its result comes back through the event loop.
        QElapsedTimer step;
        step.start();
        shown = false;
        store.setQuery(query);
        store.runSearchInBackground();
        while (!shown)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double searchMs = step.nsecsElapsed() / 1e6;
        QApplication::processEvents();
        QApplication::processEvents();
        const double viewsMs = step.nsecsElapsed() / 1e6 - searchMs;
        grid.viewport()->repaint();
        keys.push_back(step.nsecsElapsed() / 1e6);
        std::printf("  \"%s\": %.1f ms (search on the worker %.1f, views %.1f, paint %.1f), %lld visible\n", qPrintable(query),
                    keys.back(), searchMs, viewsMs, keys.back() - searchMs - viewsMs, qlonglong(store.visible().size()));
    }
    QObject::disconnect(arrived);
    if (!keys.empty())
        std::printf("search keystroke to repainted grid: worst %.1f ms (target < 50)\n",
                    *std::max_element(keys.begin(), keys.end()));

    // 6. Memory with the thumbnail cache full of real thumbnails.
    store.setQuery(QString());
    store.runSearch();
    settle(100);
    clearCache(cache);
    for (int i = 0; cache.count() < ThumbCache::capacity && i < files.size(); ++i)
        cache.store(ThumbLoader::decodeFile(files[i], true), files[i]);
    std::printf("thumbnail cache full (%lld of %lld): resident %.0f MB, peak %.0f MB\n", qlonglong(cache.count()),
                qlonglong(ThumbCache::capacity), memoryKB("VmRSS:") / 1024.0, memoryKB("VmHWM:") / 1024.0);

    if (parser.isSet("look")) {
        const QString dir = parser.value("look");
        QDir().mkpath(dir);
        store.setQuery(QStringLiteral("invoice"));
        store.runSearch();
        settle(300);
        grid.requestVisibleThumbnails();
        while (loader.pending() > 0)
            settle(10);
        store.setSelection({view.model().shotAt(2)->id});
        settle(300);
        view.grab().save(dir + "/grid-search.png");
        store.settings().setGalleryLayout(GalleryLayout::gallery);
        settle(1500);
        view.grab().save(dir + "/paged.png");
    }
    return 0;
}
