// The main window's start-up as the user feels it, in one process started the
// way `lumbrix` starts: the time from process start to the first painted
// window and to the window showing the library's counts, and the longest
// stall of the event loop (the longest gap between two turns) during
// start-up, while typing in the search field and while another process
// commits to the catalogue; then its resident memory. With --companion, the
// tray companion over the same library instead: its resident memory after
// start, after a quick find and after two minutes idle. Run by
// bench/startup.sh under Xvfb.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <ctime>
#include <unistd.h>

#include "app/role.h"
#include "capture/quick_find_panel.h"
#include "app/shell.h"
#include "app/shell_dependencies.h"
#include "platform/process_start.h"
#include "store/store.h"

#include "stall_meter.h"
#include "stall_tracer.h"

namespace {

// Seconds since this process was started, from the kernel's record.
double secondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Field 22 (starttime), counted after the parenthesised command name.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double started = fields.value(19).toDouble() / double(sysconf(_SC_CLK_TCK));
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9 - started;
}

// Starts nothing: the benchmark measures the window alone.
class NoLauncher : public ProcessLauncher {
public:
    bool startDetached(const QString &, const QStringList &, QString *) override { return true; }
};

// Notes when a widget of the watched window is first painted, and the first
// paint after some condition holds.
class PaintWatch : public QObject {
public:
    std::function<bool()> countsShown;
    double painted = -1;
    double counts = -1;
    double offset = 0;
    QElapsedTimer clock;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            // Noted at the next turn, after the painted frame has been flushed.
            if (painted < 0 && m_pendingPaint == false) {
                m_pendingPaint = true;
                QTimer::singleShot(0, this, [this] { painted = offset + clock.nsecsElapsed() / 1e9; });
            }
            if (counts < 0 && !m_pendingCounts && countsShown && countsShown()) {
                m_pendingCounts = true;
                QTimer::singleShot(0, this, [this] { counts = offset + clock.nsecsElapsed() / 1e9; });
            }
        }
        return false;
    }

private:
    bool m_pendingPaint = false;
    bool m_pendingCounts = false;
};

// The process's memory from the kernel, in MB: resident (of it anonymous,
// what the program allocated, and file-backed: its libraries and mapped
// files) and the peak resident.
struct Memory {
    double resident = 0, anonymous = 0, files = 0, peak = 0;

    static Memory now()
    {
        Memory memory;
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return memory;
        for (const QByteArray &line : status.readAll().split('\n')) {
            const QList<QByteArray> words = line.simplified().split(' ');
            const double mb = words.value(1).toDouble() / 1024;
            if (words.first() == "VmRSS:")
                memory.resident = mb;
            else if (words.first() == "RssAnon:")
                memory.anonymous = mb;
            else if (words.first() == "RssFile:")
                memory.files = mb;
            else if (words.first() == "VmHWM:")
                memory.peak = mb;
        }
        return memory;
    }

    void print(const char *when) const
    {
        std::printf("  resident memory, %-12s %5.0f MB (%.0f MB anonymous, %.0f MB files; peak %.0f MB)\n", when,
                    resident, anonymous, files, peak);
    }
};

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename Pred>
bool runUntil(Pred pred, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred() && clock.elapsed() < ms)
        runFor(5);
    return pred();
}

} // namespace

void typeInto(QWidget *field, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QApplication::sendEvent(field, &release);
        runFor(120);
    }
}

// The companion as `lumbrix-menubar` starts it, over the library; what it
// keeps after start, after a quick find and after two minutes idle (target:
// 300 MB each).
int companion(int argc, char **argv, int settleSeconds, int idleSeconds)
{
    QApplication app(argc, argv);
    const QStringList arguments{QStringLiteral("lumbrix-menubar")};
    StoreDependencies dependencies = shell_dependencies::forRole(Role::companion, arguments);
    dependencies.isMenuBarHelper = true;
    const std::unique_ptr<Store> store = Store::createOrExit(std::move(dependencies));
    NoLauncher launcher;
    Shell shell(Role::companion, *store, &launcher);
    shell.start();
    runUntil([&] { return !store->shots().isEmpty(); }, 60000);
    runFor(settleSeconds * 1000);
    std::printf("the companion over %lld shots\n", qlonglong(store->shots().size()));
    Memory::now().print("after start");

    store->toggleQuickFind();
    runFor(500);
    QuickFindView *view = nullptr;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *found = qobject_cast<QuickFindView *>(widget))
            view = found;
    }
    if (!view || !view->field()) {
        std::fprintf(stderr, "startup_bench: quick find did not open\n");
        return 1;
    }
    typeInto(view->field(), QStringLiteral("invoice 2024"));
    runFor(1000);
    const qsizetype rows = view->rows().size();
    store->toggleQuickFind();
    runFor(1000);
    Memory::now().print("quick find");
    std::printf("  (quick find listed %lld rows)\n", qlonglong(rows));
    runFor(idleSeconds * 1000);
    Memory::now().print(QByteArray::number(idleSeconds / 60.0, 'g', 2).append(" min idle").constData());
    return 0;
}

