/*
 * Keeps the system-wide shortcuts registered with the platform's hot key service and routes their
 * presses to stored handlers. Each action maps to an id (the action plus one), a key code and the
 * control-shift mask. Registering stores the handler, asks the platform for the key, and drops the
 * handler again when the key is refused. A file-level pointer to the newest registry lets the
 * static press callback find the handlers, and each press is queued onto the main thread. When the
 * predicate says another process takes the keys, the registry lets go of what it holds, and a
 * two-second timer keeps checking while any key is held.
 */
#include "hotkeys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLoggingCategory>
#include <QMetaObject>

#include "core/texts.h"

namespace {

// Off by default; "lumbrix.hotkeys.info=true" in QT_LOGGING_RULES shows each press handled.
Q_LOGGING_CATEGORY(hotkeysLog, "lumbrix.hotkeys", QtWarningMsg)

// Touched on the main thread only.
Hotkeys *currentRegistry = nullptr;

} // namespace

quint32 Hotkeys::keyCodeOf(Action action)
{
    // Only two actions exist here: capture takes the 5 key, and any other action takes Space.
    return action == Action::capture ? GlobalHotKeys::keyCode5 : GlobalHotKeys::keyCodeSpace;
}

QString Hotkeys::nameOf(Action action)
{
    return action == Action::capture ? texts::captureHotkeyName() : texts::quickFindHotkeyName();
}

Hotkeys::Hotkeys(GlobalHotKeys &system, std::function<bool()> othersHold)
    : m_system(system), m_othersHold(std::move(othersHold))
{
    m_yieldCheck.setInterval(2000);
    m_yieldCheck.callOnTimeout([this] { yieldIfOthersHold(); });
    // Each new registry replaces the previous one as the target of presses.
    currentRegistry = this;
    // The callback is static, so it finds this registry through current() and not through a
    // captured pointer.
    m_eventHandler = m_system.installPressHandler(&Hotkeys::deliver);
}

Hotkeys::~Hotkeys()
{
    for (const GlobalHotKeys::Ref ref : std::as_const(m_refs))
        m_system.unregisterHotKey(ref);
    m_refs.clear();
    m_handlers.clear();
    if (m_eventHandler)
        m_system.removePressHandler(*m_eventHandler);
    // Cleared only when this is still the current registry, so a newer registry keeps receiving
    // presses.
    if (currentRegistry == this)
        currentRegistry = nullptr;
}

Hotkeys *Hotkeys::current()
{
    return currentRegistry;
}

void Hotkeys::registerAction(Action action, std::function<void()> run)
{
    const quint32 id = idOf(action);
    // Checked before the duplicate test, so a key this registry already holds is given up as well.
    if (m_othersHold && m_othersHold()) {
        // Not a failure: the key works, in the other process.
        release(id);
        return;
    }
    if (m_refs.contains(id))
        return;
    // Stored before asking the platform, and removed again below when the platform refuses the
    // key.
    m_handlers.insert(id, std::move(run));
    GlobalHotKeys::Ref ref = 0;
    const int status = m_system.registerHotKey(keyCodeOf(action), modifierMask, { signature, id }, ref);
    // Zero means the platform granted the key; any other status is logged as the error number.
    if (status == 0) {
        m_refs.insert(id, ref);
        m_refusalLogged.remove(id);
        // The timer runs only when there is a predicate to poll and at least one key is held.
        if (m_othersHold && !m_yieldCheck.isActive())
            m_yieldCheck.start();
        qCInfo(hotkeysLog).noquote() << QStringLiteral("Lumbrix: registered %1").arg(nameOf(action));
        return;
    }
    if (!m_refusalLogged.contains(id)) {
        m_refusalLogged.insert(id);
        qWarning().noquote()
            << QStringLiteral("Lumbrix: could not register %1 (error %2)").arg(nameOf(action)).arg(status);
    }
    m_handlers.remove(id);
}

void Hotkeys::unregister(quint32 id)
{
    release(id);
    m_refusalLogged.remove(id);
}

void Hotkeys::release(quint32 id)
{
    const auto found = m_refs.constFind(id);
    if (found != m_refs.constEnd()) {
        m_system.unregisterHotKey(*found);
        m_refs.erase(found);
    }
    m_handlers.remove(id);
    // Polling stops once nothing is held, because there is then nothing to yield.
    if (m_refs.isEmpty())
        m_yieldCheck.stop();
}

void Hotkeys::yieldIfOthersHold()
{
    if (m_refs.isEmpty() || !m_othersHold || !m_othersHold())
        return;
    // keys() returns a copy, which is needed because release() erases entries from m_refs during
    // the loop.
    for (const quint32 id : m_refs.keys())
        release(id);
    qCInfo(hotkeysLog).noquote() << QStringLiteral("Lumbrix: the global shortcuts are left to the companion");
}

void Hotkeys::deliver(HotKeyId id)
{
    // Without an application there is no event loop to queue onto, so the press is dropped.
    if (!QCoreApplication::instance())
        return;
    // Queued, so that the action runs on the main thread after the event's dispatch.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [id = id.id] {
            // The registry is looked up when the queued call runs, so a registry destroyed since
            // the press gives null and the press is ignored.
            Hotkeys *registry = current();
            if (!registry)
                return;
            const auto found = registry->m_handlers.constFind(id);
            if (found == registry->m_handlers.constEnd())
                return;
            // The action may unregister itself; run a copy.
            const std::function<void()> run = *found;
            if (!run)
                return;
            qCInfo(hotkeysLog).noquote()
                << QStringLiteral("Lumbrix: %1 pressed").arg(nameOf(Action(id - 1)));
            run();
        },
        Qt::QueuedConnection);
}
