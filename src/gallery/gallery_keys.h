// The gallery's keys, the same in the grid and the paged layout: arrows move
// the selection (Shift extends it), Delete and Backspace move the selection to
// the Trash, Space previews, Return opens the one selected shot.
#pragma once

class QKeyEvent;
class Store;

namespace gallery_keys {

// True when the key was the gallery's; Space and Return always are.
bool handle(Store &store, QKeyEvent *event);

} // namespace gallery_keys
