// The windows on the X11 screen that a window pick can take: the top-level
// windows (a window manager's frames included) in stacking order, top first.
#pragma once

#include <QList>
#include <QRect>

// Empty without an X11 connection.
QList<QRect> visibleTopLevelWindows();
