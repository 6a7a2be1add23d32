// Brings a shown window to the front when another process asks for it (the
// companion's "Open Lumbrix"), past the window manager's guard against
// programs that take the focus on their own.
#pragma once

class QWidget;

// Shows the window when it is hidden, restores it when minimised, then raises
// and activates it.
void bringForward(QWidget *window);
