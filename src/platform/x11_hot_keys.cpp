/*
 * Grabs key combinations on every screen of the application's X11 connection and turns matching
 * presses into calls to a press handler. registerHotKey maps the key to its keysym, then to every
 * keycode that produces it. It grabs each keycode on each root window once per combination of Caps
 * Lock and Num Lock, and records the grabs so that release can undo them. The native event filter,
 * installed while any press handler exists, matches presses against the registrations with the
 * lock bits masked out. It also tracks held keys so that holding a combination runs its action
 * once. Registrations and handlers draw their references from one shared counter.
 */
#include "x11_hot_keys.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

xcb_connection_t *applicationConnection()
{
    // Null when no QGuiApplication runs or it is not on X11; registration then reports noDisplay,
    // and releasing is skipped.
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        return nullptr;
    auto *x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_keysym_t keySymOf(quint32 keyCode)
{
    // Only these two keys can be grabbed; any other code gives XCB_NO_SYMBOL, which registerHotKey
    // reports as unsupportedKey.
    switch (keyCode) {
    case GlobalHotKeys::keyCode5:
        return XK_5;
    case GlobalHotKeys::keyCodeSpace:
        return XK_space;
    default:
        return XCB_NO_SYMBOL;
    }
}

using KeySymbols = std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)>;

std::vector<xcb_keycode_t> keyCodesOf(xcb_key_symbols_t *symbols, xcb_keysym_t keySym)
{
    std::vector<xcb_keycode_t> codes;
    // The returned array, or null, ends at XCB_NO_SYMBOL and is the caller's to free; a keysym
    // reachable from several keys yields several codes.
    xcb_keycode_t *found = xcb_key_symbols_get_keycode(symbols, keySym);
    for (xcb_keycode_t *code = found; code && *code != XCB_NO_SYMBOL; ++code)
        codes.push_back(*code);
    std::free(found);
    return codes;
}

// The modifier bit that Num Lock sets on this server (usually Mod2), or 0.
uint16_t numLockModifier(xcb_connection_t *connection, xcb_key_symbols_t *symbols)
{
    const std::vector<xcb_keycode_t> numLock = keyCodesOf(symbols, XK_Num_Lock);
    if (numLock.empty())
        return 0;
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr), &std::free);
    if (!mapping)
        return 0;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    // The reply holds eight rows (Shift, Lock, Control, Mod1 to Mod5) of keycodes_per_modifier
    // codes each, with zero in unused slots. The row holding a Num Lock key gives the bit: row 4
    // gives 1 << 4, which is Mod2.
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            if (code != XCB_NO_SYMBOL && std::find(numLock.begin(), numLock.end(), code) != numLock.end())
                return uint16_t(1u << modifier);
        }
    }
    return 0;
}

} // namespace

GlobalHotKeys &GlobalHotKeys::platform()
{
    // Never destroyed: its grabs die with the X connection, and the application may be
    // gone by the time static objects are destroyed.
    static auto *hotKeys = new X11HotKeys;
    return *hotKeys;
}

X11HotKeys::~X11HotKeys()
{
    if (xcb_connection_t *connection = applicationConnection()) {
        for (const Registration &registration : std::as_const(m_registrations))
            release(connection, registration);
    }
}

