// The maintenance sheets at 100,000 shots with 5,000 groups of near
// duplicates: for each sheet, the time from the menu command (its store flag)
// to the sheet showing its list, and the longest stall of the main thread
// meanwhile (the longest gap between two turns of its event loop).
//
//   sheets_bench [--shots N] [--groups N] [--library DIR] [--keep FILE] [--look DIR] [--dark] [--idle MS]
//
// --idle lets the program idle that long before the first command (200 ms by
// default): past WindowSheets::idleAfterStartMs the sheets are made ahead, as
// they are for a user who opens one a few seconds after start-up.
//
// --library catalogues the images of a folder (bench/make_library writes one
// with near duplicates) instead of made-up rows, so that the sheets show real
// thumbnails; --look saves a picture of the screen with each sheet and the
// settings window open.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QElapsedTimer>
#include <QPalette>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QStringList>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <ctime>
#include <memory>

#include <sqlite3.h>
#include <unistd.h>

#include "core/database.h"
#include "core/defaults_suite.h"
#include "core/perceptual.h"
#include "gallery/window_sheets.h"
#include "maintenance/cleanup_sheet.h"
#include "maintenance/maintenance_sheet.h"
#include "maintenance/shot_table_model.h"
#include "maintenance/settings_window.h"
#include "platform/symbols.h"
#include "platform/process_start.h"
#include "store/store.h"

#include "sheet_opening.h"
#include "stall_meter.h"
#include "stall_tracer.h"

namespace {

using sheet_opening::settle;

// A hard link to `source` named `name`. A file system allows only so many
// links to one file (65,000 on ext4): past them, `name` becomes a copy and the
// source of the next links.
bool linkOrCopy(QString &source, const QString &name)
{
    if (::link(qPrintable(source), qPrintable(name)) == 0 || errno == EEXIST)
        return true;
    if (errno != EMLINK || !QFile::copy(source, name))
        return false;
    source = name;
    return true;
}

// Every shot's file is a hard link to one small image in `files`: the near
// duplicates are confirmed by their pictures, which a made-up path would
// fail, leaving the sheet of near duplicates empty.
void buildCatalogue(const QString &path, const QString &files, int shots, int groups)
{
    QDir().mkpath(files);
    QString image = QDir(files).filePath(QStringLiteral("image.png"));
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(235, 238, 245));
    for (int line = 0; line < 8; ++line)
        picture.setPixelColor(20 + line * 30, 40 + line * 15, Qt::black);
    picture.save(image);
    LumbrixError error;
    auto db = Database::open(path, &error);
    QRandomGenerator random(24);
    const TimeStamp newest = nowTimeStamp();
    // Every `spacing` shots, three in a row are near duplicates of one another.
    const int spacing = std::max(3, shots / std::max(1, groups));
    qint64 base = 0;
    for (int start = 0; start < shots; start += 2000) {
        db->transaction([&] {
            for (int i = start; i < std::min(shots, start + 2000); ++i) {
                Shot shot;
                shot.path = QDir(files).filePath(QStringLiteral("Screenshot %1.png").arg(i));
                if (!linkOrCopy(image, shot.path))
                    std::fprintf(stderr, "cannot link %s\n", qPrintable(shot.path));
                shot.name = QStringLiteral("Screenshot %1.png").arg(i);
                shot.date = newest - double(i) * 600.0;
                shot.added = shot.date;
                shot.bytes = 40000 + qint64(random.bounded(400000));
                shot.filed = i % 3 != 0;
                const qint64 id = db->insert(shot);
                // Groups of three shots a few bits apart, spread over the library.
                qint64 hash = qint64(random.generate64());
                if (i % spacing < 3 && i / spacing < groups) {
                    if (i % spacing == 0)
                        base = hash;
                    hash = base ^ (qint64(1) << random.bounded(64)) ^ (qint64(1) << random.bounded(64));
                }
                db->setHash(id, hash == 0 ? 1 : hash);
                if (i % 5 == 0)
                    db->setOCR(id, QString(), {});
                if (i % 17 == 0)
                    db->setFavorite(id, true);
            }
            return true;
        });
    }
}

