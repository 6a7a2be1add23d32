// Remembers which application came to the front when, for the last three minutes, so that a new
// screenshot can be attributed to the application the user was looking at.
#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "core/shot.h"
#include "platform/active_window_source.h"

struct AppAttribution {
    QString name;
    // The application's desktop id; "" when it has none.
    QString bundleID;

    bool operator==(const AppAttribution &) const = default;
};

class FrontmostTracker {
public:
    using Clock = std::function<TimeStamp()>;

    struct Entry {
        TimeStamp date = 0;
        // "" for the windows of this application, in either of its processes.
        QString name;
        QString bundleID;

        bool operator==(const Entry &) const = default;
    };

    // An application as it comes to the front.
    struct RunningApp {
        QString name;
        QString bundleID;
        bool isThisProcess = false;
    };

    static constexpr double keptSeconds = 180;
    static constexpr double tooOldSeconds = 120;
    static constexpr double tooFarAheadSeconds = 5;
    static constexpr double toleranceSeconds = 0.5;

    // Records the application in front now and every later activation the source reports.
    // Without a source (no X11) nothing is ever recorded and every capture gets the empty pair.
    explicit FrontmostTracker(std::unique_ptr<ActiveWindowSource> source = makeX11ActiveWindowSource(),
                              Clock clock = nowTimeStamp);
    ~FrontmostTracker();
    FrontmostTracker(const FrontmostTracker &) = delete;
    FrontmostTracker &operator=(const FrontmostTracker &) = delete;

    // The application to attribute a capture taken at `captureTime` to, or ("", "") when none
    // can be trusted.
    AppAttribution app(TimeStamp captureTime) const;

    const QList<Entry> &log() const { return m_log; }

    // The application that owns a window: its desktop entry's localised name and id, else its
    // window class; nothing when the window says neither.
    static std::optional<RunningApp> appOf(const ActiveWindow &window);

private:
    void note(const std::optional<RunningApp> &app);

    std::unique_ptr<ActiveWindowSource> m_source;
    Clock m_clock;
    QList<Entry> m_log;
    std::optional<RunningApp> m_inFront;
};
