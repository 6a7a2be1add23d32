// Where a popup window shown against an anchor goes: below the anchor and
// lined up with its left edge, turned above it or towards the left where it
// would run off the screen, and in any case kept on the screen the anchor
// is on. Menus place themselves; the program's own popups come here.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace popup_placement {

// The top-left corner, in the coordinates of `anchor` and `available`, of a
// window of `size` shown against `anchor` (an empty anchor is a point, as
// the pointer is) within `available`. A window larger than `available`
// keeps its top-left corner on it.
QPoint place(const QRect &anchor, const QSize &size, const QRect &available);

// The available geometry of the screen that holds `anchor` (global
// coordinates); the primary screen's when none does.
QRect availableAround(const QRect &anchor);

// `place` within the available geometry around the anchor.
QPoint onScreen(const QRect &anchor, const QSize &size);

} // namespace popup_placement
