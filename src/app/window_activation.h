// Brings a shown window to the front when another process asks for it (the
// companion's "Open Lumbrix"), past the window manager's guard against
// programs that take the focus on their own.
#pragma once

class QWidget;

// Does nothing for a window that is not shown: no window is opened for this.
void bringForward(QWidget *window);
