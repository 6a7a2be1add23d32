// Window-manager hints that Qt has no call for: a floating panel that stays on
// every desktop.
#pragma once

class QWidget;

namespace x11_window_hints {

// Asks for the window on all desktops (sticky). Nothing without X11. Call
// before the window is first shown.
void showOnAllDesktops(QWidget *window);

} // namespace x11_window_hints
