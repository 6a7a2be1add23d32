// The inspector at 100,000 shots: the main thread's time per focus change
// while the arrow keys move through the gallery order (the form updated in
// place, the preview and the found items worked out on workers).
//
//   inspector_bench [--count N] [--moves N] [--files DIR] [--look SECONDS]
//
// --look shows the inspector on the first shot (tags, codes, found items)
// for that long instead of timing, to look at it, e.g. under Xvfb with a
// window manager: `import -window root look.png`.
// Without --files the catalogue's paths name files that do not exist, which
// leaves the decode out; with a folder of PNGs (bench/make_library) each
// focus change also starts a real decode.
#include <QApplication>
#include <QCommandLineParser>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "core/database.h"
#include "core/defaults_suite.h"
#include "core/settings.h"
#include "inspector/inspector_view.h"
#include "platform/symbols.h"
#include "platform/process_start.h"
#include "store/store.h"
#include "stall_meter.h"
#include "stall_tracer.h"

namespace {

const QStringList words = {"invoice", "meeting", "budget", "deploy", "error", "ticket", "review", "login",
                           "calendar", "report", "total", "notes", "build", "release", "design", "chat"};

QString text(QRandomGenerator &random, int index)
{
    QStringList lines;
    for (int line = 0; line < 30; ++line) {
        QStringList words12;
        for (int i = 0; i < 12; ++i)
            words12.append(words[random.bounded(words.size())]);
        lines.append(words12.join(QLatin1Char(' ')));
    }
    lines.append(QStringLiteral("see https://example.com/ticket/%1 or mail ops%1@example.com by 2025-03-%2")
                     .arg(index)
                     .arg(1 + index % 28));
    return lines.join(QLatin1Char('\n'));
}

double threadCpuMs()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void settle(int ms)
{
    // The loop waits as the application's does, so the main thread's CPU time counts work only.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // The allocator as the program's window has it.
    process_start::prepare();
    process_start::heapOnHugePages(argv);
    QApplication app(argc, argv);
    // The icons the program falls back on, as it sets them up.
    symbols::installFallbackTheme(QApplication::palette());
    QCommandLineParser parser;
    parser.addOption({"count", "shots in the catalogue", "N", "100000"});
    parser.addOption({"moves", "focus changes timed", "N", "300"});
    parser.addOption({"files", "a folder of images to point the shots at", "DIR"});
    parser.addOption({"look", "show the inspector this long instead of timing", "SECONDS"});
    parser.process(app);
    const int count = parser.value("count").toInt();
    const int moves = parser.value("moves").toInt();

    QStringList files;
    if (parser.isSet("files")) {
        QDirIterator it(parser.value("files"), {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        files.sort();
    }

    QTemporaryDir home;
    const QString catalogue = home.filePath("lumbrix.sqlite");
    {
        LumbrixError error;
        auto db = Database::open(catalogue, &error);
        QRandomGenerator random(11);
        const TimeStamp newest = nowTimeStamp();
        for (int start = 0; start < count; start += 1000) {
            db->transaction([&] {
                for (int i = start; i < std::min(count, start + 1000); ++i) {
                    Shot shot;
                    shot.path = files.isEmpty() ? home.filePath(QStringLiteral("missing/%1.png").arg(i))
                                                : files.at(i % files.size());
                    shot.name = QFileInfo(shot.path).fileName();
                    shot.date = newest - double(i) * 300.0;
                    shot.added = shot.date;
                    shot.bytes = 150000 + i;
                    shot.width = 1920;
                    shot.height = 1080;
                    const qint64 id = db->insert(shot);
                    db->setOCR(id, text(random, i), {});
                    if (i % 7 == 0)
                        db->setTags(id, {QStringLiteral("work"), QStringLiteral("project:lumbrix")});
                    if (i % 11 == 0)
                        db->setCodes(id, {QStringLiteral("https://example.com/%1").arg(i)});
                }
                return true;
            });
        }
    }

    DefaultsSuite suite(home.filePath("suite.json"));
    StoreDependencies deps;
    deps.isMenuBarHelper = false;
    deps.cataloguePath = catalogue;
    deps.suite = &suite;
    Store store(std::move(deps));
    store.setFilter(Filter::all());
    InspectorView view(store, [](const Shot &) {});
    view.resize(300, 700);
    view.show();
    store.setSelection({store.ordered().at(0).id});
    view.flush();
    settle(300);
    if (parser.isSet("look")) {
        view.setWindowTitle(QStringLiteral("Inspector"));
        // Tall enough for every section of the first shot.
        view.resize(320, 1450);
        settle(parser.value("look").toInt() * 1000);
        return 0;
    }

    std::vector<double> times, storeTimes, viewTimes, stalls, cpu;
    times.reserve(size_t(moves));
    StallMeter meter;
    // LUMBRIX_STALL_TRACE=1: the main thread's stacks in the stalls of all moves.
    QTimer beats;
    const std::unique_ptr<StallTracer> tracer = stallTracerFromEnvironment(beats);
    for (int i = 0; i < moves; ++i) {
        meter.restart();
        const double cpuBefore = threadCpuMs();
        QElapsedTimer timer;
        timer.start();
        store.move(MoveDirection::right, false);
        const qint64 moved = timer.nsecsElapsed();
        view.flush();
        const qint64 flushed = timer.nsecsElapsed();
        QApplication::processEvents();
        times.push_back(timer.nsecsElapsed() / 1e6);
        storeTimes.push_back(moved / 1e6);
        viewTimes.push_back((flushed - moved) / 1e6);
        // A key repeat's pace; the answers of the workers come in meanwhile.
        settle(30);
        stalls.push_back(meter.longestMs());
        cpu.push_back(threadCpuMs() - cpuBefore);
    }
    if (tracer)
        tracer->report("focus changes", 24);
    std::sort(stalls.begin(), stalls.end());
    std::printf("longest main-thread stall per focus change, the workers' answers included: median %.2f ms, p95 %.2f ms, worst %.2f ms\n",
                stalls[stalls.size() / 2], stalls[size_t(double(stalls.size()) * 0.95)], stalls.back());
    std::sort(cpu.begin(), cpu.end());
    // Independent of how busy the machine is: what the main thread itself computed.
    std::printf("main-thread CPU time per focus change, the workers' answers included: median %.2f ms, p95 %.2f ms, worst %.2f ms\n",
                cpu[cpu.size() / 2], cpu[size_t(double(cpu.size()) * 0.95)], cpu.back());
    std::sort(times.begin(), times.end());
    std::sort(storeTimes.begin(), storeTimes.end());
    std::sort(viewTimes.begin(), viewTimes.end());
    std::printf("of which the store's move: median %.2f ms, worst %.2f ms; the inspector's update: median %.2f ms, worst %.2f ms\n",
                storeTimes[storeTimes.size() / 2], storeTimes.back(), viewTimes[viewTimes.size() / 2], viewTimes.back());
    std::printf("inspector focus change at %d shots (%d moves): median %.2f ms, p95 %.2f ms, worst %.2f ms (limit 16 ms)\n",
                count, moves, times[times.size() / 2], times[size_t(double(times.size()) * 0.95)], times.back());
    return times.back() <= 16.0 ? 0 : 1;
}
