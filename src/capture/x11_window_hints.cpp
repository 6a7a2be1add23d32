/*
 * Reaches past Qt to its own XCB connection for X11 window-manager conventions: properties that
 * put a window on all desktops or mark it transient, a check for a compositing manager's selection
 * owner, and a WindowFocus that reads _NET_ACTIVE_WINDOW and asks the window manager to activate a
 * window again. Every entry point first checks that the application runs on X11 with a live
 * connection, and otherwise does nothing or answers empty. Atoms are interned by name on each
 * call, each with a blocking round trip. Every request that changes state is followed by a flush,
 * so it leaves at once rather than staying buffered.
 */
#include "capture/x11_window_hints.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Interns `name` with only_if_exists at 0, so the server creates the atom when needed, and waits
// for the reply; a failed request yields XCB_ATOM_NONE, and free() accepts the null reply.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

} // namespace

namespace x11_window_hints {

void showOnAllDesktops(QWidget *window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !window)
        return;
    xcb_connection_t *c = x11->connection();
    // winId() gives the widget a native window if it has none yet, so the properties have a window
    // to land on.
    const auto id = xcb_window_t(window->winId());
    // Before mapping, the window manager reads both as the window's initial state.
    const uint32_t allDesktops = 0xFFFFFFFF;
    // _NET_WM_DESKTOP is replaced by the single value, while the sticky atom is appended to
    // _NET_WM_STATE so that any states already set there stay.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    const xcb_atom_t sticky = atom(c, "_NET_WM_STATE_STICKY");
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &sticky);
    xcb_flush(c);
}

void setTransientFor(QWidget *window, QWidget *parent)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !window || !parent)
        return;
    xcb_connection_t *c = x11->connection();
    const auto id = xcb_window_t(window->winId());
    // parent->window() is the top-level widget holding `parent`, so a child widget may be passed
    // as the owner.
    const auto owner = xcb_window_t(parent->window()->winId());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner);
    xcb_flush(c);
}

bool compositorRunning()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t *c = x11->connection();
    // The selection is the one for screen 0 only.
    const xcb_atom_t selection = atom(c, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    // An unowned selection reports XCB_NONE; a failed request also counts as no compositor.
    const bool owned = reply && reply->owner != XCB_NONE;
    free(reply);
    return owned;
}

} // namespace x11_window_hints

namespace {

// Reads the active window from the root's _NET_ACTIVE_WINDOW and gives focus back with a
// _NET_ACTIVE_WINDOW client message; m_own is the identifier reported for windows of this very
// process.
class X11WindowFocus : public WindowFocus {
public:
    explicit X11WindowFocus(QString ownAppID) : m_own(std::move(ownAppID)) {}

    std::optional<PreviousWindow> active() override
    {
        xcb_connection_t *c = connection();
        if (!c)
            return std::nullopt;
        // Only the first screen's root window is consulted.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const auto id = property32(c, root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        // Zero means the window manager reports no active window.
        if (!id || *id == 0)
            return std::nullopt;
        PreviousWindow window;
        window.id = *id;
        const auto pid = property32(c, *id, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
        // When the window's _NET_WM_PID is this process, the identifier given at construction is
        // reported and WM_CLASS is not read.
        if (pid && qint64(*pid) == QCoreApplication::applicationPid()) {
            window.appID = m_own;
        } else {
            // WM_CLASS is "instance\0class\0": the class names the application.
            xcb_get_property_reply_t *reply = xcb_get_property_reply(
                c, xcb_get_property(c, 0, *id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
            if (reply) {
                const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)),
                                       xcb_get_property_value_length(reply));
                const QList<QByteArray> parts = value.split('\0');
                // Example: "xterm\0XTerm\0" splits into "xterm", "XTerm" and "", so parts[1] is
                // "XTerm"; a value with no class part leaves appID empty.
                if (parts.size() >= 2 && !parts[1].isEmpty())
                    window.appID = QString::fromUtf8(parts[1]);
                free(reply);
            }
        }
        return window;
    }

    void activate(const PreviousWindow &window) override
    {
        xcb_connection_t *c = connection();
        if (!c || window.id == 0)
            return;
        // A window closed since is not asked for.
        xcb_get_window_attributes_reply_t *alive =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window.id), nullptr);
        // No reply means the id no longer names a window; only existence matters, so the reply is
        // freed unread.
        if (!alive)
            return;
        free(alive);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window.id;
        event.type = atom(c, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2; // from a pager: the window manager does not second-guess it
        event.data.data32[1] = XCB_CURRENT_TIME;
        // The request goes to the root window with both substructure masks, where the window
        // manager picks up such client messages.
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(c);
    }

private:
    static xcb_connection_t *connection()
    {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return x11 ? x11->connection() : nullptr;
    }

    static std::optional<quint32> property32(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name,
                                             xcb_atom_t type)
    {
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1), nullptr);
        std::optional<quint32> value;
        // At most one 32-bit item is asked for; a missing property, a type mismatch (zero length)
        // or a failed request all give nothing.
        if (reply && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<const quint32 *>(xcb_get_property_value(reply));
        free(reply);
        return value;
    }

    QString m_own;
};

} // namespace

// The caller owns the returned object.
std::unique_ptr<WindowFocus> makeX11WindowFocus(QString ownAppID)
{
    return std::make_unique<X11WindowFocus>(std::move(ownAppID));
}