// The images of `folder`, hashed, for looking at the sheets with real files.
int catalogueFolder(const QString &path, const QString &folder)
{
    LumbrixError error;
    auto db = Database::open(path, &error);
    int count = 0;
    QDirIterator files(folder, {QStringLiteral("*.png"), QStringLiteral("*.jpg")}, QDir::Files,
                       QDirIterator::Subdirectories);
    db->transaction([&] {
        while (files.hasNext()) {
            const QFileInfo file(files.next());
            Shot shot;
            shot.path = file.absoluteFilePath();
            shot.name = file.fileName();
            // Spread over a year, so that every sheet has something to list.
            shot.date = nowTimeStamp() - double(count) * 86400.0 * 2;
            shot.added = shot.date;
            shot.bytes = file.size();
            shot.filed = count % 3 != 0;
            const qint64 id = db->insert(shot);
            db->setHash(id, perceptual::hash(shot.path));
            if (count % 7 == 0)
                db->setOCR(id, QString(), {});
            ++count;
        }
        return true;
    });
    return count;
}

// LUMBRIX_SLOW_EVENTS=N: every event the main thread took N ms or more to
// handle during a measurement, with its receiver, printed after it, with the
// thread's own CPU time in it: on a loaded machine the latter tells the
// work from the waiting for a core.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_thresholdNs <= 0 || m_depth > 0)
            return QApplication::notify(receiver, event);
        const QString what = QStringLiteral("%1 %2 (%3)")
                                 .arg(QString::fromLatin1(receiver->metaObject()->className()),
                                      receiver->objectName())
                                 .arg(int(event->type()));
        const qint64 start = m_clock.nsecsElapsed();
        const qint64 cpuStart = threadCpuNs();
        ++m_depth;
        const bool done = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 took = m_clock.nsecsElapsed() - start;
        if (took >= m_thresholdNs)
            m_slow.append(QStringLiteral("    at %1 ms: %2 took %3 ms (%4 ms on the CPU)")
                              .arg((start - m_since) / 1e6, 0, 'f', 1)
                              .arg(what)
                              .arg(took / 1e6, 0, 'f', 1)
                              .arg((threadCpuNs() - cpuStart) / 1e6, 0, 'f', 1));
        return done;
    }

    void startLog(int thresholdMs)
    {
        if (!m_clock.isValid())
            m_clock.start();
        m_thresholdNs = qint64(thresholdMs) * 1000000;
        m_since = m_clock.nsecsElapsed();
        m_slow.clear();
    }
    void printLog()
    {
        for (const QString &line : std::as_const(m_slow))
            std::printf("%s\n", qPrintable(line));
        m_slow.clear();
    }

private:
    static qint64 threadCpuNs()
    {
        timespec now = {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    QElapsedTimer m_clock;
    qint64 m_thresholdNs = 0;
    qint64 m_since = 0;
    int m_depth = 0;
    QStringList m_slow;
};

} // namespace

