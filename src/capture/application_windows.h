// The application's own windows around a capture that should not show them:
// every visible top-level window is hidden, and shown again afterwards
// without taking the focus from whatever the user went on to; an open popup
// is closed instead.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "store/store_dependencies.h"

class WidgetApplicationWindows : public ApplicationWindows {
public:
    void hide() override;
    void unhide() override;

private:
    QList<QPointer<QWidget>> m_hidden;
};
