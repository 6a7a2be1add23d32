// The shades the gallery paints with, taken from the widget's palette so that
// they follow light and dark themes and the window's active state.
#pragma once

#include <QColor>
#include <QPalette>

namespace gallery_colors {

inline QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// Text shades, for lines that matter less.
inline QColor secondary(const QPalette &p) { return withAlpha(p.color(QPalette::WindowText), 0.55); }
inline QColor tertiary(const QPalette &p) { return withAlpha(p.color(QPalette::WindowText), 0.3); }
// The faint fill behind tiles and placeholders.
inline QColor quaternaryFill(const QPalette &p) { return withAlpha(p.color(QPalette::WindowText), 0.07); }
inline QColor separator(const QPalette &p) { return withAlpha(p.color(QPalette::WindowText), 0.18); }
inline QColor accent(const QPalette &p) { return p.color(QPalette::Highlight); }

} // namespace gallery_colors
