// What Qt has no call for on X11: a floating panel that stays on every
// desktop, and the window that had the focus before one of ours.
#pragma once

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace x11_window_hints {

// Asks for the window on all desktops (sticky). Nothing without X11. Call
// before the window is first shown.
void showOnAllDesktops(QWidget *window);

// Marks an ordinary window transient for another (WM_TRANSIENT_FOR): Qt sets
// it only for dialogs and tool windows, and clears it on every show of any
// other window, so call it after each show. Nothing without X11.
void setTransientFor(QWidget *window, QWidget *parent);

} // namespace x11_window_hints

// The window that had the focus before a panel of ours took it, so that it can
// be given back.
struct PreviousWindow {
    quint32 id = 0;
    // The application's identifier: ours for a window of this process, else
    // the window's class; nothing when the window says neither.
    std::optional<QString> appID;

    bool operator==(const PreviousWindow &) const = default;
};

// Reads and gives back the focus of top-level windows.
class WindowFocus {
public:
    virtual ~WindowFocus() = default;
    virtual std::optional<PreviousWindow> active() = 0;
    // Activates the window when it still exists.
    virtual void activate(const PreviousWindow &window) = 0;
};

// _NET_ACTIVE_WINDOW on Qt's own X11 connection; does nothing without X11.
std::unique_ptr<WindowFocus> makeX11WindowFocus(QString ownAppID);

namespace x11_window_hints {

// Whether a compositing manager runs (it owns the _NET_WM_CM_S0 selection):
// only then do translucent windows, shadows and rounded corners show as such.
// False without X11.
bool compositorRunning();

} // namespace x11_window_hints
