// The few symbols the gallery draws (lock, photo, star, capture kinds), painted
// as paths in any colour: themes differ from desktop to desktop, and symbolic
// theme icons do not take the text colour.
#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace symbol_glyphs {

// Paints the symbol centred in `box`, as large as fits. An unknown name paints
// the photo symbol.
void paint(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);
// The same as an icon, for buttons and menus.
QIcon icon(const QString &name, const QColor &color, int size = 32);

} // namespace symbol_glyphs
