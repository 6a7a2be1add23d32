/*
 * Draws the one-point lines between window areas and turns a horizontal drag on a wider grip into
 * pane widths. A press only records the pointer's global x. The first move of at least a point
 * reads the pane's width once through the width callback. Every later move clamps that start plus
 * the travel with dragWidth and hands the result to the setter callback. Release clears both and
 * emits dragFinished only if a drag had begun.
 */
#include "window/pane_divider.h"

#include "window/window_style.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

DividerLine::DividerLine(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent)
{
    // A horizontal line is one pixel tall and a vertical one is one pixel wide; the layout
    // stretches the other dimension.
    if (orientation == Qt::Horizontal)
        setFixedHeight(1);
    else
        setFixedWidth(1);
}

void DividerLine::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), window_style::dividerColor(palette()));
}

namespace divider {

double dragWidth(Side side, double startWidth, double dx)
{
    // Example: a sidebar starting at 200 dragged 150 right gives 350, clamped to 300; an inspector
    // starting at 300 dragged 100 right gives 200, raised to 240.
    if (side == Side::sidebar)
        return std::min(std::max(startWidth + dx, sidebarMin), sidebarMax);
    return std::min(std::max(startWidth - dx, inspectorMin), inspectorMax);
}

} // namespace divider

PaneDivider::PaneDivider(divider::Side side, std::function<double()> width, std::function<void(double)> setWidth,
                         QWidget *parent)
    : QWidget(parent)
    , m_side(side)
    , m_width(std::move(width))
    , m_setWidth(std::move(setWidth))
{
    // The grip is nine points wide and as tall as the layout allows, with the line drawn in its
    // middle.
    setFixedWidth(hitWidth);
    setCursor(Qt::SplitHCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void PaneDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The sidebar's background reaches up to the line.
    if (m_side == divider::Side::sidebar)
        painter.fillRect(QRect(0, 0, hitWidth / 2, height()), window_style::sidebarBackground(palette(), isActiveWindow()));
    // hitWidth / 2 is 4, so the line sits in column 4 and the sidebar fill covers columns 0 to 3.
    painter.fillRect(QRect(hitWidth / 2, 0, 1, height()), window_style::dividerColor(palette()));
}

void PaneDivider::changeEvent(QEvent *event)
{
    // Activation changes the sidebar's background colour and a palette change changes both
    // colours, so the grip repaints.
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

void PaneDivider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressX = event->globalPosition().x();
    event->accept();
}

void PaneDivider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressX)
        return QWidget::mouseMoveEvent(event);
    // Travel is measured in global coordinates, which do not shift as the divider itself moves
    // with the resized pane.
    const double dx = event->globalPosition().x() - *m_pressX;
    // A press that never travels a point is not a drag.
    if (!m_startWidth && std::abs(dx) < 1)
        return;
    if (!m_startWidth)
        m_startWidth = m_width();
    m_lastWidth = divider::dragWidth(m_side, *m_startWidth, dx);
    m_setWidth(m_lastWidth);
    event->accept();
}

void PaneDivider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Read before the reset below, which would otherwise always make it false.
    const bool dragged = m_startWidth.has_value();
    m_pressX.reset();
    m_startWidth.reset();
    if (dragged)
        emit dragFinished(m_lastWidth);
    event->accept();
}
