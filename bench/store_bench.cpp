// The library store over a catalogue of 100,000 synthetic shots: reload, the
// derived lists after a reload and on a repeated read, one search keystroke
// (ids, lists and the excerpts of the cells on screen), the longest stall of
// the main thread while the other process's commit is taken in, a favourite
// is toggled, the sensitive shots are locked again and the rules run, and
// peak memory.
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
#include <ctime>
#include <cstring>
#include <memory>

#include "core/automation_rule.h"
#include "core/database.h"
#include "core/defaults_suite.h"
#include "core/settings.h"
#include "store/store.h"

namespace {

int shotCount = 100000;
QString cataloguePath;
QString openedCatalogue;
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

// The owner says yes at once.
class GrantingAuthenticator : public OwnerAuthenticator {
public:
    bool canEvaluate() override { return true; }
    void authenticate(const QString &, std::function<void(Outcome)> reply) override { reply(Outcome::granted); }
};

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The longest time the main thread spent away from its event loop while
// `work` ran and then while the event loop turned until `done` held (or
// `limitMs` passed): what a window would freeze for. Reported as the main
// thread's own processor time too, which other programs on a busy machine
// do not lengthen. The gallery's lists are read after every change of the
// shots, as a gallery would.
struct Stall {
    double wallMs = 0;
    double cpuMs = 0;
};

Stall longestStall(const std::function<void()> &work, const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    const QMetaObject::Connection reading = QObject::connect(store.get(), &Store::shotsChanged, [] {
        store->visible();
        store->sections();
    });
    Stall longest;
    auto step = [&](const std::function<void()> &body) {
        const qint64 wall = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        body();
        longest.wallMs = std::max(longest.wallMs, double(clock.nsecsElapsed() - wall) / 1e6);
        longest.cpuMs = std::max(longest.cpuMs, double(threadCpuNs() - cpu) / 1e6);
    };
    step([&] {
        work();
        store->sections();
    });
    while (!done() && clock.elapsed() < limitMs)
        step([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    QObject::disconnect(reading);
    if (!done())
        std::printf("  (did not finish within %d ms)\n", limitMs);
    return longest;
}

void printStalls()
{
    store->setQuery(QString());
    store->runSearch();
    store->setFilter(Filter::inbox());
    store->reload();
    store->sections();
    int published = 0;
    const QMetaObject::Connection counting = QObject::connect(store.get(), &Store::shotsChanged, [&] { ++published; });

    // The other process writes one note; the poll loop (every 2 s) finds it.
    {
        auto other = Database::open(openedCatalogue);
        const qint64 id = store->shots().at(store->shots().size() / 2).id;
        const int before = published;
        QElapsedTimer took;
        took.start();
        const Stall stall = longestStall([&] { other->setNote(id, QStringLiteral("from the other process")); },
                                         [&] { return published > before; }, 10000);
        std::printf("main-thread stall, reload after the other process's commit: %.1f ms (its own time %.1f ms; "
                    "published after %lld ms)\n",
                    stall.wallMs, stall.cpuMs, qint64(took.elapsed()));
    }

    // One favourite toggle on a shot in the inbox.
    {
        const Shot shot = store->visible().at(10);
        const Stall stall = longestStall([&] { store->toggleFavorite(shot); }, [] { return true; }, 0);
        std::printf("main-thread stall, favourite toggle: %.1f ms (its own time %.1f ms)\n", stall.wallMs, stall.cpuMs);
        store->toggleFavorite(store->visible().at(10));
    }

    // A loss of focus: nothing unlocked, then one sensitive shot unlocked.
    {
        const Stall plain = longestStall([] { store->lockSensitive(); }, [] { return true; }, 0);
        Shot secret;
        for (const Shot &shot : store->shots()) {
            if (!shot.sensitive.isEmpty()) {
                secret = shot;
                break;
            }
        }
        store->withAccess({secret}, [] {});
        QCoreApplication::processEvents();
        const Stall unlocked = longestStall([] { store->lockSensitive(); }, [] { return true; }, 0);
        std::printf("main-thread stall, re-lock: %.1f ms (its own time %.1f ms) with nothing unlocked, %.1f ms (%.1f ms) "
                    "with one shot unlocked\n",
                    plain.wallMs, plain.cpuMs, unlocked.wallMs, unlocked.cpuMs);
        // The unlock answered while the application was not active locks
        // again after a while: that falls here, not into the next row.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < store->reactivationWaitMs + 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    // A rules pass over the whole library as after a text batch, the rules
    // having run before.
    {
        AutomationRule rule;
        rule.containsText = QStringLiteral("receipt shipping");
        rule.tag = QStringLiteral("orders");
        store->settings().setAutomationRules({rule});
        store->applyAutomationRules();
        auto other = Database::open(openedCatalogue);
        other->setOCR(store->shots().at(5).id, QStringLiteral("receipt shipping today"), {});
        store->reload();
        // As after a text batch: the reload that precedes the pass works out
        // the gallery's lists on its worker.
        store->sections();
        const int before = published;
        const Stall stall = longestStall([] { store->applyAutomationRulesInBackground(); },
                                         [&] { return published > before; }, 20000);
        std::printf("main-thread stall, rules pass: %.1f ms (its own time %.1f ms)\n", stall.wallMs, stall.cpuMs);
        store->settings().setAutomationRules({});
    }

    // Whether the excerpts of a search are empty.
    {
        store->setQuery(QStringLiteral("in"));
        store->runSearch();
        QElapsedTimer took;
        took.start();
        const bool empty = store->snippets().isEmpty();
        std::printf("are the excerpts of \"in\" empty (%s): %.1f ms\n", empty ? "yes" : "no", took.nsecsElapsed() / 1e6);
        store->setQuery(QString());
        store->runSearch();
    }
    QObject::disconnect(counting);
    store->setFilter(Filter::all());
}

void setUp()
{
    folder = std::make_unique<QTemporaryDir>();
    const QString path = cataloguePath.isEmpty() ? folder->filePath(QStringLiteral("lumbrix.sqlite")) : cataloguePath;
    openedCatalogue = path;
    if (!QFile::exists(path))
        buildCatalogue(path);
    suite = std::make_unique<DefaultsSuite>(folder->filePath(QStringLiteral("suite.json")));
    StoreDependencies deps;
    deps.isMenuBarHelper = false;
    deps.cataloguePath = path;
    deps.authenticator = std::make_shared<GrantingAuthenticator>();
    deps.suite = suite.get();
    // As a window's store: the pipelines' and the rules' writes on a worker.
    deps.scanInBackground = true;
    QElapsedTimer timer;
    timer.start();
    store = std::make_unique<Store>(std::move(deps));
    std::printf("start-up with the first reload (every group and collection computed): %.0f ms\n",
                double(timer.elapsed()));
    printStalls();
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

// Select All at 100,000 shots and the states the menus and the multiple-
// selection pane work out from it: range 0 as they did (a copy of every
// selected shot each), range 1 as they do (counted in the gallery's list).
void BM_SelectAllStates(benchmark::State &state)
{
    store->reload();
    store->setQuery(QString());
    store->setFilter(Filter::all());
    store->runSearch();
    qint64 counted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store->setSelection({});
        state.ResumeTiming();
        store->selectAll();
        if (state.range(0) == 0) {
            counted = store->selectedShots().size();
            qint64 bytes = 0;
            for (const Shot &shot : store->selectedShots())
                bytes += shot.bytes;
            benchmark::DoNotOptimize(bytes);
        } else {
            const QSet<qint64> &selection = store->selection();
            bool any = false;
            for (const Shot &shot : store->visible()) {
                if (selection.contains(shot.id)) {
                    any = true;
                    break;
                }
            }
            benchmark::DoNotOptimize(any);
            counted = 0;
            qint64 bytes = 0;
            for (const Shot &shot : store->visible()) {
                if (selection.contains(shot.id)) {
                    ++counted;
                    bytes += shot.bytes;
                }
            }
            benchmark::DoNotOptimize(bytes);
        }
    }
    state.counters["selected"] = double(counted);
}

} // namespace

BENCHMARK(BM_SelectAllStates)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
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
