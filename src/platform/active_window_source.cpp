#include "active_window_source.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <utility>

namespace {

template <typename T>
struct FreeDeleter {
    void operator()(T *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

class XcbActiveWindowSource final : public ActiveWindowSource {
public:
    XcbActiveWindowSource(xcb_connection_t *connection, int screenNumber)
        : m_connection(connection), m_screenNumber(screenNumber)
    {
        xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(m_connection, &m_ewmh);
        m_ewmhReady = xcb_ewmh_init_atoms_replies(&m_ewmh, cookies, nullptr);

        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        m_root = screens.data ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);

        // Only property changes of the root window are wanted: the window manager announces
        // every change of the active window there.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);

        m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
    }

    ~XcbActiveWindowSource() override
    {
        m_notifier.reset();
        if (m_ewmhReady)
            xcb_ewmh_connection_wipe(&m_ewmh);
        xcb_disconnect(m_connection);
    }

    std::optional<ActiveWindow> activeWindow() override
    {
        if (!m_ewmhReady || xcb_connection_has_error(m_connection))
            return std::nullopt;
        xcb_window_t window = XCB_WINDOW_NONE;
        if (!xcb_ewmh_get_active_window_reply(&m_ewmh, xcb_ewmh_get_active_window(&m_ewmh, m_screenNumber), &window,
                                              nullptr)
            || window == XCB_WINDOW_NONE) {
            takeQueuedEvents();
            return std::nullopt;
        }

        const xcb_get_property_cookie_t pidCookie = xcb_ewmh_get_wm_pid(&m_ewmh, window);
        const xcb_get_property_cookie_t classCookie
            = xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
        ActiveWindow active;
        uint32_t pid = 0;
        if (xcb_ewmh_get_wm_pid_reply(&m_ewmh, pidCookie, &pid, nullptr))
            active.pid = pid;
        Reply<xcb_get_property_reply_t> classReply(xcb_get_property_reply(m_connection, classCookie, nullptr));
        if (classReply && classReply->format == 8) {
            // Two NUL-terminated Latin-1 strings: the instance, then the class.
            const char *bytes = static_cast<const char *>(xcb_get_property_value(classReply.get()));
            const int length = xcb_get_property_value_length(classReply.get());
            const QByteArray value(bytes, length);
            const QList<QByteArray> parts = value.split('\0');
            active.instanceName = QString::fromLatin1(parts.value(0));
            active.className = QString::fromLatin1(parts.value(1));
        }
        takeQueuedEvents();
        return active;
    }

    void setActivationHandler(Handler handler) override { m_handler = std::move(handler); }

private:
    // Takes the events xcb has read so far; returns whether the active window changed.
    bool drainEvents(xcb_generic_event_t *(*next)(xcb_connection_t *))
    {
        bool activeChanged = false;
        while (xcb_generic_event_t *event = next(m_connection)) {
            Reply<xcb_generic_event_t> owned(event);
            if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
                continue;
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (notify->window == m_root && m_ewmhReady && notify->atom == m_ewmh._NET_ACTIVE_WINDOW)
                activeChanged = true;
        }
        return activeChanged;
    }

    void readEvents()
    {
        bool activeChanged = std::exchange(m_changeQueued, false) || drainEvents(xcb_poll_for_event);
        if (xcb_connection_has_error(m_connection)) {
            // The display went away; nothing more will come from it.
            m_notifier->setEnabled(false);
            return;
        }
        if (activeChanged && m_handler)
            m_handler(activeWindow());
    }

    // Waiting for a reply may pull events off the socket into xcb's queue, where the socket
    // notifier no longer sees them: look at them now and come back for a change among them.
    void takeQueuedEvents()
    {
        if (drainEvents(xcb_poll_for_queued_event) && !m_changeQueued) {
            m_changeQueued = true;
            QMetaObject::invokeMethod(m_notifier.get(), [this] { readEvents(); }, Qt::QueuedConnection);
        }
    }

    xcb_connection_t *m_connection;
    int m_screenNumber;
    xcb_ewmh_connection_t m_ewmh{};
    bool m_ewmhReady = false;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Handler m_handler;
    bool m_changeQueued = false;
};

bool isWaylandSession()
{
    return !qgetenv("WAYLAND_DISPLAY").isEmpty() || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

} // namespace

std::unique_ptr<ActiveWindowSource> makeX11ActiveWindowSource(const QByteArray &display)
{
    // Under Wayland the X server sees only the windows of X clients, so its active window
    // would name the wrong application whenever a native window is in front.
    if (display.isEmpty() && isWaylandSession())
        return nullptr;
    if (display.isEmpty() && qgetenv("DISPLAY").isEmpty())
        return nullptr;
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screen);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return nullptr;
    }
    return std::make_unique<XcbActiveWindowSource>(connection, screen);
}
