// The application's own windows around a capture that should not show them:
// every visible top-level window is hidden, and shown again afterwards
// without taking the focus from whatever the user went on to; an open popup
// is closed instead. A window that is meant to go while hidden (the shelf
// expiring) says so with keepHidden(), and stays hidden.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "store/store_dependencies.h"

class WidgetApplicationWindows : public ApplicationWindows {
public:
    void hide() override;
    void unhide() override;

    // Hiding a window that is already hidden changes nothing Qt could report:
    // a window that hides itself calls this too, so that a capture around it
    // does not bring it back.
    static void keepHidden(QWidget *window);

private:
    QList<QPointer<QWidget>> m_hidden;
};