int main(int argc, char **argv)
{
    process_start::prepare();
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--companion") {
            // Seconds to wait after the start and idle after the quick find.
            const auto seconds = [](const char *name, int fallback) {
                return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
            };
            return companion(argc, argv, seconds("LUMBRIX_BENCH_SETTLE", 60), seconds("LUMBRIX_BENCH_IDLE", 120));
        }
    }

    // As the program's own start does for its window: the time the second start takes counts.
    process_start::heapOnHugePages(argv);
    PaintWatch watch;
    watch.offset = secondsSinceProcessStart();
    watch.clock.start();

    QString catalogue;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--catalogue")
            catalogue = QString::fromLocal8Bit(argv[i + 1]);

    QApplication app(argc, argv);
    app.installEventFilter(&watch);
    const double stallsOffset = watch.offset + watch.clock.nsecsElapsed() / 1e9;
    StallMeter stalls;
    // LUMBRIX_STALL_TRACE=1: the main thread's stacks in start-up's stalls.
    QTimer beats;
    const std::unique_ptr<StallTracer> tracer = stallTracerFromEnvironment(beats, 20, 5);
    const QStringList arguments{QStringLiteral("lumbrix")};
    const double storeStarted = watch.offset + watch.clock.nsecsElapsed() / 1e9;
    const std::unique_ptr<Store> store =
        Store::createOrExit(shell_dependencies::forRole(Role::mainApplication, arguments));
    const double storeReady = watch.offset + watch.clock.nsecsElapsed() / 1e9;
    qint64 shotCount = -1;
    // What the window showed when its counts first painted.
    qint64 countsShots = -1;
    int countsInbox = -1;
    watch.countsShown = [&] {
        if (store->shots().isEmpty())
            return false;
        if (countsShots < 0) {
            countsShots = store->shots().size();
            countsInbox = store->inboxCount();
        }
        return true;
    };
    // When the groups and collections, worked out after the counts, were
    // first painted.
    double grouped = -1;
    QObject::connect(store.get(), &Store::contentGroupsChanged, &watch, [&] {
        if (store->libraryGrouped() && grouped < 0)
            QTimer::singleShot(0, &watch, [&] { grouped = watch.offset + watch.clock.nsecsElapsed() / 1e9; });
    });
    NoLauncher launcher;
    Shell shell(Role::mainApplication, *store, &launcher);
    shell.start();

    if (!runUntil([&] { return watch.painted >= 0 && watch.counts >= 0; }, 30000)) {
        std::fprintf(stderr, "startup_bench: the window never showed the library's counts\n");
        return 1;
    }
    shotCount = store->shots().size();
    // The groups and collections follow the counts; the stalls are taken
    // until a second after both.
    runUntil([&] { return grouped >= 0; }, 30000);
    runFor(1000);
    const double startupStallAt = stallsOffset + stalls.longestBeganMs() / 1000;
    const double startupStall = stalls.longestMs();
    if (tracer) {
        tracer->report("start-up");
        tracer->clear();
    }
    // After the report: printing it holds the main thread, and is no stall of the program's.
    stalls.restart();

    // Typing in the search field, one key every 120 ms, as a quick typist does.
    QLineEdit *search = nullptr;
    for (QLineEdit *field : shell.window()->findChildren<QLineEdit *>())
        if (field->placeholderText() == QLatin1String("Search text in shots"))
            search = field;
    double typingStall = -1;
    if (search) {
        search->setFocus();
        for (const QChar c : QStringLiteral("screenshot 2025")) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(search, &press);
            QApplication::sendEvent(search, &release);
            runFor(120);
        }
        runFor(1000);
        typingStall = stalls.longestMs();
        search->clear();
        runFor(1000);
        stalls.restart();
    }

    // Another process commits: the poll notices within two seconds and reloads.
    double commitStall = -1;
    if (!catalogue.isEmpty()) {
        for (int i = 0; i < 3; ++i) {
            // Waited for with the event loop running: a blocking wait here
            // would be counted as the window's own stall.
            QProcess writer;
            writer.start(QStringLiteral("sqlite3"),
                         {catalogue, QStringLiteral("UPDATE shots SET favorite = 1 - favorite WHERE id = %1").arg(i + 1)});
            runUntil([&] { return writer.state() == QProcess::NotRunning; }, 30000);
            runFor(2600);
        }
        commitStall = stalls.longestMs();
    }

    std::printf("start-up of the main window over %lld shots\n", shotCount);
    std::printf("  store created               %7.3f s   (%.1f ms in the store's start-up)\n", storeReady,
                (storeReady - storeStarted) * 1000);
    std::printf("  first painted window        %7.3f s   (target 0.3 s)\n", watch.painted);
    std::printf("  library's counts shown      %7.3f s   (target 1 s; %lld shots, %d in the inbox)\n", watch.counts,
                countsShots, countsInbox);
    std::printf("  groups and collections      %7.3f s   (%lld content groups, %lld collections)\n", grouped,
                qlonglong(store->contentGroups().size()), qlonglong(store->smartCounts().size()));
    std::printf("  before the first turn       %7.1f ms  (store and window made)\n", stalls.beforeFirstTurnMs());
    std::printf("  longest stall, start-up     %7.1f ms  (target 16 ms; from the first turn to 1 s after the groups;"
                " began at %.3f s)\n",
                startupStall, startupStallAt);
    if (typingStall >= 0)
        std::printf("  longest stall, typing       %7.1f ms  (target 16 ms)\n", typingStall);
    else
        std::printf("  longest stall, typing       no search field found\n");
    if (commitStall >= 0)
        std::printf("  longest stall, commits      %7.1f ms  (target 16 ms)\n", commitStall);
    Memory::now().print("at the end");
    return 0;
}
