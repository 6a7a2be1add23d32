// The text styles and colours the windows draw with, all derived from the
// application font and the current palette, so that light and dark desktops
// and the window's active state carry through.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace window_style {

// Text styles relative to the body font.
QFont titleFont(const QFont &body);    // a semibold title, a little larger
QFont headlineFont(const QFont &body); // semibold at body size
QFont captionFont(const QFont &body);  // smaller, for secondary lines

// Foreground colours of lesser weight.
QColor secondaryText(const QPalette &palette);
QColor tertiaryText(const QPalette &palette);

// The thin lines between panes.
QColor dividerColor(const QPalette &palette);

// The sidebar's background: a tint of the window colour while the window is
// active, the plain inactive window colour otherwise.
QColor sidebarBackground(const QPalette &palette, bool windowActive);

} // namespace window_style
