// Difference hash of screenshot-sized PNGs (1920 × 1080), on one thread and on
// every core, beside findimagedupes fingerprinting the same files into a fresh
// database in the same run; and what confirming a near-duplicate costs once
// the hashes are near: decoding a candidate's detail, and comparing two.
//
//   perceptual_bench [--count=N] [benchmark options]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <random>

#include "core/look_alike.h"
#include "core/perceptual.h"

namespace {

int gCount = 1000;
QStringList gFiles;
double gSingleRate = 0;
double gParallelRate = 0;
double gDetailRate = 0;
double gCompareRate = 0;

// A window with a sidebar, a title bar and lines of text: what a screenshot
// mostly looks like to a PNG decoder.
QImage screenshot(int index)
{
    // The seed depends only on the index, so each index draws the same picture on every run and on
    // any thread; index 2, for example, seeds 15839.
    std::mt19937 rng(uint32_t(index) * 7919u + 1);
    std::uniform_int_distribution<int> shade(200, 250), width(200, 1500), pick(0, 5);
    const QStringList words = {"Invoice total", "Build failed", "Deploy finished", "Inbox (3)",
                               "Quarterly revenue report", "Settings › Privacy"};
    QImage image(1920, 1080, QImage::Format_RGB32);
    const int base = shade(rng);
    image.fill(QColor(base, base, base + 5 > 255 ? 255 : base + 5));
    QPainter p(&image);
    p.fillRect(0, 0, 1920, 38, QColor(60, 60, 70));
    // The sidebar is 20 levels darker than the background; because base is at least 200, its
    // channels stay between 180 and 235.
    p.fillRect(0, 38, 260, 1042, QColor(base - 20, base - 20, base - 15));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(Qt::black);
    // Text lines sit every 24 pixels from y = 80 to y = 1016, which makes 40 lines per shot.
    for (int y = 80; y < 1040; y += 24) {
        // The number after each line differs per shot and per line: index 3 at y = 80 writes
        // "#380".
        const QString line = words.at(pick(rng)) + QStringLiteral(" #%1").arg(index * 100 + y);
        p.drawText(290, y, line);
        // About one line in six gets a blue bar 200 to 1500 pixels wide under its text.
        if (pick(rng) == 0)
            p.fillRect(290, y + 4, width(rng), 3, QColor(30, 100, 200));
    }
    return image;
}

void makeFiles(const QString &folder)
{
    QList<int> indexes(gCount);
    std::iota(indexes.begin(), indexes.end(), 0);
    // All paths are appended before the parallel map starts, so worker threads only read gFiles
    // and each writes just its own index's file.
    gFiles.clear();
    for (int i : indexes)
        gFiles.append(folder + QStringLiteral("/Screenshot %1.png").arg(i, 4, 10, QLatin1Char('0')));
    // blockingMap runs on the global thread pool and returns only when every screenshot has been
    // saved.
    QtConcurrent::blockingMap(indexes, [&](int i) { screenshot(i).save(gFiles.at(i), "png"); });
}

void BM_HashOneThread(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        qint64 zeros = 0;
        for (const QString &file : gFiles)
            zeros += perceptual::hash(file) == 0;
        // The rate is files × 1000 / elapsed milliseconds, with at least 1 ms as the divisor: 1000
        // files in 2500 ms give 400 shots/s.
        gSingleRate = gFiles.size() * 1000.0 / std::max<qint64>(timer.elapsed(), 1);
        if (zeros)
            state.SkipWithError("a file did not hash");
    }
    state.SetItemsProcessed(state.iterations() * gFiles.size());
}
// There is one real-time iteration, because a second pass would read files already in the page
// cache.
BENCHMARK(BM_HashOneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_HashAllCores(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // blockingMapped returns the hashes in the order of gFiles, spreading the files over the
        // global pool's threads.
        const QList<qint64> hashes = QtConcurrent::blockingMapped(gFiles, [](const QString &file) {
            return perceptual::hash(file);
        });
        gParallelRate = gFiles.size() * 1000.0 / std::max<qint64>(timer.elapsed(), 1);
        if (hashes.contains(0))
            state.SkipWithError("a file did not hash");
    }
    state.SetItemsProcessed(state.iterations() * gFiles.size());
}
BENCHMARK(BM_HashAllCores)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// What a near-duplicate group pays per member on one thread: its file's
// detail, decoded when the duplicate review first meets it.
void BM_DetailOneThread(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        qint64 missing = 0;
        for (const QString &file : gFiles)
            missing += look_alike::detail(file).isNull();
        gDetailRate = gFiles.size() * 1000.0 / std::max<qint64>(timer.elapsed(), 1);
        if (missing)
            state.SkipWithError("a file gave no detail");
    }
    state.SetItemsProcessed(state.iterations() * gFiles.size());
}
BENCHMARK(BM_DetailOneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// And per pair measured: two details compared both ways (neighbours in the
// list, different pictures of one layout, compared in full).
void BM_CompareOneThread(benchmark::State &state)
{
    // At most 200 details are decoded before the timer starts, so the loop measures comparing
    // alone.
    const qsizetype count = std::min<qsizetype>(gFiles.size(), 200);
    QList<QImage> details;
    for (qsizetype i = 0; i < count; ++i)
        details.append(look_alike::detail(gFiles.at(i)));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        qint64 alike = 0;
        // count files give count − 1 neighbour pairs, each compared in both directions; a pair
        // counts as alike if either direction returns a negative share.
        for (qsizetype i = 0; i + 1 < count; ++i)
            alike += look_alike::unlikeShare(details.at(i), details.at(i + 1)) < 0
                || look_alike::unlikeShare(details.at(i + 1), details.at(i)) < 0;
        // Without this, the compiler could drop the comparisons, since alike is otherwise unused.
        benchmark::DoNotOptimize(alike);
        // Nanoseconds are used because pairs are fast: 199 pairs in 2,000,000 ns give 99,500
        // pairs/s.
        gCompareRate = double(count - 1) * 1e9 / double(std::max<qint64>(timer.nsecsElapsed(), 1));
    }
    state.SetItemsProcessed(state.iterations() * (count - 1));
}
BENCHMARK(BM_CompareOneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Seconds findimagedupes needs to fingerprint every file into a new database;
// negative when it is not installed or fails.
double findimagedupesSeconds(const QString &folder)
{
    // findExecutable searches PATH and returns an empty string when nothing is found.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("findimagedupes"));
    if (program.isEmpty())
        return -1;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    // The database is written inside the screenshot folder, and the "--" keeps the folder from
    // being read as an option.
    process.start(program, {QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-f"),
                            folder + QStringLiteral("/fingerprints.db"), QStringLiteral("--"), folder});
    // The wait has no timeout; a crash or a nonzero exit code also gives −1.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return timer.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets QGuiApplication start without a display, unless the caller set a
    // platform already.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<char *> benchmarkArgs;
    for (int i = 0; i < argc; ++i) {
        // "--count=" is taken out before the benchmark library parses the arguments; a non-number
        // reads as 0 and is raised to 1.
        if (qstrncmp(argv[i], "--count=", 8) == 0)
            gCount = std::max(1, atoi(argv[i] + 8));
        else
            benchmarkArgs.push_back(argv[i]);
    }
    int benchmarkArgc = int(benchmarkArgs.size());
    // The GUI application is created before any drawing because QPainter needs it to load fonts.
    QGuiApplication app(argc, argv);

    // The folder and every file in it are deleted when main returns, after findimagedupes has read
    // them.
    QTemporaryDir folder;
    std::printf("Writing %d PNGs of 1920 x 1080 into %s ...\n", gCount, qPrintable(folder.path()));
    makeFiles(folder.path());

    benchmark::Initialize(&benchmarkArgc, benchmarkArgs.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // findimagedupes runs once, after all benchmarks, on the same files.
    const double theirs = findimagedupesSeconds(folder.path());
    std::printf("\nperceptual::hash, one thread:   %8.1f shots/s\n", gSingleRate);
    std::printf("perceptual::hash, %2d threads:   %8.1f shots/s\n", QThreadPool::globalInstance()->maxThreadCount(),
                gParallelRate);
    std::printf("look_alike::detail, one thread: %8.1f shots/s\n", gDetailRate);
    std::printf("look_alike pair, one thread:    %8.1f pairs/s\n", gCompareRate);
    // A result of zero or less means no timing to compare against, so the ratios are skipped.
    if (theirs <= 0) {
        std::printf("findimagedupes not available: no comparison\n");
        return 0;
    }
    // Ratios are our rate over findimagedupes' rate; 3.0x means three times as many shots per
    // second.
    const double theirRate = gFiles.size() / theirs;
    std::printf("findimagedupes (fresh database): %8.1f shots/s\n", theirRate);
    std::printf("ratio, one thread:  %.1fx\n", gSingleRate / theirRate);
    std::printf("ratio, all threads: %.1fx\n", gParallelRate / theirRate);
    return 0;
}
