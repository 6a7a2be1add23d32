// Global hot keys on X11: passive key grabs on the root windows through the
// application's own xcb connection, their presses caught by a native event filter.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QHash>

#include <xcb/xcb.h>

#include "platform/global_hot_keys.h"

#include <map>
#include <set>
#include <vector>

class X11HotKeys final : public GlobalHotKeys, public QAbstractNativeEventFilter {
public:
    X11HotKeys() = default;
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys &) = delete;
    X11HotKeys &operator=(const X11HotKeys &) = delete;

    int registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyId id, Ref &ref) override;
    void unregisterHotKey(Ref ref) override;
    Ref installPressHandler(PressHandler handler) override;
    void removePressHandler(Ref handler) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Grab {
        xcb_window_t root;
        xcb_keycode_t keyCode;
        uint16_t modifiers;
    };
    struct Registration {
        HotKeyId id;
        uint16_t modifiers; // without the lock modifiers
        std::vector<xcb_keycode_t> keyCodes;
        std::vector<Grab> grabs;
    };

    void release(xcb_connection_t *connection, const Registration &registration);
    bool isRepeat(const xcb_key_press_event_t *press) const;

    QHash<Ref, Registration> m_registrations;
    std::map<Ref, PressHandler> m_handlers; // newest last
    Ref m_nextRef = 1;
    // Caps Lock and Num Lock: held or not, a press counts the same.
    uint16_t m_lockModifiers = XCB_MOD_MASK_LOCK;
    bool m_filterInstalled = false;
    // Hot keys pressed and not yet released: a held key repeats its press.
    std::set<xcb_keycode_t> m_held;
    // The last release of a held hot key: without detectable auto-repeat the server
    // sends each repeat as a release and a press with the same time stamp.
    xcb_keycode_t m_releasedKey = 0;
    xcb_timestamp_t m_releasedAt = 0;
};
