// Moving and resizing a frameless window of ours by the window manager, which
// knows the screen's edges and the other windows. While it moves one, the
// window manager holds the keyboard: the focus it takes for that time is not
// the user leaving the program, and is not reported as such.
#pragma once

#include <Qt>

class QWindow;

namespace window_move {

// Hands the window to the window manager: a move when `edges` is empty, else a
// resize by those edges. Call it only with the button still held and the
// pointer already moving: a move started by a press alone would keep the
// window on the pointer after a plain click. False when the platform cannot.
bool start(QWindow *window, Qt::Edges edges);

} // namespace window_move
