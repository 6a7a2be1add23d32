#include "capture/application_windows.h"

#include <QApplication>

namespace {
// Set on each window hidden for the capture; cleared by keepHidden().
constexpr char hiddenForCapture[] = "lumbrixHiddenForCapture";
} // namespace

void WidgetApplicationWindows::hide()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // The tray icon is a window of its own on X11; it stays, as a status
        // item does, so that a recording can be stopped from it.
        if (!window->isVisible() || !window->isWindow() || window->inherits("QSystemTrayIconSys"))
            continue;
        // A popup (the tray window) closes as a menu does; shown again later
        // it would take the pointer and keyboard from whatever the user went on to.
        if (window->windowType() == Qt::Popup) {
            window->close();
            continue;
        }
        m_hidden.append(window);
        window->setProperty(hiddenForCapture, true);
        window->hide();
    }
}

void WidgetApplicationWindows::unhide()
{
    const QList<QPointer<QWidget>> hidden = std::exchange(m_hidden, {});
    for (const QPointer<QWidget> &window : hidden) {
        if (!window)
            continue;
        const bool meantToShow = window->property(hiddenForCapture).toBool();
        window->setProperty(hiddenForCapture, QVariant());
        if (!meantToShow)
            continue;
        const bool before = window->testAttribute(Qt::WA_ShowWithoutActivating);
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->show();
        window->setAttribute(Qt::WA_ShowWithoutActivating, before);
    }
}

void WidgetApplicationWindows::keepHidden(QWidget *window)
{
    if (window)
        window->setProperty(hiddenForCapture, QVariant());
}
