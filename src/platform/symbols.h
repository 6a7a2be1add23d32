// Icons for the symbol names the program's views are described with: each
// name stands for one freedesktop icon name, loaded from the icon theme: the
// desktop theme's symbolic icon of the name where it has one, else the icon
// of the Breeze theme the program installs as fallback; either is drawn in
// the palette's text colour, and in its highlighted text colour where it is
// shown selected. The one table every view takes its icons from.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace symbols {

// The icon name standing for a symbol name: the first of its names that the
// icon themes have, as loaded (with "-symbolic" where that is the icon
// loaded), else its first; empty for a name the table does not know.
QString themeName(const QString &symbol);

// The icon for a symbol name; a null icon when the name is unknown or no
// installed theme has the icon. Its QIcon::Selected mode is drawn in the
// highlighted text colour. Main thread only.
QIcon icon(const QString &symbol);

// The symbol's shape in one colour, `size` device-independent pixels square,
// for views that draw symbols in their own text colours. Null when the icon
// is. Main thread only: the shapes are kept in the process's pixmap cache.
QPixmap pixmap(const QString &symbol, int size, const QColor &color, qreal devicePixelRatio = 1);

// Paints the symbol's shape in one colour, centred in `box`, as large as fits.
void paint(QPainter &painter, const QString &symbol, const QRectF &box, const QColor &color);

// Every symbol name of the table, for tests.
QStringList knownSymbols();

// Makes Breeze the fallback icon theme, in its dark variant when the palette's
// window colour is dark. Call once the application object exists.
void installFallbackTheme(const QPalette &palette);

} // namespace symbols
