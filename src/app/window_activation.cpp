/*
 * Brings a window to the front in two ways: first through Qt's own show, raise and activate, then,
 * when the application has an X11 connection, through a _NET_ACTIVE_WINDOW request sent to the
 * window manager. Without that connection, only the Qt calls happen.
 */
#include "app/window_activation.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstring>
#include <memory>

namespace {

xcb_connection_t *applicationConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Asks the window manager to activate `window` as a pager would (source 2):
// the request stands for the user's click in another program, which focus
// stealing prevention honours where it refuses an application's own request.
void requestActivation(xcb_connection_t *connection, xcb_window_t window)
{
    static constexpr char name[] = "_NET_ACTIVE_WINDOW";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr), &std::free);
    if (!atom)
        return;
    const xcb_setup_t *setup = xcb_get_setup(connection);
    // Every screen's root gets the message, because the window's own screen is not looked up.
    for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen)) {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom->atom;
        message.data.data32[0] = 2;
        message.data.data32[1] = XCB_CURRENT_TIME;
        // With propagation off and the substructure masks set, the event reaches the window
        // manager that listens on the root.
        xcb_send_event(connection, 0, screen.data->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    }
    // Sends the buffered request now instead of leaving it in xcb's queue.
    xcb_flush(connection);
}

} // namespace

void bringForward(QWidget *window)
{
    if (!window)
        return;
    // A minimised window is restored and a hidden one shown; either way it is then raised and
    // activated.
    if (window->isMinimized())
        window->showNormal();
    else if (!window->isVisible())
        window->show();
    window->raise();
    window->activateWindow();
    if (xcb_connection_t *connection = applicationConnection())
        requestActivation(connection, xcb_window_t(window->winId()));
}
