// System-wide key combinations: the desktop grabs them for this process, whatever
// window has the focus, and reports each press with the id it was registered under.
#pragma once

#include <QtGlobal>

#include <functional>

struct HotKeyId {
    quint32 signature = 0;
    quint32 id = 0;

    bool operator==(const HotKeyId &) const = default;
};

class GlobalHotKeys {
public:
    using Ref = quint64;
    using PressHandler = std::function<void(HotKeyId)>;

    // Registration statuses other than 0 (done) and the X server's error codes.
    static constexpr int noDisplay = -1; // no X11 connection: a Wayland session or no display at all
    static constexpr int unsupportedKey = -2; // a key or modifier this desktop has no key for

    // The key codes and modifier flags of the registry: key code 23 is the "5" key and 49
    // the space bar; modifier flag 0x1000 is control and 0x200 shift.
    static constexpr quint32 keyCode5 = 23;
    static constexpr quint32 keyCodeSpace = 49;
    static constexpr quint32 controlFlag = 0x1000;
    static constexpr quint32 shiftFlag = 0x200;

    virtual ~GlobalHotKeys() = default;

    // Returns 0 and sets `ref`, or a non-zero status when the desktop refuses.
    virtual int registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyId id, Ref &ref) = 0;
    virtual void unregisterHotKey(Ref ref) = 0;
    // Every press of a registered combination goes to the most recently installed
    // handler (it handles the event), on the thread that handles the window system's
    // events, inside their dispatch.
    virtual Ref installPressHandler(PressHandler handler) = 0;
    virtual void removePressHandler(Ref handler) = 0;

    // This process's: grabs on the X11 root window through Qt's xcb connection.
    static GlobalHotKeys &platform();
};
