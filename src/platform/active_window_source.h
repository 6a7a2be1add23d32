// Where the frontmost application is learned from: the active window of the desktop and the
// process and window class that own it. The X11 implementation follows the window manager's
// _NET_ACTIVE_WINDOW; tests pass fakes.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct ActiveWindow {
    // Process that owns the window; 0 when the window does not say.
    qint64 pid = 0;
    // The two halves of WM_CLASS. The window title is never read.
    QString instanceName;
    QString className;

    bool operator==(const ActiveWindow &) const = default;
};

class ActiveWindowSource {
public:
    using Handler = std::function<void(const std::optional<ActiveWindow> &)>;

    virtual ~ActiveWindowSource() = default;

    // The window active right now; nothing when no window is.
    virtual std::optional<ActiveWindow> activeWindow() = 0;
    // Called on the main thread whenever another window becomes active.
    virtual void setActivationHandler(Handler handler) = 0;
};

// Follows the active window of an X11 display (the session's when `display` is empty) over a
// connection of its own. Nothing in a Wayland session or when no display can be reached.
std::unique_ptr<ActiveWindowSource> makeX11ActiveWindowSource(const QByteArray &display = {});
