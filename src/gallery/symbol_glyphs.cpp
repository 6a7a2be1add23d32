/*
 * Draws a few named symbols as vector paths. paint maps the box onto a 24 x 24 design square
 * centred in it, sets a round-capped pen of the wanted colour and dispatches by name to one
 * drawing routine; icon renders the same onto a transparent square pixmap. The routines work in
 * design units and take their colour from the current pen, so paint sets size and colour once for
 * all of them.
 */
#include "gallery/symbol_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace symbol_glyphs {

namespace {

// Each glyph is drawn in a 24 x 24 design box.
void lock(QPainter &p)
{
    QPainterPath body;
    // The shackle's legs run down to y 11, half a unit into the body's top edge at 10.5, so no gap
    // shows between them.
    body.addRoundedRect(QRectF(4, 10.5, 16, 12), 2.5, 2.5);
    p.fillPath(body, p.pen().color());
    QPen shackle = p.pen();
    shackle.setWidthF(2.6);
    p.setPen(shackle);
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.moveTo(7.5, 11);
    arc.lineTo(7.5, 7.5);
    // The circle is centred at (12, 7) with radius 4.5; the arc starts at its left point and
    // sweeps 180 degrees over the top to (16.5, 7), joining both legs.
    arc.arcTo(QRectF(7.5, 2.5, 9, 9), 180, -180);
    arc.lineTo(16.5, 11);
    p.drawPath(arc);
}

void photo(QPainter &p)
{
    QPen pen = p.pen();
    pen.setWidthF(1.8);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 2.5, 2.5);
    QPainterPath hills;
    hills.moveTo(3.5, 18.5);
    hills.lineTo(9.5, 11.5);
    hills.lineTo(13.5, 15.5);
    hills.lineTo(16, 13);
    hills.lineTo(20.5, 18.5);
    hills.closeSubpath();
    // The hills are filled first; the pen is then dropped so that the sun is a plain disc of
    // radius 1.8.
    p.fillPath(hills, pen.color());
    p.setBrush(pen.color());
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(16.5, 9), 1.8, 1.8);
}

void star(QPainter &p)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        // Ten points, 36 degrees apart, alternate between radius 10.5 and 4.6 and start straight
        // up; with the centre at y 12.6 the top point lands at 2.1 and the two lowest at about
        // 21.1.
        const double radius = i % 2 ? 4.6 : 10.5;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(12 + radius * std::cos(angle), 12.6 + radius * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    p.fillPath(path, p.pen().color());
}

void outline(QPainter &p, const QRectF &rect, bool dashed, double radius)
{
    QPen pen = p.pen();
    pen.setWidthF(1.8);
    // Qt measures dash patterns in pen widths, so a dash is 3.6 units long and a gap is about 2.9.
    if (dashed)
        pen.setDashPattern({2.0, 1.6});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect, radius, radius);
}

void window(QPainter &p)
{
    outline(p, QRectF(2.5, 4, 19, 16), false, 2.5);
    // A solid bar 4 units high across the top stands for the title bar.
    p.fillRect(QRectF(2.5, 4, 19, 4), p.pen().color());
}

void display(QPainter &p)
{
    outline(p, QRectF(2.5, 3.5, 19, 13), false, 2);
    QPen pen = p.pen();
    // A stem runs from the screen's lower edge at 16.5 down to the base line at 20.5.
    p.drawLine(QPointF(12, 16.5), QPointF(12, 20));
    p.drawLine(QPointF(8, 20.5), QPointF(16, 20.5));
}

void film(QPainter &p)
{
    outline(p, QRectF(4, 2.5, 16, 19), false, 2);
    const QColor color = p.pen().color();
    for (int i = 0; i < 4; ++i) {
        // Four holes on each side, 4.3 units apart, from y 4.5 down to 17.4.
        p.fillRect(QRectF(5.5, 4.5 + i * 4.3, 2, 2), color);
        p.fillRect(QRectF(16.5, 4.5 + i * 4.3, 2, 2), color);
    }
}

} // namespace

void paint(QPainter &painter, const QString &name, const QRectF &box, const QColor &color)
{
    // The design square takes the box's shorter side: a 40 x 30 box gives side 30, a scale of 1.25
    // and 5 units of margin left and right.
    const double side = std::min(box.width(), box.height());
    // An empty or inverted box paints nothing, which also avoids a scale of zero.
    if (side <= 0)
        return;
    // save and restore keep the translation, scale, pen and antialiasing from leaking into the
    // caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (name == QLatin1String("lock.fill"))
        lock(painter);
    else if (name == QLatin1String("star.fill"))
        star(painter);
    else if (name == QLatin1String("rectangle.dashed") || name == QLatin1String("square.dashed"))
        outline(painter, name == QLatin1String("square.dashed") ? QRectF(3.5, 3.5, 17, 17) : QRectF(2.5, 5, 19, 14), true, 2);
    else if (name == QLatin1String("macwindow"))
        window(painter);
    else if (name == QLatin1String("display"))
        display(painter);
    else if (name == QLatin1String("film"))
        film(painter);
    else if (name == QLatin1String("photo.on.rectangle")) {
        // The photo is shrunk to 85% and shifted 2 units, leaving room at the top left for the two
        // lines of a second picture behind it.
        painter.translate(2, 2);
        painter.scale(0.85, 0.85);
        photo(painter);
        // photo() leaves the pen off, so the pen is set again before the corner lines are drawn.
        painter.setPen(QPen(color, 1.8));
        painter.drawLine(QPointF(1, 3), QPointF(1, 1));
        painter.drawLine(QPointF(1, 1), QPointF(23, 1));
    } else
        photo(painter);
    painter.restore();
}

QIcon icon(const QString &name, const QColor &color, int size)
{
    QPixmap pixmap(size, size);
    // The fill keeps everything outside the symbol transparent, whatever the pixmap held before.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, name, QRectF(0, 0, size, size), color);
    // Painting is ended before the pixmap is turned into an icon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace symbol_glyphs
