// The user's actions on a large library as the user feels them: the main
// window and the real store over a catalogue of 100,000 shots, and for each
// action the time from the request until the window shows its result and the
// longest stall of the main thread in that time. Run under Xvfb
// (see bench/README.md). Each row of the table below is one action; a row is
// a preparation (not timed), the request, and the test that the result is
// published.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

#include "app/role.h"
#include "app/shell.h"
#include "app/shell_dependencies.h"
#include "capture/capture_shelf.h"
#include "capture/quick_find_panel.h"
#include "core/database.h"
#include "platform/process_start.h"
#include "store/store.h"

#include "stall_meter.h"
#include "stall_tracer.h"

// Whether a rescan runs: nothing published tells the end of one that found
// nothing (the store's tests read it the same way).
class StoreTestAccess {
public:
    static bool scanning(const Store &store) { return store.m_scanning; }
};

namespace {

// Starts nothing: the companion stays out of the measurement.
class NoLauncher : public ProcessLauncher {
public:
    bool startDetached(const QString &, const QStringList &, QString *) override { return true; }
};

// Counts the paints of the main window's widgets, and tells whether one came
// while the row's result was published already (it may come in the very turn
// that publishes it, before the benchmark looks).
class PaintCounter : public QObject {
public:
    QWidget *window = nullptr;
    quint64 paints = 0;
    std::function<bool()> published;
    bool paintedPublished = false;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && window
            && static_cast<QWidget *>(watched)->window() == window) {
            ++paints;
            if (!paintedPublished && published && published())
                paintedPublished = true;
        }
        return false;
    }
};

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool runUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

void setEnv(const char *name, const QString &value)
{
    qputenv(name, value.toLocal8Bit());
}

bool run(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "actions_bench: %s\n", error ? error : "SQLite error");
        sqlite3_free(error);
        return false;
    }
    return true;
}

// Where the n-th shot of the library lies: 1,000 to a folder.
QString archivePath(const QString &home, int n)
{
    return QStringLiteral("%1/Archive/%2/shot-%3.png").arg(home).arg(n / 1000, 3, 10, QLatin1Char('0')).arg(n);
}

