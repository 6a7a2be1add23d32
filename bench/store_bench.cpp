// The library store over a catalogue of 100,000 synthetic shots: reload, the
// derived lists after a reload and on a repeated read, one search keystroke
// (ids, lists and the excerpts of the cells on screen) and peak memory.
// Usage: store_bench [--shots=N] [--catalogue=PATH] [Google Benchmark flags]
// A catalogue named with --catalogue is built there once and reused by later
// runs (with the number of shots it was built with).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/database.h"
#include "core/defaults_suite.h"
#include "store/store.h"

namespace {

int shotCount = 100000;
QString cataloguePath;
std::unique_ptr<QTemporaryDir> folder;
std::unique_ptr<DefaultsSuite> suite;
std::unique_ptr<Store> store;

const QStringList words = {
    "invoice", "total", "account", "settings", "window", "terminal", "error", "message", "reply",
    "project", "budget", "meeting", "calendar", "status", "priority", "issue", "assignee", "commit",
    "branch", "deploy", "server", "client", "request", "response", "payment", "receipt", "order",
    "shipping", "delivery", "profile", "password", "security", "network", "display", "keyboard",
    "function", "class", "import", "return", "value", "string", "number", "document", "report",
    "summary", "chart", "table", "column", "filter", "search", "result", "preview", "export"};
const QStringList apps = {"Firefox", "Terminal", "Files", "Mail", "Editor", "Chat", "Calendar", "Spreadsheet"};

QString syntheticText(QRandomGenerator &random)
{
    QString text;
    const int lines = 15 + int(random.bounded(25));
    for (int line = 0; line < lines; ++line) {
        const int count = 3 + int(random.bounded(6));
        for (int w = 0; w < count; ++w) {
            if (w > 0)
                text += QLatin1Char(' ');
            text += words[random.bounded(words.size())];
        }
        text += QLatin1Char('\n');
    }
    return text;
}

long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void buildCatalogue(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    LumbrixError error;
    auto db = Database::open(path, &error);
    if (!db) {
        std::fprintf(stderr, "cannot create the catalogue: %s\n", qPrintable(error.message));
        std::exit(1);
    }
    QRandomGenerator random(42);
    const TimeStamp newest = nowTimeStamp();
    constexpr int batch = 500;
    for (int start = 0; start < shotCount; start += batch) {
        db->transaction([&] {
            for (int i = start; i < std::min(shotCount, start + batch); ++i) {
                Shot shot;
                shot.name = QStringLiteral("Screenshot %1.png").arg(i);
                shot.path = QStringLiteral("/library/%1/").arg(i / 1000) + shot.name;
                shot.date = newest - i * 600.0;
                shot.added = shot.date;
                shot.bytes = 200000 + i;
                shot.width = 1920;
                shot.height = 1080;
                shot.filed = i % 2 == 0;
                shot.appName = apps[i % apps.size()];
                shot.appAttributionTrusted = i % 3 != 0;
                const qint64 id = db->insert(shot);
                const QStringList sensitive = i % 97 == 0 ? QStringList{QStringLiteral("password")} : QStringList();
                db->setOCR(id, syntheticText(random), sensitive);
                if (i % 10 == 0)
                    db->setHash(id, qint64(random.generate64() | 1));
            }
            return true;
        });
    }
    std::printf("catalogue of %d shots built in %.1f s\n", shotCount, double(timer.elapsed()) / 1000.0);
}

void setUp()
{
    folder = std::make_unique<QTemporaryDir>();
    const QString path = cataloguePath.isEmpty() ? folder->filePath(QStringLiteral("lumbrix.sqlite")) : cataloguePath;
    if (!QFile::exists(path))
        buildCatalogue(path);
    suite = std::make_unique<DefaultsSuite>(folder->filePath(QStringLiteral("suite.json")));
    StoreDependencies deps;
    deps.isMenuBarHelper = false;
    deps.cataloguePath = path;
    deps.suite = suite.get();
    QElapsedTimer timer;
    timer.start();
    store = std::make_unique<Store>(std::move(deps));
    std::printf("start-up with the first reload (every group and collection computed): %.0f ms\n",
                double(timer.elapsed()));
    store->setFilter(Filter::all());
    // Where a keystroke's time goes.
    for (const QString &prefix : {QStringLiteral("i"), QStringLiteral("in"), QStringLiteral("inv")}) {
        QElapsedTimer step;
        step.start();
        const auto ids = store->database().searchIDs(prefix);
        const double idsMs = step.nsecsElapsed() / 1e6;
        step.restart();
        store->setQuery(prefix);
        store->runSearch();
        const double searchMs = step.nsecsElapsed() / 1e6;
        step.restart();
        const auto &order = store->ordered();
        const double listsMs = step.nsecsElapsed() / 1e6;
        step.restart();
        for (qsizetype i = 0; i < std::min<qsizetype>(40, order.size()); ++i)
            store->snippets().value(order[i].id);
        const double snippetsMs = step.nsecsElapsed() / 1e6;
        std::printf("keystroke %-3s: %lld ids %.1f ms; search %.1f ms, lists %.1f ms, 40 excerpts %.1f ms\n",
                    qPrintable(prefix), qint64(ids ? ids->size() : 0), idsMs, searchMs, listsMs, snippetsMs);
    }
}

void BM_Reload(benchmark::State &state)
{
    for (auto _ : state)
        store->reload();
}

void BM_VisibleAndSectionsAfterReload(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        store->reload();
        state.ResumeTiming();
        benchmark::DoNotOptimize(store->visible().size());
        benchmark::DoNotOptimize(store->sections().size());
        benchmark::DoNotOptimize(store->ordered().size());
    }
}

void BM_VisibleAndSectionsRepeated(benchmark::State &state)
{
    store->reload();
    store->sections();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store->visible().size());
        benchmark::DoNotOptimize(store->sections().size());
        benchmark::DoNotOptimize(store->ordered().size());
        benchmark::DoNotOptimize(store->inboxCount());
    }
}

// One keystroke: the search, the lists the gallery reads, and the excerpts of
// the first screenful of cells.
void BM_Keystroke(benchmark::State &state)
{
    const QStringList prefixes = {QStringLiteral("i"), QStringLiteral("in"), QStringLiteral("inv")};
    const QString prefix = prefixes[state.range(0) - 1];
    qint64 matched = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store->setQuery(QString());
        store->runSearch();
        state.ResumeTiming();
        store->setQuery(prefix);
        store->runSearch();
        const auto &order = store->ordered();
        matched = store->visible().size();
        for (qsizetype i = 0; i < std::min<qsizetype>(40, order.size()); ++i)
            benchmark::DoNotOptimize(store->snippets().value(order[i].id).size());
    }
    state.counters["matched"] = double(matched);
}

} // namespace

BENCHMARK(BM_Reload)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VisibleAndSectionsAfterReload)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VisibleAndSectionsRepeated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Keystroke)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--shots=", 8) == 0)
            shotCount = std::atoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--catalogue=", 12) == 0)
            cataloguePath = QString::fromLocal8Bit(argv[i] + 12);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    setUp();
    benchmark::RunSpecifiedBenchmarks();
    store.reset();
    std::printf("peak memory: %.0f MB\n", double(peakKilobytes()) / 1024.0);
    benchmark::Shutdown();
    return 0;
}
