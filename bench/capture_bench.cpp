// A main-screen capture as the user feels it, in the main window's process:
// from the capture request to the shot catalogued, to it selected, to the
// shelf painted on screen and to the shelf's thumbnail painted. Run by
// bench/capture.sh under Xvfb, with the screenshot tool it built.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/role.h"
#include "app/shell.h"
#include "app/shell_dependencies.h"
#include "capture/capture_shelf.h"
#include "core/settings.h"
#include "gallery/thumb.h"
#include "store/store.h"

namespace {

// Starts nothing: the companion stays out of the measurement.
class NoLauncher : public ProcessLauncher {
public:
    bool startDetached(const QString &, const QStringList &, QString *) override { return true; }
};

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Milliseconds from the request to each step of one capture; -1 for a step
// not reached.
struct Steps {
    double catalogued = -1;
    double selected = -1;
    double shelfPainted = -1;
    double thumbPainted = -1;
};

// Notes the paints of the shelf: a paint is on screen once the event loop
// turns after it, so the time is taken at that turn.
class ShelfWatch : public QObject {
public:
    CaptureShelf *shelf = nullptr;
    QElapsedTimer clock;
    Steps *steps = nullptr;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !steps || !shelf || !shelf->panel() || !shelf->view())
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != shelf->panel())
            return false;
        Steps *current = steps;
        if (current->shelfPainted < 0 && !m_shelfPending) {
            m_shelfPending = true;
            QTimer::singleShot(0, this, [this, current] {
                current->shelfPainted = clock.nsecsElapsed() / 1e6;
                m_shelfPending = false;
            });
        }
        auto *thumb = qobject_cast<Thumb *>(watched);
        if (thumb && !thumb->image().isNull() && current->thumbPainted < 0 && !m_thumbPending) {
            m_thumbPending = true;
            QTimer::singleShot(0, this, [this, current] {
                current->thumbPainted = clock.nsecsElapsed() / 1e6;
                m_thumbPending = false;
            });
        }
        return false;
    }

private:
    bool m_shelfPending = false;
    bool m_thumbPending = false;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double mean(const std::vector<double> &values)
{
    if (values.empty())
        return -1;
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / double(values.size());
}

} // namespace

int main(int argc, char **argv)
{
    QString tool;
    int runs = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--tool")
            tool = QString::fromLocal8Bit(argv[i + 1]);
        else if (QByteArray(argv[i]) == "--runs")
            runs = std::max(1, QByteArray(argv[i + 1]).toInt());
    }

    QApplication app(argc, argv);
    StoreDependencies dependencies =
        shell_dependencies::forRole(Role::mainApplication, {QStringLiteral("lumbrix")});
    dependencies.captureTool = tool;
    auto *shelf = dynamic_cast<CaptureShelf *>(dependencies.shelf.get());
    const std::unique_ptr<Store> store = Store::createOrExit(dependencies);
    NoLauncher launcher;
    Shell shell(Role::mainApplication, *store, &launcher);
    shell.start();
    runFor(2000);

    ShelfWatch watch;
    watch.shelf = shelf;
    app.installEventFilter(&watch);

    // The thumbnail is shown at once only when no text is waiting to be read.
    store->settings().setRunOCR(false);
    store->settings().setCaptureDelay(0);

    const qint64 shotsBefore = store->shots().size();
    std::printf("main-screen capture in the main window, %d runs each over %lld shots (median / mean ms)\n", runs,
                shotsBefore);
    // From the main window's menu the windows stay; from the tray window the
    // application's windows are hidden first and given time to leave the screen.
    for (const bool dismissPanel : {false, true}) {
        std::vector<double> catalogued, selected, shelfPainted, thumbPainted;
        for (int run = 0; run < runs; ++run) {
            if (shelf)
                shelf->hide();
            runFor(300);
            Steps steps;
            watch.steps = &steps;
            QElapsedTimer &clock = watch.clock;
            // The new shot is the one with an id above every id catalogued before.
            qint64 newest = 0;
            for (const Shot &shot : store->shots())
                newest = std::max(newest, shot.id);
            const auto noteCatalogued = QObject::connect(store.get(), &Store::shotsChanged, [&] {
                if (steps.catalogued >= 0)
                    return;
                for (const Shot &shot : store->shots()) {
                    if (shot.id > newest) {
                        steps.catalogued = clock.nsecsElapsed() / 1e6;
                        return;
                    }
                }
            });
            const auto noteSelected = QObject::connect(store.get(), &Store::selectionChanged, [&] {
                const QSet<qint64> &selection = store->selection();
                if (steps.selected < 0 && selection.size() == 1 && *selection.begin() > newest)
                    steps.selected = clock.nsecsElapsed() / 1e6;
            });
            clock.start();
            store->capture(CaptureMode::screen, dismissPanel);
            QElapsedTimer limit;
            limit.start();
            while ((steps.thumbPainted < 0 || steps.selected < 0) && limit.elapsed() < 10000)
                runFor(1);
            QObject::disconnect(noteCatalogued);
            QObject::disconnect(noteSelected);
            watch.steps = nullptr;
            if (steps.selected < 0 || steps.thumbPainted < 0) {
                std::fprintf(stderr, "capture_bench: run %d did not finish (status: %s)\n", run + 1,
                             qPrintable(store->status()));
                return 1;
            }
            catalogued.push_back(steps.catalogued);
            selected.push_back(steps.selected);
            shelfPainted.push_back(steps.shelfPainted);
            thumbPainted.push_back(steps.thumbPainted);
            runFor(200);
        }
        std::printf(dismissPanel ? "  from the tray window (windows hidden first)\n" : "  from the window's menu\n");
        std::printf("    tool ended, shot catalogued   %7.1f / %7.1f\n", median(catalogued), mean(catalogued));
        std::printf("    shot selected                 %7.1f / %7.1f\n", median(selected), mean(selected));
        std::printf("    shelf painted                 %7.1f / %7.1f   (target 500 ms)\n", median(shelfPainted),
                    mean(shelfPainted));
        std::printf("    shelf's thumbnail painted     %7.1f / %7.1f\n", median(thumbPainted), mean(thumbPainted));
    }
    return 0;
}
