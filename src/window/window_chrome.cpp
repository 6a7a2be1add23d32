/*
 * Two widgets that paint only from the palette: a sidebar backing whose colour comes from
 * window_style and follows the window's active state, and a toolbar filled with the window colour.
 */
#include "window/window_chrome.h"

#include <QEvent>
#include <QPainter>

#include "window/window_style.h"

SidebarMaterial::SidebarMaterial(QWidget *parent)
    : QWidget(parent)
{
    // The paint event fills the whole rectangle, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor SidebarMaterial::currentColor() const
{
    return window_style::sidebarBackground(palette(), isActiveWindow());
}

void SidebarMaterial::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), currentColor());
}

void SidebarMaterial::changeEvent(QEvent *event)
{
    // The colour depends on both activation and palette, so either change repaints.
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

ChromelessToolBar::ChromelessToolBar(QWidget *parent)
    : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void ChromelessToolBar::paintEvent(QPaintEvent *)
{
    // Replaces QToolBar's styled painting; the child buttons still draw themselves.
    QPainter(this).fillRect(rect(), palette().color(QPalette::Window));
}
