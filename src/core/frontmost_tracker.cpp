#include "frontmost_tracker.h"

#include <QCoreApplication>

#include "core/app_identity.h"
#include "platform/desktop_entries.h"

FrontmostTracker::FrontmostTracker(std::unique_ptr<ActiveWindowSource> source, Clock clock)
    : m_source(std::move(source)), m_clock(std::move(clock))
{
    if (!m_source)
        return;
    const auto toApp = [](const std::optional<ActiveWindow> &window) -> std::optional<RunningApp> {
        return window ? appOf(*window) : std::nullopt;
    };
    note(toApp(m_source->activeWindow()));
    m_source->setActivationHandler([this, toApp](const std::optional<ActiveWindow> &window) { note(toApp(window)); });
}

FrontmostTracker::~FrontmostTracker()
{
    if (m_source)
        m_source->setActivationHandler({});
}

std::optional<FrontmostTracker::RunningApp> FrontmostTracker::appOf(const ActiveWindow &window)
{
    RunningApp app;
    app.isThisProcess = window.pid != 0 && window.pid == QCoreApplication::applicationPid();
    if (const auto entry = desktop_entries::forWindowClass(window.instanceName, window.className)) {
        app.name = entry->name;
        app.bundleID = entry->id;
    } else if (window.instanceName == QLatin1String(app_identity::executableName)
               || window.instanceName == QLatin1String(app_identity::companionExecutableName)) {
        // This program without its desktop entries (run from where it was
        // built): its windows still carry its two identifiers, so that the
        // other process's windows are known as this application's too.
        app.name = QStringLiteral("Lumbrix");
        app.bundleID = app_identity::fallbackIdentifier();
        if (window.instanceName == QLatin1String(app_identity::companionExecutableName))
            app.bundleID += QLatin1String(app_identity::menuBarSuffix);
    } else {
        // A program without a desktop entry still names itself through its window class.
        app.name = window.className;
    }
    if (app.name.isEmpty() && !app.isThisProcess)
        return std::nullopt;
    return app;
}

void FrontmostTracker::note(const std::optional<RunningApp> &app)
{
    // Focus moving between windows of the application already in front is no activation.
    const bool sameAsBefore = app && m_inFront && app->isThisProcess == m_inFront->isThisProcess
        && app->name == m_inFront->name && app->bundleID == m_inFront->bundleID;
    m_inFront = app;
    if (!app || sameAsBefore)
        return;
    const TimeStamp now = m_clock();
    // The main window and the companion's windows alike: a shot taken while
    // either is in front was started from this application, not seen in it.
    const bool ours = app->isThisProcess || app_identity::isThisApplication(app->bundleID);
    m_log.append(Entry{now, ours ? QString(QLatin1String("")) : app->name, app->bundleID});
    m_log.removeIf([now](const Entry &entry) { return now - entry.date > keptSeconds; });
}

AppAttribution FrontmostTracker::app(TimeStamp captureTime) const
{
    const TimeStamp now = m_clock();
    const AppAttribution none{QStringLiteral(""), QStringLiteral("")};
    if (now - captureTime >= tooOldSeconds || captureTime - now >= tooFarAheadSeconds)
        return none;
    for (auto it = m_log.crbegin(); it != m_log.crend(); ++it) {
        if (it->date <= captureTime + toleranceSeconds)
            return it->name.isEmpty() ? none : AppAttribution{it->name, it->bundleID};
    }
    return none;
}