int main(int argc, char **argv)
{
    // The allocator as the program's window has it.
    process_start::prepare();
    process_start::heapOnHugePages(argv);
    QTemporaryDir home;
    sheet_opening::keepInside(home.path());
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const int slowEvents = qEnvironmentVariableIntValue("LUMBRIX_SLOW_EVENTS");
    QCommandLineParser parser;
    parser.addOptions({{"shots", "shots in the library", "n", "100000"},
                       {"groups", "groups of near duplicates", "n", "5000"},
                       {"library", "a folder of images to catalogue instead of made-up rows", "dir"},
                       {"look", "folder for pictures of the screen with each sheet open", "dir"},
                       {"dark", "a dark palette"},
                       {"idle", "milliseconds the program idles before the first command", "ms", "200"},
                       {"keep", "keeps the made-up catalogue in this file, or reuses it when it exists", "file"},
                       {"rescan-files", "files in the watched folder the settings window rescans", "n", "100000"}});
    parser.process(app);
    const int shots = parser.value("shots").toInt();
    const int groups = parser.value("groups").toInt();
    if (parser.isSet("dark")) {
        // Built from its button and window colours, so that the shades
        // between (light, mid, dark) are dark ones too.
        QPalette dark(QColor(55, 55, 58), QColor(40, 40, 42));
        dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
        dark.setColor(QPalette::Base, QColor(30, 30, 32));
        dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
        dark.setColor(QPalette::Text, QColor(235, 235, 235));
        dark.setColor(QPalette::Button, QColor(55, 55, 58));
        dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
        dark.setColor(QPalette::Highlight, QColor(10, 132, 255));
        dark.setColor(QPalette::HighlightedText, Qt::white);
        // As a desktop's dark palette has them: a disabled button reads as such.
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            dark.setColor(QPalette::Disabled, role, QColor(120, 120, 124));
        QApplication::setPalette(dark);
    }

    // The icon theme and its fallback, as the program sets them at start.
    symbols::installFallbackTheme(QApplication::palette());

    const QString catalogue = parser.isSet("keep") ? parser.value("keep") : home.filePath("lumbrix.sqlite");
    const QString shotFiles = catalogue + QStringLiteral(".files");
    QElapsedTimer build;
    build.start();
    if (parser.isSet("library")) {
        std::printf("Lumbrix sheets benchmark: %d images of %s\n", catalogueFolder(catalogue, parser.value("library")),
                    qPrintable(parser.value("library")));
    } else if (parser.isSet("keep") && QFileInfo::exists(catalogue) && QFileInfo::exists(shotFiles)) {
        std::printf("Lumbrix sheets benchmark: the catalogue %s\n", qPrintable(catalogue));
    } else {
        QFile::remove(catalogue);
        buildCatalogue(catalogue, shotFiles, shots, groups);
        std::printf("Lumbrix sheets benchmark: %d shots, %d near-duplicate groups (catalogue built in %.1f s)\n", shots,
                    groups, build.elapsed() / 1000.0);
    }

    // The run trashes a whole library of suggestions: it works on a copy, so
    // that a kept catalogue gives every later run the same library.
    QString working = catalogue;
    if (parser.isSet("keep")) {
        working = home.filePath(QStringLiteral("lumbrix.sqlite"));
        if (!QFile::copy(catalogue, working)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(catalogue));
            return 1;
        }
    }

    DefaultsSuite suite(home.filePath("suite.json"));
    Store store(sheet_opening::windowDependencies(working, suite));
    store.reload();

    {
        // The grouping alone, on this thread, for comparison.
        QElapsedTimer clock;
        clock.start();
        const qsizetype found = perceptual::groups(store.shots(), 6).size();
        std::printf("near-duplicate grouping alone: %lld groups in %.1f ms\n", qlonglong(found),
                    clock.nsecsElapsed() / 1e6);
    }

    sheet_opening::SheetWindow program(store);
    QWidget &window = program.window;
    WindowSheets &sheets = program.sheets;
    settle(parser.value("idle").toInt());

    if (parser.isSet("look")) {
        SettingsWindow settings(store);
        settings.present(&window);
        settle(1500);
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                     QDir(parser.value("look")).filePath(QStringLiteral("Settings.png"))});
        settings.close();
        settle(200);
    }

    StallMeter stalls;
    // LUMBRIX_STALL_TRACE=1: the main thread's stacks in each opening's stalls.
    QTimer beats;
    const std::unique_ptr<StallTracer> tracer = stallTracerFromEnvironment(beats);
    struct Command {
        const char *title;
        void (Store::*raise)(bool);
        double target;
    };
    const Command commands[] = {
        {"Find Duplicates…", &Store::setShowDuplicates, 300},
        {"Review Cleanup Suggestions…", &Store::setShowCleanup, 300},
        {"Purge Old Shots…", &Store::setShowPurge, 300},
        {"Shrink to HEIC…", &Store::setShowShrink, 300},
    };
    for (int pass = 0; pass < 2; ++pass) {
        std::printf(pass == 0 ? "first opening:\n" : "second opening (the library unchanged):\n");
        for (const Command &command : commands) {
            settle(50);
            stalls.restart();
            if (tracer)
                tracer->clear();
            if (slowEvents > 0)
                app.startLog(slowEvents);
            QElapsedTimer clock;
            clock.start();
            (store.*command.raise)(true);
            MaintenanceSheet *sheet = sheet_opening::waitForList(sheets, clock, 60000);
            const double shown = clock.nsecsElapsed() / 1e6;
            const double stall = stalls.longestMs();
            std::printf("  %-30s list shown after %7.1f ms (target %.0f ms), longest main-thread stall %5.1f ms "
                        "(target 16 ms)\n",
                        command.title, shown, command.target, stall);
            app.printLog();
            std::fflush(stdout);
            if (tracer)
                tracer->report(command.title, 48);
            if (sheet && parser.isSet("look") && pass == 0) {
                settle(1500);
                const QString name = QString::fromUtf8(command.title).remove(QStringLiteral("…")).replace(' ', '-');
                QProcess::execute(QStringLiteral("import"),
                                  {QStringLiteral("-window"), QStringLiteral("root"),
                                   QDir(parser.value("look")).filePath(name + QStringLiteral(".png"))});
            }
            if (sheet)
                sheet->reject();
            settle(100);
        }
    }

    // Acting on a whole library of suggestions.
    std::printf("cleanup sheet with every suggestion:\n");
    const auto openCleanup = [&]() -> CleanupSheet * {
        store.setShowCleanup(true);
        QElapsedTimer clock;
        clock.start();
        auto *sheet = qobject_cast<CleanupSheet *>(sheet_opening::waitForList(sheets, clock, 60000));
        settle(300);
        return sheet;
    };
    const auto report = [&](const char *title, const QElapsedTimer &clock, const char *what) {
        std::printf("  %-40s %s after %7.1f ms, longest main-thread stall %5.1f ms (target 16 ms)\n", title, what,
                    clock.nsecsElapsed() / 1e6, stalls.longestMs());
        std::fflush(stdout);
        if (tracer)
            tracer->report(title, 48);
    };
    if (CleanupSheet *sheet = openCleanup()) {
        const int rows = sheet->model()->rowCount();
        const auto selectedBefore = sheet->selection().size();
        stalls.restart();
        if (tracer)
            tracer->clear();
        QElapsedTimer clock;
        clock.start();
        // What a Ctrl+click on a selected row asks of the view's selection.
        sheet->table()->selectionModel()->select(sheet->model()->index(rows / 2, 0),
                                                 QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        while (sheet->selection().size() == selectedBefore && clock.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        QApplication::processEvents();
        report(qPrintable(QStringLiteral("one row of %1 deselected").arg(rows)), clock, "footer counted");

        const qsizetype before = store.shots().size();
        settle(100);
        stalls.restart();
        if (tracer)
            tracer->clear();
        clock.start();
        sheet->actionButton()->click();
        while ((sheet->isVisible() || store.shots().size() == before) && clock.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        QApplication::processEvents();
        report(qPrintable(QStringLiteral("Move Selected to Trash (%1)").arg(selectedBefore - 1)), clock,
               "rows gone");
        settle(300);
    }

    // The settings window's rescans over a watched folder of unchanged files.
    const int files = parser.value("rescan-files").toInt();
    if (files > 0) {
        const QString folder = home.filePath(QStringLiteral("watched"));
        QDir().mkpath(folder);
        const QString first = QDir(folder).filePath(QStringLiteral("Screenshot 0.png"));
        QImage image(64, 40, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(first);
        // Hard links: the same small image under every name.
        QString source = first;
        for (int i = 1; i < files; ++i) {
            const QString name = QDir(folder).filePath(QStringLiteral("Screenshot %1.png").arg(i));
            if (!linkOrCopy(source, name))
                break;
        }
        store.settings().setSources({folder});
        QElapsedTimer prep;
        prep.start();
        store.scan();
        // Files the library read long ago: recognising 100,000 new ones here
        // (at once, as the benchmark has no recogniser) would hold the
        // catalogue's write lock for minutes, which the rows do not measure.
        sqlite3 *db = nullptr;
        bool marked = sqlite3_open(QFile::encodeName(working).constData(), &db) == SQLITE_OK;
        if (marked) {
            sqlite3_busy_timeout(db, 10000);
            marked = sqlite3_exec(db, "UPDATE shots SET ocrDone = 1, codesDone = 1, phash = 1 WHERE phash = 0"
                                      " OR ocrDone = 0 OR codesDone = 0", nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        if (!marked)
            std::fprintf(stderr, "cannot mark the watched files as read (%s): the rescan rows time a backlog too\n",
                         db ? sqlite3_errmsg(db) : "no memory");
        sqlite3_close(db);
        settle(500);
        std::printf("settings window, %d files in the watched folder (catalogued in %.1f s):\n", files,
                    prep.elapsed() / 1000.0);
        SettingsWindow settingsWindow(store);
        settingsWindow.present(&window);
        settle(1500);
        auto *rescan = settingsWindow.findChild<QPushButton *>(QStringLiteral("rescanNow"));
        const auto rescanRow = [&](const char *title, const std::function<bool()> &done) {
            settle(200);
            stalls.restart();
            if (tracer)
                tracer->clear();
            QElapsedTimer clock;
            clock.start();
            rescan->click();
            const double returned = clock.nsecsElapsed() / 1e6;
            while ((store.isScanning() || !done()) && clock.elapsed() < 120000)
                QApplication::processEvents(QEventLoop::AllEvents, 1);
            QApplication::processEvents();
            std::printf("  %-40s click returned after %7.1f ms; ", title, returned);
            report("", clock, "scan done");
        };
        if (rescan) {
            rescanRow("Rescan Now, nothing changed", [] { return true; });
            const qsizetype before = store.shots().size();
            QFile::copy(first, QDir(folder).filePath(QStringLiteral("Screenshot new.png")));
            rescanRow("Rescan Now, one new file", [&] { return store.shots().size() > before; });
        }
        settingsWindow.close();
    }
    return 0;
}