// The catalogue of `count` shots, one a ten minutes back from now, their text
// read, hashed and their codes looked for, so that no pipeline runs over them.
// Made once with the program's schema and kept.
bool makeCatalogue(const QString &path, const QString &home, int count)
{
    if (QFileInfo::exists(path))
        return true;
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    {
        LumbrixError error;
        if (!Database::open(partial, &error))
            return false;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open(partial.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    const double now = double(QDateTime::currentSecsSinceEpoch());
    const QString fill = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
        "INSERT INTO shots (path, name, date, added, bytes, width, height, captureType, ocr, ocrDone, phash, "
        "codesDone) SELECT '%2/Archive/' || substr('00' || (i / 1000), -3, 3) || '/shot-' || i || '.png', "
        "'shot-' || i || '.png', %3 - i * 600.0, %3, 4096, 1920, 1080, 'screen', "
        "'Screenshot number ' || i, 1, i + 1, 1 FROM n")
                             .arg(count)
                             .arg(home)
                             .arg(now, 0, 'f', 0);
    const bool ok = run(db, QStringLiteral("BEGIN")) && run(db, fill)
        && run(db, QStringLiteral("INSERT INTO shots_fts (rowid, name, appName, ocr, note, tags) "
                                  "SELECT id, name, appName, ocr, note, tags FROM shots"))
        && run(db, QStringLiteral("COMMIT"));
    sqlite3_close(db);
    return ok && QFile::rename(partial, path);
}

// Every shot's file, as hard links to one small image per folder (a file
// system allows only so many links to one file): the files exist without
// taking the disk's space.
bool makeFiles(const QString &home, const QString &seed, int count)
{
    QByteArray folderSeed;
    for (int n = 0; n < count; ++n) {
        const QString path = archivePath(home, n);
        if (n % 1000 == 0) {
            const QString folder = QFileInfo(path).path();
            QDir().mkpath(folder);
            const QString copy = folder + QStringLiteral("/.seed");
            if (!QFile::copy(seed, copy))
                return false;
            folderSeed = QFile::encodeName(copy);
        }
        if (::link(folderSeed.constData(), QFile::encodeName(path).constData()) != 0)
            return false;
    }
    return true;
}

struct Row {
    QString name;
    // Not timed.
    std::function<void()> prepare;
    std::function<void()> request;
    // The result is published in the store; cheap, asked every millisecond.
    std::function<bool()> published;
    // The window that shows the result; the main window when null.
    std::function<QWidget *()> window = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    // The allocator as the program's window has it.
    process_start::prepare();
    process_start::heapOnHugePages(argv);
    QString dir = QStringLiteral("actions-bench");
    int count = 100000;
    QStringList only;
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--dir")
            dir = QString::fromLocal8Bit(argv[i + 1]);
        else if (arg == "--shots")
            count = QByteArray(argv[i + 1]).toInt();
        else if (arg == "--only")
            only = QString::fromLocal8Bit(argv[i + 1]).split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    dir = QDir(dir).absolutePath();
    const QString home = dir + QStringLiteral("/home");
    QDir(home).removeRecursively();
    QDir().mkpath(home + QStringLiteral("/Pictures/Screenshots"));
    QDir().mkpath(home + QStringLiteral("/Drops"));
    setEnv("HOME", home);
    setEnv("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    setEnv("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    setEnv("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
    setEnv("XDG_RUNTIME_DIR", home + QStringLiteral("/.run"));
    QDir().mkpath(home + QStringLiteral("/.run"));
    QFile::setPermissions(home + QStringLiteral("/.run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QApplication app(argc, argv);

    const QString seed = dir + QStringLiteral("/seed.png");
    if (!QFileInfo::exists(seed)) {
        QImage image(64, 40, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 160));
        image.save(seed);
    }
    const QString catalogue = dir + QStringLiteral("/catalogue-%1.sqlite").arg(count);
    QElapsedTimer setup;
    setup.start();
    if (!makeCatalogue(catalogue, home, count) || !makeFiles(home, seed, count)) {
        std::fprintf(stderr, "actions_bench: could not make the library in %s\n", qPrintable(dir));
        return 1;
    }
    QDir().mkpath(QFileInfo(Database::defaultPath()).path());
    if (!QFile::copy(catalogue, Database::defaultPath())) {
        std::fprintf(stderr, "actions_bench: could not copy the catalogue\n");
        return 1;
    }
    const int drops = 101;
    for (int n = 0; n < drops; ++n)
        QFile::copy(seed, QStringLiteral("%1/Drops/drop-%2.png").arg(home).arg(n));

    // The fake screenshot tool: it writes the image to the path it is given
    // and names the file it wrote, as the real one does.
    const QString tool = dir + QStringLiteral("/fake-screencapture");
    {
        QFile script(tool);
        script.open(QIODevice::WriteOnly | QIODevice::Truncate);
        script.write(QStringLiteral("#!/bin/sh\nfor out; do :; done\ncp '%1' \"$out\" && echo \"$out\"\n").arg(seed).toUtf8());
    }
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::printf("library of %d shots ready in %.1f s\n", count, setup.elapsed() / 1000.0);
    std::fflush(stdout);

    StoreDependencies dependencies = shell_dependencies::forRole(Role::mainApplication, {QStringLiteral("lumbrix")});
    dependencies.captureTool = tool;
    auto *shelf = dynamic_cast<CaptureShelf *>(dependencies.shelf.get());
    const std::shared_ptr<QuickFindService> quickFindService = dependencies.quickFind;
    const std::unique_ptr<Store> store = Store::createOrExit(std::move(dependencies));
    NoLauncher launcher;
    Shell shell(Role::mainApplication, *store, &launcher);
    shell.start();
    PaintCounter paints;
    paints.window = shell.window();
    app.installEventFilter(&paints);
    if (!runUntil([&] { return store->shots().size() == count; }, 120000)) {
        std::fprintf(stderr, "actions_bench: the library was never shown\n");
        return 1;
    }
    // Start-up's own work (the first scan, the pipelines' first look) settles.
    runFor(4000);

    const auto action = [&](const QString &title) -> QAction * {
        for (QAction *candidate : shell.window()->findChildren<QAction *>())
            if (candidate->text() == title)
                return candidate;
        return nullptr;
    };
    // The shots at the given places of the published list.
    const auto shotsAt = [&](qsizetype first, qsizetype n) {
        return store->shots().mid(first, n);
    };
    const auto idsOf = [](const QList<Shot> &shots) {
        QSet<qint64> ids;
        for (const Shot &shot : shots)
            ids.insert(shot.id);
        return ids;
    };

    // The gallery's grid gets the arrow keys; a selection change is told.
    const auto gallery = [&]() -> QWidget * {
        for (QWidget *widget : shell.window()->findChildren<QWidget *>())
            if (widget->inherits("GalleryGrid"))
                return widget;
        return shell.window();
    };
    QKeyEvent shiftLeft(QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier);
    // Delete goes to the grid as the user presses it: the menu's Move to
    // Trash is still disabled in the turn of Select All (its state follows
    // the selection at the next turn), and a disabled action ignores a trigger.
    QKeyEvent deleteKey(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    bool selectionShown = false;
    QObject::connect(store.get(), &Store::selectionChanged, [&] { selectionShown = true; });
    // Quick find's panel, once opened; its list is shown when no search waits.
    const auto quickFind = [&]() -> QuickFindView * {
        auto *panel = dynamic_cast<QuickFindPanel *>(quickFindService.get());
        return panel ? panel->view() : nullptr;
    };
    const std::function<QWidget *()> quickFindWindow = [&]() -> QWidget * {
        return quickFind() ? quickFind()->window() : nullptr;
    };
    const auto foundShown = [&] { return quickFind() && !quickFind()->searching() && !quickFind()->rows().isEmpty(); };
    const auto typeInto = [](QWidget *field, const QString &text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c.toUpper().unicode() - 'A'), Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (c.toUpper().unicode() - 'A'), Qt::NoModifier,
                              QString(c));
            QApplication::sendEvent(field, &release);
        }
    };

    qsizetype expected = 0;
    QList<Shot> chosen;
    const auto sizeIs = [&] { return store->shots().size() == expected; };
    // Filing and rename keep the shots' places: their records there tell.
    qsizetype chosenAt = 0;
    const auto chosenAre = [&](const std::function<bool(const Shot &before, const Shot &now)> &changed) {
        return [&, changed] {
            const QList<Shot> &shots = store->shots();
            for (qsizetype i = 0; i < chosen.size(); ++i) {
                if (chosenAt + i >= shots.size() || shots[chosenAt + i].id != chosen[i].id
                    || !changed(chosen[i], shots[chosenAt + i]))
                    return false;
            }
            return true;
        };
    };
    const auto trashAt = [&](qsizetype first, qsizetype n) {
        return Row{QStringLiteral("trash %1").arg(n),
                   [&, first, n] {
                       chosen = shotsAt(first, n);
                       expected = store->shots().size() - n;
                       store->setSelection(idsOf(chosen));
                   },
                   [&] { action(QStringLiteral("Move to Trash"))->trigger(); }, sizeIs};
    };
    const auto importN = [&](int first, int n) {
        return Row{QStringLiteral("import %1").arg(n),
                   [&, n] {
                       chosen.clear();
                       expected = store->shots().size() + n;
                   },
                   [&, first, n] {
                       QList<QUrl> urls;
                       for (int i = first; i < first + n; ++i)
                           urls << QUrl::fromLocalFile(QStringLiteral("%1/Drops/drop-%2.png").arg(home).arg(i));
                       store->importFiles(urls);
                   },
                   sizeIs};
    };
    std::vector<Row> rows{
        trashAt(10, 1),
        trashAt(100, 1000),
        Row{QStringLiteral("trash with nothing selected"),
            [&] {
                store->setSelection({});
                expected = store->shots().size();
            },
            [&] { action(QStringLiteral("Move to Trash"))->trigger(); }, [] { return true; }},
        Row{QStringLiteral("forget 1"),
            [&] {
                chosen = shotsAt(20, 1);
                expected = store->shots().size() - 1;
            },
            [&] { store->forget(chosen); }, sizeIs},
        importN(0, 1),
        importN(1, 100),
        Row{QStringLiteral("file 100"),
            [&] {
                chosenAt = 2000;
                chosen = shotsAt(chosenAt, 100);
            },
            [&] { store->file(chosen); }, chosenAre([](const Shot &, const Shot &now) { return now.filed; })},
        Row{QStringLiteral("rename"),
            [&] {
                chosenAt = 3000;
                chosen = shotsAt(chosenAt, 1);
            },
            [&] { store->rename(chosen.first(), QStringLiteral("renamed by the benchmark")); },
            chosenAre([](const Shot &before, const Shot &now) { return now.name != before.name; })},
        Row{QStringLiteral("capture: the shelf"),
            [&] {
                if (shelf && shelf->panel())
                    shelf->panel()->hide();
            },
            [&] { store->capture(CaptureMode::screen, false); },
            [&] { return shelf && shelf->panel() && shelf->panel()->isVisible(); }},
        Row{QStringLiteral("capture: the row in the gallery"),
            [&] {
                if (shelf && shelf->panel())
                    shelf->panel()->hide();
                expected = store->shots().size() + 1;
            },
            [&] { store->capture(CaptureMode::screen, false); }, sizeIs},
        Row{QStringLiteral("Shift+Left with everything selected"),
            [&] {
                store->selectAll();
                selectionShown = false;
            },
            [&] { QApplication::sendEvent(gallery(), &shiftLeft); }, [&] { return selectionShown; }},
        Row{QStringLiteral("quick find: the first key"),
            [&] {
                store->toggleQuickFind();
                quickFind()->field()->clear();
            },
            [&] { typeInto(quickFind()->field(), QStringLiteral("s")); }, foundShown, quickFindWindow},
        Row{QStringLiteral("quick find: a later key"), [] {},
            [&] { typeInto(quickFind()->field(), QStringLiteral("h")); }, foundShown, quickFindWindow},
        Row{QStringLiteral("quick find: a third key"), [] {},
            [&] { typeInto(quickFind()->field(), QStringLiteral("o")); }, foundShown, quickFindWindow},
        // A publication (a pipeline's, the other process's) lands a moment
        // before the user selects everything (the rest after each preparation).
        Row{QStringLiteral("Ctrl+A right after a publication"),
            [&] {
                store->setSelection({});
                bool published = false;
                const QMetaObject::Connection told =
                    QObject::connect(store.get(), &Store::shotsChanged, [&] { published = true; });
                store->reloadInBackground();
                runUntil([&] { return published; }, 120000);
                QObject::disconnect(told);
            },
            [&] { action(QStringLiteral("Select All"))->trigger(); },
            [&] { return !store->selection().isEmpty() && store->selection().size() == store->visible().size(); }},
        Row{QStringLiteral("Ctrl+A"), [&] { store->setSelection({}); },
            [&] { action(QStringLiteral("Select All"))->trigger(); },
            [&] { return !store->selection().isEmpty() && store->selection().size() == store->visible().size(); }},
        // A click on one cell while everything is selected selects that one.
        Row{QStringLiteral("a click replacing a selection of all"),
            [&] { store->selectAll(); },
            [&] {
                auto *grid = qobject_cast<QAbstractItemView *>(gallery());
                if (!grid || !grid->model())
                    return;
                QWidget *target = grid->viewport();
                // The first rows are a day's heading, as wide as the grid.
                QRect cell;
                for (int row = 0; row < grid->model()->rowCount() && !cell.isValid(); ++row) {
                    const QRect rect = grid->visualRect(grid->model()->index(row, 0));
                    if (rect.width() < target->width() / 2)
                        cell = rect;
                }
                const QPointF at = cell.center();
                const QPointF global = target->mapToGlobal(at);
                QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(target, &press);
                QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                                    Qt::NoModifier);
                QApplication::sendEvent(target, &release);
            },
            [&] { return store->selection().size() == 1; }},
        // Ctrl+R over the library as it is: every folder listed and every
        // row's file looked at, nothing to write or publish.
        Row{QStringLiteral("Ctrl+R with nothing changed"), [&] { store->setSelection({}); },
            [&] { action(QStringLiteral("Rescan Folders"))->trigger(); },
            [&] { return !StoreTestAccess::scanning(*store); }},
        // Select All has its own row: it is pressed and shown first, and the
        // row times the Delete.
        Row{QStringLiteral("Delete with everything selected"),
            [&] {
                if (quickFind() && quickFind()->isVisible())
                    store->toggleQuickFind();
                store->setSelection({});
                // Select All takes the shots the gallery shows.
                expected = store->shots().size() - store->visible().size();
                action(QStringLiteral("Select All"))->trigger();
            },
            [&] { QApplication::sendEvent(gallery(), &deleteKey); },
            sizeIs},
    };

    StallMeter stalls;
    // LUMBRIX_STALL_TRACE=1: the main thread's stacks in each row's stalls.
    QTimer beats;
    const std::unique_ptr<StallTracer> tracer = stallTracerFromEnvironment(beats);
    // Where the longest stall fell tells which step of an action to look at.
    std::printf("%-34s %12s %18s %10s\n", "action", "result (ms)", "longest stall (ms)", "began at");
    for (Row &row : rows) {
        if (!only.isEmpty()
            && std::none_of(only.begin(), only.end(), [&](const QString &part) { return row.name.contains(part); }))
            continue;
        store->setStatus({});
        row.prepare();
        paints.window = row.window ? row.window() : shell.window();
        paints.published = {};
        runFor(300);
        QElapsedTimer clock;
        stalls.restart();
        if (tracer)
            tracer->clear();
        clock.start();
        const double requestedAt = stalls.nowMs();
        paints.paintedPublished = false;
        paints.published = row.published;
        row.request();
        double shown = -1;
        // A failure is told in the status: the row has no result then.
        const auto failed = [&] {
            return store->status().contains(QLatin1String("failed"))
                || store->status().contains(QLatin1String("cancelled"));
        };
        if (runUntil([&] { return row.published() || failed(); }, 900000) && !failed()) {
            // Shown once the window painted after the result and the loop
            // turned, so that the paint was handed to the X server.
            const quint64 before = paints.paints;
            if (!paints.paintedPublished)
                runUntil([&] { return paints.paints > before; }, 200);
            QEventLoop turn;
            QTimer::singleShot(0, &turn, &QEventLoop::quit);
            turn.exec();
            shown = clock.nsecsElapsed() / 1e6;
        }
        const double stall = stalls.longestMs();
        const double stallBegan = stalls.longestBeganMs() - requestedAt;
        if (shown < 0)
            std::printf("%-34s %12s %18.1f %10.1f\n", qPrintable(row.name), failed() ? "failed" : "never", stall,
                        stallBegan);
        else
            std::printf("%-34s %12.1f %18.1f %10.1f\n", qPrintable(row.name), shown, stall, stallBegan);
        std::fflush(stdout);
        if (tracer)
            tracer->report(qPrintable(row.name));
        // What the action leaves behind (a rescan after the folder watcher
        // woke, text recognition of new shots) settles before the next.
        runFor(2500);
    }
    return 0;
}
