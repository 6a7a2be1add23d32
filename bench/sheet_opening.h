// What the benchmarks of the maintenance sheets share: a store over a
// catalogue file as the program's window has it, with a trash that touches
// no file, and the wait from a sheet's command to its list on screen.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "core/defaults_suite.h"
#include "gallery/window_sheets.h"
#include "maintenance/maintenance_sheet.h"
#include "maintenance/maintenance_sheets.h"
#include "platform/desktop_services.h"
#include "store/store.h"

namespace sheet_opening {

// The process's configuration, data and cache folders inside `home`, so that
// a run reads and leaves nothing of the user's.
inline void keepInside(const QString &home)
{
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString dir = QDir(home).filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(dir);
        qputenv(name, dir.toUtf8());
    }
}

// Answers at once that every file went, touching none: the rows measure the
// sheets' own work, and the made-up rows have no files.
class InstantTrash : public desktop::Trash {
public:
    void moveToTrash(const QStringList &paths, QObject *context,
                     std::function<void(const desktop::TrashOutcome &)> done) override
    {
        QMetaObject::invokeMethod(context, [done = std::move(done), outcome = moveHere(paths)] { done(outcome); },
                                  Qt::QueuedConnection);
    }
    desktop::TrashOutcome moveHere(const QStringList &paths) override
    {
        desktop::TrashOutcome outcome;
        outcome.trashed = paths;
        return outcome;
    }
};

// As in the program's window: scans, and the writes of what the pipelines
// recognise in the files they find, run on workers.
inline StoreDependencies windowDependencies(const QString &catalogue, DefaultsSuite &suite)
{
    StoreDependencies deps;
    deps.isMenuBarHelper = false;
    deps.cataloguePath = catalogue;
    deps.suite = &suite;
    deps.isApplicationActive = [] { return true; };
    deps.observeResignActive = [](QObject *, std::function<void()>) { return QMetaObject::Connection(); };
    deps.trash = std::make_shared<InstantTrash>();
    deps.scanInBackground = true;
    return deps;
}

// The program's main window as far as the sheets go. It shows text, as the
// window does long before a sheet can open: the process's font database is
// loaded then, not by the first sheet.
struct SheetWindow {
    explicit SheetWindow(Store &store)
        : sheets(store, &window)
    {
        window.resize(1120, 720);
        window.show();
        maintenance_sheets::install(sheets, store);
    }

    QWidget window;
    QLabel text{QStringLiteral("Lumbrix"), &window};
    WindowSheets sheets;
};

inline void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (timer.elapsed() < ms);
}

// Turns the event loop until the sheet on screen shows its list, or `clock`
// passes `limitMs`; the sheet then on screen, if any, with or without its list.
inline MaintenanceSheet *waitForList(WindowSheets &sheets, const QElapsedTimer &clock, qint64 limitMs)
{
    MaintenanceSheet *sheet = nullptr;
    while (!(sheet && sheet->hasList() && sheet->isVisible())) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
        sheet = qobject_cast<MaintenanceSheet *>(sheets.currentDialog());
        if (clock.elapsed() > limitMs)
            break;
    }
    // The list is painted in the turn after it arrived.
    QApplication::processEvents();
    return sheet;
}

} // namespace sheet_opening
