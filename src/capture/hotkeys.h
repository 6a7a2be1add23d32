// The registry of the system-wide shortcuts: control-shift-5 starts an area capture
// and control-shift-Space opens or closes quick find, whatever application is in front.
// A press runs the action stored for its key on the main thread, never inside the
// dispatch of the window system's event.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QTimer>

#include "platform/global_hot_keys.h"
#include "store/store_dependencies.h"

#include <functional>
#include <optional>

class Hotkeys final : public HotkeyRegistry {
public:
    using Action = HotkeyRegistry::Action;

    static constexpr quint32 signature = 0x53484F54; // "SHOT"
    static constexpr quint32 modifierMask = GlobalHotKeys::controlFlag | GlobalHotKeys::shiftFlag;

    static quint32 idOf(Action action) { return quint32(action) + 1; }
    static quint32 keyCodeOf(Action action);
    // The action's name in log lines.
    static QString nameOf(Action action);

    // Makes itself the registry that presses go to and starts listening for them.
    // `othersHold`, when set, says whether another process takes the keys (the
    // companion, in the main process): the desktop gives a key to one client
    // only, so while it holds, this registry grabs nothing and lets go of what
    // it holds, looking again every two seconds while it holds a key.
    explicit Hotkeys(GlobalHotKeys &system = GlobalHotKeys::platform(), std::function<bool()> othersHold = {});
    // Releases every key and stops listening.
    ~Hotkeys() override;
    Hotkeys(const Hotkeys &) = delete;
    Hotkeys &operator=(const Hotkeys &) = delete;

    // Does nothing when the action is registered already: the first handler stays. A key
    // that the desktop refuses is left unregistered, its handler dropped, and logged
    // once until it is registered or released.
    void registerAction(Action action, std::function<void()> run) override;
    // Releases the key of this id when it is registered and drops its handler.
    void unregister(quint32 id) override;

    // The registry that presses are delivered to: the newest one alive.
    static Hotkeys *current();

    // Lets go of every key when another process takes them; what the timer runs.
    void yieldIfOthersHold();

private:
    static void deliver(HotKeyId id);

    void release(quint32 id);

    GlobalHotKeys &m_system;
    std::function<bool()> m_othersHold;
    QTimer m_yieldCheck;
    QHash<quint32, GlobalHotKeys::Ref> m_refs;
    QHash<quint32, std::function<void()>> m_handlers;
    std::optional<GlobalHotKeys::Ref> m_eventHandler;
    // Keys refused and logged since they were last asked for with success: a
    // caller that asks again at every poll logs a refusal once.
    QSet<quint32> m_refusalLogged;
};
