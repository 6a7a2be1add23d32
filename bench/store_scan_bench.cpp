// Scanning without hashing: indexing fresh screenshots into an empty catalogue,
// the rescan of a large catalogue in which nothing changed, and the rescan on
// a worker (nothing changed, 100 new files, the library folder moved) with the
// longest stall of the main thread until the result is published. The whole
// program with hashing and peak memory is measured by bench/scan.sh.
// Usage: store_scan_bench [Google Benchmark flags]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/database.h"
#include "core/defaults_suite.h"
#include "core/settings.h"
#include "store/catalogue_writes.h"
#include "store/store.h"

class StoreTestAccess {
public:
    // The scan, the pipelines it started and the reloads they asked for are
    // all done.
    static bool settled(const Store &store)
    {
        return !store.m_scanning && !store.m_building && !store.m_hashTask && !store.m_codesTask && !store.m_ocrTask
            && !store.m_hashReading && !store.m_codesReading && !store.m_ocrReading && store.m_writesInFlight == 0;
    }
};

namespace {

constexpr int freshFiles = 10000;
constexpr int unchangedShots = 100000;

std::unique_ptr<QTemporaryDir> folder;

// Screenshot-named PNGs: small ones, since indexing reads only a file's header.
void writeScreenshots(const QString &dir, int count, bool nested)
{
    QDir().mkpath(dir);
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QString seed;
    for (int i = 0; i < count; ++i) {
        // Hard links to a few small files: file systems cap the links of one.
        if (i % 10000 == 0) {
            seed = dir + QStringLiteral("/.seed%1.png").arg(i);
            image.save(seed, "PNG");
        }
        const QString sub = nested ? dir + QStringLiteral("/%1/%1-%2").arg(2020 + i / 24000).arg(1 + (i / 2000) % 12, 2, 10, QLatin1Char('0')) : dir;
        if (nested && i % 2000 == 0)
            QDir().mkpath(sub);
        const QString path = sub + QStringLiteral("/Screenshot_%1.png").arg(i, 6, 10, QLatin1Char('0'));
        if (::link(QFile::encodeName(seed).constData(), QFile::encodeName(path).constData()) != 0)
            std::perror("link");
    }
}

// `window`: as a window's store, whose pipelines read and write on a worker.
std::unique_ptr<Store> makeStore(const QString &home, bool window = false)
{
    static std::unique_ptr<DefaultsSuite> suite;
    suite = std::make_unique<DefaultsSuite>(home + QStringLiteral("/suite.json"));
    {
        Settings settings(*suite);
        settings.setSources({home + QStringLiteral("/Inbox")});
        settings.setLibraryRoot(home + QStringLiteral("/Library"));
        settings.setRunOCR(false);
    }
    StoreDependencies deps;
    deps.isMenuBarHelper = false;
    deps.cataloguePath = home + QStringLiteral("/lumbrix.sqlite");
    deps.suite = suite.get();
    deps.scanInBackground = window;
    return std::make_unique<Store>(std::move(deps));
}

void BM_IndexFreshScreenshots(benchmark::State &state)
{
    const QString home = folder->filePath(QStringLiteral("fresh"));
    writeScreenshots(home + QStringLiteral("/Inbox"), freshFiles, false);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(home + QStringLiteral("/lumbrix.sqlite"));
        QFile::remove(home + QStringLiteral("/lumbrix.sqlite-wal"));
        QFile::remove(home + QStringLiteral("/lumbrix.sqlite-shm"));
        auto store = makeStore(home);
        state.ResumeTiming();
        store->scan();
        state.PauseTiming();
        if (store->shots().size() != freshFiles)
            state.SkipWithError("not every file was indexed");
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * freshFiles);
}

void BM_RescanUnchanged(benchmark::State &state)
{
    const QString home = folder->filePath(QStringLiteral("large"));
    writeScreenshots(home + QStringLiteral("/Library"), unchangedShots, true);
    auto store = makeStore(home);
    store->scan();
    if (store->shots().size() != unchangedShots)
        state.SkipWithError("not every file was indexed");
    for (auto _ : state)
        store->scan();
    state.SetItemsProcessed(state.iterations() * unchangedShots);
}

// Runs `start`, then the event loop until the store has published its scan;
// returns the longest gap between two turns of the loop and the whole time.
std::pair<double, double> mainThreadStall(Store &store, const std::function<void()> &start)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 at = clock.nsecsElapsed();
        longest = std::max(longest, at - last);
        last = at;
        if (StoreTestAccess::settled(store))
            loop.quit();
    });
    last = clock.nsecsElapsed();
    start();
    longest = clock.nsecsElapsed() - last;
    last = clock.nsecsElapsed();
    tick.start();
    loop.exec();
    return {longest / 1e6, clock.nsecsElapsed() / 1e6};
}

// state.range(0): 0 nothing changed, 1 a hundred new files, 2 the library
// folder moved (every path new, every old one missing).
void BM_RescanOnAWorker(benchmark::State &state)
{
    const QString home = folder->filePath(QStringLiteral("worker%1").arg(state.range(0)));
    writeScreenshots(home + QStringLiteral("/Library/Old"), unchangedShots, true);
    auto store = makeStore(home, true);
    store->scan();
    if (store->shots().size() != unchangedShots)
        state.SkipWithError("not every file was indexed");
    // Hashed and read for codes, as a library that has been running is: the
    // figures are the scan's, not those of the pipelines' first pass.
    catalogue_writes::inChunks(store->database(), store->shots(), [&](const Shot &shot) {
        store->database().setHash(shot.id, 1);
        store->database().setCodes(shot.id, {});
    });
    store->reload();
    {
        QEventLoop settle;
        QTimer::singleShot(3000, &settle, &QEventLoop::quit);
        settle.exec();
    }
    double stall = 0;
    double total = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0) == 1) {
            writeScreenshots(home + QStringLiteral("/Library/New%1").arg(round), 100, false);
        } else if (state.range(0) == 2) {
            const QString from = home + QStringLiteral("/Library/%1").arg(round % 2 ? "Moved" : "Old");
            const QString to = home + QStringLiteral("/Library/%1").arg(round % 2 ? "Old" : "Moved");
            QDir().rename(from, to);
        }
        ++round;
        state.ResumeTiming();
        const auto [longest, whole] = mainThreadStall(*store, [&] { store->rescan(); });
        stall = std::max(stall, longest);
        total += whole;
    }
    state.counters["stall_ms"] = stall;
    state.counters["published_ms"] = total / double(state.iterations());
}

} // namespace

BENCHMARK(BM_RescanOnAWorker)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
// Once: a second move would overlap the pipelines' first pass over the rows
// the first one added.
BENCHMARK(BM_RescanOnAWorker)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IndexFreshScreenshots)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RescanUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    folder = std::make_unique<QTemporaryDir>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    folder.reset();
    return 0;
}
