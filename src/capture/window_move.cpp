#include "capture/window_move.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

namespace {

// The window manager's keyboard grab for the move sends our focused window a
// focus-out; Qt would report the application inactive soon after, and the
// privacy rule locks sensitive shots away as if the user had left. Such a
// focus-out is dropped for as long as our own move lasts. The move ends with
// the grab's release (focus comes back), or with a button release that
// reaches us (the window manager never took the move): any other focus change,
// a real departure among them, passes untouched.
class MoveFocusFilter : public QAbstractNativeEventFilter {
public:
    bool moving = false;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (!moving || eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        switch (event->response_type & ~0x80) {
        case XCB_FOCUS_OUT: {
            const auto *out = static_cast<const xcb_focus_out_event_t *>(message);
            if (out->mode == XCB_NOTIFY_MODE_GRAB)
                return true;
            moving = false;
            return false;
        }
        case XCB_FOCUS_IN:
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_KEY_PRESS:
            moving = false;
            return false;
        default:
            return false;
        }
    }
};

MoveFocusFilter *filter()
{
    // One for the life of the process, installed with the first move.
    static MoveFocusFilter *instance = [] {
        auto *made = new MoveFocusFilter;
        QCoreApplication::instance()->installNativeEventFilter(made);
        return made;
    }();
    return instance;
}

bool onX11()
{
    return qGuiApp && qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
}

} // namespace

namespace window_move {

bool start(QWindow *window, Qt::Edges edges)
{
    if (!window)
        return false;
    const bool x11 = onX11();
    if (x11)
        filter()->moving = true;
    const bool started = edges ? window->startSystemResize(edges) : window->startSystemMove();
    if (x11 && !started)
        filter()->moving = false;
    return started;
}

} // namespace window_move