int X11HotKeys::registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyId id, Ref &ref)
{
    xcb_connection_t *connection = applicationConnection();
    if (!connection)
        return noDisplay;
    const xcb_keysym_t keySym = keySymOf(keyCode);
    // Only Control and Shift may be asked for; any other flag fails before anything is grabbed.
    if (keySym == XCB_NO_SYMBOL || (modifiers & ~(controlFlag | shiftFlag)) != 0)
        return unsupportedKey;

    KeySymbols symbols(xcb_key_symbols_alloc(connection), &xcb_key_symbols_free);
    Registration registration { id, 0, keyCodesOf(symbols.get(), keySym), {} };
    if (registration.keyCodes.empty())
        return unsupportedKey;
    if (modifiers & controlFlag)
        registration.modifiers |= XCB_MOD_MASK_CONTROL;
    if (modifiers & shiftFlag)
        registration.modifiers |= XCB_MOD_MASK_SHIFT;
    const uint16_t numLock = numLockModifier(connection, symbols.get());
    // Stored for the event filter, which strips these bits from every press; it is recomputed on
    // each registration.
    m_lockModifiers = XCB_MOD_MASK_LOCK | numLock;

    // A grab matches the exact modifier state, so each combination of the lock keys
    // needs its own.
    std::vector<uint16_t> variants { 0, XCB_MOD_MASK_LOCK };
    if (numLock) {
        variants.push_back(numLock);
        variants.push_back(XCB_MOD_MASK_LOCK | numLock);
    }
    std::vector<xcb_void_cookie_t> cookies;
    // With one screen, one keycode and Num Lock mapped this makes four grabs; without Num Lock,
    // two.
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem; xcb_screen_next(&roots)) {
        for (const xcb_keycode_t code : registration.keyCodes) {
            for (const uint16_t variant : variants) {
                const Grab grab { roots.data->root, code, uint16_t(registration.modifiers | variant) };
                registration.grabs.push_back(grab);
                cookies.push_back(xcb_grab_key_checked(connection, 1, grab.root, grab.modifiers, grab.keyCode,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            }
        }
    }
    int status = 0;
    // Every cookie is checked so that none is left pending. The first error code, such as
    // BadAccess when another client holds the combination, becomes the result.
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            if (status == 0)
                status = error->error_code;
            std::free(error);
        }
    }
    if (status != 0) {
        // Another client holds one of the combinations: release whatever was taken.
        release(connection, registration);
        return status;
    }
    // A reference is handed out only after every grab succeeded.
    ref = m_nextRef++;
    m_registrations.insert(ref, std::move(registration));
    return 0;
}

void X11HotKeys::unregisterHotKey(Ref ref)
{
    const auto found = m_registrations.constFind(ref);
    if (found == m_registrations.constEnd())
        return;
    if (xcb_connection_t *connection = applicationConnection())
        release(connection, *found);
    m_registrations.erase(found);
}

void X11HotKeys::release(xcb_connection_t *connection, const Registration &registration)
{
    // Ungrabbing only ever touches this client's own grabs. Waiting for the last request
    // makes the keys free for other clients by the time this returns.
    xcb_void_cookie_t last {};
    for (const Grab &grab : registration.grabs)
        last = xcb_ungrab_key_checked(connection, grab.keyCode, grab.root, grab.modifiers);
    // X handles one client's requests in order, so checking the last one waits for all before it.
    if (!registration.grabs.empty())
        std::free(xcb_request_check(connection, last));
}

GlobalHotKeys::Ref X11HotKeys::installPressHandler(PressHandler handler)
{
    const Ref ref = m_nextRef++;
    m_handlers.emplace(ref, std::move(handler));
    // One filter serves all handlers. It is installed only if an application exists at the time;
    // otherwise the next call installs it.
    if (!m_filterInstalled && QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    return ref;
}

void X11HotKeys::removePressHandler(Ref handler)
{
    m_handlers.erase(handler);
    if (m_handlers.empty() && m_filterInstalled) {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        m_filterInstalled = false;
    }
}

bool X11HotKeys::isRepeat(const xcb_key_press_event_t *press) const
{
    // A key already pressed with no release seen yet is held. X auto-repeat instead sends a
    // release and a press with the same timestamp, which the second test catches.
    if (m_held.count(press->detail))
        return true;
    return m_releasedKey == press->detail && m_releasedAt == press->time && m_releasedAt != 0;
}

bool X11HotKeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks events sent by another client, so it is masked off.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_RELEASE) {
        const auto *release = reinterpret_cast<const xcb_key_release_event_t *>(event);
        // Releases of keys this filter never took as presses pass on to Qt.
        if (m_held.erase(release->detail) == 0)
            return false;
        m_releasedKey = release->detail;
        m_releasedAt = release->time;
        return true;
    }
    if (type != XCB_KEY_PRESS)
        return false;
    const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
    // Keep the keyboard modifiers only: no pointer buttons, no lock keys.
    const uint16_t modifiers = press->state & 0xff & ~m_lockModifiers;
    for (const Registration &registration : std::as_const(m_registrations)) {
        if (registration.modifiers != modifiers
            || std::find(registration.keyCodes.begin(), registration.keyCodes.end(), press->detail)
                == registration.keyCodes.end())
            continue;
        // Holding the combination down runs its action once.
        const bool repeat = isRepeat(press);
        m_held.insert(press->detail);
        if (!repeat && !m_handlers.empty()) {
            // The handler may register or unregister keys; call a copy.
            const PressHandler handler = m_handlers.rbegin()->second;
            handler(registration.id);
        }
        // Repeats are consumed as well, not passed on to Qt.
        return true;
    }
    return false;
}
