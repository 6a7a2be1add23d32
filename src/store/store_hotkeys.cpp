// Global hot keys that follow the settings.
#include "store/store.h"

#include <QPointer>

#include "core/settings.h"

void Store::applyHotkeySetting()
{
    if (!m_hotkeys)
        return;
    // The callbacks hold a guarded pointer, so a hot key pressed after the store is destroyed does
    // nothing.
    QPointer<Store> self(this);
    if (m_settings->captureHotkey()) {
        m_hotkeys->registerAction(HotkeyRegistry::Action::capture, [self] {
            if (self)
                self->capture(CaptureMode::area, false);
        });
    } else {
        m_hotkeys->unregister(1);
    }
    if (m_settings->quickFindHotkey()) {
        m_hotkeys->registerAction(HotkeyRegistry::Action::quickFind, [self] {
            // The quick-find panel may be absent; the key then does nothing.
            if (!self || !self->m_deps.quickFind)
                return;
            // Pressing the key again closes an open panel, just as toggleQuickFind does.
            if (self->m_deps.quickFind->isOpen())
                self->m_deps.quickFind->close();
            else
                self->m_deps.quickFind->open(*self);
        });
    } else {
        m_hotkeys->unregister(2);
    }
}
