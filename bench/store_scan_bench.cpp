// Scanning without hashing: indexing fresh screenshots into an empty catalogue,
// and the rescan of a large catalogue in which nothing changed. The whole
// program with hashing and peak memory is measured by bench/scan.sh.
// Usage: store_scan_bench [Google Benchmark flags]
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "core/database.h"
#include "core/defaults_suite.h"
#include "core/settings.h"
#include "store/store.h"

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

std::unique_ptr<Store> makeStore(const QString &home)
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

} // namespace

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
