#include "capture/application_windows.h"

#include <QApplication>

void WidgetApplicationWindows::hide()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isWindow()) {
            m_hidden.append(window);
            window->hide();
        }
    }
}

void WidgetApplicationWindows::unhide()
{
    const QList<QPointer<QWidget>> hidden = std::exchange(m_hidden, {});
    for (const QPointer<QWidget> &window : hidden) {
        if (!window)
            continue;
        const bool before = window->testAttribute(Qt::WA_ShowWithoutActivating);
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->show();
        window->setAttribute(Qt::WA_ShowWithoutActivating, before);
    }
}
